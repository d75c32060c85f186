/*
 * Fills a map of game id to GameApp and drives all its entries together through connect, login and
 * disconnect. The order matters: Init builds the map that SetMsgListener, Run and Login walk, and
 * Run throws unless a listener was set. Login answers arrive on other threads and meet the waiting
 * caller through m_results and m_expected, which GetLoginError reads afterwards. Progress texts
 * pass through Notify, which calls the listener directly or posts a heap copy for PostWndProc to
 * deliver and free.
 */
#include "GameAppManager.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "Singleton.h"
#include "TxtLog.h"
#include "Utility.h"

namespace {

const UINT kPostedText = WM_APP + 1;
const char kPostClass[] = "KestroGameAppPost";

}  // namespace

GameAppManager& GameAppManager::Instance() { return SingletonHolder<GameAppManager>::Instance(); }

GameApp* GetGameApp(int gameId) { return GameAppManager::Instance().GetGameApp(gameId); }

GameAppManager::GameAppManager() = default;

GameAppManager::~GameAppManager() { Shutdown(); }

std::string GameAppManager::GameFilePath(const std::string& dir, int gameId, const std::string& name) {
  if (gameId == 20 && name.find("Sovak") != std::string::npos) return dir + "\\20Brune.xml";
  return dir + "\\" + std::to_string(gameId) + ".xml";
}

bool GameAppManager::Init(const char* cfgpath) {
  // Thrown outside the try block, so a null path reaches the caller, while exceptions during
  // loading are caught and logged below.
  if (cfgpath == nullptr) throw std::logic_error("cfg path is empty.");
  if (m_inited) return true;
  try {
    m_kestroconfig = std::make_shared<KestroConfig>();
    // Set before the games are created, so an exception further down still leaves this result
    // standing, with the games made so far in the map.
    m_inited = m_kestroconfig->Load(cfgpath);
    TxtLogBase::Instance().SetLevel(static_cast<unsigned>(m_kestroconfig->GetDump()));
    m_games = m_kestroconfig->GetGames();
    SetGameContextSource([this](int gameId) -> GameContext* { return GetGameApp(gameId); });
    std::string dir = m_gameDir.empty() ? GetModuleDir() : m_gameDir;
    for (const auto& game : m_games) {
      std::unique_ptr<GameApp> app(new GameApp(game.first, m_keyUi));
      app->SetName(game.second);
      app->Init(GameFilePath(dir, game.first, game.second).c_str());
      // A game enters the map only after its Init has returned; until then a lookup of its id
      // gives null.
      m_apps[game.first] = std::move(app);
    }
  } catch (const std::exception& e) {
    TxtLogBase::Logf(6, "%s\n", e.what());
  } catch (...) {
  }
  return m_inited;
}

LRESULT CALLBACK GameAppManager::PostWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kPostedText) {
    // Takes ownership before any check, so the text is freed even when there is no manager or
    // listener to receive it.
    std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
    auto* self = reinterpret_cast<GameAppManager*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && self->m_msglistener && text) self->m_msglistener(*text);
    return 0;
  }
  return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

void GameAppManager::SetMsgListener(MsgListener listener) {
  m_msglistener = std::move(listener);
  // The window and its thread are fixed by the first successful call; later calls only replace the
  // listener.
  if (m_postWindow == nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &GameAppManager::PostWndProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kPostClass;
    // An already registered class is fine: a second manager in the process shares it, and each
    // window finds its own manager through GWLP_USERDATA.
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      TxtLogBase::Logf(1, "progress window class not registered (%lu).\n", ::GetLastError());
    m_postWindow = ::CreateWindowExA(0, kPostClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (m_postWindow == nullptr)
      TxtLogBase::Logf(1, "progress window not created (%lu).\n", ::GetLastError());
    else
      ::SetWindowLongPtrA(m_postWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_listenerThread = ::GetCurrentThreadId();
  }
  // Reaches only games already in the map, hence Init first.
  for (auto& app : m_apps) app.second->SetMsgListener([this](const std::string& text) { Notify(text); });
}

void GameAppManager::Notify(const std::string& text) {
  if (::GetCurrentThreadId() == m_listenerThread) {
    if (m_msglistener) m_msglistener(text);
    return;
  }
  if (m_postWindow == nullptr) return;
  std::unique_ptr<std::string> copy(new std::string(text));
  // If posting fails, `copy` keeps the text and frees it on return.
  if (::PostMessageA(m_postWindow, kPostedText, 0, reinterpret_cast<LPARAM>(copy.get())))
    copy.release();  // the window procedure owns it now
}

void GameAppManager::DestroyPostWindow() {
  if (m_postWindow == nullptr) return;
  MSG msg;
  // Texts still queued would never reach PostWndProc once the window is gone, so their strings are
  // deleted here.
  while (::PeekMessageA(&msg, m_postWindow, kPostedText, kPostedText, PM_REMOVE))
    delete reinterpret_cast<std::string*>(msg.lParam);
  ::DestroyWindow(m_postWindow);
  m_postWindow = nullptr;
}

bool GameAppManager::Run(std::string& errors) {
  if (!m_msglistener) throw std::logic_error("msg handler is not set.");
  m_msglistener("连接所有游戏Halvern...");
  std::string final = "连接所有游戏Halvern成功";
  bool any = false;
  for (auto& app : m_apps) {
    if (app.second->Connect()) {
      any = true;
      continue;
    }
    char line[256];
    std::snprintf(line, sizeof line, "# 连接 [%s][%d] Halvern失败!", GetGameName(app.first).c_str(), app.first);
    // The last failure wins: if games 3 and 20 both fail, the listener's closing text names 20,
    // while `errors` holds both lines.
    final = line;
    TxtLogBase::Logf(6, "%s\n", line);
    errors += line;
    errors += " \n";
  }
  m_msglistener(final);
  return any;
}

void GameAppManager::Login(const char* userName, const char* password, DWORD waitMs) {
  {
    // Answers may come before the last login is sent: count them first.
    std::lock_guard<std::mutex> lock(m_resultLock);
    // Drops the answers of an earlier attempt, which would otherwise count towards this one.
    m_results.clear();
    m_expected = m_apps.size();
  }
  for (auto& app : m_apps) {
    PrivilegeManager* priv = app.second->GetPrivilegeManager();
    if (priv == nullptr) continue;
    // Set before the request goes out, so that even an immediate answer finds its handler.
    priv->SetAuthHandler([this](int gameId, unsigned char result) { OnLoginResult(gameId, result); });
    priv->Login(userName, password);
  }
  std::unique_lock<std::mutex> lock(m_resultLock);
  // The wait releases the lock so OnLoginResult can store answers; those that came earlier are
  // counted by the first check.
  m_allAnswered.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_results.size() >= m_expected; });
}

void GameAppManager::OnLoginResult(int gameId, int result) {
  std::lock_guard<std::mutex> lock(m_resultLock);
  // Keyed by game, so a repeated answer replaces the earlier one and does not raise the count.
  m_results[gameId] = result;
  if (m_results.size() == m_expected) m_allAnswered.notify_all();
}

bool GameAppManager::GetLoginError(std::string& error) {
  std::map<int, int> results;
  {
    std::lock_guard<std::mutex> lock(m_resultLock);
    if (m_results.size() < m_expected) return false;
    results = m_results;
  }
  // Goes in ascending id order and stops at the first refusal: with {3: 1, 20: 2}, game 3 is
  // passed over and the error is game 20's name plus the user-name text.
  for (const auto& r : results) {
    if (r.second == 1) continue;
    error = GetGameName(r.first);
    if (r.second == 0) error += "密码错误...";
    else if (r.second == 2) error += "用户名错误...";
    else if (r.second == 3) error += "用户已登录...";
    return false;
  }
  return true;
}

void GameAppManager::Shutdown() {
  // Every game, also one whose start failed: each returns once its threads ended.
  for (auto& app : m_apps) app.second->Disconnect();
  m_inited = false;
  // Windows lets only the creating thread destroy a window or take its messages. Coming after the
  // disconnects, no game thread can post behind the drain.
  if (m_listenerThread == ::GetCurrentThreadId()) DestroyPostWindow();
}

GameApp* GameAppManager::GetGameApp(int gameId) const {
  if (m_apps.empty()) return nullptr;
  if (gameId == 0) return m_apps.begin()->second.get();
  auto it = m_apps.find(gameId);
  return it == m_apps.end() ? nullptr : it->second.get();
}

// Unlike GetGameApp, an unknown id falls back to the first configured game's name.
std::string GameAppManager::GetGameName(int gameId) const {
  auto it = m_games.find(gameId);
  if (it != m_games.end()) return it->second;
  return m_games.empty() ? std::string() : m_games.begin()->second;
}

int GameAppManager::GetGameId(const std::string& name) const {
  for (const auto& g : m_games)
    if (g.second == name) return g.first;
  return m_games.empty() ? 0 : m_games.begin()->first;
}

int GameAppManager::GetDefaultGameId() const { return m_games.empty() ? 0 : m_games.begin()->first; }
