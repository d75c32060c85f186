// Benchmark of the system mail (a program; scripts/bench.sh runs it): 1,000
// players imported from a file and sent at once, timed from the send to the
// last player query. The sender thread releases due mails once a second and
// pauses 10 ms after the 1st, 11th, 21st ... query of a cycle, so about
// 1 s + 100 x 10 ms is expected.
#include "noticegame.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "mailsystemdlg.h"
#include "windowshow.h"

namespace {

const int kPlayers = 1000;

struct Queries {
  std::mutex lock;
  int count = 0;  // guarded by lock
  std::chrono::steady_clock::time_point first, last;  // guarded by lock
};

void Pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

double Ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main() {
  if (!kestro::testing::InitShowModule()) return 1;
  NoticeGames& games = NoticeGames::Get();
  games.Login(5, "gm01", "mailsystem");
  char tmp[MAX_PATH];
  ::GetTempPathA(MAX_PATH, tmp);
  const std::string file = std::string(tmp) + "kestro_mail_bench_" + std::to_string(::GetCurrentProcessId()) + ".txt";
  {
    std::ofstream f(file, std::ios::binary);
    for (int i = 0; i < kPlayers; ++i) f << "player" << i << "\r\n";
  }
  SetMessageBoxHook([](HWND, LPCTSTR, LPCTSTR, UINT) { return IDOK; });
  Queries q;
  auto* dlg = new CMailSystemDlg(5);
  dlg->m_deleteState = 0;
  dlg->SetPlayerQuery([&q](const std::string&) {
    std::lock_guard<std::mutex> l(q.lock);
    const auto now = std::chrono::steady_clock::now();
    if (q.count++ == 0) q.first = now;
    q.last = now;
  });
  dlg->SetFileChooser([&file](std::string* path) {
    *path = file;
    return true;
  });
  dlg->SetSender([](const void*, std::size_t) { return true; });
  if (!dlg->ShowDlg(true, nullptr)) return 1;
  Pump();
  ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_MAIL_IMPORT, BN_CLICKED), 0);
  ::SetDlgItemTextA(*dlg, IDC_MAIL_CONTENT, "bench");
  const std::size_t imported = dlg->ImportCount();
  const auto start = std::chrono::steady_clock::now();
  ::SendMessage(*dlg, WM_COMMAND, MAKEWPARAM(IDC_MAIL_SEND, BN_CLICKED), 0);
  int done = 0;
  for (int i = 0; i < 1000; ++i) {  // 10 s at the most
    Pump();
    {
      std::lock_guard<std::mutex> l(q.lock);
      done = q.count;
    }
    if (done >= kPlayers) break;
    ::Sleep(10);
  }
  std::lock_guard<std::mutex> l(q.lock);
  std::printf("system mail: %zu imported players, %d queries; send to first query %.0f ms, to last query %.0f ms "
              "(about 1000 + 100 x 10 ms expected)\n",
              imported, q.count, q.count ? Ms(start, q.first) : 0.0, q.count ? Ms(start, q.last) : 0.0);
  dlg->CloseDialog(0);
  delete dlg;
  ::DeleteFileA(file.c_str());
  return q.count == kPlayers ? 0 : 1;
}
