// What the relay server does with each command an information server sends:
// the sessions it goes to and the debug line that goes with it. One table
// for the five families the links take (128, 132, 133, 2 and 136); a
// (cmd, para) missing from it is not taken by its family.
//
// Pure data and functions over it; any thread.
#pragma once

#include <cstddef>

#include "zNullCmd.h"
#include "zType.h"

enum class InfoTarget : BYTE
{
	All,          // every logged-in session
	Chat,         // dwType 5: every chat session; otherwise chat sessions watching the zone
	Report,       // report sessions watching the zone
	ServerState,  // sessions that asked for server states
	ReportBlog,   // stored with its picture; relayed to report sessions unless of type 1
};

// Where the debug line stands against the relay.
enum class InfoLine : BYTE
{
	None,
	Before,
	After,
};

struct InfoRoute
{
	BYTE cmd;
	BYTE para;
	InfoTarget target;
	InfoLine line;
	// Writes the debug line of the command (len bytes, length already
	// checked); null when the route has none.
	void (*log)(const Cmd::t_NullCmd* cmd, unsigned int len);
};

// The route of (cmd, para), or null.
const InfoRoute* findInfoRoute(BYTE cmd, BYTE para);

// The whole table, sorted by cmd and para.
const InfoRoute* infoRoutes(std::size_t& count);

// The name of a target for logs and tests ("all", "chat", ...).
const char* infoTargetName(InfoTarget target);
