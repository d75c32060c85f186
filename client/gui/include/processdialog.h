// Opening the main window's dialogs: those kept once per process (created
// on first use, only hidden when closed, deleted with their window), and
// those new on every use.
//
// User-interface thread only.
#pragma once

#include <windows.h>

// Shows the process's dialog D, created with `gameId` when `instance` is
// null. `instance` is the dialog's slot (not owned: the dialog deletes itself
// and empties it as soon as its release is asked for, so a dialog whose free
// is pending is never shown again). Null when the window cannot be created.
template <class D>
D* ShowProcessDialog(D*& instance, int gameId) {
  if (instance != nullptr) {
    instance->ShowDlg(true, nullptr);
    return instance;
  }
  D* dlg = new D(gameId);
  instance = dlg;
  dlg->SetSlot(&instance);
  if (!dlg->ShowDlg(true, nullptr)) {
    if (instance == dlg) {  // the window never existed: nobody deleted it
      instance = nullptr;
      delete dlg;
    }
    return nullptr;
  }
  return dlg;
}

// The same, then switched to `gameId` (D::SetGameId), as the main window's
// commands for the process's dialogs do.
template <class D>
D* ShowProcessDialogForGame(D*& instance, int gameId) {
  D* dlg = ShowProcessDialog(instance, gameId);
  if (dlg != nullptr) dlg->SetGameId(gameId);
  return dlg;
}

// A new dialog D(gameId) that deletes itself with its window, shown; deleted
// here when its window cannot be created. Null then.
template <class D>
D* ShowNewDialog(int gameId) {
  D* dlg = new D(gameId);
  if (dlg->ShowDlg(true, nullptr)) return dlg;
  delete dlg;
  return nullptr;
}
