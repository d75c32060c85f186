// The shipped client folder (a copy of build/dist/kestro, named by
// KESTRO_DIST_KESTRO) set up as an operator would: its sample 1.xml pointed at
// the relay that relay_e2e.sh started (with MariaDB and the
// information-server simulator), its config.xml as shipped. The user types
// demo_gm and the password into the real login.exe and presses 登录; the real
// Kestrod.exe logs in and shows its window with the sample game's name; IDOK
// ends it with 1. Talks to the script as the client's own driver does:
// "loggedin" and "closed" answered by "online" and "offline".
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <string>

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

class LauncherKestrodHalvern : public ::testing::Test {
 protected:
  void TearDown() override {
    client.reset();
    EndProcessesIn(dir);
  }
  std::string dir;
  std::unique_ptr<ProcessOf> client;
};

}  // namespace

TEST_F(LauncherKestrodHalvern, TheShippedFolderLogsInThroughTheLauncherAndOkEndsTheClient) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string work = WinePath(Env("KESTRO_E2E_DIR"));
  const std::string dist = WinePath(Env("KESTRO_DIST_KESTRO"));
  ASSERT_FALSE(port.empty());
  ASSERT_TRUE(FileExists(dist + "\\login.exe")) << "no shipped folder at " << dist;
  dir = TempDir();
  ASSERT_TRUE(CopyTree(dist, dir));
  // The operator's edit: the sample game's relay address and port.
  std::string game = ReadFileBytes(dir + "\\1.xml");
  ASSERT_EQ(ReplaceAll(game, "192.0.2.1", "127.0.0.1"), 2) << game;
  ASSERT_EQ(ReplaceAll(game, "\"9904\"", "\"" + port + "\""), 2) << game;
  WriteText(dir + "\\1.xml", game);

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
