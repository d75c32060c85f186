/*
 * Wraps Windows and C runtime calls for text, time, folders and dialogs. Conversions between ANSI
 * and UTF-8 always pass through UTF-16. The two command converters hand each listed field to
 * ConvertField, which reads it with TextFromField, converts it and writes it back through
 * CopyTextToField, where FitAnsi or FitUtf8 finds the cut. The changing state kept between calls
 * is the rights source, guarded by its own lock.
 */
#include "Utility.h"

#include <oleauto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
  // With -1 as the length the terminating zero is converted and counted too, so even an empty text
  // gives n = 1, and 0 means failure. FromWide relies on the same rule.
  int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::unique_ptr<wchar_t[]> buf(new (std::nothrow) wchar_t[static_cast<size_t>(n)]);
  if (!buf || MultiByteToWideChar(codePage, 0, text.c_str(), -1, buf.get(), n) <= 0) return std::wstring();
  return std::wstring(buf.get());
}

std::string FromWide(UINT codePage, const std::wstring& text) {
  // The last two arguments must stay null, because Windows rejects a default character for
  // CP_UTF8.
  int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(n)]);
  if (!buf || WideCharToMultiByte(codePage, 0, text.c_str(), -1, buf.get(), n, nullptr, nullptr) <= 0)
    return std::string();
  return std::string(buf.get());
}

std::string FormatMessageText(DWORD code, LPCVOID source, DWORD languageId, DWORD* error) {
  // Inserts are ignored because no arguments are passed for the %1 placeholders that many system
  // messages contain.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                (source ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  char* buf = nullptr;
  DWORD n = FormatMessageA(flags, source, code, languageId, reinterpret_cast<char*>(&buf), 0, nullptr);
  *error = n ? 0 : GetLastError();
  std::string text = n && buf ? std::string(buf, n) : std::string();
  // The system allocated this buffer, so it goes back through LocalFree once the text is copied.
  if (buf) LocalFree(buf);
  return text;
}

// Converts one text field of a command in place; an empty result leaves it.
void ConvertField(unsigned char* base, std::size_t offset, std::size_t size, bool toUtf8) {
  char* field = reinterpret_cast<char*>(base + offset);
  // The text is copied out first, so writing the same field below cannot disturb its own source.
  std::string text = TextFromField(field, size);
  std::string converted = toUtf8 ? AnsiToUtf8(text) : Utf8ToAnsi(text);
  if (converted.empty()) return;
  // The last argument tells in which encoding to cut. Fifteen two-byte characters (30 bytes) that
  // take three bytes each in UTF-8 become 45; a 32-byte field has room for 31, so ten whole
  // characters (30 bytes) stay.
  CopyTextToField(field, size, converted, toUtf8);
}

std::mutex g_rightsLock;
std::function<std::vector<std::string>(int)> g_rightsSource;

}  // namespace

std::wstring GetModuleDirW() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) {
      path.clear();
      break;
    }
    // A result that fills the buffer means the path was truncated, so only a smaller count is
    // accepted. Otherwise the buffer doubles from 260 until a try with at least 32768 characters
    // has failed as well.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) {
      path.clear();
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t cut = path.find_last_of(L'\\');
  if (!path.empty() && cut != std::wstring::npos) return path.substr(0, cut);
  // Asked with size 0, the call returns the length including the terminating zero; the second call
  // returns it without, hence the resize.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::wstring();
  std::wstring cur(n, L'\0');
  n = GetCurrentDirectoryW(n, &cur[0]);
  cur.resize(n);
  // Only a drive root such as "C:\" ends in a backslash; without it, callers can append "\log\" in
  // every case.
  if (!cur.empty() && cur.back() == L'\\') cur.pop_back();
  return cur;
}

std::string TextAfterProgramPath(const char* commandLine) {
  if (commandLine == nullptr) return std::string();
  const char* p = commandLine;
  // Blanks inside a quoted path do not end it: "C:\a b\x.exe" /q gives /q. Without a closing quote
  // everything counts as the path and the result is empty.
  if (*p == '"') {
    for (++p; *p != '\0' && *p != '"'; ++p) {
    }
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

std::string GetModuleDir() { return WideToAnsi(GetModuleDirW()); }

std::string GetSystemErrorText(DWORD code, LPCVOID source, DWORD languageId) {
  DWORD error = 0;
  std::string text = FormatMessageText(code, source, languageId, &error);
  if (!text.empty()) return text;
  DWORD ignored = 0;
  // `error` is what the first lookup failed with, not `code`. If this lookup fails too, the result
  // is empty.
  return FormatMessageText(error, nullptr, 1033, &ignored);
}

time_t ParseDateTime(const std::string& text) {
  std::wstring wide = AnsiToWide(text);
  DATE date = 0;
  SYSTEMTIME st = {};
  if (wide.empty() || FAILED(VarDateFromStr(const_cast<OLECHAR*>(wide.c_str()), LOCALE_USER_DEFAULT, 0, &date)) ||
      !VariantTimeToSystemTime(date, &st) || st.wYear < 1900)
    return 0;
  struct tm t = {};
  // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  // A negative value lets mktime find out itself whether daylight saving time applies on that
  // date.
  t.tm_isdst = -1;
  time_t r = mktime(&t);
  return r == static_cast<time_t>(-1) ? 0 : r;
}

time_t GetNow() { return time(nullptr); }

std::string FormatTime(DWORD time) {
  time_t t = static_cast<time_t>(static_cast<unsigned long long>(time));
  struct tm local = {};
  if (localtime_s(&local, &t) != 0) return std::string();
  char buf[32];
  size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf, n);
}

bool IsUtf8Game(int gameId) { return gameId == 14 || gameId == 1026 || gameId == 10019; }

std::wstring AnsiToWide(const std::string& text) { return ToWide(CP_ACP, text); }
std::string WideToAnsi(const std::wstring& text) { return FromWide(CP_ACP, text); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

std::size_t FitAnsi(const char* text, std::size_t length, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < length) {
    // A lead byte and its partner move as one step: with three double-byte characters and maxBytes
    // 5, i goes 0, 2, 4 and stops there. A lead byte without a partner counts as a single byte.
    std::size_t step =
        (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[i])) && i + 1 < length && text[i + 1] != 0) ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

std::size_t FitUtf8(const char* text, std::size_t length, std::size_t maxBytes) {
  if (length <= maxBytes) return length;
  // text[cut] is the first byte left out. With three 3-byte characters and maxBytes 7, byte 7 is a
  // continuation byte and byte 6 starts a character, so 6 bytes are kept.
  std::size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

void CopyTextToField(char* field, std::size_t fieldSize, const std::string& text, bool utf8) {
  if (!field || fieldSize == 0) return;
  // A zero inside the text ends it here, as it would for whoever reads the field.
  std::size_t len = std::min(std::strlen(text.c_str()), text.size());
  std::size_t n = utf8 ? FitUtf8(text.data(), len, fieldSize - 1) : FitAnsi(text.data(), len, fieldSize - 1);
  std::memcpy(field, text.data(), n);
  // n is at most fieldSize - 1, so at least one zero always ends the field and no old bytes remain
  // behind the text.
  std::memset(field + n, 0, fieldSize - n);
}

std::string TextFromField(const char* field, std::size_t fieldSize) {
  const void* zero = std::memchr(field, 0, fieldSize);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : fieldSize);
}

void ConvertPunishCmdToUtf8(void* cmd, bool convert) {
  if (!convert || !cmd) return;
  // Pairs of offset and size. The last one ends at 550 + 32 = 582, so `cmd` must point to that
  // many writable bytes; no length is passed to check it.
  static const std::pair<std::size_t, std::size_t> fields[] = {{10, 32},   {42, 32},   {74, 32}, {106, 32},
                                                              {138, 128}, {290, 256}, {550, 32}};
  for (const auto& f : fields) ConvertField(static_cast<unsigned char*>(cmd), f.first, f.second, true);
}

void ConvertReportLogFromUtf8(void* reply, std::size_t length, bool convert) {
  const std::size_t kHeader = 10, kRecord = 563;
  if (!convert || !reply || length < kHeader) return;
  unsigned char* base = static_cast<unsigned char*>(reply);
  DWORD count = 0;
  std::memcpy(&count, base + 6, sizeof count);
  // Counts whole records only: 1200 received bytes give (1200 - 10) / 563 = 2, so a stated count
  // of 5 is lowered to 2.
  std::size_t fit = (length - kHeader) / kRecord;
  if (count > fit) count = static_cast<DWORD>(fit);
  // Offsets within one record; the bytes between and after these fields are left as they are.
  static const std::pair<std::size_t, std::size_t> fields[] = {{0, 32},    {32, 32},   {64, 32}, {96, 32},
                                                              {128, 128}, {270, 256}, {526, 32}};
  for (DWORD i = 0; i < count; ++i) {
    unsigned char* record = base + kHeader + i * kRecord;
    for (const auto& f : fields) ConvertField(record, f.first, f.second, false);
  }
}

bool CreateDirectories(const std::wstring& dir) {
  if (dir.empty()) return false;
  DWORD attrs = GetFileAttributesW(dir.c_str());
  // The path is already taken: success for a folder, failure for a file of that name.
  if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  size_t cut = dir.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0) {
    std::wstring parent = dir.substr(0, cut);
    // "C:" and "\\server\share" are roots, not folders to create.
    if (!(parent.size() == 2 && parent[1] == L':') && parent.find_first_not_of(L"\\/") != std::wstring::npos)
      CreateDirectories(parent);
  }
  if (CreateDirectoryW(dir.c_str(), nullptr)) return true;
  // Creation also fails when another thread or process made the folder since the first check, and
  // that counts as success.
  attrs = GetFileAttributesW(dir.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

void SetRightsSource(std::function<std::vector<std::string>(int gameId)> source) {
  std::lock_guard<std::mutex> guard(g_rightsLock);
  g_rightsSource = std::move(source);
}

void ShowControlsByPrivilege(HWND dialog, int gameId, const PrivilegeMap& privileges) {
  std::function<std::vector<std::string>(int)> source;
  {
    // The source is copied under the lock and called after its release, so it may take its time or
    // even call SetRightsSource.
    std::lock_guard<std::mutex> guard(g_rightsLock);
    source = g_rightsSource;
  }
  ShowControlsByRights(dialog, source ? source(gameId) : std::vector<std::string>(), privileges);
}

void ShowControlsByRights(HWND dialog, const std::vector<std::string>& rights, const PrivilegeMap& privileges) {
  // All hiding comes before any showing, so a control listed under two keys stays visible when
  // just one of them is held. Ids the dialog does not have are skipped.
  for (const auto& entry : privileges) {
    HWND control = GetDlgItem(dialog, static_cast<int>(entry.second));
    if (control) ShowWindow(control, SW_HIDE);
  }
  for (const std::string& right : rights) {
    auto it = privileges.find(right);
    if (it == privileges.end()) continue;
    HWND control = GetDlgItem(dialog, static_cast<int>(it->second));
    if (control) ShowWindow(control, SW_SHOWNORMAL);
  }
}
