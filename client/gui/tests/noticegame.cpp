/*
 * Builds the games that the dialog tests share: it writes a configuration and one XML file per
 * game into a fresh folder, starts the game manager on them and wraps each game in a recording
 * context. The first Get() does all of this, and later calls return the same object, so logins and
 * zone lists set by one test stay until another call replaces them. Login and SetZones then put
 * state straight into a game's managers, while PlanReply only packs bytes and touches no game.
 */
#include "noticegame.h"

#include <fstream>

#include "Utility.h"
#include "freshtempdir.h"
#include "wndkeycmdui.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// An empty map leaves its whole element out, so two empty maps give a bare game element. Names are
// converted to UTF-8 to match the declaration but not escaped, so they must not contain &, < or
// double quotes.
std::string GameXml(const std::map<int, std::string>& countries, const std::map<int, std::string>& groups) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n";
  if (!countries.empty()) {
    xml += " <countries>\n";
    for (const auto& c : countries)
      xml += "  <c id=\"" + std::to_string(c.first) + "\" name=\"" + AnsiToUtf8(c.second) + "\"/>\n";
    xml += " </countries>\n";
  }
  if (!groups.empty()) {
    xml += " <groups>\n";
    for (const auto& g : groups)
      xml += "  <item zone=\"" + std::to_string(g.first) + "\" group=\"" + AnsiToUtf8(g.second) + "\"/>\n";
    xml += " </groups>\n";
  }
  return xml + "</game>\n";
}

}  // namespace

NoticeGames& NoticeGames::Get() {
  static NoticeGames games;
  return games;
}

NoticeGames::NoticeGames() {
  m_dir = kestro::testing::FreshTempDir("kestro_gui");
  const std::string& dir = m_dir;
  // Id and name here must match those passed to GameFilePath below, since this list becomes
  // config.xml and also fills m_games.
  const std::vector<std::pair<int, std::string>> games = {{5, "测试区"},  {7, "无国家"}, {10019, "官服"}, {20, "Sovak版"},
                                                          {9, "八国"},    {1, "一服"},   {17, "十七服"}, {35, "三五服"}};
  std::map<int, std::string> nine;
  for (int i = 1; i <= 9; ++i) nine[i] = "国" + std::to_string(i);
  WriteText(GameAppManager::GameFilePath(dir, 5, "测试区"),
            GameXml({{1, "魏国"}, {2, "蜀国"}, {3, "吴国"}}, {{4, "新区"}, {6, "新区"}, {8, "老区"}}));
  WriteText(GameAppManager::GameFilePath(dir, 7, "无国家"), GameXml({}, {}));
  for (const auto& g : std::vector<std::pair<int, std::string>>{{1, "一服"}, {17, "十七服"}, {35, "三五服"}})
    WriteText(GameAppManager::GameFilePath(dir, g.first, g.second), GameXml({}, {}));
  WriteText(GameAppManager::GameFilePath(dir, 10019, "官服"), GameXml({{1, "魏国"}}, {}));
  WriteText(GameAppManager::GameFilePath(dir, 20, "Sovak版"), GameXml(nine, {}));
  // Done only after the file of game 20 is written: that one gets countries 1 to 9, this one 1 to
  // 8.
  nine.erase(9);
  WriteText(GameAppManager::GameFilePath(dir, 9, "八国"), GameXml(nine, {}));
  std::string config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n";
  for (const auto& g : games)
    config += "  <game id=\"" + std::to_string(g.first) + "\" name=\"" + AnsiToUtf8(g.second) + "\" enabled=\"1\"/>\n";
  WriteText(dir + "\\config.xml", config + " </games>\n</config>\n");
  GameAppManager& manager = GameAppManager::Instance();
  manager.SetGameDir(dir);
  manager.SetKeyCmdUi(&WndKeyCmdUi::Instance());  // the hot keys enter the accelerator table
  manager.Init((dir + "\\config.xml").c_str());
  const std::wstring logDir = std::wstring(dir.begin(), dir.end());  // the temp path is ASCII here
  for (const auto& g : games) {
    // Must follow Init, because RecordedGame dereferences the app at once to read its id and tap
    // client 1.
    m_games[g.first].reset(new RecordedGame(manager.GetGameApp(g.first)));
    manager.GetGameApp(g.first)->GetLoggerManager()->SetBaseDir(logDir);
  }
  // An unknown id gives null here, whereas Game() throws through at().
  SetGameContextSource([this](int id) -> GameContext* {
    auto it = m_games.find(id);
    return it == m_games.end() ? nullptr : it->second.get();
  });
}

void NoticeGames::Login(int id, const std::string& gm, const std::string& rights) {
  Cmd::KestroEx::t_Damain_AuthReply_Kestro reply;
  reply.ret = 1;
  reply.uid = 42;
  // Longer text is cut to the field size less one byte, and the last byte is left untouched.
  std::strncpy(reply.gmName, gm.c_str(), sizeof reply.gmName - 1);
  std::strncpy(reply.privlist, rights.c_str(), sizeof reply.privlist - 1);
  Game(id).app->GetPrivilegeManager()->OnAuthReply(CmdPtr::Copy(&reply, sizeof reply));
}

void NoticeGames::SetZones(int id, const std::vector<Cmd::KestroEx::stZoneObject>& zones) {
  ElementObject* store = Game(id).app->GetConfigManager()->GetElementObject();
  // Without this, zones of an earlier test would remain; an empty list leaves the game with none.
  store->ClearZones();
  for (const auto& z : zones) store->AddZone(z);
}

CmdPtr NoticeGames::PlanReply(const std::vector<std::tuple<int, int, DWORD>>& rows) {
  using Cmd::KestroEx::stBroadCastObject;
  // The header is 10 bytes: command, parameter, four bytes left zero, then the row count at offset
  // 6. Row i starts at 10 + i * sizeof(stBroadCastObject), so no rows give just the header with
  // count 0.
  std::string bytes(10 + rows.size() * sizeof(stBroadCastObject), '\0');
  bytes[0] = char(Cmd::KestroEx::CMD_KESTRO_EX);
  bytes[1] = char(Cmd::KestroEx::PARA_REPLY_BROADCAST_KESTRO);
  DWORD n = static_cast<DWORD>(rows.size());
  std::memcpy(&bytes[6], &n, 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    stBroadCastObject o{};
    o.zone.zone = static_cast<WORD>(std::get<0>(rows[i]));
    o.id = static_cast<DWORD>(std::get<1>(rows[i]));
    o.send_time = std::get<2>(rows[i]);
    // A start of 1000 gives a stop of 4600.
    o.stop_time = o.send_time + 3600;
    o.time = 3;
    o.interval = 10;
    o.country = 2;
    std::strcpy(o.gm, "gm01");
    std::strcpy(o.content, "维护公告");
    std::memcpy(&bytes[10 + i * sizeof o], &o, sizeof o);
  }
  return CmdPtr::Copy(bytes.data(), bytes.size());
}
