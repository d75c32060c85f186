// PopupContextMenu: shows a menu of the resource library as a context menu.
// User-interface thread only.
#pragma once

#include <windows.h>

#include <functional>

// Loads menu `menuId` from the resource library, lets `adjust` (when set)
// change its first submenu, tracks that submenu at the cursor with the left
// button (commands go to `owner` as WM_COMMAND), then posts WM_NULL to the
// owner. False when the menu or its submenu does not exist.
bool PopupContextMenu(UINT menuId, HWND owner, const std::function<void(HMENU)>& adjust = {});
