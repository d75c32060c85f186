// Window messages of the main panel: the dispatch and the chat windows talk
// to the panel through these (numbers of the panel window).
#pragma once

#include <windows.h>

enum PanelMessage : UINT {
  WM_SERVER_TIME = 1025,        // posted; 0, 0
  WM_QUESTION_LIST = 1026,      // sent; lParam the 132/9 command
  WM_QUESTION_TAKEN = 1027,     // sent; wParam the queue id
  WM_OPEN_CHAT = 1028,          // sent; lParam the 132/3 command
  WM_PLAYER_TEXT = 1029,        // sent; lParam the 132/7 command
  WM_PLAYER_LEFT = 1030,        // sent; lParam the 132/5 command
  WM_CLOSE_CHAT = 1031,         // sent by a chat window; wParam the queue id
  WM_STATE_CHANGED = 1032,      // posted; 0, 0
  WM_VIP_PLAYER = 1033,         // sent; lParam the 132/21 command
  WM_PLAYER_ACCOUNT = 1035,     // sent; lParam the 128/13 command
  WM_FORCED_LOGOFF = 1036,      // posted; 0, 0
  WM_QUEST_QUEUE_REPLY = 1037,  // sent; lParam the 132/23 command
  WM_QUEST_CHAT_REPLY = 1038,   // sent; lParam the 132/25 command
};
