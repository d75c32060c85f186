// The process-wide owner of the games: reads config.xml, creates one GameApp
// per enabled game from that game's own file, connects every game, logs the
// user in on every game and waits for the answers, and disconnects at exit.
//
// Threads: Init, SetMsgListener, Run, Login, GetLoginError and Shutdown on
// the user-interface thread. OnLoginResult runs on the command clients'
// dispatch threads (under the results lock). The progress listener is always
// called on the thread that set it: texts from network threads are posted
// to a hidden window of that thread. Lookups from any thread once start-up is
// over (the maps do not change afterwards).
#pragma once

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "GameApp.h"
#include "KestroConfig.h"

class GameAppManager {
 public:
  using MsgListener = std::function<void(const std::string& text)>;
  static const DWORD kLoginWaitMs = 20000;

  // The process-wide manager, created on first use.
  static GameAppManager& Instance();

  // Tests make their own; the client uses Instance().
  GameAppManager();
  GameAppManager(const GameAppManager&) = delete;
  GameAppManager& operator=(const GameAppManager&) = delete;
  ~GameAppManager();

  // The window layer's side of the hot keys (not owned, outlives the
  // manager), handed to the games Init creates; none by default.
  void SetKeyCmdUi(KeyCmdUi* ui) { m_keyUi = ui; }
  // Loads config.xml and creates the games; makes this manager the games'
  // context source. True when config.xml was loaded.
  bool Init(const char* cfgpath);
  void SetMsgListener(MsgListener listener);
  // Connects every game; a line per failed game appended to `errors`. True
  // when at least one game connected.
  bool Run(std::string& errors);
  // Logs in on every game and waits up to `waitMs` for every answer.
  void Login(const char* userName, const char* password, DWORD waitMs = kLoginWaitMs);
  // True when every game accepted; otherwise false, with the refusing
  // game's text (untouched when some game did not answer).
  bool GetLoginError(std::string& error);
  void OnLoginResult(int gameId, int result);
  // Disconnects every game and returns once every network thread of every
  // game has ended. The destructor does the same.
  void Shutdown();

  // Id 0: the first game; null for an id not configured.
  GameApp* GetGameApp(int gameId) const;
  std::string GetGameName(int gameId) const;
  int GetGameId(const std::string& name) const;
  int GetDefaultGameId() const;
  std::map<int, std::string> GetGames() const { return m_games; }
  std::shared_ptr<KestroConfig> GetConfig() const { return m_kestroconfig; }

  // The per-game file in `dir`: "<id>.xml", or "20Brune.xml" for game 20
  // named with "Sovak".
  static std::string GameFilePath(const std::string& dir, int gameId, const std::string& name);
  // Tests: where the per-game files are (the module directory by default).
  void SetGameDir(const std::string& dir) { m_gameDir = dir; }
  // What the games' clients call with their progress texts: the listener
  // here on the thread that set it, posted to that thread from any other.
  void Notify(const std::string& text);

 private:
  static LRESULT CALLBACK PostWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void DestroyPostWindow();

  MsgListener m_msglistener;
  std::shared_ptr<KestroConfig> m_kestroconfig;
  std::mutex m_resultLock;  // guards m_results and m_expected
  std::condition_variable m_allAnswered;
  bool m_inited = false;
  std::map<int, int> m_results;
  std::map<int, std::string> m_games;
  std::size_t m_expected = 0;
  std::string m_gameDir;
  DWORD m_listenerThread = 0;
  KeyCmdUi* m_keyUi = nullptr;  // not owned
  HWND m_postWindow = nullptr;  // owned; receives texts of network threads
  // Declared last, so destroyed first: the games' threads use the members above.
  std::map<int, std::unique_ptr<GameApp>> m_apps;
};

// GameAppManager::Instance().GetGameApp(gameId).
GameApp* GetGameApp(int gameId);
