// Helpers of the wrapper tests: the dialog fixture, the clipboard as a
// user's other program sees it, a spy on the messages a control receives, the colours a window shows,
// and a watcher that looks at a context menu while it is open.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialogharness.h"
#include "wrapperdlg.h"

namespace wraptest {

// The wrapper test dialog, created and shown for each test.
class WrapperDialogTest : public kestro::testing::DialogTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  WrapperDlg dlg;
};

using kestro::testing::ClipboardText;
using kestro::testing::SetClipboardText;

// Holds the clipboard open on another thread while it lives.
class ClipboardHolder {
 public:
  ClipboardHolder();
  ~ClipboardHolder();
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;

 private:
  HANDLE m_opened, m_release;
  std::thread m_thread;
};

// Records the messages `wnd` receives (all of them, or those of `filter`)
// while it lives; the control goes on to handle them.
class MessageSpy {
 public:
  struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // filled by the recorder below for messages with texts
  };
  // `record` may fill Message::text from the message's parameters.
  MessageSpy(HWND wnd, std::set<UINT> filter, std::function<void(Message&)> record = {});
  ~MessageSpy();
  MessageSpy(const MessageSpy&) = delete;
  MessageSpy& operator=(const MessageSpy&) = delete;

  std::vector<Message> messages;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  HWND m_wnd;
  std::set<UINT> m_filter;
  std::function<void(Message&)> m_record;
};

// The colours of a rectangle of a window's client area as painted now.
std::set<COLORREF> ColoursIn(HWND wnd, RECT rc);
// Whether any pixel is within `tolerance` of `colour` in each channel.
bool HasColour(const std::set<COLORREF>& colours, COLORREF colour, int tolerance = 0);

// While it lives, looks for an open context menu of this thread every 20 ms;
// once found, records its item ids and closes it.
class MenuWatcher {
 public:
  MenuWatcher();
  ~MenuWatcher();
  MenuWatcher(const MenuWatcher&) = delete;
  MenuWatcher& operator=(const MenuWatcher&) = delete;
  bool seen() const { return s_seen; }
  std::vector<UINT> items() const { return s_items; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  UINT_PTR m_timer;
  static bool s_seen;
  static std::vector<UINT> s_items;
};

}  // namespace wraptest
