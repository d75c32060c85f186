// Benchmark of the list data model behind a virtual list (a program, run by
// scripts/bench.sh; not a test): a dispatch thread fills a CListViewData
// shown in a CListCtrlWrapperEx with rows of 8 columns in answers of 64 rows
// while the user-interface thread refreshes and paints. Prints one line: the
// fill rate, the time until the list shows the last row, and the user-
// interface thread's longest stall (lateness of a probe message posted every
// 10 ms).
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

#include "showloop.h"
#include "wrapperdlg.h"

namespace {

const UINT kProbe = WM_APP + 1;
const int kColumns = 8, kAnswer = 64;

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

}  // namespace

int main(int argc, char** argv) {
  int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  if (!kestro::testing::LoadResourcesForShow()) return 1;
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
  dlg.dataList.StartRefreshTimer(CListCtrlWrapperEx::kRefreshMs);

  std::atomic<bool> stop{false};
  HWND wnd = dlg;
  std::thread probe([wnd, &stop] {
    while (!stop) {
      double sent = Now();
      ::PostMessage(wnd, kProbe, 0, static_cast<LPARAM>(sent * 1000.0));
      ::Sleep(10);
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

  double worst = 0, shown = 0;
  while (shown == 0 && Now() - start < 600000) {
    MSG m;
    if (!::GetMessage(&m, nullptr, 0, 0)) break;
    if (m.message == kProbe) {
      worst = std::max(worst, Now() - static_cast<double>(m.lParam) / 1000.0);
      continue;
    }
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
    if (dlg.dataList.GetItemCount() == rows) {
      dlg.dataList.EnsureVisible(rows - 1, FALSE);
      dlg.dataList.UpdateWindow();
      shown = Now() - start;
    }
  }
  stop = true;
  probe.join();
  dispatch.join();
  dlg.DestroyWindow();
  std::printf("list model: %d rows x %d columns in answers of %d: %.0f rows/s filled, last row shown after %.0f ms, "
              "longest UI stall %.0f ms (probe every 10 ms, refresh every %d ms)\n",
              rows, kColumns, kAnswer, rows / (filled / 1000.0), shown, worst, int(CListCtrlWrapperEx::kRefreshMs));
  return shown > 0 ? 0 : 1;
}
