// Benchmark of the list data model behind a virtual list (a program, run by
// scripts/bench.sh; not a test): a dispatch thread fills a CListViewData
// shown in a CListCtrlWrapperEx with rows of 8 columns in answers of 64 rows
// while the user-interface thread refreshes and paints. Prints one line: the
// fill rate, the time until the list shows the last row, and the user-
// interface thread's longest stall (lateness of a probe message posted every
// 10 ms) and the longest single message it handled.
//   mylib_listdata_bench.exe [rows]     (default 100000)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "windowshow.h"
#include "wrapperdlg.h"

namespace {

const UINT kProbe = WM_APP + 1;
const int kColumns = 8, kAnswer = 64, kProbeMs = 10;

double g_worst = 0;    // longest stall seen, ms
double g_handled = 0;  // when the last probe was handled, ms

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

// A stall is a probe handled late, or a gap between two handled probes longer
// than the probe period (a prober held up behind a busy user-interface thread
// posts late too). Counted wherever the probe is dispatched.
LRESULT CALLBACK ProbeProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (msg == kProbe) {
    double now = Now();
    g_worst = std::max(g_worst, now - static_cast<double>(lParam) / 1000.0);
    if (g_handled > 0) g_worst = std::max(g_worst, now - g_handled - kProbeMs);
    g_handled = now;
    return 0;
  }
  return ::DefSubclassProc(wnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  if (!kestro::testing::InitShowModule()) return 1;
  WrapperDlg dlg;
  if (dlg.Create(nullptr) == nullptr) {
    std::fprintf(stderr, "cannot create the wrapper dialog: error %lu\n", ::GetLastError());
    return 1;
  }
  while (dlg.dataList.GetColumnCount() > 0) dlg.dataList.DeleteColumn(0);
  std::vector<std::string> titles;
  for (int c = 0; c < kColumns; ++c) titles.push_back("列" + std::to_string(c));
  dlg.dataList.SetColumns(titles, false);
  dlg.data.SetColumns(titles);
  dlg.ShowWindow(SW_SHOWNORMAL);
  ::SetWindowSubclass(dlg, ProbeProc, 1, 0);
  dlg.dataList.StartRefreshTimer(CListCtrlWrapperEx::kRefreshMs);

  std::atomic<bool> stop{false};
  HWND wnd = dlg;
  std::thread probe([wnd, &stop] {
    while (!stop) {
      double sent = Now();
      ::PostMessage(wnd, kProbe, 0, static_cast<LPARAM>(sent * 1000.0));
      ::Sleep(kProbeMs);
    }
  });
  double start = Now(), filled = 0;
  std::thread dispatch([&dlg, rows, start, &filled] {
    for (int first = 0; first < rows; first += kAnswer) {
      for (int r = first; r < std::min(rows, first + kAnswer); ++r) {
        CListViewData::Row row;
        for (int c = 0; c < kColumns; ++c) row.push_back("第" + std::to_string(r) + "行 " + std::to_string(c));
        dlg.data.AddRow(row);
      }
    }
    filled = Now() - start;
  });

  double shown = 0, longest = 0;
  while (shown == 0 && Now() - start < 600000) {
    MSG m;
    if (!::GetMessage(&m, nullptr, 0, 0)) break;
    ::TranslateMessage(&m);
    double before = Now();
    ::DispatchMessage(&m);
    longest = std::max(longest, Now() - before);
    if (dlg.dataList.GetItemCount() == rows) {
      dlg.dataList.EnsureVisible(rows - 1, FALSE);
      dlg.dataList.UpdateWindow();
      shown = Now() - start;
    }
  }
  stop = true;
  probe.join();
  dispatch.join();
  ::RemoveWindowSubclass(dlg, ProbeProc, 1);
  dlg.DestroyWindow();
  std::printf("list model: %d rows x %d columns in answers of %d: %.0f rows/s filled, last row shown after %.0f ms, "
              "longest UI stall %.0f ms (probe every %d ms), longest message %.0f ms (refresh every %d ms)\n",
              rows, kColumns, kAnswer, rows / (filled / 1000.0), shown, g_worst, kProbeMs, longest, int(CListCtrlWrapperEx::kRefreshMs));
  return shown > 0 ? 0 : 1;
}
