// Test stand-in for a game's application object: recording network clients,
// the game's configuration and hot-key managers, a punishment table and the
// punishments "sent". Handed to the managers it holds, and registered through
// SetGameContextSource for the records that look their game up by id.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChatRecord.h"
#include "ConfigManager.h"
#include "GameContext.h"
#include "GmNetClient.h"
#include "KeyCmdManager.h"
#include "LoggerManager.h"
#include "NoticeManager.h"
#include "PrivilegeManager.h"
#include "Utility.h"
#include "wndkeycmdui.h"

// A fresh folder under the temporary folder (not removed: tests are short).
inline std::string MakeTempDir(const char* tag) {
  static int counter = 0;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::string dir = std::string(tmp) + "kestro_" + tag + "_" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(GetTickCount()) + "_" + std::to_string(counter++);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Records every command sent; `fail` makes sends fail; `onSend` runs after
// each recorded send (an answer that comes before the sender goes on).
// Sends may come from several threads; the test reads `sent` once they are done.
class RecordingClient : public CGmNetClient {
 public:
  using CGmNetClient::SendCmd;
  explicit RecordingClient(int gameId) : CGmNetClient(gameId) {}
  bool SendCmd(const void* bytes, std::size_t length) override {
    if (fail) return false;
    const std::string command(static_cast<const char*>(bytes), length);
    {
      std::lock_guard<std::mutex> lock(m_sentLock);
      sent.push_back(command);
    }
    if (onSend) onSend(command);
    return true;
  }
  // Whether the sent bytes are a command of (cmd, para).
  static bool Is(const std::string& bytes, BYTE cmd, BYTE para) {
    return bytes.size() >= 2 && BYTE(bytes[0]) == cmd && BYTE(bytes[1]) == para;
  }
  // Sent commands of (cmd, para).
  std::vector<std::string> Of(BYTE cmd, BYTE para) const {
    std::vector<std::string> out;
    for (const std::string& s : sent)
      if (Is(s, cmd, para)) out.push_back(s);
    return out;
  }
  template <class T>
  static T As(const std::string& bytes) {
    T t;
    std::memcpy(static_cast<void*>(&t), bytes.data(), bytes.size() < sizeof(T) ? bytes.size() : sizeof(T));
    return t;
  }

  std::vector<std::string> sent;  // guarded by m_sentLock while sends run
  std::atomic<bool> fail{false};
  std::function<void(const std::string&)> onSend;

 private:
  std::mutex m_sentLock;
};

class FakeGame : public GameContext {
 public:
  explicit FakeGame(int id) : id(id), command(id), chat(id), config(id, this), keys(id, this, &WndKeyCmdUi::Instance()) {}

  int GetGameId() const override { return id; }
  CGmNetClient* GetClient(int clientId) override { return clientId == 1 ? &command : &chat; }
  int GetGmId() const override { return gmId; }
  std::string GetGmName() const override { return gmName; }
  ConfigManager* GetConfigManager() override { return &config; }
  KeyCmdManager* GetKeyCmdManager() override { return &keys; }
  NoticeManager* GetNoticeManager() override { return &notices; }
  PrivilegeManager* GetPrivilegeManager() override { return &priv; }
  // An operation log under a folder of its own, made on first use.
  LoggerManager* GetLoggerManager() override;
  std::map<int, std::string> GetPunishTypes() const override {
    return {{1, "禁言"}, {3, "踢下线"}, {4, "警告"}, {6, "自言自语"}, {10, "封停"},
            {1001, "解除禁言"}, {1006, "解除自言自语"}, {1010, "解除封停"}};
  }
  bool Punish(const ChatRecord& record) override {
    punished.push_back(record);
    return punishResult;
  }
  bool PunishReport(const ChatRecord& record) override {
    reportPunished.push_back(record);
    return punishResult;
  }

  int id;
  RecordingClient command;
  RecordingClient chat;
  ConfigManager config;
  KeyCmdManager keys;
  NoticeManager notices{id, this};
  PrivilegeManager priv{id, this};
  std::unique_ptr<LoggerManager> logger;
  std::string logDir;
  int gmId = 42;
  std::string gmName = "gm01";
  std::vector<ChatRecord> punished;
  std::vector<ChatRecord> reportPunished;
  bool punishResult = true;
};

// The operation log's view of a fake game.
class FakeLoggerContext : public LoggerContext {
 public:
  explicit FakeLoggerContext(FakeGame* game) : m_game(game) {}
  std::string GetGameName() const override { return "game" + std::to_string(m_game->id); }
  std::string GetZoneName(DWORD zoneId) const override {
    return m_game->config.GetElementObject()->GetZoneName(zoneId);
  }
  std::string GetCountryName(int countryId) const override {
    auto countries = m_game->config.GetCountries();
    auto it = countries.find(countryId);
    return it == countries.end() ? std::string() : it->second;
  }
  std::string GetGmName() const override { return m_game->gmName; }

 private:
  FakeGame* m_game;  // not owned; outlives the context
};

inline LoggerManager* FakeGame::GetLoggerManager() {
  if (!logger) {
    logDir = MakeTempDir("oplog");
    logger = std::make_unique<LoggerManager>(id, std::make_shared<FakeLoggerContext>(this));
    logger->SetBaseDir(AnsiToWide(logDir));
  }
  return logger.get();
}

// Registers games by id (0: the first) for the lifetime of the object.
class FakeGames {
 public:
  FakeGames() {
    SetGameContextSource([this](int gameId) -> GameContext* {
      if (gameId == 0) return games.empty() ? nullptr : games.begin()->second.get();
      auto it = games.find(gameId);
      return it == games.end() ? nullptr : it->second.get();
    });
  }
  ~FakeGames() { SetGameContextSource(nullptr); }
  FakeGame& Add(int id) {
    auto& g = games[id];
    if (!g) g = std::make_unique<FakeGame>(id);
    return *g;
  }

  std::map<int, std::unique_ptr<FakeGame>> games;
};

// A command of `size` bytes made from T, then `extra` bytes appended.
template <class T>
inline CmdPtr MakeCmd(const T& head, const std::string& extra = std::string()) {
  std::string bytes(reinterpret_cast<const char*>(&head), sizeof(T));
  bytes += extra;
  return CmdPtr::Copy(bytes.data(), bytes.size());
}
