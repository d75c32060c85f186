/*
 * Turns notice, punishment and sensitive-word events into fixed-size records appended to daily
 * files. Each logging method builds one line of text and hands it to Append, which works out the
 * path, makes the record and writes it through a writer shared by all games. The clock is read
 * once per event and passed along, so a stamp made from it and the file's date agree even at
 * midnight. Without a context, the names it would supply stay empty and the entry is still
 * attempted.
 */
#include "LoggerManager.h"

#include <cwctype>
#include <utility>

#include "Singleton.h"
#include "TxtLog.h"
#include "Utility.h"

namespace {

// The one writer of every game's operation log.
class OpLogWriter : public TxtLogBase {};

// Each even action publishes and the odd one after it deletes, so callers can add 1 for a removal.
// An unknown action gives empty text and does not stop the entry.
const char* NoticeAction(int action) {
  switch (action) {
    case 0: return "发布普通公告";
    case 1: return "删除普通公告";
    case 2: return "发布重要公告";
    case 3: return "删除重要公告";
    case 4: return "发布停机公告";
    case 5: return "删除停机公告";
    default: return "";
  }
}

// Only the part before the first dot counts, in any case, because Windows reserves these names
// with an extension too: con.txt is caught, COM10 is not.
bool IsReservedDeviceName(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  for (auto& c : base) c = static_cast<wchar_t>(std::towupper(c));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
         base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

LoggerManager::LoggerManager(int gameId, std::shared_ptr<const LoggerContext> context)
    : m_gameId(gameId), m_context(std::move(context)), m_baseDir(GetModuleDirW()), m_clock(&GetNow) {}

bool LoggerManager::LogNotice(const NoticeLogFields& notice, int action) {
  time_t now = m_clock();
  std::string text = Stamp(now) + "   " + notice.gmName + "   " + NoticeAction(action);
  text += "   服务：" + (m_context ? m_context->GetZoneName(notice.zoneId) : std::string());
  text += "   国家：" + (m_context ? m_context->GetCountryName(notice.countryId) : std::string());
  text += "   开始时间" + FormatTime(notice.startTime);
  text += "   结束时间" + FormatTime(notice.endTime);
  text += "   公告内容：" + notice.content;
  return Append(L'N', text, now);
}

bool LoggerManager::LogPunish(const PunishLogFields& punish, int source) {
  time_t now = m_clock();
  std::string action = source == 0 ? "主动处罚玩家---" : source == 1 ? "玩家举报处罚---" : "";
  action += punish.punishName;
  std::string gm = punish.gmName;
  if (gm.empty() && m_context) gm = m_context->GetGmName();
  std::string text = Stamp(now) + "   " + gm + "   " + action;
  text += "   玩家名：" + punish.userName;
  text += "   服务：" + punish.server;
  text += "   国家：" + punish.country;
  text += "   惩罚时长：" + std::to_string(punish.duration);
  text += "   处罚原因：" + punish.reason;
  text += "   聊天内容：" + punish.content;
  return Append(L'P', text, now);
}

// The line opens with the chat line's own timeText, while `now` only picks the file. A line spoken
// just before midnight can therefore stand in the next day's file.
bool LoggerManager::LogAutoPunish(const ChatLogFields& chat, bool automatic) {
  time_t now = m_clock();
  std::string gm = chat.gmName;
  if (automatic) gm += "_自动";
  std::string text = chat.timeText + "   " + gm + "   " + chat.channel;
  text += "   玩家名：" + chat.userName;
  text += "   服务：" + chat.server;
  text += "   国家：" + chat.country;
  text += "   聊天内容：" + chat.content;
  return Append(L'S', text, now);
}

std::wstring LoggerManager::FilePath(wchar_t kind, time_t now) const {
  struct tm local = {};
  // This date remains in the file name when the local time cannot be worked out.
  wchar_t date[32] = L"0000-00-00";
  if (localtime_s(&local, &now) == 0) wcsftime(date, sizeof date / sizeof date[0], L"%Y-%m-%d", &local);
  std::wstring game = FolderName(m_context ? m_context->GetGameName() : std::string());
  return m_baseDir + L"\\log\\" + game + L"\\" + kind + L"_" + date + L".lg";
}

std::string LoggerManager::MakeRecord(const std::string& text) {
  // A 600-byte text is cut to 512 bytes, or to 511 when a double-byte character would cross the
  // end; a space then fills the last byte. Equal lengths put record n at offset n * 512.
  std::size_t n = FitAnsi(text.data(), text.size(), kOpLogRecordSize);
  std::string record = text.substr(0, n);
  record.resize(kOpLogRecordSize, ' ');
  // The subtraction wraps modulo 256, so it can be undone: a space, 0x20, becomes 0xF5, and adding
  // 0x2B gives 0x20 again.
  for (char& c : record) c = static_cast<char>(static_cast<unsigned char>(c) - kOpLogScramble);
  return record;
}

std::string LoggerManager::Unscramble(const std::string& record) {
  std::string text = record;
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) + kOpLogScramble);
  return text;
}

std::wstring LoggerManager::FolderName(const std::string& gameName) {
  std::wstring name = AnsiToWide(gameName);
  for (wchar_t& c : name)
    if (c < 0x20 || std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) c = L'_';
  // Windows drops trailing dots and spaces, which would merge folders or
  // climb out of the log folder ("..").
  for (auto it = name.rbegin(); it != name.rend() && (*it == L'.' || *it == L' '); ++it) *it = L'_';
  if (name.empty()) name = L"_";
  // This check comes last because the replacements can change the name: "CON." is already "CON_"
  // and needs no prefix, while "con" becomes "_con".
  if (IsReservedDeviceName(name)) name.insert(name.begin(), L'_');
  return name;
}

bool LoggerManager::Append(wchar_t kind, const std::string& text, time_t now) {
  std::wstring path = FilePath(kind, now);
  std::string record = MakeRecord(text);
  TxtLogBase& writer = SingletonHolder<OpLogWriter>::Instance();
  // Without one lock over both calls, another thread could open a different file between them, and
  // this record would land there.
  std::lock_guard<std::recursive_mutex> guard(writer.Mutex());
  // Binary mode keeps records at 512 bytes: the digit 5, 0x35, is lowered to 0x0A, which text mode
  // on Windows would write as two bytes.
  if (!writer.Open(path, std::ios_base::out | std::ios_base::app | std::ios_base::binary)) {
    TxtLogBase::Logf(6, "operation log of game %d cannot be opened: %s\n", m_gameId, WideToAnsi(path).c_str());
    return false;
  }
  if (!writer.Write(record.data(), record.size(), 6)) {
    TxtLogBase::Logf(6, "operation log of game %d not written: %s\n", m_gameId, WideToAnsi(path).c_str());
    return false;
  }
  return true;
}

std::string LoggerManager::Stamp(time_t now) const {
  struct tm local = {};
  if (localtime_s(&local, &now) != 0) return std::string();
  char buf[32];
  size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf, n);
}
