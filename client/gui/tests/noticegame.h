// The games of the dialog tests: a game manager over files in a folder of
// their own. What is looked up by game id (the notices' sends) goes through a
// context with a recording command connection; the managers' sends on the
// game's own, unconnected command connection are recorded there too.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FakeGame.h"
#include "GameApp.h"
#include "GameAppManager.h"
#include "GameContext.h"
#include "clientfornet.h"
#include "KestroCmdex.h"

// A game's context with the recording command connection.
class RecordedGame : public GameContext {
 public:
  explicit RecordedGame(GameApp* app) : app(app), sender(app->GetGameId()) {
    app->GetClient(1)->SetSendTapForTesting([this](const void* bytes, std::size_t length) {
      return sender.SendCmd(bytes, length);
    });
  }
  ~RecordedGame() { app->GetClient(1)->SetSendTapForTesting(nullptr); }
  int GetGameId() const override { return app->GetGameId(); }
  CGmNetClient* GetClient(int clientId) override {
    if (clientId == 1) return &sender;
    return app->GetClient(clientId);
  }
  int GetGmId() const override { return app->GetGmId(); }
  std::string GetGmName() const override { return app->GetGmName(); }
  ConfigManager* GetConfigManager() override { return app->GetConfigManager(); }
  KeyCmdManager* GetKeyCmdManager() override { return app->GetKeyCmdManager(); }
  NoticeManager* GetNoticeManager() override { return app->GetNoticeManager(); }
  LoggerManager* GetLoggerManager() override { return app->GetLoggerManager(); }
  PrivilegeManager* GetPrivilegeManager() override { return app->GetPrivilegeManager(); }
  std::map<int, std::string> GetPunishTypes() const override { return app->GetPunishTypes(); }
  bool Punish(const ChatRecord& r) override { return app->Punish(r); }
  bool PunishReport(const ChatRecord& r) override { return app->PunishReport(r); }

  GameApp* app;  // not owned; the game manager's
  RecordingClient sender;
};

// One zone record.
inline Cmd::KestroEx::stZoneObject Zone(int number, const std::string& name, int type = 0, int inUse = 1) {
  Cmd::KestroEx::stZoneObject z;
  z.zone.zone = static_cast<WORD>(number);
  std::strncpy(z.name, name.c_str(), sizeof z.name - 1);
  z.type = static_cast<WORD>(type);
  z.isUse = static_cast<WORD>(inUse);
  return z;
}

// The process's games, made once: 5 "测试区" (countries 1 魏国, 2 蜀国,
// 3 吴国; groups), 7 "无国家" (no countries), 10019 "官服", 20 "Sovak版"
// (nine countries), 9 "八国" (eight countries), and without countries 1
// "一服", 17 "十七服", 35 "三五服".
class NoticeGames {
 public:
  static NoticeGames& Get();
  RecordedGame& Game(int id) { return *m_games.at(id); }
  // Logs the GM in on the game with these rights (the login answer).
  void Login(int id, const std::string& gm, const std::string& rights);
  // Replaces the zone list of the game.
  void SetZones(int id, const std::vector<Cmd::KestroEx::stZoneObject>& zones);
  // A plan reply (129/118) of these rows: zone, notice id, start time.
  static CmdPtr PlanReply(const std::vector<std::tuple<int, int, DWORD>>& rows);
  // The folder of config.xml and the games' files.
  const std::string& Dir() const { return m_dir; }

 private:
  NoticeGames();
  std::string m_dir;
  std::map<int, std::unique_ptr<RecordedGame>> m_games;
};
