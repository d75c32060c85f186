// One blog or avatar report (128/37) as the report dialogs see it. Plain
// value; any thread. Texts in the local code page.
#pragma once

#include <windows.h>

#include <string>

#include "GmNetClient.h"
#include "zZoneCommand.h"

struct BlogRecord {
  GameZone_t zone;
  BYTE type = 0;          // 2 diary, 3 post, 4 comment or reply
  DWORD userUid = 0;      // the reporting user
  DWORD playerId = 0;     // the reported player
  DWORD value = 0;        // the command's date or forum id, as received
  std::string timeText;   // report time "%Y-%m-%d %H:%M:%S"
  std::string zoneName;
  std::string userName;
  std::string userCountry;
  std::string playerName;
  std::string playerCountry;
  std::string data;       // the reported text
  std::string spare1;
  std::string spare2;
  DWORD spare3 = 0;
  DWORD spare4 = 0;

  BlogRecord() { zone.id = 0; }
};

// Reads a received 128/37: false for a report of type 1 (not shown to GMs)
// or a command too short for its fixed part. The data is read up to its
// first zero byte, never past the announced size nor the received length.
// The zone name comes from the game's zone list.
bool ReadBlogReport(int gameId, const CmdPtr& cmd, BlogRecord& record);
