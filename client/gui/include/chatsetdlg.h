// CChatSetDlg: the chat monitor's settings (template 220). The GM edits the
// game's sensitive-word expression (in report mode the report expression)
// and, for chat, the colours of every named channel; OK stores them in the
// game's element store and sends them to the server. A monitor creates it
// on the first press of its settings button, shows it again on later
// presses and closes it with itself.
//
// User-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <map>
#include <string>

#include "editwrapper.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "resource.h"

class CChatSetDlg : public CModlessDlg<CChatSetDlg> {
 public:
  enum { IDD = IDD_CHATSET };
  // The most bytes of an expression that are stored.
  static constexpr std::size_t kMaxFilterBytes = 4094;
  static constexpr int kTextLimit = 4096;

  explicit CChatSetDlg(int gameId);
  ~CChatSetDlg() override;

  BEGIN_MSG_MAP(CChatSetDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_CHATSET_APPLY, OnApply)
    NOTIFY_HANDLER(IDC_CHATSET_CHANNELS, NM_CUSTOMDRAW, OnChannelDraw)
    NOTIFY_HANDLER(IDC_CHATSET_CHANNELS, NM_DBLCLK, OnChannelDoubleClick)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CChatSetDlg>)
  END_MSG_MAP()

  // Set by the report monitor right after construction.
  void SetReportMode(bool on) { m_reportMode = on ? 1 : 0; }
  bool IsReportMode() const { return m_reportMode != 0; }
  // Stores the chosen text and sends the settings; false (after its
  // message) when the text is empty.
  bool Apply();
  // The colours shown for a channel; white for a background of 0.
  COLORREF GetBackColor(int channelId) const;
  COLORREF GetTextColor(int channelId) const;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnApply(WORD, WORD, HWND, BOOL&);
  LRESULT OnChannelDraw(int, LPNMHDR hdr, BOOL&);
  LRESULT OnChannelDoubleClick(int, LPNMHDR hdr, BOOL&);

  void FillChannels();
  // Runs the colour dialog; true with the colour on OK.
  bool PickColor(const char* caption, COLORREF initial, COLORREF& chosen);
  std::string FilterKind() const { return m_reportMode ? "report" : "chat"; }
  // A page of the template manager (a child window) is never hidden by
  // Enter or Escape.
  bool IsPage() const { return (GetStyle() & WS_CHILD) != 0; }

  std::map<int, COLORREF> m_backColors;  // channel id -> background
  std::map<int, COLORREF> m_textColors;  // channel id -> text
  int m_gameId;
  CListCtrlWrapper m_channels;
  HIMAGELIST m_images = nullptr;  // owned
  CEditWrapper m_text1;
  CEditWrapper m_text2;
  std::uint8_t m_reportMode = 0;
  std::string m_baseTitle;
};
