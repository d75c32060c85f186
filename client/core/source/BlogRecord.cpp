#include "BlogRecord.h"

#include <cstring>

#include "ConfigManager.h"
#include "GameContext.h"
#include "KestroCommand.h"
#include "Utility.h"

bool ReadBlogReport(int gameId, const CmdPtr& cmd, BlogRecord& record) {
  using Cmd::Kestro::t_ReportBlog_Kestro;
  const std::size_t head = sizeof(t_ReportBlog_Kestro);
  if (cmd.size() < head) return false;
  t_ReportBlog_Kestro report;
  std::memcpy(static_cast<void*>(&report), cmd.data(), head);
  if (report.byType == 1) return false;
  record = BlogRecord();
  record.zone.id = report.zone.id;
  record.type = report.byType;
  record.userUid = report.dwUserUID;
  record.playerId = report.dwPlayerID;
  record.value = report.dwForumID;
  record.timeText = FormatTime(report.dwTime);
  GameContext* game = GetGameContext(gameId);
  if (game && game->GetConfigManager()) {
    for (const auto& z : game->GetConfigManager()->GetElementObject()->GetZones())
      if (z.zone.zone == report.zone.zone) {
        record.zoneName = TextFromField(z.name, sizeof z.name);
        break;
      }
  }
  record.userName = TextFromField(report.cUserName, sizeof report.cUserName);
  record.userCountry = TextFromField(report.cUserCountry, sizeof report.cUserCountry);
  record.playerName = TextFromField(report.cPlayerName, sizeof report.cPlayerName);
  record.playerCountry = TextFromField(report.cPlayerCountry, sizeof report.cPlayerCountry);
  std::size_t available = cmd.size() - head;
  std::size_t size = report.dwSize < available ? report.dwSize : available;
  record.data = TextFromField(reinterpret_cast<const char*>(cmd.data() + head), size);
  return true;
}
