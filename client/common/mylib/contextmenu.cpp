/*
 * Loads a menu, shows its first submenu at the cursor and frees the whole menu on return, through
 * the deleter of MenuPtr.
 */
#include "contextmenu.h"

#include <memory>
#include <type_traits>

#include "atlwtl/appmodule.h"

namespace {
struct MenuDeleter {
  void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using MenuPtr = std::unique_ptr<std::remove_pointer<HMENU>::type, MenuDeleter>;
}  // namespace

bool PopupContextMenu(UINT menuId, HWND owner, const std::function<void(HMENU)>& adjust) {
  MenuPtr menu(::LoadMenu(_Module.GetResourceInstance(), MAKEINTRESOURCE(menuId)));
  if (!menu) return false;
  // The submenu belongs to the loaded menu and is destroyed with it, so `popup` gets no deleter of
  // its own and `adjust` must not keep the handle.
  HMENU popup = ::GetSubMenu(menu.get(), 0);
  if (popup == nullptr) return false;
  if (adjust) adjust(popup);
  POINT pt{};
  ::GetCursorPos(&pt);
  ::TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, owner, nullptr);
  ::PostMessage(owner, WM_NULL, 0, 0);
  return true;
}
