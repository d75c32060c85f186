/*
 * Takes the client from its command line to its exit code. ClientMain reads the two credentials
 * into fixed stack buffers, then calls InitEnv, Run and Term in that order, all on the one
 * GameAppManager instance. InitEnv must succeed first, because Run builds the main window from the
 * default game and the module set up there. Failures travel as DASException up to ClientMain,
 * which reports them and turns them into exit code 0.
 */
#include "Startup.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "GameAppManager.h"
#include "wndkeycmdui.h"
#include "KestroMainDlg.h"
#include "autopunishsetdlg.h"
#include "TxtLog.h"
#include "Utility.h"
#include "atlwtl/appmodule.h"
#include "atlwtl/messagebox.h"
#include "talkdlg.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first word of [begin, end) into `out`, cut on a character boundary.
void FirstWord(const char* begin, const char* end, char (&out)[kCredentialSize]) {
  std::memset(out, 0, sizeof(out));
  while (begin < end && IsBlank(*begin)) ++begin;
  const char* stop = begin;
  while (stop < end && !IsBlank(*stop)) ++stop;
  // The limit leaves out the last byte, so the zero from the memset stays as terminator: of a
  // 60-letter ASCII word 49 bytes are kept and out[49] is 0.
  const std::size_t keep = FitAnsi(begin, static_cast<std::size_t>(stop - begin), kCredentialSize - 1);
  std::memcpy(out, begin, keep);
}

// Longer lines than this are not read further: no credential is that long.
const std::size_t kMaxLine = 4096;

}  // namespace

void ReadUserName(const char* args, char (&out)[kCredentialSize]) {
  const char* text = args != nullptr ? args : "";
  FirstWord(text, text + std::strlen(text), out);
}

void ReadPassword(HANDLE input, char (&out)[kCredentialSize]) {
  std::memset(out, 0, sizeof(out));
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  const DWORD type = ::GetFileType(input);
  // A console is a character device and ends here with an empty password, so the start never waits
  // for typing.
  if (type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) return;
  char line[kMaxLine];
  std::size_t length = 0;
  char c = 0;
  // Reading byte by byte leaves whatever follows the newline in the pipe. At the end of a file
  // ReadFile succeeds with n == 0, which is why n is tested too. A '\r' before the newline gets
  // into the line, but FirstWord stops at it as white space.
  DWORD n = 0;
  while (length < sizeof(line) && ::ReadFile(input, &c, 1, &n, nullptr) && n == 1 && c != '\n') line[length++] = c;
  FirstWord(line, line + length, out);
  ::SecureZeroMemory(line, sizeof(line));
  c = 0;
}

void InitEnv(HINSTANCE instance, GameAppManager& games) {
  HRESULT hr = ::CoInitialize(nullptr);
  if (FAILED(hr)) throw DASException(GetSystemErrorText(static_cast<DWORD>(hr)));
  hr = _Module.Init(nullptr, instance);
  if (FAILED(hr)) throw DASException(GetSystemErrorText(static_cast<DWORD>(hr)));
  ::DefWindowProcA(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);

  const std::string config = GetModuleDir() + "\\config.xml";
  games.SetKeyCmdUi(&WndKeyCmdUi::Instance());  // the punishment hot keys' accelerator table
  RegisterAutoPunishSettings(GetMonitorParts());
  if (!games.Init(config.c_str())) throw DASException("初始化程序环境错误.");
  if (games.GetGames().empty()) throw DASException("config.xml中没有启用的游戏,请在登录程序的设置中选择游戏.");

  std::string resDll;
  HMODULE res = nullptr;
  DWORD error = ERROR_MOD_NOT_FOUND;  // also for a missing res_dll entry
  if (games.GetConfig()->GetResDll(resDll) && !resDll.empty()) {
    res = ::LoadLibraryA(resDll.c_str());
    // Read at once, before another call can overwrite the thread's last error.
    if (res == nullptr) error = ::GetLastError();
  }
  // Without a res_dll entry the caption reads "error no=126". The number appears only in this box;
  // the exception carries just the text to ClientMain.
  if (res == nullptr) {
    char caption[32];
    std::snprintf(caption, sizeof(caption), "error no=%d", static_cast<int>(error));
    const std::string text = GetSystemErrorText(error);
    ShowMessageBox(nullptr, text.c_str(), caption, MB_OK);
    throw DASException(text);
  }
  _Module.SetResourceInstance(res);  // kept loaded until the process ends
}

int Run(const char* user, char (&password)[kCredentialSize], int show, GameAppManager& games) {
  CMessageLoop loop;
  _Module.AddMessageLoop(&loop);
  // Takes the loop off the module even when the window's constructor or Startup throws.
  struct LoopGuard {
    ~LoopGuard() { _Module.RemoveMessageLoop(); }
  };
  // Declared outside the block so that the window outlives the loop's registration; it is
  // destroyed before Run returns, hence before Term shuts down the games and COM.
  std::unique_ptr<CKestroMainDlg> dlg;
  int code = 0;
  {
    LoopGuard guard;
    RegisterTalkParts(GetMonitorParts());
    dlg.reset(new CKestroMainDlg(games.GetDefaultGameId(), games));
    dlg->Startup(user, password, show);
    ::SecureZeroMemory(password, sizeof(password));
    code = loop.Run();
  }
  dlg.reset();
  return code;
}

void Term(GameAppManager& games) {
  games.Shutdown();
  _Module.Term();
  ::CoUninitialize();
}

int ClientMain(HINSTANCE instance, const std::string& args, int show) {
  if (args.empty()) return -1;
  char user[kCredentialSize];
  char password[kCredentialSize];
  ReadUserName(args.c_str(), user);
  ReadPassword(::GetStdHandle(STD_INPUT_HANDLE), password);
  int code = 0;
  // Both handlers fall through to the wipe at the end, which covers failures that come before
  // Run's own wipe.
  try {
    GameAppManager& games = GameAppManager::Instance();
    InitEnv(instance, games);
    code = Run(user, password, show, games);
    Term(games);
  } catch (const DASException& e) {
    ShowMessageBox(nullptr, e.what(), nullptr, MB_OK);
    TxtLogBase::Log(e.what(), 6);
    code = 0;
  } catch (...) {
    TxtLogBase::Log("未知错误.\n", 6);
    code = 0;
  }
  ::SecureZeroMemory(password, sizeof(password));
  return code;
}
