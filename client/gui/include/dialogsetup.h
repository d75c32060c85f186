// The set-up steps that the GM action dialogs share: opening faded in with
// the program's icon, a list view's icon image list, a server tree with
// check boxes, and the date and time pickers.
//
// Threads: user-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>

#include "servertree.h"

struct ImageListDeleter {
  void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
using ImageListPtr = std::unique_ptr<std::remove_pointer<HIMAGELIST>::type, ImageListDeleter>;

// Centres the dialog on its parent, fades it in over 500 ms (unless `fade`
// is false) and sets the program's icon (resource 128) as its big and small
// icon.
void OpenWithIcon(HWND dlg, bool fade = true);
// An image list of icon resource `iconId` at 32 by 32 pixels, set as the
// list view's small image list (and normal one with `normalToo`); null when
// it cannot be made. The list view does not own it: keep it while the list lives.
ImageListPtr SetListIcon(HWND list, int iconId, bool normalToo);
// The same with the icons `iconIds` as images 0, 1, ... (an icon that cannot
// be loaded is left out).
ImageListPtr SetListIcons(HWND list, std::initializer_list<int> iconIds, bool normalToo);
// Attaches `tree` to the tree control (which fills it) and gives the control
// its check box images, which it gets only when the style is set after creation.
void AttachCheckTree(CServerTree& tree, HWND control);
// Asks for a file to open with the system's dialog (`filter` as the dialog
// takes it, ended by two zeros; `flags` OFN_*); false when the GM cancelled.
bool ChooseOpenFile(HWND owner, const char* filter, DWORD flags, std::string* path);
// The picker's time (local); 0 when it holds none.
time_t PickerTime(HWND picker);
// Sets the picker to `when` (local); nothing for a time the system cannot show.
void SetPickerTime(HWND picker, time_t when);
