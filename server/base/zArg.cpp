/*
 * Gathers the framework's and the program's options into one table and hands parsing to argp.
 * getArg() creates the single object on first use; add() must come before parse() to have an
 * effect on it. During parsing argp calls a static function, which finds the object through
 * argInstance and forwards each key to the program's callback.
 */
#include "zArg.h"

const char* argp_program_version = "Program version :\t0.0.0\n"
	"Build version   :\t\"build041224.0000\"";

zArg* zArg::argInstance = nullptr;

namespace
{
	const struct argp_option framework_options[] = {
		{nullptr, 0, nullptr, 0, nullptr, 0},
	};

	size_t countOptions(const struct argp_option* options)
	{
		size_t n = 0;
		while (options[n].name)
			++n;
		return n;
	}
}

zArg::zArg() : argp(), user_parser(nullptr)
{
	argp.options = nullptr;
	argp.parser = zparse_opt;
	argp.args_doc = "";
	argp.doc = "this is default argument document.";
	// Seeds the terminator, because addOptions() pops the last entry before appending and an empty
	// vector must not be popped.
	alloptions.push_back(framework_options[0]);
	addOptions(framework_options);
}

zArg::~zArg() = default;

zArg* zArg::getArg()
{
	if (!argInstance)
		argInstance = new zArg();
	return argInstance;
}

void zArg::removeArg()
{
	delete argInstance;
	argInstance = nullptr;
}

bool zArg::add(const struct argp_option* options, argsParser func, const char* args_doc, const char* doc)
{
	if (func)
		user_parser = func;
	if (options)
		addOptions(options);
	if (args_doc)
		argp.args_doc = args_doc;
	if (doc)
		argp.doc = doc;
	return true;
}

void zArg::addOptions(const struct argp_option* options)
{
	if (!options)
		return;
	size_t n = countOptions(options);
	alloptions.pop_back();  // the terminator
	alloptions.insert(alloptions.end(), options, options + n);
	alloptions.push_back(options[n]);
	// The insertions may have moved the vector's storage, so argp's pointer is renewed each time.
	argp.options = alloptions.data();
}

bool zArg::parse(int argc, char** argv)
{
	argp_parse(&argp, argc, argv, 0, nullptr, nullptr);
	return true;
}

error_t zArg::zparse_opt(int key, char* arg, struct argp_state* state)
{
	zArg* self = argInstance;
	if (self && self->user_parser)
		return self->user_parser(key, arg, state);
	return ARGP_ERR_UNKNOWN;
}
