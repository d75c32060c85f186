#ifndef OSTREL_ZPROCESSOR_H
#define OSTREL_ZPROCESSOR_H

#include "zNullCmd.h"

// Receiver of commands: the link that owns it calls msgParse on its pool
// thread for every command other than the null commands.
class zProcessor
{
	public:
		virtual ~zProcessor() = default;
		// The command is at least the 6-byte header; nCmdLen is its length.
		virtual bool msgParse(const Cmd::t_NullCmd* ptNullCmd, const unsigned int nCmdLen) = 0;
};

#endif
