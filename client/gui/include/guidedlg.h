// CPlayerGuideDlg: sends a GM's guidance message to one player (template
// 240): the GM picks a chat template (list 1142, copied into 1145) or types
// a text (1145) and OK sends it as a guide (128/30) to the zone on which the
// game last said the player is online (zone 0 while none is known); a sent
// text is cleared. 1157 chooses another player. Each open is a new dialog
// that deletes itself when its window is destroyed.
//
// Threads: the window on the user-interface thread. The online answer comes
// on the command dispatch thread: the handler queues it in the shared sink
// and posts to the window, which records the zone or says the player is not
// online. The dialog withdraws its online handler (while still its own) when
// it is closed or deleted.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "atlwtl/dialogresize.h"
#include "dialogsetup.h"
#include "editwrapper.h"
#include "gamecommands.h"
#include "listctrlwrapper.h"
#include "modlessdlg.h"
#include "onlinesink.h"
#include "resource.h"
#include "zZoneCommand.h"

class CPlayerGuideDlg : public CModlessDlg<CPlayerGuideDlg>, public CDialogResize<CPlayerGuideDlg> {
 public:
  enum { IDD = IDD_PLAYERGUIDE };
  static const UINT WM_GUIDE_ONLINE = WM_APP + 0x3D2;
  static const std::size_t kMaxTextBytes = 254;

  explicit CPlayerGuideDlg(int gameId);
  ~CPlayerGuideDlg() override;

  // Asks the player's name (modal, on the active window); false on Cancel or
  // an empty name (the caller then deletes the dialog). Otherwise as OpenFor.
  bool StartGuide(HWND mainWindow);
  // Shows the dialog for `player` and asks whether the player is online;
  // false only when the window cannot be created.
  bool OpenFor(const std::string& player);

  // Where the guides go (tests record them); the game's command connection
  // unless replaced.
  void SetSender(CmdSender sender) { m_send = std::move(sender); }

  BEGIN_MSG_MAP(CPlayerGuideDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_GUIDE_ONLINE, OnOnlineMessage)
    COMMAND_ID_HANDLER(IDOK, OnSend)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    COMMAND_ID_HANDLER(IDC_GUIDE_OTHER, OnOtherPlayer)
    NOTIFY_HANDLER(IDC_GUIDE_TEMPLATES, NM_CLICK, OnTemplateClick)
    CHAIN_MSG_MAP(CDialogResize<CPlayerGuideDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CPlayerGuideDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CPlayerGuideDlg)
    DLGRESIZE_CONTROL(IDC_GUIDE_OTHER, DLSZ_MOVE_X)
    DLGRESIZE_CONTROL(IDC_GUIDE_TEMPLATES, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDC_GUIDE_TEXT, DLSZ_SIZE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  const std::string& Player() const { return m_player; }
  // The zone known for `player`; zone 0 when none.
  GameZone_t ZoneOf(const std::string& player) const;

 private:
  using Sink = OnlineSink<CPlayerGuideDlg>;

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOnlineMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSend(WORD, WORD, HWND, BOOL&);
  LRESULT OnClose(WORD, WORD, HWND, BOOL&);
  LRESULT OnOtherPlayer(WORD, WORD, HWND, BOOL&);
  LRESULT OnTemplateClick(int, LPNMHDR hdr, BOOL&);

  void FillTemplates();
  // Takes the player, shows the name and asks whether the player is online.
  void AskOnline(const std::string& player);
  // The online handler goes, when it is still this dialog's.
  void WithdrawOnline();

  const int m_gameId;
  CEditWrapper m_text;
  ImageListPtr m_images;  // the list's; kept while the list lives
  CListCtrlWrapper m_templates;
  std::string m_player;
  std::map<std::string, GameZone_t> m_zones;  // player name -> zone where online
  CmdSender m_send;
  std::shared_ptr<Sink> m_sink;
};
