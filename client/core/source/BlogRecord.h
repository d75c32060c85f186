// One blog or avatar report as the report dialogs see it: from a live report
// (128/37) or from an element of the blog report log (129/160), and back from
// a selected row to a handling command. Plain value; any thread. Texts in
// the local code page.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "GmNetClient.h"
#include "KestroCmdex.h"
#include "zZoneCommand.h"

// A bitmap shared by the copies of a record; deleted with the last copy.
using BitmapPtr = std::shared_ptr<std::remove_pointer<HBITMAP>::type>;
// Takes ownership of `bitmap` (null gives an empty pointer).
BitmapPtr OwnBitmap(HBITMAP bitmap);

struct BlogRecord {
  GameZone_t zone;
  BYTE type = 0;            // 1 avatar, 2 diary, 3 post, 4 comment or reply
  BYTE state = 0;           // 0 untreated, 1 approved, 2 content deleted, 3 space shielded, 4 reporter punished
  DWORD reporterUid = 0;
  DWORD reportedUid = 0;
  DWORD contentId = 0;      // the union after the kind (forum id, or year, month and day)
  DWORD punishSeconds = 0;
  std::string reportTime;   // "%Y-%m-%d %H:%M:%S", local time
  std::string serverName;
  std::string reporterName;
  std::string reporterCountry;
  std::string reportedName;
  std::string reportedCountry;
  std::string content;      // the reported text; empty for an avatar
  std::string dealGm;
  std::string dealTime;     // empty while untreated
  BitmapPtr picture;        // the decoded avatar; none for the other kinds

  BlogRecord() { zone.id = 0; }
};

// Reads a received 128/37: false for a report of type 1 (not shown to GMs)
// or a command too short for its fixed part. The data is read up to its
// first zero byte, never past the announced size nor the received length.
// The zone name comes from the game's zone list.
bool ReadBlogReport(int gameId, const CmdPtr& cmd, BlogRecord& record);

// The fields of one element of a blog report log reply, its `size` data
// bytes at `data` taken as text (none for an avatar: its picture is the
// caller's to decode).
BlogRecord BlogRecordOfLog(int gameId, const Cmd::KestroEx::stSpacePunishQueryReplyObeject& element, const char* data,
                           std::size_t size);
