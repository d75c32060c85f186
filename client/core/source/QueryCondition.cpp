/*
 * Turns a filled query record into the comparisons its log query sends. A build returns m_filter
 * as it stands when one is set; otherwise it starts from an empty filter and adds items for the
 * form values that are set, in some kinds with fixed items beside them. Some builds first turn
 * zone and country names into ids and texts into the game's encoding, others send them as typed.
 * Only the notice build changes its record, so its caller must read the time range afterwards.
 */
#include "QueryCondition.h"

#include <cstring>

#include "ConfigManager.h"
#include "GameContext.h"
#include "Utility.h"

DWORD Condition::ZoneIdOf(const std::string& name) const {
  // A missing game or configuration gives 0, just as an unknown name does, so a caller cannot tell
  // these cases apart.
  GameContext* game = GetGameContext(m_gameId);
  ConfigManager* config = game ? game->GetConfigManager() : nullptr;
  return config ? config->GetElementObject()->GetZoneByName(name, false).zone.id : 0;
}

bool Condition::CountryIdOf(const std::string& name, int& id) const {
  GameContext* game = GetGameContext(m_gameId);
  ConfigManager* config = game ? game->GetConfigManager() : nullptr;
  if (config == nullptr) return false;
  // The map runs in ascending id order, so the first match is the lowest id. Without a match `id`
  // keeps the value it came with.
  for (const auto& country : config->GetCountries()) {
    if (country.second == name) {
      id = country.first;
      return true;
    }
  }
  return false;
}

std::string Condition::GameText(const std::string& text) const {
  int gameId = m_gameId;
  if (gameId == 0) {  // the first game
    GameContext* game = GetGameContext(0);
    // IsUtf8Game is asked about a particular game, so 0 is first replaced by the id of the game it
    // stands for.
    gameId = game ? game->GetGameId() : 0;
  }
  if (!IsUtf8Game(gameId)) return text;
  return WideToUtf8(AnsiToWide(text));
}

namespace {

using V = FilterValue;
using Op = FilterOp;

// The state items of a notice (state, level); `alone` when they are the whole filter.
bool NoticeStateItems(int state, int level, QueryFilter& f, bool& alone) {
  const FilterComparison stopLessNow{"stop_time", Op::Less, V::OfNow()};
  const FilterComparison removed{"rm_time", Op::NotEqual, V::OfInt(0)};
  alone = false;
  // A planned ordinary notice ends up as five wire items: level eq 10, optime eq 0, isvalid eq 1,
  // expired eq 0 and rm_time eq 0.
  if (state == 1 && (level == 10 || level == 0)) {
    alone = true;
    f.Add("level", Op::Equal, V::OfInt(level));
    f.Add("optime", Op::Equal, V::OfInt(0));
    f.Add("isvalid", Op::Equal, V::OfInt(1));
    f.Add("stop_time", Op::GreaterOrEqual, V::OfNow());
    f.Add("rm_time", Op::Equal, V::OfInt(0));
  } else if (state == 1 && level == 11) {
    alone = true;
    f.Add("level", Op::Equal, V::OfInt(11));
    f.Add("optime", Op::Equal, V::OfInt(0));
    f.Add("rm_time", Op::Equal, V::OfInt(0));
  } else if (state == 2 && (level == 10 || level == 0)) {
    alone = true;
    f.Add("level", Op::Equal, V::OfInt(level));
    f.Add("optime", Op::Greater, V::OfInt(0));
    f.Add("rm_time", Op::Equal, V::OfInt(0));
    f.Add("stop_time", Op::GreaterOrEqual, V::OfNow());
  } else if (state == 2 && level == 1) {
    alone = true;
    f.Add("level", Op::Equal, V::OfInt(1));
    f.Add("rm_time", Op::Equal, V::OfInt(0));
    f.Add("stop_time", Op::GreaterOrEqual, V::OfNow());
  } else if (state == 0 && level == 10) {
    f.Add("level", Op::Equal, V::OfInt(10));
    // For level 10, having run out and having been removed are alternatives; the other levels
    // below must have run out and not been removed.
    f.AddAnyOf(stopLessNow, removed);
  } else if (state == 0 && (level == 1 || level == 0 || level == 11 || level == 12)) {
    f.Add("level", Op::Equal, V::OfInt(level));
    f.Add("stop_time", Op::Less, V::OfNow());
    f.Add("rm_time", Op::Equal, V::OfInt(0));
  } else if (state == 3 && (level == 10 || level == 1 || level == 0 || level == 11 || level == 12)) {
    f.Add("level", Op::Equal, V::OfInt(level));
    f.Add("rm_time", Op::NotEqual, V::OfInt(0));
  } else {
    // Nothing has been added for a pair without a row, such as state 2 with level 11; the caller
    // then builds from content, GM, country and zone alone.
    return false;
  }
  return true;
}

}  // namespace

QueryFilter NoticeCondition::BuildNoticeFilter() {
  if (!m_filter.empty()) return m_filter;
  QueryFilter f;
  bool alone = false;
  NoticeStateItems(m_state, m_level, f, alone);
  if (alone) {
    // Overwrites the range the form gave. SendLogQuery copies these two values into the command,
    // so the filter has to be built before it runs.
    m_startTime = 0;
    m_endTime = 2147483647;
    return f;
  }
  if (!m_content.empty()) f.Add("content", Op::Contains, V::OfText(GameText(m_content)));
  if (!m_gmName.empty()) f.Add("gm", Op::Equal, V::OfText(m_gmName));
  int country = 0;
  // A country name without a match adds no item, while a zone name without a match is sent as zone
  // 0.
  if (!m_country.empty() && CountryIdOf(m_country, country)) f.Add("country", Op::Equal, V::OfInt(country));
  if (!m_zone.empty()) f.Add("zone", Op::Equal, V::OfUnsigned(ZoneIdOf(m_zone)));
  return f;
}

namespace {
// Shared by the two guide-log records, which differ only in opFlag: 1 for ChatWithPlayerCondition,
// 0 for PlayerGuideCondition. The flag is added in every case, so the result is never empty.
QueryFilter GuideFilter(const Condition& c, const std::string& playerName, int opFlag) {
  QueryFilter f;
  if (!c.m_zone.empty()) f.Add("zone", Op::Equal, V::OfUnsigned(c.ZoneIdOf(c.m_zone)));
  int country = 0;
  if (!c.m_country.empty() && c.CountryIdOf(c.m_country, country)) f.Add("country", Op::Equal, V::OfInt(country));
  if (!playerName.empty()) f.Add("username", Op::Equal, V::OfText(playerName));
  if (!c.m_gmName.empty()) f.Add("gmName", Op::Contains, V::OfText(c.m_gmName));
  f.Add("opFlag", Op::Equal, V::OfInt(opFlag));
  return f;
}
}  // namespace

QueryFilter ChatWithPlayerCondition::BuildFilter() {
  return m_filter.empty() ? GuideFilter(*this, m_playerName, 1) : m_filter;
}

QueryFilter PlayerGuideCondition::BuildFilter() {
  return m_filter.empty() ? GuideFilter(*this, m_playerName, 0) : m_filter;
}

QueryFilter SenseCondition::BuildFilter() {
  if (!m_filter.empty()) return m_filter;
  QueryFilter f;
  f.Add("type", Op::Equal, V::OfInt(m_automatic ? 1 : 0));
  if (!m_playerName.empty()) f.Add("username", Op::Equal, V::OfText(GameText(m_playerName)));
  if (!m_gmName.empty()) f.Add("gm", Op::Contains, V::OfText(m_gmName));
  // Country and zone go out as the names themselves here, not as ids as in the notice and guide
  // filters.
  if (!m_country.empty()) f.Add("country", Op::Equal, V::OfText(m_country));
  if (!m_zone.empty()) f.Add("servername", Op::Equal, V::OfText(m_zone));
  if (!m_channel.empty()) f.Add("channel", Op::Equal, V::OfText(m_channel));
  return f;
}

QueryFilter PunishCondition::BuildFilter() {
  if (!m_filter.empty()) return m_filter;
  QueryFilter f;
  if (!m_playerName.empty()) f.Add("username", Op::Contains, V::OfText(GameText(m_playerName)));
  if (!m_gmName.empty()) f.Add("gm", Op::Contains, V::OfText(m_gmName));
  // Five minutes give chatTime Greater 0 and startTime-chatTime Greater 300, which ToWire folds
  // into the one item chat_delay gt 300. ToWire refuses the chatTime item without the second. The
  // unsigned product avoids signed overflow for a huge minute count.
  if (m_reactionMinutes != 0) {
    f.Add("chatTime", Op::Greater, V::OfInt(0));
    f.Add("startTime-chatTime", Op::Greater,
          V::OfInt(static_cast<int>(static_cast<unsigned>(m_reactionMinutes) * 60u)));
  }
  if (!m_country.empty()) f.Add("country", Op::Equal, V::OfText(m_country));
  // Kinds 0 to 999 also ask for a delay above 0, except kind 4, which takes any delay. From 1000
  // up the value means a lifting: 1003 gives operation eq 3 with delay eq 0. A negative value adds
  // neither item.
  if (m_operation >= 0 && m_operation <= 999) {
    f.Add("operation", Op::Equal, V::OfInt(m_operation));
    if (m_operation != 4) f.Add("delay", Op::Greater, V::OfInt(0));
  } else if (m_operation >= 1000) {
    f.Add("operation", Op::Equal, V::OfInt(m_operation - 1000));
    f.Add("delay", Op::Equal, V::OfInt(0));
  }
  if (!m_zone.empty()) f.Add("server", Op::Equal, V::OfText(m_zone));
  return f;
}

QueryFilter ReportCondition::BuildFilter() {
  if (!m_filter.empty()) return m_filter;
  QueryFilter f;
  if (!m_informer.empty()) f.Add("informer", Op::Equal, V::OfText(GameText(m_informer)));
  if (!m_playerName.empty()) f.Add("username", Op::Equal, V::OfText(GameText(m_playerName)));
  if (!m_zone.empty()) f.Add("server", Op::Equal, V::OfText(m_zone));
  if (m_informTime != 0) f.Add("informTime", Op::Equal, V::OfUnsigned(m_informTime));
  if (m_operation != -1) f.Add("operation", Op::Equal, V::OfInt(m_operation));
  return f;
}

QueryFilter ReportBlogCondition::BuildFilter() {
  if (!m_filter.empty()) return m_filter;
  QueryFilter f;
  if (!m_userName.empty()) f.Add("user_name", Op::Equal, V::OfText(m_userName));
  if (!m_playerName.empty()) f.Add("player_name", Op::Equal, V::OfText(m_playerName));
  if (!m_zone.empty()) f.Add("zone", Op::Equal, V::OfUnsigned(ZoneIdOf(m_zone)));
  if (m_punishType < 5) f.Add("punish_type", Op::Equal, V::OfInt(m_punishType));
  // Present in every filter built here: either type 1 alone or everything except type 1.
  f.Add("type", m_avatar ? Op::Equal : Op::NotEqual, V::OfInt(1));
  return f;
}
