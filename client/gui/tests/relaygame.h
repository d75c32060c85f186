// What the dialog programs that relay_e2e.sh runs share: the script's
// environment, the files they exchange with it, and game 5 ("five") logged
// in at the relay with its zone list received.
//
// User-interface thread (the test's).
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "Exporter.h"
#include "GameAppManager.h"
#include "GmNetClient.h"
#include "KestroCmdex.h"
#include "QueryInfoManager.h"
#include "dialogharness.h"

namespace kestro {
namespace testing {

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

// The relay's GM port and the script's work folder (as a Z: path).
struct RelayScript {
  std::string port = Env("KESTRO_E2E_PORT");
  std::string dir = WinePath(Env("KESTRO_E2E_DIR"));
};

// Writes config.xml and 5.xml (both connections to the relay; `gameXml` adds
// elements to the game's file), starts game 5 on the process's game manager,
// logs in as the test GM and waits for at least two zones. Fails the test
// (fatally; callers wrap it in ASSERT_NO_FATAL_FAILURE) at the first step
// that does not come.
inline void StartRelayGame(UiLoop& ui, const RelayScript& script, const std::string& gameXml = std::string()) {
  ASSERT_FALSE(script.port.empty());
  std::ofstream(script.dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                                "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n </games>\n</config>\n";
  std::ofstream(script.dir + "\\5.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                           " <comm_server ip=\"127.0.0.1\" port=\"" << script.port << "\"/>\n"
                                           " <chat_server ip=\"127.0.0.1\" port=\"" << script.port << "\"/>\n"
                                        << gameXml << "</game>\n";
  GameAppManager& m = GameAppManager::Instance();
  m.SetGameDir(script.dir);
  ASSERT_TRUE(m.Init((script.dir + "\\config.xml").c_str()));
  m.SetMsgListener([](const std::string&) {});
  std::string errors;
  ASSERT_TRUE(m.Run(errors)) << errors;
  m.Login("kestro_gm", "kestro_pass", 10000);
  std::string error;
  ASSERT_TRUE(m.GetLoginError(error)) << error;
  GameApp* app = m.GetGameApp(5);
  ASSERT_TRUE(ui.PumpUntil([&] { return app->GetConfigManager()->GetElementObject()->GetZones().size() >= 2; }, 10000));
}

// A zone-list round trip on the command connection: every reply to what
// was sent on it before has arrived once the zones are back. The relay
// handles one connection's commands in order, so what they stored is stored.
inline void RoundTrip(UiLoop& ui, ConfigManager& config) {
  ASSERT_TRUE(config.ReloadZoneList());
  ASSERT_TRUE(ui.PumpUntil([&] { return !config.GetElementObject()->GetZones().empty(); }, 10000));
  ui.PumpPending();  // what the earlier replies posted
}

// The same round trip on another connection of the game (`client`, e.g.
// the chat one, GetClient(2)): the reply is caught here, not handed on.
inline void RoundTripOn(UiLoop& ui, CGmNetClient& client, WORD game) {
  struct ZoneReply : CmdResponseInterface {
    std::atomic<bool> came{false};
    bool OnResponse(const CmdPtr& cmd) override {
      if (cmd->cmd != Cmd::KestroEx::CMD_KESTRO_EX || cmd->para != Cmd::KestroEx::PARA_ZONELIST_REPLY_KESTRO) return false;
      came = true;
      return true;
    }
  } reply;
  ASSERT_TRUE(client.AddResponse(&reply));
  Cmd::KestroEx::t_ZoneList_Kestro ask;
  ask.game = game;
  const bool sent = client.SendCmd(ask);
  const bool came = sent && ui.PumpUntil([&] { return reply.came.load(); }, 10000);
  client.RemoveResponse(&reply);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(came) << "no zone list on the connection";
  ui.PumpPending();  // what the earlier replies posted
}

// A round trip through the relay and the simulator: asks for `player` of
// the simulator's player table (its online state, or with `mailAccount` its
// mail account) and waits for the answer. Whatever the simulator sent the
// relay before, the relay has passed on to this GM once it is back: one
// link, handled in order. Takes the query's handler over meanwhile.
inline void SimulatorRoundTrip(UiLoop& ui, GameApp& app, const std::string& player, bool mailAccount) {
  QueryInfoManager& query = *app.GetQueryInfoManager();
  std::atomic<bool> came{false};  // set on the dispatch thread
  int owner = 0;
  if (mailAccount)
    query.SetMailAccountHandler([&came](const std::string&, const std::string&, GameZone_t, const std::string&) { came = true; });
  else
    query.SetUserOnlineHandler([&came](bool, const std::string&, const std::string&) { came = true; }, &owner);
  query.QueryPlayer(player, mailAccount ? QueryInfoManager::e_queryMailAccount : QueryInfoManager::e_queryOnline);
  const bool back = ui.PumpUntil([&] { return came.load(); }, 10000);
  if (mailAccount)
    query.SetMailAccountHandler(nullptr);
  else
    query.WithdrawUserOnlineHandler(&owner);
  ASSERT_TRUE(back) << "no answer for " << player << " through the simulator";
  ui.PumpPending();  // what the earlier answers posted
}

// Hands `text` to the script as its request file `name` ("sql": statements
// for the databases, "control": a line for the simulator), written whole by a
// rename, and returns the script's answer "<name>.out" (removed after). Fails
// the test when no answer comes within `ms`.
inline std::string AskScript(UiLoop& ui, const RelayScript& script, const std::string& name, const std::string& text,
                             DWORD ms = 15000) {
  const std::string request = script.dir + "\\" + name;
  const std::string answer = request + ".out";
  ::DeleteFileA(answer.c_str());
  std::ofstream(request + ".part", std::ios::binary) << text;
  EXPECT_TRUE(::MoveFileExA((request + ".part").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(ui.PumpUntil([&] { return Exists(answer); }, ms)) << "no answer to " << name;
  std::ifstream in(answer, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ::DeleteFileA(answer.c_str());
  return out;
}

// Flushes `exporter` until a workbook "logresult_*.xml" in `folder` holds a
// text for which `done` is true; the last text read is left in `xml`.
inline bool AwaitWorkbook(UiLoop& ui, Exporter& exporter, const std::string& folder,
                          const std::function<bool(const std::string&)>& done, std::string& xml, DWORD ms) {
  return ui.PumpUntil(
      [&] {
        exporter.Flush();
        WIN32_FIND_DATAA found;
        HANDLE find = ::FindFirstFileA((folder + "\\logresult_*.xml").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return false;
        ::FindClose(find);
        std::ifstream file(folder + "\\" + found.cFileName, std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return done(xml);
      },
      ms);
}
// The script's simulator: control lines handed over through the work folder.
class Simulator {
 public:
  explicit Simulator(std::string dir) : m_dir(std::move(dir)) {}
  // Hands control lines to the script, which sends them to the simulator;
  // false when they were not taken within 10 s.
  bool Send(UiLoop& ui, const std::string& lines) {
    const std::string tmp = m_dir + "\\control.tmp", req = m_dir + "\\control.req", done = m_dir + "\\control.done";
    ::DeleteFileA(done.c_str());
    std::ofstream(tmp) << lines;
    if (!::MoveFileA(tmp.c_str(), req.c_str())) return false;
    return ui.PumpUntil([&] { return Exists(done); }, 10000);
  }

 private:
  std::string m_dir;
};
// Hands a file to the script whole (written aside, then renamed to `name`)
// and waits for its answer file `answer` (removed first); false when it
// does not come within `ms`.
inline bool AskScript(UiLoop& ui, const RelayScript& script, const std::string& name, const std::string& text,
                      const std::string& answer, DWORD ms = 15000) {
  const std::string part = script.dir + "\\" + name + ".part", whole = script.dir + "\\" + name;
  const std::string done = script.dir + "\\" + answer;
  ::DeleteFileA(done.c_str());
  std::ofstream(part, std::ios::binary) << text;
  if (!::MoveFileExA(part.c_str(), whole.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  return ui.PumpUntil([&] { return Exists(done) && !Exists(whole); }, ms);
}

// Control lines for the simulator ("control.req"); true once sent.
inline bool SendSimulatorLines(UiLoop& ui, const RelayScript& script, const std::string& lines) {
  return AskScript(ui, script, "control.req", lines, "control.done");
}

// SQL statements ("@prefix@" for the databases' prefix); their answer rows
// (columns joined by tabs), or "" when none came.
inline std::string RunScriptSql(UiLoop& ui, const RelayScript& script, const std::string& statements) {
  if (!AskScript(ui, script, "sql", statements, "sql.out")) return std::string();
  std::ifstream in(script.dir + "\\sql.out", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testing
}  // namespace kestro
