// The worksheet writers of the query info manager: the cells of each log's
// answer rows, built on the dispatch thread and written by the exporter's
// thread.
#include <cstdio>
#include <cstring>

#include "Exporter.h"
#include "KestroCmdex.h"
#include "QueryInfoManager.h"
#include "TxtLog.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

namespace {

// The record count takes four bytes at offset 6, so the first record starts at offset 10.
const std::size_t kReplyHead = 10;

// Gives the number of records that can be read: the smaller of the count the answer states and the
// count its length can hold. With 100-byte records, a 250-byte answer that states 5 gives (250 -
// 10) / 100 = 2. An answer shorter than its head gives 0, which also keeps the subtraction from
// wrapping.
std::size_t CountIn(const CmdPtr& cmd, std::size_t size) {
  if (cmd.size() < kReplyHead) return 0;
  DWORD count = 0;
  std::memcpy(&count, cmd.data() + 6, sizeof count);
  std::size_t fit = (cmd.size() - kReplyHead) / size;
  return count > fit ? fit : count;
}

// Copies a record out of the answer rather than pointing into it, because a record that starts at
// offset 10 need not be aligned. There is no bounds check, so `index` must be below what CountIn
// returned for the same record size.
template <class Rec>
Rec At(const CmdPtr& cmd, std::size_t index) {
  Rec rec;
  std::memcpy(static_cast<void*>(&rec), cmd.data() + kReplyHead + index * sizeof(Rec), sizeof(Rec));
  return rec;
}

// The cast makes values from 0x80000000 up print as negative numbers: 0xFFFFFFFF becomes "-1".
std::string Int(DWORD value) { return std::to_string(static_cast<int>(value)); }

// The member must be an array; for a pointer, sizeof would give the pointer's size and not the
// field's length.
#define FIELD(rec, f) TextFromField((rec).f, sizeof((rec).f))

}  // namespace

// The sheet's next row is read when the task runs, not when it is posted, so successive answers
// continue below each other. If the next row is 2 and three rows arrive, they fill rows 2 to 4 and
// the counter becomes 5. Each cell brings its own column number, so a row may leave columns out.
void QueryInfoManager::WriteSheet(const std::string& sheet, std::vector<std::string> titles, std::vector<Row> rows,
                                  bool show) {
  Exporter& exporter = m_exporter ? *m_exporter : GetExporter();
  // The task holds its own reference to the counters and does not use the manager, so it does not
  // depend on the manager still existing when it runs.
  std::shared_ptr<RowCounters> counters = m_rows;
  exporter.Post([sheet, titles = std::move(titles), rows = std::move(rows), show, counters](Exporter& ex) {
    Exporter::Range range = ex.OpenSheet(sheet, true);
    // The rows of this batch are dropped here, and the counter stays as it was for the next batch.
    if (!range) return;
    int row;
    unsigned generation;
    {
      // The lock covers the counter but not the cell writes, so a thread that resets the counter
      // need not wait for the sheet. The generation is remembered to tell afterwards whether such
      // a reset happened.
      std::lock_guard<std::mutex> lock(counters->lock);
      SheetRows& counter = counters->sheets[sheet];
      row = counter.next;
      generation = counter.generation;
    }
    // Row 1 holds the titles, so 2 is the first data row and means the sheet is starting: old
    // cells go, and the lowered flag makes the titles be written again. Later batches find the
    // flag set and only add rows. A batch without rows also clears the sheet and leaves the
    // counter at 2.
    if (row == 2) {
      Exporter::ClearRange(range);
      ex.TitleFlag(sheet) = false;
    }
    if (!ex.TitleFlag(sheet)) {
      for (std::size_t c = 0; c < titles.size(); ++c) Exporter::SetCell(range, 1, static_cast<int>(c + 1), titles[c]);
      ex.TitleFlag(sheet) = true;
    }
    for (const Row& cells : rows) {
      for (const auto& cell : cells) Exporter::SetCell(range, row, cell.first, cell.second);
      ++row;
    }
    {
      std::lock_guard<std::mutex> lock(counters->lock);
      SheetRows& counter = counters->sheets[sheet];
      // A query sent meanwhile starts the sheet afresh.
      if (counter.generation == generation) counter.next = row;
    }
    if (show) ex.ShowApplication(true);
  });
}

void QueryInfoManager::WriteNoticeLogSheet(const CmdPtr& cmd) {
  std::vector<std::string> titles = {"发布者",   "国家",         "服务器", "公告内容", "发送次数",    "间隔时间",
                                     "实际发送次数", "删除者", "删除时间", "开始发送时间", "停止发送时间"};
  std::size_t count = CountIn(cmd, sizeof(stBroadCastObject));
  const bool shutdownGame = m_gameId == 35;
  // The count is tested first because At would read record 0 without checking that it is there.
  if (shutdownGame && count > 0 && At<stBroadCastObject>(cmd, 0).level == 1) titles.push_back("停机结束时间");
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    // A removal time of 0 gives an empty cell, since as a Unix time it would be a moment in 1970.
    stBroadCastObject rec = At<stBroadCastObject>(cmd, i);
    Row row = {{1, FIELD(rec, gm)},
               {2, CountryName(rec.country)},
               {3, ZoneName(rec.zone.zone)},
               {4, FromGame(FIELD(rec, content))},
               {5, Int(rec.time)},
               {6, Int(rec.interval)},
               {7, Int(rec.optime)},
               {8, FIELD(rec, rmer)},
               {9, rec.rm_time == 0 ? std::string() : FormatTime(rec.rm_time)},
               {10, FormatTime(rec.send_time)},
               {11, FormatTime(rec.stop_time)}};
    // The interval is in minutes, hence the factor 60: an interval of 30 puts the end 1800 seconds
    // after stop_time.
    if (shutdownGame && rec.level == 1) row.push_back({12, FormatTime(rec.stop_time + 60 * rec.interval)});
    rows.push_back(std::move(row));
  }
  WriteSheet(kNoticeLogSheet, std::move(titles), std::move(rows), false);
}

// The answer carries the same record type as the notice log, so a change to stBroadCastObject
// touches both sheets.
void QueryInfoManager::WriteRemovedNoticeSheet(const CmdPtr& cmd) {
  std::vector<std::string> titles = {"操作人", "国家", "服务器", "公告内容", "删除时间"};
  std::size_t count = CountIn(cmd, sizeof(stBroadCastObject));
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    stBroadCastObject rec = At<stBroadCastObject>(cmd, i);
    rows.push_back({{1, FIELD(rec, gm)},
                    {2, CountryName(rec.country)},
                    {3, ZoneName(rec.zone.zone)},
                    {4, FromGame(FIELD(rec, content))},
                    {5, rec.rm_time == 0 ? std::string() : FormatTime(rec.rm_time)}});
  }
  WriteSheet(kRemovedNoticeSheet, std::move(titles), std::move(rows), false);
}

void QueryInfoManager::WritePunishLogSheet(const CmdPtr& cmd) {
  const bool utf8 = IsUtf8Game(m_gameId);
  std::vector<std::string> titles = {"玩家名", "国家", "服务器", "GM", "处罚原因", "处罚操作",
                                     "时长", "开始时间", "结束时间", "玩家发言时间", "玩家发言"};
  // UTF-8 games have no country column. Index 1 must go from the titles here and from the cells
  // below alike, or the values after it would stand under the wrong titles. The server then moves
  // from column 3 to column 2, and ten columns remain.
  if (utf8) titles.erase(titles.begin() + 1);
  std::size_t count = CountIn(cmd, sizeof(stPunishObject));
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    stPunishObject rec = At<stPunishObject>(cmd, i);
    // The order must match the titles, because columns are numbered by position after the erase.
    // The end time is computed as the start plus the delay in seconds: a delay of 3600 ends one
    // hour after startTime.
    std::vector<std::string> cells = {FromGame(FIELD(rec, userName)),
                                      FIELD(rec, country),
                                      FromGame(FIELD(rec, server)),
                                      FromGame(FIELD(rec, GM)),
                                      FromGame(FIELD(rec, reason)),
                                      PunishText(rec.operation, static_cast<int>(rec.delay)),
                                      Int(rec.delay),
                                      FormatTime(rec.startTime),
                                      FormatTime(rec.startTime + rec.delay),
                                      FormatTime(rec.chatTime),
                                      FromGame(FIELD(rec, chatContent))};
    if (utf8) cells.erase(cells.begin() + 1);
    Row row;
    for (std::size_t c = 0; c < cells.size(); ++c) row.push_back({static_cast<int>(c + 1), cells[c]});
    rows.push_back(std::move(row));
  }
  WriteSheet(kPunishLogSheet, std::move(titles), std::move(rows), true);
}

void QueryInfoManager::WriteReportLogSheet(const CmdPtr& cmd) {
  std::vector<std::string> titles = {"举报时间", "举报者", "被举报者", "被举报者发言", "被举报者发言时间", "处理结果"};
  std::size_t count = CountIn(cmd, sizeof(stReportPunishObject));
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    // PunishText is used only when `punished` is not 0; otherwise the result reads 未处理 whatever
    // the operation field holds.
    stReportPunishObject rec = At<stReportPunishObject>(cmd, i);
    rows.push_back({{1, FormatTime(rec.informTime)},
                    {2, FIELD(rec, informer)},
                    {3, FIELD(rec, userName)},
                    {4, FIELD(rec, chatContent)},
                    {5, FormatTime(rec.chatTime)},
                    {6, rec.punished == 0 ? std::string("未处理") : PunishText(rec.operation, static_cast<int>(rec.delay))}});
  }
  WriteSheet(kReportLogSheet, std::move(titles), std::move(rows), false);
}

void QueryInfoManager::WriteBlogReportSheet(const CmdPtr& cmd) {
  // Two empty entries let byType index the table directly, so 3 gives 帖子举报. The range tests below
  // turn values outside either table into empty text before an element is read.
  static const char* const kTypes[] = {"", "", "日记举报", "帖子举报", "评论和回复举报"};
  static const char* const kResults[] = {"未处理", "审核通过", "删除内容", "屏蔽空间", "惩罚举报人"};
  std::vector<std::string> titles = {"举报时间", "服务器", "举报者", "举报者国家", "被举报者", "被举报者国家",
                                     "举报类型", "举报类容", "GM", "处理时间", "处理结果", "处罚时长"};
  std::vector<Row> rows;
  DWORD count = 0;
  // Records vary in length here, so CountIn cannot cap the count; the loop stops where the data
  // ends instead. For an answer shorter than its head the count stays 0, so the loop never
  // subtracts an offset larger than the size.
  if (cmd.size() >= kReplyHead) std::memcpy(&count, cmd.data() + 6, sizeof count);
  std::size_t offset = kReplyHead;
  const std::size_t head = sizeof(stSpacePunishQueryReplyObeject);
  for (DWORD i = 0; i < count; ++i) {
    // Each record and its data must lie within what was received.
    if (cmd.size() - offset < head) break;
    stSpacePunishQueryReplyObeject rec;
    std::memcpy(static_cast<void*>(&rec), cmd.data() + offset, head);
    // The size is compared with what remains and not added to the offset, so a huge dwSize cannot
    // wrap a sum. The check above makes sure that the head fits, so the subtraction cannot wrap
    // either. With 500 bytes left after the head, a size of 501 ends the loop; the rows built so
    // far are still written.
    if (rec.dwSize > cmd.size() - offset - head) {
      TxtLogBase::Logf(6, "blog report log: record %u claims %u data bytes past the answer.\n", static_cast<unsigned>(i),
                       static_cast<unsigned>(rec.dwSize));
      break;
    }
    std::string data = TextFromField(reinterpret_cast<const char*>(cmd.data() + offset + head), rec.dwSize);
    offset += head + rec.dwSize;
    rows.push_back({{1, FormatTime(rec.dwTime)},
                    {2, ZoneName(rec.zone.zone)},
                    {3, FIELD(rec, cUserName)},
                    {4, FIELD(rec, cUserCountry)},
                    {5, FIELD(rec, cPlayerName)},
                    {6, FIELD(rec, cPlayerCountry)},
                    {7, rec.byType >= 2 && rec.byType <= 4 ? kTypes[rec.byType] : ""},
                    {8, data},
                    {9, FIELD(rec, cGMName)},
                    {10, rec.dwDealTime == 0 ? std::string() : FormatTime(rec.dwDealTime)},
                    {11, rec.byPunishType <= 4 ? kResults[rec.byPunishType] : ""},
                    {12, Int(rec.dwPunishDealy)}});
  }
  WriteSheet(kBlogReportSheet, std::move(titles), std::move(rows), false);
}

void QueryInfoManager::WriteRChatLogSheet(const CmdPtr& cmd) {
  std::vector<std::string> titles = {"名称1", "方向", "名称2", "内容", "时间", "服务器", "国家"};
  std::size_t count = CountIn(cmd, sizeof(stGuideLog));
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    stGuideLog rec = At<stGuideLog>(cmd, i);
    Row row = {{1, FIELD(rec, gmName)},
               {2, rec.chatFlag == 0 ? "-->" : "<--"},
               {3, FIELD(rec, userName)},
               {4, FIELD(rec, content)},
               {5, FormatTime(rec.rtime)},
               {6, ZoneName(rec.zone.zone)}};
    // Other country values leave column 7 out of the row.
    if (rec.country >= 1 && rec.country <= 8) row.push_back({7, CountryName(rec.country)});
    rows.push_back(std::move(row));
  }
  WriteSheet(kRChatLogSheet, std::move(titles), std::move(rows), true);
}

// WriteRChatLogSheet keeps gmName in column 1 for both flags; here the flag swaps the names, so
// column 1 holds userName for flag 0 and gmName otherwise.
void QueryInfoManager::WriteGuideLogSheet(const CmdPtr& cmd) {
  std::vector<std::string> titles = {"名称1", "方向", "名称2", "内容", "时间", "服务器", "国家"};
  std::size_t count = CountIn(cmd, sizeof(stGuideLog));
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    stGuideLog rec = At<stGuideLog>(cmd, i);
    // When chatFlag is not 0, the first two bytes are dropped, so "abcd" becomes "cd". The length
    // is tested before that because substr(2) throws on a string of fewer than two bytes.
    std::string content = FIELD(rec, content);
    Row row;
    if (rec.chatFlag == 0)
      row = {{1, FIELD(rec, userName)}, {2, "-->"}, {3, FIELD(rec, gmName)}, {4, content}};
    else
      row = {{1, FIELD(rec, gmName)}, {2, "<--"}, {3, FIELD(rec, userName)}, {4, content.size() < 2 ? "" : content.substr(2)}};
    row.push_back({5, FormatTime(rec.rtime)});
    row.push_back({6, ZoneName(rec.zone.zone)});
    if (rec.country >= 1 && rec.country <= 8) row.push_back({7, CountryName(rec.country)});
    rows.push_back(std::move(row));
  }
  WriteSheet(kGuideLogSheet, std::move(titles), std::move(rows), true);
}
