/*
 * Brings game 5 up at the relay for a test. Port and work folder come from the script's
 * environment; the two game files are written into that folder, and the process's game manager is
 * then taken through Init, Run and Login in that order, since Init is given the config.xml just
 * written. The steps are fatal assertions, so a failed one leaves the later ones undone, and a
 * caller must check for that before it uses the game handed back.
 */
#include "relaygame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "GameAppManager.h"

namespace kestro {
namespace testing {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string RelayWorkDir() {
  std::string path = Env("KESTRO_E2E_DIR");
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void StartRelayGame(UiLoop& ui, GameApp** app) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string dir = RelayWorkDir();
  ASSERT_FALSE(port.empty());
  ASSERT_NE(UseResourceLibrary(), nullptr);
  // The stream is a temporary: the file is flushed and closed at the end of the statement, before
  // Init is given its path.
  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n </games>\n</config>\n";
  std::ofstream(dir + "\\5.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                    " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <countries>\n  <c id=\"1\" name=\"wei\"/>\n  <c id=\"2\" name=\"shu\"/>\n"
                                    " </countries>\n</game>\n";
  GameAppManager& m = GameAppManager::Instance();
  m.SetGameDir(dir);
  ASSERT_TRUE(m.Init((dir + "\\config.xml").c_str()));
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error)) << error;
  *app = m.GetGameApp(5);
  ASSERT_NE(*app, nullptr);
  GameApp* game = *app;
  // The zones are waited for apart from the login, pumping the loop for up to 10 s.
  ASSERT_TRUE(ui.PumpUntil([&] { return game->GetConfigManager()->GetElementObject()->GetZones().size() >= 2; }, 10000));
}

}  // namespace testing
}  // namespace kestro
