// The operation log of one game: every notice and punishment action and every
// sensitive-word hit, one file per kind and local day under
// <program>\log\<game name>\, in 512-byte records whose bytes are lowered by
// kOpLogScramble (the log viewer raises them again).
//
// Threads: any thread (user-interface and dispatch threads); the shared writer
// keeps the open and the write of one record together under its lock.
#pragma once

#include <windows.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

// What the operation log needs of its game; the game's application object
// provides it. Texts in the local code page; any thread.
class LoggerContext {
 public:
  virtual ~LoggerContext() = default;
  virtual std::string GetGameName() const = 0;
  // Name of a zone id in the element store; "" when unknown.
  virtual std::string GetZoneName(DWORD zoneId) const = 0;
  // Name of a country id in the game's country map; "" when unknown.
  virtual std::string GetCountryName(int countryId) const = 0;
  // The logged-in GM's name.
  virtual std::string GetGmName() const = 0;
};

// The notice fields the log reads.
struct NoticeLogFields {
  std::string gmName;
  DWORD zoneId = 0;
  int countryId = 0;
  DWORD startTime = 0;  // Unix seconds
  DWORD endTime = 0;
  std::string content;
};

// The punishment fields the log reads (from a ChatRecord).
struct PunishLogFields {
  std::string punishName;  // the kind's name
  std::string gmName;      // empty: the logged-in GM
  std::string userName;
  std::string server;
  std::string country;
  int duration = 0;        // seconds
  std::string reason;
  std::string content;
};

// A chat line that matched a sensitive word (from a ChatRecord).
struct ChatLogFields {
  std::string timeText;
  std::string gmName;
  std::string channel;
  std::string userName;
  std::string server;
  std::string country;
  std::string content;
};

const unsigned char kOpLogScramble = 0x2B;
const std::size_t kOpLogRecordSize = 512;

class LoggerManager {
 public:
  // `context` is shared with the game's application object.
  LoggerManager(int gameId, std::shared_ptr<const LoggerContext> context);
  LoggerManager(const LoggerManager&) = delete;
  LoggerManager& operator=(const LoggerManager&) = delete;

  // Actions 0..5: publish/delete of plain, important and shutdown notices.
  bool LogNotice(const NoticeLogFields& notice, int action);
  // Source 0: the GM's own punishment, 1: a punishment of a reported line.
  bool LogPunish(const PunishLogFields& punish, int source);
  bool LogAutoPunish(const ChatLogFields& chat, bool automatic);

  // Tests: another program folder and clock.
  void SetBaseDir(const std::wstring& dir) { m_baseDir = dir; }
  void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }

  // The file of a kind ('N', 'P' or 'S') for the local date of `now`.
  std::wstring FilePath(wchar_t kind, time_t now) const;

  // The 512-byte record of an entry text (cut on a character boundary, padded
  // with spaces, every byte lowered by kOpLogScramble), and its reverse.
  static std::string MakeRecord(const std::string& text);
  static std::string Unscramble(const std::string& record);
  // A game name as one folder name: characters that files may not hold become '_'.
  static std::wstring FolderName(const std::string& gameName);

 private:
  bool Append(wchar_t kind, const std::string& text, time_t now);
  std::string Stamp(time_t now) const;

  int m_gameId;
  std::shared_ptr<const LoggerContext> m_context;
  std::wstring m_baseDir;
  std::function<time_t()> m_clock;
};
