// Starts the client Kestrod.exe and hands it the credentials: the user name
// as the text after its program path, the password through an anonymous pipe
// on its standard input (never on a command line).
// Threads: any; the launcher calls it on its user-interface thread.
#pragma once

#include <string>

namespace login {

// The client program in `dir`: dir + "//Kestrod.exe".
std::string ClientPath(const std::string& dir);

// Starts the client of `dir` in the current directory, shown normally, with
// the command line `"<program>" <user>` and the read end of a pipe as its
// standard input (the only handle made inheritable here); then writes the
// password's bytes (no terminator, no line end) and closes the pipe. False
// when the pipe or the process could not be made (nothing is written then).
bool StartClient(const std::string& dir, const std::string& user, const std::string& password);

}  // namespace login
