// The shipped client folder (a copy of build/dist/kestro, named by
// KESTRO_DIST_KESTRO) set up as an operator would: its sample 1.xml pointed at
// the relay that relay_e2e.sh started (with MariaDB and the
// information-server simulator), its config.xml as shipped. The user types
// demo_gm and the password into the real login.exe and presses 登录; the real
// Kestrod.exe logs in and shows its window with the sample game's name; IDOK
// ends it with 1. Talks to the script as the client's own driver does:
// "loggedin" and "closed" answered by "online" and "offline".
// With its relay down the client ends and the launcher comes back with the
// game's failure line in red.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "LauncherTesting.h"
#include "Utility.h"
#include "kestrodprocess.h"
#include "relaypeer.h"

using namespace kestro::testing;

namespace {

// The game of the sample config.xml.
const char kSampleGame[] = "Dravine";

// Copies folder `from` with its sub-folders into `to` (made when missing).
bool CopyTree(const std::string& from, const std::string& to) {
  if (!::CreateDirectoryA(to.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA((from + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = CopyTree(from + "\\" + name, to + "\\" + name) && ok;
    else
      ok = ::CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && ok;
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
  return ok;
}

// Replaces every `from` in `text`; the number of replacements.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  int n = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()), ++n)
    text.replace(at, from.size(), to);
  return n;
}

// A loopback port on which nothing listens while it lives: bound, never
// listening, so a connection to it is refused at once.
class RefusingPort {
 public:
  RefusingPort() {
    WSADATA data;
    m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (m_socket != INVALID_SOCKET && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (m_socket != INVALID_SOCKET) ::closesocket(m_socket);
    if (m_started) ::WSACleanup();
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return m_port; }

 private:
  bool m_started = false;
  SOCKET m_socket = INVALID_SOCKET;
  int m_port = 0;
};

// The command line process `pid` was started with (GBK), read from its
// process parameters; "<unreadable>" when they cannot be read.
std::string CommandLineOf(DWORD pid) {
  using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  std::string text = "<unreadable>";
  PROCESS_BASIC_INFORMATION basic{};
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (process != nullptr && query != nullptr &&
      query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) >= 0 &&
      ::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) &&
      ::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)) {
    std::vector<wchar_t> line(parameters.CommandLine.Length / sizeof(wchar_t) + 1, L'\0');
    if (::ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length,
                            nullptr))
      text = WideToAnsi(line.data());
  }
  if (process != nullptr) ::CloseHandle(process);
  return text;
}

class LauncherKestrodHalvern : public ::testing::Test {
 protected:
  void TearDown() override {
    client.reset();
    EndProcessesIn(dir);
  }
  // A copy of the shipped folder whose sample game's relay is at `port`.
  void InstallFolder(const std::string& port) {
    const std::string dist = WinePath(Env("KESTRO_DIST_KESTRO"));
    ASSERT_TRUE(FileExists(dist + "\\login.exe")) << "no shipped folder at " << dist;
    dir = TempDir();
    ASSERT_TRUE(CopyTree(dist, dir));
    // The operator's edit: the sample game's relay address and port.
    std::string game = ReadFileBytes(dir + "\\1.xml");
    ASSERT_EQ(ReplaceAll(game, "192.0.2.1", "127.0.0.1"), 2) << game;
    ASSERT_EQ(ReplaceAll(game, "\"9904\"", "\"" + port + "\""), 2) << game;
    WriteText(dir + "\\1.xml", game);
  }
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  std::string dir;
  std::unique_ptr<ProcessOf> client;
};

}  // namespace

TEST_F(LauncherKestrodHalvern, TheShippedFolderLogsInThroughTheLauncherAndOkEndsTheClient) {
  const std::string port = Env("KESTRO_E2E_PORT");
  ASSERT_FALSE(port.empty());
  InstallFolder(port);
  if (HasFatalFailure()) return;

  EXPECT_EQ(LogInThroughTheLauncher(dir, "demo_gm", "demo_pass1"), 1u);  // the client was started
  HWND main = FindWindowTitled(kSampleGame, 40000);
  ASSERT_NE(main, nullptr) << "no client window";
  client.reset(new ProcessOf(main));
  ASSERT_TRUE(client->valid());
  WriteText(work + "\\loggedin", "");
  EXPECT_EQ(ScriptAnswer(work, "online"), "1");
  ::PostMessageA(main, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(client->WaitForExit(20000), 1u);
  WriteText(work + "\\closed", "");
  EXPECT_EQ(ScriptAnswer(work, "offline"), "0");
  EXPECT_FALSE(AnyFileHolds(dir, "demo_pass1"));
}

// The relay cannot be reached: start-up stays fatal, but the client starts
// the launcher again with the game's failure line, which it shows in red.
TEST_F(LauncherKestrodHalvern, ARelayThatCannotBeReachedBringsTheLauncherBackWithTheFailureLine) {
  RefusingPort down;
  ASSERT_NE(down.port(), 0);
  InstallFolder(std::to_string(down.port()));
  if (HasFatalFailure()) return;
  EXPECT_EQ(LogInThroughTheLauncher(dir, "demo_gm", "demo_pass1"), 1u);  // the client was started
  HWND launcher = FindWindowTitled(kLauncherTitle, 60000);
  ASSERT_NE(launcher, nullptr) << "no launcher came back";
  ProcessOf again(launcher);
  ASSERT_TRUE(again.valid());
  EXPECT_EQ(TextAfterProgramPath(CommandLineOf(again.pid()).c_str()),
            std::string("# 连接 [") + kSampleGame + "][1] Halvern失败!");
  int red = 0;
  EXPECT_TRUE(WaitUntil([&] {
    red = login::testing::RedPixelsOnScreen(launcher, login::testing::ErrorLine(launcher));
    return red > 30;
  }, 10000)) << red << " red pixels on the error line";
  EXPECT_GE(Shoot(work, "e2e_launcher_relay_down", launcher), 8);
  ::PostMessageA(launcher, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.WaitForExit(20000), 2u);
  EXPECT_FALSE(AnyFileHolds(dir, "demo_pass1"));
}
