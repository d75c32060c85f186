// One chat line or reported line, also the punishment record that hot keys
// and punishment dialogs build from a line. Plain value, copied freely; any
// thread. Texts in the local code page.
#pragma once

#include <windows.h>

#include <string>

#include "zZoneCommand.h"

struct ChatRecord {
  GameZone_t zone;
  WORD punishType = 0;   // punishment kind (1 mute, 3 kick, 4 warning, 6, 10, 1001...)
  int duration = 0;      // seconds
  DWORD value = 0;       // spare number
  DWORD time = 0;        // received (chat line) or chat time (reported line), Unix seconds
  DWORD channel = 0;
  std::string userName;
  std::string gmName;
  std::string content;
  std::string reason;
  std::string timeText;  // "%Y-%m-%d %H:%M:%S"
  std::string country;
  std::string channelName;
  std::string spare1;
  std::string server;
  std::string informer;  // reported lines
  std::string spare2;
  std::string informTimeText;
  DWORD informTime = 0;  // reported lines, Unix seconds
  DWORD startTime = 0;   // punishment records: when the punishment began

  // The name of the record's punishment in the game's table: the kind's name
  // when the duration is not 0 or the kind is 3 or 4, else the lifting's.
  std::string GetPunishName(int gameId) const;
};
