// The commands of a GM session that the relay server only logs and forwards
// unchanged to the information servers: one table over the families 128,
// 132, 133 and 136, each row with its debug line and where the line stands
// against the forward. Commands with logic of their own are not in it.
//
// Pure data and functions over it; any thread.
#pragma once

#include <cstddef>

#include "InfoRoutes.h"
#include "zNullCmd.h"
#include "zType.h"

struct GMRoute
{
	BYTE cmd;
	BYTE para;
	InfoLine line;  // Before or After the forward
	// Writes the debug line of the command (len bytes, length already checked).
	void (*log)(const Cmd::t_NullCmd* cmd, unsigned int len);
};

// The route of (cmd, para), or null.
const GMRoute* findGMRoute(BYTE cmd, BYTE para);

// The whole table, sorted by cmd and para.
const GMRoute* gmRoutes(std::size_t& count);
