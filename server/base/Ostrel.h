#ifndef OSTREL_OSTREL_H
#define OSTREL_OSTREL_H

#include "zProperties.h"

class zLogger;

namespace Ostrel
{
	// The process's settings: built-in defaults before main, then the
	// program's defaults, the configuration file and the command line.
	extern zProperties global;
	// The process's logger, created first thing in main; owned here and
	// deleted at process exit by finalGlobal().
	extern zLogger* logger;

	// Writes the built-in defaults into global (runs before main).
	void initGlobal();
	// Deletes the logger (runs at process exit).
	void finalGlobal();
}

#endif
