/*
 * Wraps the caller's plain function pointer in a lambda for the message-box hook; null installs an
 * empty hook.
 */
#include "QuorvelTestHooks.h"

#include "atlwtl/messagebox.h"

void QuorvelSetMessageBoxHook(QuorvelMessageBoxHook hook) {
  if (hook == nullptr) {
    SetMessageBoxHook(MessageBoxHook());
    return;
  }
  SetMessageBoxHook([hook](HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    return hook(owner, text, caption, type);
  });
}
