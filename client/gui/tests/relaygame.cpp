#include "relaygame.h"

#include <cstdlib>
#include <fstream>

std::string E2eEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

std::string E2ePort() { return E2eEnv("KESTRO_E2E_PORT"); }
std::string E2eDir() { return WinePath(E2eEnv("KESTRO_E2E_DIR")); }

std::string StartRelayGame(GameAppManager& m, const std::string& dir, const std::string& port) {
  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n </games>\n</config>\n";
  std::ofstream(dir + "\\5.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                    " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <countries>\n  <c id=\"1\" name=\"wei\"/>\n  <c id=\"2\" name=\"shu\"/>\n"
                                    " </countries>\n</game>\n";
  m.SetGameDir(dir);
  if (!m.Init((dir + "\\config.xml").c_str())) return "config.xml not loaded";
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  if (!m.Run(errors)) return "not connected: " + errors;
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  if (!m.GetLoginError(error)) return "login refused: " + error;
  return "";
}
