// Shows the main window (dialog 129) with three games of Chinese names for
// screenshot.sh: maindlg_show.exe <most milliseconds> <done file>. No relay:
// the window is created and docked, its games listed, not logged in.
#include <winsock2.h>  // before windows.h
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <string>

#include "GameAppManager.h"
#include "KestroMainDlg.h"
#include "relaypeer.h"
#include "windowshow.h"

using namespace kestro::testing;

int main(int argc, char** argv) {
  if (argc < 3 || FAILED(::OleInitialize(nullptr)) || !InitShowModule()) return 1;
  CMessageLoop loop;
  _Module.AddMessageLoop(&loop);
  const std::string dir = TempDir();
  const std::vector<std::pair<int, std::string>> ids = {{1, "青岚纪元"}, {2, "远帆"}, {5, "晨帆"}};
  for (const auto& id : ids) WriteText(GameAppManager::GameFilePath(dir, id.first, id.second), GameFile(1, 1));
  WriteText(dir + "\\config.xml", ConfigXml(ids));
  GameAppManager games;
  games.SetGameDir(dir);
  if (!games.Init((dir + "\\config.xml").c_str())) return 1;
  CKestroMainDlg dlg(games.GetDefaultGameId(), games);
  // The docked bar centres on the cursor: in the middle of the screen it is whole.
  ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) / 2, 300);
  if (dlg.Create(nullptr) == nullptr) return 1;
  RECT rc{};
  ::GetWindowRect(dlg.m_hWnd, &rc);
  ::SetCursorPos(rc.left + 20, rc.top + 20);  // keeps the auto-hide bar out
  ShowUntilDone(dlg.m_hWnd, static_cast<DWORD>(std::atoi(argv[1])), argv[2]);
  dlg.DestroyWindow();
  _Module.RemoveMessageLoop();
  ::OleUninitialize();
  return 0;
}
