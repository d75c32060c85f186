// Canned punishment and notice answers written through the file backend:
// one workbook for a GBK game and one for a UTF-8 game, into the folder that
// KESTRO_EXPORT_OUT names; export_golden.py compares their sheets.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Exporter.h"
#include "FakeGame.h"
#include "FileSpreadsheet.h"
#include "KestroCmdex.h"
#include "QueryInfoManager.h"
#include "Utility.h"

using namespace Cmd::KestroEx;

namespace {

// Feeds hand-built reply packets to a QueryInfoManager and checks the workbook that its Exporter
// writes. Setup gives a game its zones and countries; a test then attaches the exporter, registers
// the reply handlers on the game's recording client, sends a query, dispatches the replies and
// flushes. The workbook is either moved to a target path or its opening is observed from the
// export thread. Repeated games.Add calls with one id are relied on to reach the same game.
template <class Rec>
CmdPtr Answer(BYTE para, const std::vector<Rec>& records) {
  // The header takes ten bytes: command at 0, parameter at 1, record count at 6 to 9, the rest
  // zero. Two records give 02 00 00 00 from offset 6, and the first record starts at offset 10.
  std::string bytes(10, '\0');
  bytes[0] = static_cast<char>(CMD_KESTRO_EX);
  bytes[1] = static_cast<char>(para);
  DWORD count = static_cast<DWORD>(records.size());
  std::memcpy(&bytes[6], &count, 4);
  // Records go in as raw memory, so Rec must be trivially copyable and laid out as the reply
  // handler reads it.
  for (const Rec& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return CmdPtr::Copy(bytes.data(), bytes.size());
}

// An empty variable counts as unset; the fallback to a temp folder lets the tests run without the
// comparing script.
std::string OutDir() {
  const char* dir = std::getenv("KESTRO_EXPORT_OUT");
  return dir && *dir ? dir : MakeTempDir("export");
}

// The one workbook file in `dir`, moved to `target`.
bool TakeWorkbook(const std::string& dir, const std::string& target) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\logresult_*.xml").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  // The name is copied out first because FindNextFileA overwrites the same structure.
  std::string name = found.cFileName;
  bool more = FindNextFileA(find, &found) != 0;
  FindClose(find);
  // A second match fails the call, so an export split over two workbooks is noticed instead of one
  // being picked by chance.
  if (more) return false;
  return MoveFileExA((dir + "\\" + name).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

class ExportTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE, used at the end, can only stand in a void function.
  void Setup(int gameId) {
    FakeGame& game = games.Add(gameId);
    for (auto zone : {std::make_pair(65541u, "五区"), std::make_pair(65542u, "六区")}) {
      stZoneObject z;
      z.zone.id = zone.first;
      CopyTextToField(z.name, sizeof z.name, zone.second);
      game.config.GetElementObject()->AddZone(z);
    }
    std::string file = MakeTempDir("game") + "\\game.xml";
    std::ofstream out(file, std::ios::binary);
    // XML without a declaration is read as UTF-8, so the ANSI literals are converted whichever
    // encoding the game uses.
    out << "<game><countries><c id=\"1\" name=\"" << AnsiToUtf8("魏国") << "\"/><c id=\"2\" name=\""
        << AnsiToUtf8("蜀国") << "\"/></countries></game>";
    // Closing writes out the buffered text before Load reads the file.
    out.close();
    ASSERT_TRUE(game.config.Load(file));
  }

  stPunishObject Punish(int gameId, const char* user, const char* reason, WORD op, DWORD delay, DWORD start) {
    // Stores text in the game's own encoding: converted for a UTF-8 game, the literal's bytes
    // otherwise.
    auto text = [gameId](char* field, std::size_t size, const char* value) {
      CopyTextToField(field, size, IsUtf8Game(gameId) ? AnsiToUtf8(value) : std::string(value), IsUtf8Game(gameId));
    };
    stPunishObject r;
    text(r.userName, sizeof r.userName, user);
    CopyTextToField(r.country, sizeof r.country, "魏国");
    text(r.server, sizeof r.server, "五区");
    text(r.GM, sizeof r.GM, "客服01");
    text(r.reason, sizeof r.reason, reason);
    r.operation = op;
    r.delay = delay;
    r.startTime = start;
    // The chat line precedes the punishment by a minute: a start of 1700000000 gives 1699999940.
    r.chatTime = start - 60;
    // Angle bracket, ampersand and quote characters have to be escaped in the XML workbook to come
    // back unchanged.
    text(r.chatContent, sizeof r.chatContent, "发言 <b>&\"引号\"");
    return r;
  }

  stBroadCastObject Notice(int gameId, DWORD zone, DWORD country, const char* content, DWORD rmTime) {
    stBroadCastObject r;
    r.zone.id = zone;
    r.country = country;
    CopyTextToField(r.content, sizeof r.content, IsUtf8Game(gameId) ? AnsiToUtf8(content) : std::string(content),
                    IsUtf8Game(gameId));
    r.time = 3;
    r.interval = 15;
    r.send_time = 1700000000;
    r.stop_time = 1700086400;
    CopyTextToField(r.gm, sizeof r.gm, "gm01");
    r.id = 9;
    r.level = 10;
    r.optime = 2;
    // A zero rmTime stands for a notice nobody removed, so no remover is filled in.
    if (rmTime) CopyTextToField(r.rmer, sizeof r.rmer, "gm02");
    r.rm_time = rmTime;
    return r;
  }

  // Two punishment answers and one notice answer of one game.
  void Run(int gameId, const std::string& target) {
    Setup(gameId);
    // A folder of its own keeps other workbooks out of TakeWorkbook's search.
    std::string dir = MakeTempDir("workbook");
    Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(dir), false));
    auto manager = std::make_shared<QueryInfoManager>(gameId, &games.Add(gameId));
    manager->SetExporter(&exporter);
    QueryInfoManager::RegisterHandlers(manager, games.Add(gameId).command);
    RecordingClient& client = games.Add(gameId).command;

    PunishCondition punish;
    punish.m_gameId = gameId;
    manager->QueryPunishLog(punish);
    client.Dispatch(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO,
                                           {Punish(gameId, "张三", "刷屏", 1, 1800, 1700000000),
                                            Punish(gameId, "李四", "解除", 1, 0, 1700003600)}));
    // A second answer to the same query, so the rows of one result arrive in two packets.
    client.Dispatch(Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO,
                                           {Punish(gameId, "王五", "警告一次", 4, 0, 1700007200)}));
    NoticeCondition notices(10, 0);
    notices.m_gameId = gameId;
    manager->QueryNoticeLog(notices);
    // Country 7 is not among the two in game.xml, and the second content holds a tab, which covers
    // an unnamed country and white space inside a cell.
    client.Dispatch(Answer<stBroadCastObject>(PARA_REPLY_BROADCAST_KESTRO,
                                              {Notice(gameId, 65541, 1, "今晚维护", 0),
                                               Notice(gameId, 65542, 7, "活动\t开始", 1700050000)}));
    // The file is written on the export thread, so the flush has to come before the folder is
    // searched.
    exporter.Flush();
    ASSERT_TRUE(TakeWorkbook(dir, target)) << dir;
  }

  FakeGames games;
};

// The export thread opens the written workbook through the shell, which
// needs COM initialised on the calling thread (a single-threaded apartment).
TEST_F(ExportTest, TheShownWorkbookIsOpenedWithComInitialisedOnTheExportThread) {
  Setup(7);
  std::string dir = MakeTempDir("workbook_open");
  std::vector<std::wstring> opened;
  std::vector<HRESULT> apartmentResults;
  std::vector<APTTYPE> apartments;
  std::vector<DWORD> threads;
  FileOpener opener = [&](const std::wstring& path) {
    // Starts from a value the apartment check below rejects, so a failed query cannot pass for a
    // valid apartment.
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    apartmentResults.push_back(::CoGetApartmentType(&type, &qualifier));
    apartments.push_back(type);
    threads.push_back(::GetCurrentThreadId());
    opened.push_back(path);
    return true;
  };
  {
    // The inner block ends the exporter before the vectors are read; the opener fills them by
    // reference from another thread.
    Exporter exporter(GetModuleDir(), MakeFileSpreadsheet(AnsiToWide(dir), true, opener));
    auto manager = std::make_shared<QueryInfoManager>(7, &games.Add(7));
    manager->SetExporter(&exporter);
    QueryInfoManager::RegisterHandlers(manager, games.Add(7).command);
    PunishCondition punish;
    punish.m_gameId = 7;
    // Two full rounds of query, reply and flush must still lead to a single opening.
    for (int i = 0; i < 2; ++i) {
      manager->QueryPunishLog(punish);
      games.Add(7).command.Dispatch(
          Answer<stPunishObject>(PARA_REPLY_PUNISH_KESTRO, {Punish(7, "张三", "刷屏", 1, 1800, 1700000000)}));
      exporter.Flush();
    }
  }
  // Opened once, on the export thread, in a single-threaded apartment.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].find(AnsiToWide(dir) + L"\\logresult_"), 0u);
  EXPECT_EQ(apartmentResults[0], S_OK);
  // COM reports the first single-threaded apartment of a process as the main one, so both answers
  // are valid.
  EXPECT_TRUE(apartments[0] == APTTYPE_STA || apartments[0] == APTTYPE_MAINSTA) << apartments[0];
  EXPECT_NE(threads[0], ::GetCurrentThreadId());
}

TEST_F(ExportTest, GbkGame) { Run(7, OutDir() + "\\export_gbk.xml"); }

TEST_F(ExportTest, Utf8Game) { Run(14, OutDir() + "\\export_utf8.xml"); }

}  // namespace
