/*
 * Filters typed characters and pastes before the edit control sees them. OnChar and OnPaste
 * measure the current text in the unit chosen by SetMaxLength; when there is room they call
 * SetMsgHandled(FALSE), which hands the message to the control, and otherwise they show the
 * balloon and return, which drops it.
 */
#include "editwrapper.h"

#include <cstdio>

#include "Utility.h"

namespace {

// The high bit of GetKeyState tells that the key is down; the low bit is only the toggle state.
bool KeyDown(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }

// The clipboard, open for one window while the object lives.
class ClipboardLock {
 public:
  explicit ClipboardLock(HWND owner) : m_open(::OpenClipboard(owner) != FALSE) {}
  ~ClipboardLock() {
    if (m_open) ::CloseClipboard();
  }
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;
  bool IsOpen() const { return m_open; }

 private:
  bool m_open;
};

}  // namespace

CEditWrapper::CEditWrapper() : m_balloon{} {
  m_balloon.cbStruct = sizeof(m_balloon);
  m_balloon.pszTitle = L"";
  m_balloon.ttiIcon = TTI_NONE;
}

void CEditWrapper::SetMaxLength(int limit, bool utf8) {
  m_bUtf8 = utf8;
  m_nMaxLen = static_cast<UINT32>(limit);
  char text[64];
  std::snprintf(text, sizeof(text), "字数超过最大值%d", limit);
  m_strTip = AnsiToWide(text);
}

UINT32 CEditWrapper::GetTextLength(const std::string& text) const {
  return static_cast<UINT32>(m_bUtf8 ? AnsiToUtf8(text).size() : text.size());
}

// In UTF-8 mode the text must be fetched and converted to be measured; otherwise the control's own
// length is enough.
UINT32 CEditWrapper::GetCurrentLength() const {
  if (!m_bUtf8) return static_cast<UINT32>(GetWindowTextLength());
  return GetTextLength(GetWindowText());
}

void CEditWrapper::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (KeyDown(VK_CONTROL) || KeyDown(VK_MENU)) {
    SetMsgHandled(FALSE);
    return;
  }
  CheckLength(ch, repeat, flags);
}

void CEditWrapper::CheckLength(UINT ch, UINT /*repeat*/, UINT /*flags*/) {
  // The test is made before the character is added: with a limit of 255, a character typed at 254
  // passes and one typed at 255 is refused.
  if (ch != VK_BACK && GetCurrentLength() >= m_nMaxLen) {
    ShowTip();  // the character is dropped
    return;
  }
  SetMsgHandled(FALSE);
}

void CEditWrapper::CharHook(UINT, UINT, UINT) { SetMsgHandled(FALSE); }

void CEditWrapper::OnPaste() {
  if (!::IsClipboardFormatAvailable(CF_TEXT)) return;
  ClipboardLock clipboard(m_hWnd);
  if (!clipboard.IsOpen()) return;
  HANDLE data = ::GetClipboardData(CF_TEXT);
  if (data == nullptr) return;
  const char* text = static_cast<const char*>(::GlobalLock(data));
  // Without access to the text its length is unknown, so the paste is left to the control.
  if (text == nullptr) {
    SetMsgHandled(FALSE);
    return;
  }
  // The block may lack its zero: never read past its size.
  SIZE_T size = ::GlobalSize(data);
  std::string pasted(text, strnlen(text, size));
  ::GlobalUnlock(data);
  // With a limit of 255 and 250 already present, a paste of 5 passes and one of 6 is refused.
  if (GetTextLength(pasted) + GetCurrentLength() > m_nMaxLen) {
    ShowTip();
    return;
  }
  // The control reads the clipboard itself, after it is closed again.
  SetMsgHandled(FALSE);
}

void CEditWrapper::ShowTip() {
  // The balloon only borrows the text of m_strTip. The pointer is taken anew at each show because
  // SetMaxLength may have reallocated the string.
  m_balloon.pszText = m_strTip.c_str();
  ShowBalloonTip(&m_balloon);
}
