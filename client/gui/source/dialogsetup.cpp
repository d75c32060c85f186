/*
 * Holds the small setup steps that several dialogs share: placing the window and its icon, giving
 * lists their images, preparing check box trees, asking for a file and converting picker times.
 * The functions keep no state between calls. An image list is handed back to the caller, who has
 * to keep it for as long as the list control shows its icons.
 */
#include "dialogsetup.h"

#include <commdlg.h>

#include "Utility.h"
#include "atlwtl/appmodule.h"
#include "atlwtl/window.h"
#include "resource.h"

void OpenWithIcon(HWND dlg, bool fade) {
  CWindow wnd(dlg);
  wnd.CenterWindow(::GetParent(dlg));
  // AnimateWindow returns after the fade, so this call blocks for about half a second.
  if (fade) ::AnimateWindow(dlg, 500, AW_BLEND);
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    wnd.SetIcon(icon, TRUE);
    wnd.SetIcon(icon, FALSE);
  }
}

ImageListPtr SetListIcon(HWND list, int iconId, bool normalToo) { return SetListIcons(list, {iconId}, normalToo); }

// The control receives the raw handle while the returned pointer owns the list. A null result
// means that the control was not changed.
ImageListPtr SetListIcons(HWND list, std::initializer_list<int> iconIds, bool normalToo) {
  ImageListPtr images(ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, static_cast<int>(iconIds.size()), 1));
  if (!images) return images;
  for (int iconId : iconIds) {
    HICON icon = static_cast<HICON>(
        ::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(iconId), IMAGE_ICON, 32, 32, 0));
    // A missing icon takes no slot: if the second of three fails to load, the third gets image
    // index 1.
    if (icon == nullptr) continue;
    ImageList_AddIcon(images.get(), icon);
    ::DestroyIcon(icon);
  }
  if (normalToo) ::SendMessage(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images.get()));
  ::SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images.get()));
  return images;
}

void AttachCheckTree(CServerTree& tree, HWND control) {
  tree.Attach(control);
  // Clearing the style first makes the second call a real change, which is when the tree builds
  // its check box images.
  tree.Tree().ModifyStyle(TVS_CHECKBOXES, 0);
  tree.Tree().ModifyStyle(0, TVS_CHECKBOXES);
}

bool ChooseOpenFile(HWND owner, const char* filter, DWORD flags, std::string* path) {
  char file[MAX_PATH] = {0};  // 259 characters and the zero
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = flags;
  // On Cancel or an error the caller's path keeps its old value.
  if (!::GetOpenFileNameA(&ofn)) return false;
  *path = file;
  return true;
}

time_t PickerTime(HWND picker) {
  SYSTEMTIME st = {};
  // A picker whose date is switched off does not answer GDT_VALID, which becomes 0.
  if (::SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID) return 0;
  return SystemTimeToTime(st);
}

void SetPickerTime(HWND picker, time_t when) {
  SYSTEMTIME st = TimeToSystemTime(when);
  // A zero year marks a time that could not be converted; the picker keeps its value.
  if (st.wYear == 0) return;
  ::SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}
