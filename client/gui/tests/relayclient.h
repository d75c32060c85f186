// What the dialog programs that relay_e2e.sh runs share: the script's
// environment, its work folder as a path of the Z: drive, and the client's
// files for game 5 ("five") on the relay's port.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "GameAppManager.h"

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A Unix path of the script as a path of the Z: drive.
inline std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

inline bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// config.xml with game 5 alone and 5.xml with both connections on `port`;
// `gameXml` goes into 5.xml after them.
inline void WriteGameFiles(const std::string& dir, const std::string& port, const std::string& gameXml = "") {
  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n </games>\n</config>\n";
  std::ofstream(dir + "\\5.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                    " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                 << gameXml << "</game>\n";
}

// Starts the games of `dir`'s files and logs the test GM in (waiting up to
// 10 s); "" when that worked, else what failed.
inline std::string StartAndLogIn(GameAppManager& games, const std::string& dir) {
  games.SetGameDir(dir);
  if (!games.Init((dir + "\\config.xml").c_str())) return "the games did not start";
  games.SetMsgListener([](const std::string&) {});
  std::string errors;
  if (!games.Run(errors)) return errors;
  games.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  if (!games.GetLoginError(error)) return error.empty() ? "no login answer" : error;
  return "";
}
