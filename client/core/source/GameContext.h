// What a game's managers reach through the game's application object: its two
// network clients, the logged-in GM, its configuration and hot-key managers
// and its punishment services. The application object implements it and hands
// itself to each manager it creates, so that a manager serves one game without
// looking anything up. Records that carry only a game id (query conditions,
// notices, chat and blog lines) find their game with GetGameContext, which the
// game manager answers.
//
// Threads: GetGameContext may be called from any thread once the source is
// set (at start-up, before any network thread runs). The contexts live until
// the process ends; the methods say which thread they serve.
#pragma once

#include <functional>
#include <map>
#include <string>

class CGmNetClient;
class ConfigManager;
class KeyCmdManager;
class LoggerManager;
class NoticeManager;
class PrivilegeManager;
struct ChatRecord;

class GameContext {
 public:
  // The game's id. Any thread.
  virtual int GetGameId() const = 0;
  // 1: the command client, 2: the chat client; null when there is none. The
  // client lives as long as the context. Any thread.
  virtual CGmNetClient* GetClient(int clientId) = 0;
  // The logged-in GM (0 and "" before the login reply). Any thread.
  virtual int GetGmId() const = 0;
  virtual std::string GetGmName() const = 0;
  // The game's managers; never null once the context is registered. Any thread.
  virtual ConfigManager* GetConfigManager() = 0;
  virtual KeyCmdManager* GetKeyCmdManager() = 0;
  virtual NoticeManager* GetNoticeManager() = 0;
  virtual LoggerManager* GetLoggerManager() = 0;
  // Its GM record is the one GetGmId / GetGmName read.
  virtual PrivilegeManager* GetPrivilegeManager() = 0;
  // Punishment kind code -> name (the punishment manager's table). Any thread.
  virtual std::map<int, std::string> GetPunishTypes() const = 0;
  // Sends a punishment of a chat line / of a reported line; true when sent.
  // User-interface thread.
  virtual bool Punish(const ChatRecord& record) = 0;
  virtual bool PunishReport(const ChatRecord& record) = 0;

 protected:
  ~GameContext() = default;
};

// How a game id finds its context; 0 stands for the first game. Set once by
// the game manager (tests set their own); null answers "no such game".
using GameContextSource = std::function<GameContext*(int gameId)>;
void SetGameContextSource(GameContextSource source);
// Null when no source is set or the game is unknown.
GameContext* GetGameContext(int gameId);

// The name of a punishment: the kind's name when the duration is not 0 or the
// kind is 3 (kick) or 4 (warning), otherwise the name of kind + 1000 (the
// lifting). "" for a code the table lacks.
std::string PunishNameFor(const std::map<int, std::string>& types, int kind, int duration);
