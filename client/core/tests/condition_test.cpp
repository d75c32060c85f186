// The query-condition records against the relay's shared filter table: every
// row that describes a client form must give the record's range and exactly
// the table's condition bytes, and be refused where the relay refuses it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "FakeGame.h"
#include "QueryCondition.h"
#include "Utility.h"

namespace {

// Turns each \xNN of the table's text into one byte, so \x1f (four characters) becomes the single
// byte 31. The test i + 3 < s.size() makes sure that both digits exist before substr reads them; a
// backslash without them, or without the x, is copied as it stands. Two characters after \x that
// are no hex number make std::stoi throw.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      // Skips x and the two digits; the loop's own ++i steps past the backslash.
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Keeps empty parts, so columns hold their places: "5..6" split at '.' gives "5", "" and "6". An
// empty string gives one empty part, which is why the callers may read element 0 without a size
// check.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// One "case" line of the table, columns 2 to 7 in order. The condition is already unescaped here,
// while the form stays escaped: its values may hold an escaped space or '=' that would break the
// later split into tokens. A range of "-" means that the row sets no range to compare.
struct Row {
  std::string id, log, form, range, condition, expect;
};

struct Table {
  std::vector<Cmd::KestroEx::stZoneObject> zones;
  std::map<int, std::string> countries;  // id -> GBK name (in file order: later wins)
  // A list and not a map, so that an id given twice reaches the XML file twice and in file order;
  // which name wins is then left to the configuration loader.
  std::vector<std::pair<int, std::string>> countryRows;
  std::set<int> utf8Games;
  std::vector<Row> forms;
};

// Reads the tab-separated table in one pass. Rows with another number of columns than their kind
// needs are skipped without a message, as are cases whose form is "-". A file that cannot be
// opened is reported by EXPECT, since ASSERT cannot be used in a function that returns a value;
// the table then comes back empty.
Table ReadTable() {
  Table t;
  std::ifstream f(KESTRO_FILTER_CASES, std::ios::binary);
  EXPECT_TRUE(f.good()) << "cannot open " << KESTRO_FILTER_CASES;
  std::string line;
  while (std::getline(f, line)) {
    // The stream is binary, so the '\r' of a CRLF line end is still there and would otherwise
    // stick to the last column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c = Split(line, '\t');
    if (c[0] == "fixture" && c.size() >= 3) {
      if (c[1] == "zone" && c.size() == 5) {
        Cmd::KestroEx::stZoneObject z;
        CopyTextToField(z.name, sizeof z.name, Unescape(c[2]));
        z.zone.id = static_cast<DWORD>(std::stoul(c[3]));
        z.isUse = static_cast<WORD>(std::stoi(c[4]));
        t.zones.push_back(z);
      } else if (c[1] == "country" && c.size() == 4) {
        t.countryRows.push_back({std::stoi(c[2]), Unescape(c[3])});
      } else if (c[1] == "utf8game") {
        t.utf8Games.insert(std::stoi(c[2]));
      }
    } else if (c[0] == "case" && c.size() == 7 && c[3] != "-") {
      t.forms.push_back(Row{c[1], c[2], c[3], c[4], Unescape(c[5]), c[6]});
    }
  }
  return t;
}

// Sets one member by its name in the table. Each cast gives null when the record is not of that
// class, so a key is taken only where the class has such a member: m_informer on a PunishCondition
// falls through to the final else and returns false, which fails the row in Check. m_level and
// m_state are accepted for a notice without being stored, because the caller has already given
// them to the constructor.
bool SetField(Condition& c, const std::string& key, const std::string& v) {
  auto* notice = dynamic_cast<NoticeCondition*>(&c);
  auto* chat = dynamic_cast<ChatWithPlayerCondition*>(&c);
  auto* guide = dynamic_cast<PlayerGuideCondition*>(&c);
  auto* sense = dynamic_cast<SenseCondition*>(&c);
  auto* punish = dynamic_cast<PunishCondition*>(&c);
  auto* report = dynamic_cast<ReportCondition*>(&c);
  auto* blog = dynamic_cast<ReportBlogCondition*>(&c);
  if (key == "m_gameId") c.m_gameId = std::stoi(v);
  else if (key == "m_startTime") c.m_startTime = static_cast<DWORD>(std::stoul(v));
  else if (key == "m_endTime") c.m_endTime = static_cast<DWORD>(std::stoul(v));
  else if (key == "m_country") c.m_country = v;
  else if (key == "m_zone") c.m_zone = v;
  else if (key == "m_gmName") c.m_gmName = v;
  else if (key == "m_queryMode") c.m_queryMode = std::stoi(v);
  else if (key == "m_content" && notice) notice->m_content = v;
  else if (key == "m_level" || key == "m_state") return notice != nullptr;  // constructor arguments
  else if (key == "m_playerName" && chat) chat->m_playerName = v;
  else if (key == "m_playerName" && guide) guide->m_playerName = v;
  else if (key == "m_playerName" && sense) sense->m_playerName = v;
  else if (key == "m_playerName" && report) report->m_playerName = v;
  else if (key == "m_playerName" && blog) blog->m_playerName = v;
  else if (key == "m_channel" && sense) sense->m_channel = v;
  else if (key == "m_automatic" && sense) sense->m_automatic = v == "1";
  else if (key == "m_operation" && punish) punish->m_operation = std::stoi(v);
  else if (key == "m_operation" && report) report->m_operation = std::stoi(v);
  else if (key == "m_reactionMinutes" && punish) punish->m_reactionMinutes = std::stoi(v);
  else if (key == "m_informer" && report) report->m_informer = v;
  else if (key == "m_informTime" && report) report->m_informTime = static_cast<DWORD>(std::stoul(v));
  else if (key == "m_userName" && blog) blog->m_userName = v;
  else if (key == "m_punishType" && blog) blog->m_punishType = std::stoi(v);
  else if (key == "m_avatar" && blog) blog->m_avatar = v == "1";
  else return false;
  return true;
}

// Builds the record of a form row and compares range, wire bytes and refusal.
template <class T>
void Check(T& record, const Row& row, const std::map<std::string, std::string>& fields) {
  // A default set before the fields, so that a row with its own m_gameId replaces it.
  record.m_gameId = 1;
  for (const auto& f : fields) {
    ASSERT_TRUE(SetField(record, f.first, f.second)) << f.first;
  }
  // A notice builds its filter through a method of its own; the other records use the common
  // BuildFilter. Called on a notice by its qualified name, the base version must give an empty
  // filter, which shows that the items come from the notice's own code.
  auto* notice = dynamic_cast<NoticeCondition*>(&record);
  QueryFilter filter = notice ? notice->BuildNoticeFilter() : record.BuildFilter();
  if (notice) {
    EXPECT_TRUE(notice->Condition::BuildFilter().empty());  // the base's filter
  }
  // The times are read after the filter was built, so what counts is what the build leaves in the
  // record. A range such as 5..6 splits into three parts with an empty middle one, hence the size
  // of 3 and the end at r[2].
  if (row.range != "-") {
    std::vector<std::string> r = Split(row.range, '.');
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(std::stoul(r[0]), record.m_startTime);
    EXPECT_EQ(std::stoul(r[2]), record.m_endTime);
  }
  std::string wire;
  // Formatting has to succeed for refused rows as well: their refusal comes from
  // EncodeQueryFilter, not from the text form.
  ASSERT_TRUE(FormatQueryFilter(filter, wire));
  EXPECT_EQ(row.condition, wire);

  char field[256];
  // Filled with a byte other than zero, so that the zeros compared below can only have been
  // written by EncodeQueryFilter.
  std::memset(field, 0x55, sizeof field);
  std::string error;
  bool encoded = EncodeQueryFilter(filter, field, sizeof field, &error);
  // An expectation that starts with "sql:" marks a condition the relay accepts; other values mean
  // refusal. An accepted field must hold the text and then zeros up to byte 256, a refused one
  // zeros throughout and a message in error. The strings are built with an explicit size, because
  // the comparison would otherwise stop at the first zero byte.
  if (row.expect.compare(0, 4, "sql:") == 0) {
    ASSERT_TRUE(encoded) << error;
    std::string expected = row.condition;
    expected.resize(256, '\0');
    EXPECT_EQ(expected, std::string(field, sizeof field));
  } else {
    EXPECT_FALSE(encoded) << row.expect;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::string(256, '\0'), std::string(field, sizeof field));
  }
}

class ConditionTable : public ::testing::Test {
 protected:
  // Gives game 1 and each UTF-8 game of the table the same countries and zones, so that a row
  // finds its names whichever of these games it asks for. Country names are converted to UTF-8 for
  // the XML file.
  void SetUp() override {
    table = ReadTable();
    std::set<int> ids{1};
    ids.insert(table.utf8Games.begin(), table.utf8Games.end());
    std::string dir = MakeTempDir("cond");
    std::string xml = "<game><countries>";
    for (const auto& c : table.countryRows)
      xml += "<c id=\"" + std::to_string(c.first) + "\" name=\"" + AnsiToUtf8(c.second) + "\"/>";
    xml += "</countries></game>";
    {
      // The inner block closes the stream, and so writes the buffered text to disk, before Load
      // opens the file.
      std::ofstream f((dir + "\\game.xml").c_str(), std::ios::binary);
      f << xml;
    }
    for (int id : ids) {
      FakeGame& g = games.Add(id);
      ASSERT_TRUE(g.config.Load(dir + "\\game.xml"));
      for (const auto& z : table.zones) g.config.GetElementObject()->AddZone(z);
    }
  }

  Table table;
  FakeGames games;
};

TEST_F(ConditionTable, FixturesMatchTheClient) {
  for (int id : table.utf8Games) EXPECT_TRUE(IsUtf8Game(id)) << id;
  EXPECT_FALSE(IsUtf8Game(1));
  // Without this check a missing or empty table would let the next test pass, since its loop would
  // have no rows to run over.
  ASSERT_FALSE(table.forms.empty()) << "no form rows in " << KESTRO_FILTER_CASES;
}

TEST_F(ConditionTable, EveryFormRowEncodesAsTheTableSays) {
  for (const Row& row : table.forms) {
    // Names the row in failures reported from inside Check. A failed ASSERT there only leaves
    // Check, so the loop goes on with the next row.
    SCOPED_TRACE(row.id);
    std::vector<std::string> tokens = Split(row.form, ' ');
    const std::string cls = tokens[0];
    std::map<std::string, std::string> fields;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      std::size_t eq = tokens[i].find('=');
      ASSERT_NE(std::string::npos, eq);
      // Only the first '=' separates, so a value may contain more of them. Unescaping comes last:
      // "m_zone=a\x20b" is still one token at the split and becomes "a b" here.
      fields[tokens[i].substr(0, eq)] = Unescape(tokens[i].substr(eq + 1));
    }
    if (cls == "NoticeCondition") {
      // Looked up with count first, because fields["m_level"] on a missing key would insert an
      // empty string and std::stoi would throw on it.
      ASSERT_TRUE(fields.count("m_level") && fields.count("m_state"));
      NoticeCondition record(std::stoi(fields["m_level"]), std::stoi(fields["m_state"]));
      Check(record, row, fields);
    } else if (cls == "ChatWithPlayerCondition") {
      ChatWithPlayerCondition record;
      Check(record, row, fields);
    } else if (cls == "PlayerGuideCondition") {
      PlayerGuideCondition record;
      Check(record, row, fields);
    } else if (cls == "SenseCondition") {
      SenseCondition record;
      Check(record, row, fields);
    } else if (cls == "PunishCondition") {
      PunishCondition record;
      Check(record, row, fields);
    } else if (cls == "ReportCondition") {
      ReportCondition record;
      Check(record, row, fields);
    } else if (cls == "ReportBlogCondition") {
      ReportBlogCondition record;
      Check(record, row, fields);
    } else {
      ADD_FAILURE() << "unknown record class " << cls;
    }
  }
}

TEST(QueryCondition, RefusesWhatWouldBeCutOrCorrupted) {
  FakeGames games;
  games.Add(1);
  char field[256];
  std::string error;

  // Two texts that fit alone but not together: refused, not cut inside an item.
  PunishCondition p;
  // With 60 bytes of name the text is 13 + 200 + 1 + 7 + 60 = 281 bytes, far past the field, and
  // the refusal must leave 256 zeros and not a shortened condition. With 34 it is 255 bytes, the
  // longest that fits, because the last byte has to stay zero.
  p.m_gameId = 1;
  p.m_playerName = std::string(200, 'p');
  p.m_gmName = std::string(60, 'g');
  EXPECT_FALSE(EncodeQueryFilter(p.BuildFilter(), field, sizeof field, &error));
  EXPECT_EQ(std::string(256, '\0'), std::string(field, sizeof field));
  EXPECT_FALSE(error.empty());
  p.m_gmName = std::string(35, 'g');  // 13 + 200 + 1 + 7 + 35 = 256: one byte too many
  EXPECT_FALSE(EncodeQueryFilter(p.BuildFilter(), field, sizeof field, &error));
  p.m_gmName = std::string(34, 'g');
  EXPECT_TRUE(EncodeQueryFilter(p.BuildFilter(), field, sizeof field, &error));
  EXPECT_EQ(255u, strnlen(field, sizeof field));

  // Separator and control bytes in a form's text.
  const char* bad[] = {"a\x1e" "b", "a\x1f" "b", "a\x01", "tab\there", "a\x7f"};
  for (const char* text : bad) {
    ReportCondition r;
    r.m_gameId = 1;
    r.m_informer = text;
    // Cleared in each round, so that a message left by the text before cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(EncodeQueryFilter(r.BuildFilter(), field, sizeof field, &error)) << text;
    EXPECT_FALSE(error.empty());
  }

  // An empty filter is 256 zero bytes; a stored filter is given unchanged.
  std::memset(field, 1, sizeof field);
  EXPECT_TRUE(EncodeQueryFilter(QueryFilter(), field, sizeof field));
  EXPECT_EQ(std::string(256, '\0'), std::string(field, sizeof field));
  NoticeCondition n(10, 1);
  n.m_startTime = 5;
  n.m_endTime = 6;
  // A filter stored in m_filter takes the place of the one built from the form: neither the level
  // nor the times show up in the output, and the times stay at 5 and 6. Both build methods return
  // it.
  n.m_filter.Add("gm", FilterOp::Equal, FilterValue::OfText("x"));
  std::string wire;
  ASSERT_TRUE(FormatQueryFilter(n.BuildNoticeFilter(), wire));
  EXPECT_EQ("gm\x1f" "eq\x1f" "x", wire);
  EXPECT_EQ(5u, n.m_startTime);
  EXPECT_EQ(6u, n.m_endTime);
  ASSERT_TRUE(FormatQueryFilter(n.BuildFilter(), wire));
  EXPECT_EQ("gm\x1f" "eq\x1f" "x", wire);

  // More than 16 items, and items without a wire form.
  QueryFilter many;
  // The number of items is what gets refused, not their length: ids 0 to 9 take 7 bytes each and
  // 10 to 16 take 8, which with 16 separators makes 142 bytes, well within the field.
  for (int i = 0; i < 17; ++i) many.Add("id", FilterOp::Equal, FilterValue::OfInt(i));
  EXPECT_FALSE(EncodeQueryFilter(many, field, sizeof field, &error));
  QueryFilter odd;
  odd.Add("optime", FilterOp::Less, FilterValue::OfNow());
  EXPECT_FALSE(FormatQueryFilter(odd, wire, &error));
  QueryFilter lone;
  lone.Add("chatTime", FilterOp::Greater, FilterValue::OfInt(0));
  EXPECT_FALSE(EncodeQueryFilter(lone, field, sizeof field, &error));

  // Game id 0 stands for the first game (its zones, its text encoding).
  FakeGames utf8;
  utf8.Add(14);
  // A state of 0 comes out as finished 1. Game 14 sends UTF-8, so the one character of the content
  // becomes the three bytes e4 b8 ad.
  NoticeCondition first(10, 0);
  first.m_content = "中";
  ASSERT_TRUE(FormatQueryFilter(first.BuildNoticeFilter(), wire));
  EXPECT_EQ("level\x1f" "eq\x1f" "10\x1e" "finished\x1f" "eq\x1f" "1\x1e" "content\x1f" "has\x1f" "\xe4\xb8\xad", wire);
}

}  // namespace
