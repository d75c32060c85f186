// Small global functions of the client: program directory, system error texts,
// times, the UTF-8 games and the code-page conversions, bounded copies into
// command fields, and showing a dialog's controls by the GM's rights.
// Every function may be called from any thread except ShowControlsByPrivilege
// (user-interface thread). Narrow texts are in the system's ANSI code page
// (GBK here), wide texts UTF-16.
#pragma once

#include <windows.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The text after the program path of a command line (quoted or not) and the
// blanks after it: what the program was given. Programs take it from
// GetCommandLineA, since mingw-w64's start-up drops GBK bytes from
// WinMain's command line.
std::string TextAfterProgramPath(const char* commandLine);

// The directory of the running program without a trailing backslash; the
// current directory when the program path cannot be had.
std::string GetModuleDir();
std::wstring GetModuleDirW();

// The system's message text for `code`; when the system has none, the text
// (US English) of the error that formatting reported.
std::string GetSystemErrorText(DWORD code, LPCVOID source = nullptr, DWORD languageId = 1033);

// A date and time in the user's locale as local time_t; 0 when it does not parse.
time_t ParseDateTime(const std::string& text);
time_t GetNow();
// "%Y-%m-%d %H:%M:%S" in local time.
std::string FormatTime(DWORD time);

// Games whose servers use UTF-8 texts: 14, 1026 and 10019.
bool IsUtf8Game(int gameId);

// Each conversion stops at the first zero character; characters the target
// cannot represent become the system's default character.
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// The longest prefix of at most `maxBytes` bytes of `text` that ends on a
// character boundary, for ANSI (double-byte) and UTF-8 texts.
std::size_t FitAnsi(const char* text, std::size_t length, std::size_t maxBytes);
std::size_t FitUtf8(const char* text, std::size_t length, std::size_t maxBytes);

// Bounded copy into a fixed command field: at most fieldSize - 1 bytes, cut
// on a character boundary, the rest of the field zero-filled.
void CopyTextToField(char* field, std::size_t fieldSize, const std::string& text, bool utf8 = false);
// Reads a field's text up to its first zero byte, never past the field.
std::string TextFromField(const char* field, std::size_t fieldSize);

// The report-punishment command (128/31, 582 bytes): its texts to UTF-8 in
// place when `convert` is set.
const std::size_t kPunishCmdSize = 582;
void ConvertPunishCmdToUtf8(void* cmd, bool convert);
// The report-log reply (129/158): records of 563 bytes from offset 10, count
// at offset 6; their texts from UTF-8 in place when `convert` is set. Only the
// records that lie within `length` received bytes are touched.
void ConvertReportLogFromUtf8(void* reply, std::size_t length, bool convert);

// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateDirectories(const std::wstring& dir);

// Key of a right -> id of the control that the right shows.
using PrivilegeMap = std::map<std::string, UINT>;
// Where ShowControlsByPrivilege finds the rights of a game's logged-in GM; set
// by the game manager at start-up (no rights until then).
void SetRightsSource(std::function<std::vector<std::string>(int gameId)> source);
// Hides every control of the map, then shows those whose key the GM holds.
void ShowControlsByPrivilege(HWND dialog, int gameId, const PrivilegeMap& privileges);
void ShowControlsByRights(HWND dialog, const std::vector<std::string>& rights, const PrivilegeMap& privileges);
