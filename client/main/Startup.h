// The client's start-up and shutdown: the credentials of the command line
// and standard input, InitEnv (COM, the window module, the common controls,
// the games of config.xml, the resource library), Run (the main window and
// the message loop) and Term, and ClientMain, WinMain's body.
//
// Threads: the main thread, which is the user-interface thread for the whole
// life of the client.
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <cstddef>
#include <string>

class GameAppManager;

// The start-up failure: one GBK message text.
class DASException {
 public:
  explicit DASException(std::string text) : m_text(std::move(text)) {}
  const char* what() const { return m_text.c_str(); }

 private:
  std::string m_text;
};

// Each credential buffer: at most 49 bytes and always terminated.
const std::size_t kCredentialSize = 50;

// The first word (white space separates words) of `args`, cut to 49 bytes on
// a character boundary; `out` is zero-filled first.
void ReadUserName(const char* args, char (&out)[kCredentialSize]);
// The first word of the first line of `input` (a pipe or a file; anything
// else, or none, gives an empty password), leading white space skipped, cut
// to 49 bytes on a character boundary; `out` is zero-filled first. What was
// read is wiped from memory afterwards.
void ReadPassword(HANDLE input, char (&out)[kCredentialSize]);

// Prepares the process; throws DASException on every failure it detects.
void InitEnv(HINSTANCE instance, GameAppManager& games);
// Creates the main window with the default game, starts it with the
// credentials, wipes `password` once the start-up has sent or given up the
// login, and runs the message loop; its exit code.
int Run(const char* user, char (&password)[kCredentialSize], int show, GameAppManager& games);
// Releases what InitEnv set up.
void Term(GameAppManager& games);

// WinMain's body, `args` the text after the program path: -1 when it is
// empty, 0 after a start-up failure, else the main window's exit code.
int ClientMain(HINSTANCE instance, const std::string& args, int show);
