/*
 * Turns the two wire layouts of a report, the live command and the log element, into one
 * BlogRecord. ReadBlogReport and BlogRecordOfLog each start from an empty record, let ReadCommon
 * copy the fields both layouts name alike, then add what only their own layout has. Neither fills
 * the picture; OwnBitmap makes the shared pointer for a caller that has a bitmap.
 */
#include "BlogRecord.h"

#include <cstring>

#include "ConfigManager.h"
#include "GameContext.h"
#include "KestroCommand.h"
#include "Utility.h"

namespace {

std::string ZoneNameOf(int gameId, WORD zone) {
  GameContext* game = GetGameContext(gameId);
  if (game == nullptr || game->GetConfigManager() == nullptr) return std::string();
  for (const auto& z : game->GetConfigManager()->GetElementObject()->GetZones())
    if (z.zone.zone == zone) return TextFromField(z.name, sizeof z.name);
  return std::string();
}

// The fields a live report and a log element share (T: either command).
template <class T>
void ReadCommon(int gameId, const T& e, BlogRecord& record) {
  record.zone.id = e.zone.id;
  record.type = e.byType;
  record.reporterUid = e.dwUserUID;
  record.reportedUid = e.dwPlayerID;
  record.contentId = e.dwForumID;
  record.reportTime = FormatTime(e.dwTime);
  record.serverName = ZoneNameOf(gameId, e.zone.zone);
  record.reporterName = TextFromField(e.cUserName, sizeof e.cUserName);
  record.reporterCountry = TextFromField(e.cUserCountry, sizeof e.cUserCountry);
  record.reportedName = TextFromField(e.cPlayerName, sizeof e.cPlayerName);
  record.reportedCountry = TextFromField(e.cPlayerCountry, sizeof e.cPlayerCountry);
}

}  // namespace

BitmapPtr OwnBitmap(HBITMAP bitmap) {
  // A shared_ptr built from null with a deleter would still run the deleter, so null returns
  // first.
  if (bitmap == nullptr) return BitmapPtr();
  return BitmapPtr(bitmap, [](HBITMAP b) { ::DeleteObject(b); });
}

bool ReadBlogReport(int gameId, const CmdPtr& cmd, BlogRecord& record) {
  using Cmd::Kestro::t_ReportBlog_Kestro;
  const std::size_t head = sizeof(t_ReportBlog_Kestro);
  if (cmd.size() < head) return false;
  t_ReportBlog_Kestro report;
  std::memcpy(static_cast<void*>(&report), cmd.data(), head);
  // Both refusals come before the record is reset, so on false the caller's record keeps its old
  // contents.
  if (report.byType == 1) return false;
  record = BlogRecord();
  ReadCommon(gameId, report, record);
  std::size_t available = cmd.size() - head;
  // The announced size is capped by what arrived: 50 announced with 10 bytes after the head reads
  // 10.
  std::size_t size = report.dwSize < available ? report.dwSize : available;
  record.content = TextFromField(reinterpret_cast<const char*>(cmd.data() + head), size);
  return true;
}

BlogRecord BlogRecordOfLog(int gameId, const Cmd::KestroEx::stSpacePunishQueryReplyObeject& e, const char* data,
                           std::size_t size) {
  BlogRecord record;
  ReadCommon(gameId, e, record);
  record.state = e.byPunishType;
  record.punishSeconds = e.dwPunishDealy;
  record.dealGm = TextFromField(e.cGMName, sizeof e.cGMName);
  // A zero time leaves dealTime empty instead of showing a formatted zero.
  if (e.dwDealTime != 0) record.dealTime = FormatTime(e.dwDealTime);
  if (e.byType != 1 && data != nullptr) record.content = TextFromField(data, size);
  return record;
}
