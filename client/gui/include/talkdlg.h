// CTalkDlg: a private conversation of the GM with one player, a web-page
// dialog (template IDD_WEBHOST) showing "\res\chat.htm". The GM's lines go
// to the player as chat lines of channel 5; once the game says the player is
// online, the player's channel-5 lines to this GM appear on the page. The
// page also asks for the chat templates and for today's conversation record.
//
// Page contract: elements "send_chat", "get_template", "get_crd" (clicks);
// script functions "set_gmname"(GM), "get_word"() -> typed text,
// "insert_template"(templates, each followed by "\r\n"),
// "insert_word"(line, "chatlist", game id), "insert_chatcrd"(record).
//
// Threads: created, shown, closed and deleted on the user-interface thread,
// where the page is touched. The online answer (command dispatch thread),
// the chat lines (chat dispatch thread, under the chat manager's lock) and
// the record answer (command dispatch thread) only post to the window:
// WM_TALK_LINE and WM_TALK_RECORD with a block of global memory holding a
// zero-terminated text that the window frees, WM_TALK_ONLINE with the answer
// queued in the shared sink. The window withdraws its chat observer, its
// online handler and its record handler (each while still its own) when it
// is destroyed, so that nothing runs on it afterwards.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "ChatRecord.h"
#include "GmNetClient.h"
#include "gamecommands.h"
#include "monitorparts.h"
#include "onlinesink.h"
#include "webhostdlg.h"

// The page of the talk windows: "<module dir>\res\chat.htm".
std::string TalkPagePath();
// Gives the chat monitors' talk and guide buttons their windows: a new talk
// window, a new guide dialog for the player. Once, at start-up.
void RegisterTalkParts(MonitorParts& parts);

class CTalkDlg : public CWebHostDlg {
 public:
  static const UINT WM_TALK_LINE = 2025;
  static const UINT WM_TALK_RECORD = 2026;
  static const UINT WM_TALK_ONLINE = WM_APP + 0x3D1;
  static const char kTitleOffline[];
  static const char kTitleOnline[];
  static const char kEndText[];

  // `page`: the page's path ("<module dir>\\res\\chat.htm").
  CTalkDlg(int gameId, const std::string& page);
  ~CTalkDlg() override;

  // Asks the player's name (modal, on the active window); false on Cancel or
  // an empty name: the caller then closes the window it never showed.
  // Otherwise as OpenFor.
  bool StartChat(HWND mainWindow);
  // Creates and shows the window for `player` and asks whether the player
  // is online; true.
  bool OpenFor(const std::string& player);

  // Where the lines go (tests record them); the game's command connection
  // unless replaced.
  void SetSender(CmdSender sender) { m_send = std::move(sender); }
  // Sends `text` to the player as a chat line of channel 5 (at most 255
  // bytes of it); an empty text sends nothing (false).
  bool SendLine(const std::string& text);

  // Today's record range at `now`: 00:00:00 local time to an hour after now.
  static std::pair<DWORD, DWORD> RecordRange(time_t now);
  // The record's text: a line per row the answer holds, in its order (only
  // the whole rows the received length holds, whatever count it claims).
  static std::string RecordText(const CmdPtr& answer);

  BEGIN_MSG_MAP(CTalkDlg)
    MESSAGE_HANDLER(WM_TALK_LINE, OnLineMessage)
    MESSAGE_HANDLER(WM_TALK_RECORD, OnRecordMessage)
    MESSAGE_HANDLER(WM_TALK_ONLINE, OnOnlineMessage)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    CHAIN_MSG_MAP(CWebHostDlg)
  END_MSG_MAP()

  void OnPageInitialize() override;

  const std::string& Player() const { return m_player; }
  bool IsOnline() const { return m_observerId != 0; }
  bool SentFlag() const { return m_sent != 0; }

 private:
  // What the other threads' handlers reach of the window.
  using Sink = OnlineSink<CTalkDlg>;

  // Page elements.
  void OnSendChat();
  void OnGetTemplate();
  void OnGetRecord();
  // Dispatch threads.
  bool OnChatLine(HWND window, const ChatRecord& line);
  static bool OnRecord(const std::shared_ptr<Sink>& sink, const CmdPtr& answer);

  LRESULT OnLineMessage(UINT, WPARAM, LPARAM lParam, BOOL&);
  LRESULT OnRecordMessage(UINT, WPARAM, LPARAM lParam, BOOL&);
  LRESULT OnOnlineMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(WORD, WORD, HWND, BOOL&);

  // Creates and shows the window; false when it cannot be created.
  bool ShowWindowFor(const std::string& player);
  // The observer, the online handler and the record handler go.
  void Withdraw();
  // Takes the text of a posted block and frees it.
  static std::string TakeBlock(LPARAM block);

  const int m_gameId;
  std::string m_player;
  int m_observerId = 0;  // the chat observer; 0 until the player is online
  int m_sent = 0;        // 1 once the GM sent in this window
  CmdSender m_send;
  std::shared_ptr<Sink> m_sink;
};
