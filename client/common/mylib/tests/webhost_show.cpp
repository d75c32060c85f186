// Shows the web-page dialog (template IDD_WEBHOST) with a title so that a
// script can take a screenshot of the display:
//   mylib_webhost_show.exe <most milliseconds> [<file whose existence ends it>]
// Without an HTML engine the page area stays empty.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>

#include "modlessdlg.h"
#include "webhostdlg.h"
#include "windowshow.h"

int main(int argc, char** argv) {
  DWORD ms = argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 3000;
  const char* doneFile = argc > 2 ? argv[2] : nullptr;
  if (FAILED(::OleInitialize(nullptr))) {
    std::fprintf(stderr, "cannot initialise OLE\n");
    return 1;
  }
  if (!kestro::testing::InitShowModule()) return 1;
  auto* dlg = new CWebHostDlg("Z:\\kestro\\res\\noticepreview.htm");
  dlg->SetTitle("公告预览：今晚八点维护");
  if (dlg->Create(nullptr) == nullptr) {
    std::fprintf(stderr, "cannot create the web-page dialog: error %lu\n", ::GetLastError());
    delete dlg;
    return 1;
  }
  AddModelessWindow(*dlg);
  HWND wnd = *dlg;
  ::SetWindowPos(wnd, nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  kestro::testing::ShowUntilDone(wnd, ms, doneFile);
  SendCloseAllToModelessWindows();  // the dialog deletes itself
  ::OleUninitialize();
  return 0;
}
