// Query-condition records of the log queries and the filter they build.
//
// A form fills one record of its log's kind, the query manager asks it for
// its QueryFilter (BuildFilter, or BuildNoticeFilter for notices, which may
// widen the record's time range: build first, then copy the times) and
// writes the filter into the query command's 256-byte condition field with
// EncodeQueryFilter. On the wire the filter is items separated by 0x1E, each
// field 0x1F operator 0x1F value (operators eq ne gt ge lt has in); the relay
// server accepts per log only its own fields and operators and escapes
// every value. The record items that have no field of their own on the wire
// are written as the relay names them:
//   stop_time GreaterOrEqual Now                     -> expired eq 0
//   stop_time Less Now                               -> expired eq 1
//   any of (stop_time Less Now, rm_time NotEqual 0)  -> finished eq 1
//   chatTime Greater 0 with startTime-chatTime Greater n -> chat_delay gt n
// A filter that would not fit, or a text holding a byte the wire cannot
// carry, is refused with a message instead of being sent cut.
//
// Records are plain values used on the user-interface thread within one
// handler; none has a virtual destructor (never deleted through a base).
// A record that names a zone or a country, or converts a text, looks its
// game up through GetGameContext(m_gameId) (0: the first game).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "QueryFilter.h"

class Condition {
 public:
  explicit Condition(int queryMode = 0) : m_queryMode(queryMode) {}

  // The base gives the stored filter (empty unless set).
  virtual QueryFilter BuildFilter() { return m_filter; }

  int m_gameId = 0;
  DWORD m_startTime = 0;
  DWORD m_endTime = 0;
  std::string m_country;
  std::string m_zone;
  std::string m_gmName;
  // How the punishment query routes its replies: 0 the log sheet, 1 the
  // per-row receiver, other values the count receiver first.
  int m_queryMode = 0;
  // A ready filter; when not empty every build gives it unchanged.
  QueryFilter m_filter;

  // The id of the zone named `name` among all zones of the game; 0 when none.
  DWORD ZoneIdOf(const std::string& name) const;
  // The lowest country id whose name equals `name`; false when none.
  bool CountryIdOf(const std::string& name, int& id) const;
  // UTF-8 for the UTF-8 games, else unchanged.
  std::string GameText(const std::string& text) const;

 protected:
  ~Condition() = default;
  Condition(const Condition&) = default;
  Condition& operator=(const Condition&) = default;
};

// Concrete records: public copy, public destruction.
#define KESTRO_CONDITION_VALUE(NAME)        \
 public:                                    \
  NAME(const NAME&) = default;              \
  NAME& operator=(const NAME&) = default;   \
  ~NAME() = default;

class NoticeCondition : public Condition {
 public:
  NoticeCondition(int level, int state) : Condition(0), m_level(level), m_state(state) {}
  KESTRO_CONDITION_VALUE(NoticeCondition)

  // The notice filter; the rows that stand alone set the range to
  // 0..2147483647 and ignore content, GM, country and zone.
  virtual QueryFilter BuildNoticeFilter();

  std::string m_content;
  int m_level;  // 10 ordinary, 0 important, 11 full-screen, 1 shutdown, 12
  int m_state;  // 1 planned, 2 being sent, 0 finished, 3 removed
};

class ChatWithPlayerCondition : public Condition {
 public:
  ChatWithPlayerCondition() = default;
  KESTRO_CONDITION_VALUE(ChatWithPlayerCondition)
  QueryFilter BuildFilter() override;

  std::string m_playerName;
};

class PlayerGuideCondition : public Condition {
 public:
  PlayerGuideCondition() = default;
  KESTRO_CONDITION_VALUE(PlayerGuideCondition)
  QueryFilter BuildFilter() override;

  std::string m_playerName;
};

class SenseCondition : public Condition {
 public:
  SenseCondition() = default;
  KESTRO_CONDITION_VALUE(SenseCondition)
  QueryFilter BuildFilter() override;

  std::string m_playerName;
  std::string m_channel;
  bool m_automatic = false;
};

class PunishCondition : public SenseCondition {
 public:
  PunishCondition() = default;
  KESTRO_CONDITION_VALUE(PunishCondition)
  QueryFilter BuildFilter() override;

  int m_operation = -1;  // punishment kind, 1000 + kind for a lifting; -1 none
  int m_reactionMinutes = 0;
};

class ReportCondition : public Condition {
 public:
  ReportCondition() = default;
  KESTRO_CONDITION_VALUE(ReportCondition)
  QueryFilter BuildFilter() override;

  std::string m_informer;
  std::string m_playerName;
  DWORD m_informTime = 0;
  int m_operation = -1;
};

class ReportBlogCondition : public Condition {
 public:
  ReportBlogCondition() = default;
  KESTRO_CONDITION_VALUE(ReportBlogCondition)
  QueryFilter BuildFilter() override;

  std::string m_userName;
  std::string m_playerName;
  int m_punishType = -1;  // 0..4; 5 (all) and above add nothing
  bool m_avatar = false;
};

#undef KESTRO_CONDITION_VALUE
