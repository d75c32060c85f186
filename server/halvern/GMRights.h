// The rights a GM session must hold for the commands that change the game
// or its players: one table of (cmd, para) and the right keys that the
// client checks before it sends the command (the main window's command
// names and the keys of the dialogs' send controls). Any one key allows the
// command. Commands missing from the table need no right.
//
// Pure data and functions over it; any thread.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "zType.h"

struct GMRightRule
{
	BYTE cmd;
	BYTE para;
	const char* what;            // for the log line
	const char* const* keys;     // null-terminated
};

// The rule of (cmd, para), or null when the command needs no right.
const GMRightRule* findRightRule(BYTE cmd, BYTE para);

// The whole table, sorted by cmd and para.
const GMRightRule* rightRules(std::size_t& count);

// rights holds one of the rule's keys.
bool rightsAllow(const GMRightRule& rule, const std::set<std::string>& rights);

// The keys of a rights list "a&b&c"; empty names are dropped.
std::set<std::string> parseRights(const std::string& privlist);
