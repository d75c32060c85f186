#ifndef OSTREL_ZARG_H
#define OSTREL_ZARG_H

#include <argp.h>
#include <vector>

#include "zNoncopyable.h"

// The command-line parser over argp: the program adds its options and its
// parse callback, then parses once. Main thread only.
// Help, usage, version and unknown options are argp's: it prints and ends
// the process with its own status.
class zArg : public zNoncopyable
{
	public:
		typedef error_t (*argsParser)(int key, char* arg, struct argp_state* state);

		static zArg* getArg();
		static void removeArg();

		// Every argument that is not null takes effect.
		bool add(const struct argp_option* options = nullptr, argsParser func = nullptr,
				const char* args_doc = nullptr, const char* doc = nullptr);
		// Appends the entries up to the first one without a long name.
		void addOptions(const struct argp_option* options);
		bool parse(int argc, char** argv);

		// The option table (tests).
		const std::vector<struct argp_option>& options() const { return alloptions; }

	private:
		zArg();
		~zArg();

		static error_t zparse_opt(int key, char* arg, struct argp_state* state);

		struct argp argp;
		argsParser user_parser;
		std::vector<struct argp_option> alloptions;  // ends with a nameless entry
		static zArg* argInstance;  // owned
};

#endif
