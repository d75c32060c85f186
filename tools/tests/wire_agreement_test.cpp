// The test peers build their commands byte by byte; here they must agree
// with the command structures the relay server and the client compile.
#include <gtest/gtest.h>

#include <cstring>

#include "InfoCommand.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "QueueCommand.h"
#include "WireCommands.h"

using namespace sim;

namespace {

// Checks that commands assembled by the wire functions equal the memory image of the command
// structures. A test usually fills a wire description and the matching structure with the same
// values, copies the structure out with bytesOf and compares the two byte vectors whole, so a
// difference in order, width, padding or filler fails. bytesOf can append a tail, for commands
// whose variable data follows the fixed part. The authentication reply runs the other way, from
// structure to parser, and the game answers are checked by count and size, not content.
template <class T>
Bytes bytesOf(const T& t, const Bytes& tail = Bytes()) {
  Bytes b(sizeof(T));
  std::memcpy(b.data(), &t, sizeof(T));
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// N is deduced from the array, so the limit follows the field's declared size. strncpy fills the
// rest of the field with zeros, which matters because the comparison covers the bytes after the
// text too. A text of N or more characters would leave the field without a terminator.
template <std::size_t N>
void copyText(char (&field)[N], const char* text) {
  std::strncpy(field, text, N);
}

}  // namespace

// The whole structure is compared, so members that are not assigned here must also come out equal
// on both sides.
TEST(WireAgreement, InjectedCommandsMatchTheStructures) {
  using namespace Cmd::Kestro;
  // Five different values, so a lost or reordered byte shows. The literal 5 in data_size and
  // dwSize below is this length and must change with it.
  const Bytes tail = {1, 2, 3, 4, 5};

  wire::ChatLine c;
  c.zone = wire::zoneId(3, 17);
  c.userName = "bob";
  c.gmName = "gm";
  c.countryID = 4;
  // Eight different bytes, so a shortened or byte-swapped value cannot pass as equal.
  c.sceneID = 0x0102030405060708ull;
  c.channel = 5;
  c.content = "hello";
  c.server = "s1";
  c.data = tail;
  t_Chat_Kestro tc;
  tc.zone = GameZone_t(3, 17);
  copyText(tc.userName, "bob");
  copyText(tc.gmName, "gm");
  tc.countryID = 4;
  tc.sceneID = 0x0102030405060708ull;
  tc.dwType = 5;
  copyText(tc.content, "hello");
  copyText(tc.server, "s1");
  // The structure carries just the count; the bytes themselves follow it through bytesOf's tail.
  // The wire side is given no count, so it has to derive 5 from c.data.
  tc.data_size = 5;
  EXPECT_EQ(wire::chat(c), bytesOf(tc, tail));

  wire::ReportLine r;
  r.zone = 7;
  r.country = "c";
  r.server = "s";
  r.sceneID = 9;
  r.informer = "i";
  r.informTime = 10;
  r.userName = "u";
  r.chatTime = 11;
  r.content = "t";
  t_ReportChat_Kestro tr;
  // Here the zone is built from one combined number, where the chat case above used the two-part
  // constructor.
  tr.zone = GameZone_t(7);
  copyText(tr.country, "c");
  copyText(tr.server, "s");
  tr.sceneID = 9;
  copyText(tr.informer, "i");
  tr.informTime = 10;
  copyText(tr.userName, "u");
  tr.chatTime = 11;
  copyText(tr.content, "t");
  EXPECT_EQ(wire::reportChat(r), bytesOf(tr));

  wire::BlogReport b;
  b.zone = 8;
  b.userUID = 1;
  // The four texts of this report are all different, so two exchanged name or country fields would
  // be noticed.
  b.userName = "a";
  b.userCountry = "b";
  b.playerID = 2;
  b.playerName = "c";
  b.playerCountry = "d";
  b.type = 2;
  b.forumID = 0x0C0B07DA;
  b.time = 1293800000;
  b.picture = tail;
  t_ReportBlog_Kestro tb;
  tb.zone = GameZone_t(8);
  tb.dwUserUID = 1;
  copyText(tb.cUserName, "a");
  copyText(tb.cUserCountry, "b");
  tb.dwPlayerID = 2;
  copyText(tb.cPlayerName, "c");
  copyText(tb.cPlayerCountry, "d");
  tb.byType = 2;
  tb.dwForumID = 0x0C0B07DA;
  tb.dwTime = 1293800000;
  tb.dwSize = 5;
  EXPECT_EQ(wire::reportBlog(b), bytesOf(tb, tail));

  wire::GmCommandLog l;
  l.zone = 6;
  l.time = 1;
  l.charID = 2;
  l.accID = 3;
  l.gm = "gm";
  l.pos = "p";
  l.cmdName = "kick";
  l.content = "kick x";
  l.state = 1;
  t_Log_Kestro tl;
  tl.zone = GameZone_t(6);
  tl.time = 1;
  tl.charID = 2;
  tl.accID = 3;
  copyText(tl.GM, "gm");
  copyText(tl.pos, "p");
  copyText(tl.cmd, "kick");
  copyText(tl.content, "kick x");
  tl.state = 1;
  EXPECT_EQ(wire::gmCommandLog(l), bytesOf(tl));
}

TEST(WireAgreement, GmCommandsMatchTheStructures) {
  using namespace Cmd::Kestro;
  using namespace Cmd::KestroEx;
  // One combined zone number serves both sides: the wire functions take it as it is and the
  // structures through GameZone_t(z).
  const std::uint32_t z = wire::zoneId(3, 17);

  t_Damain_Auth_Kestro a;
  copyText(a.userName, "gm1");
  copyText(a.passwd, "pw");
  a.gametype = 3;
  EXPECT_EQ(wire::authRequest("gm1", "pw", 3), bytesOf(a));

  t_REQUEST_CHAT rc;
  EXPECT_EQ(wire::requestChat(), bytesOf(rc));
  t_GmRequestData_Kestro w;
  w.zone = GameZone_t(z);
  copyText(w.gmName, "gm");
  EXPECT_EQ(wire::watchZone(z, "gm"), bytesOf(w));
  t_GmRemoveData_Kestro uw;
  uw.zone = GameZone_t(z);
  copyText(uw.gmName, "gm");
  EXPECT_EQ(wire::unwatchZone(z, "gm"), bytesOf(uw));
  t_GetServerListInfoGM sl;
  sl.zone = GameZone_t(z);
  EXPECT_EQ(wire::getServerList(z), bytesOf(sl));
  t_CancelServerListInfoGM cs;
  EXPECT_EQ(wire::cancelServerList(), bytesOf(cs));
  t_MonitorReport_Kestro m;
  m.flag = 1;
  copyText(m.gmName, "gm");
  EXPECT_EQ(wire::monitorReport(true, "gm"), bytesOf(m));
  t_GmReqReportData_Kestro rz;
  rz.zone = GameZone_t(z);
  copyText(rz.gmName, "gm");
  EXPECT_EQ(wire::watchReportZone(z, "gm"), bytesOf(rz));
  t_GmRmReportData_Kestro urz;
  urz.zone = GameZone_t(z);
  copyText(urz.gmName, "gm");
  EXPECT_EQ(wire::unwatchReportZone(z, "gm"), bytesOf(urz));
  t_ExecCommand_Kestro e;
  e.zone = GameZone_t(z);
  copyText(e.gmName, "gm");
  copyText(e.command, "kick x");
  EXPECT_EQ(wire::execCommand(z, "gm", "kick x"), bytesOf(e));

  // The reverse direction: the structure is the sender and parseAuthReply must recover the values
  // from its bytes, with the texts ending at their zero filler.
  t_Damain_AuthReply_Kestro reply;
  reply.ret = 1;
  reply.uid = 77;
  copyText(reply.gmName, "GM One");
  copyText(reply.privlist, "chat&punish");
  const wire::AuthReply parsed = wire::parseAuthReply(bytesOf(reply));
  EXPECT_TRUE(parsed.valid);
  EXPECT_EQ(parsed.ret, 1);
  EXPECT_EQ(parsed.uid, 77u);
  EXPECT_EQ(parsed.gmName, "GM One");
  EXPECT_EQ(parsed.privlist, "chat&punish");
}

TEST(WireAgreement, GameAnswersHaveTheStructureSizes) {
  using namespace Cmd::Kestro;
  using namespace Cmd::Queue;
  // Pairs a request with the size its answer must have. The two can belong to different
  // structures: a request sized as t_ExecCommand_Kestro is expected to bring back a t_Log_Kestro.
  struct Row {
    Bytes request;
    std::size_t size;
  } rows[] = {
      {wire::command(128, 11, sizeof(t_userOnline_Kestro)), sizeof(t_userOnline_Kestro)},
      {wire::command(128, 13, sizeof(t_requestId_Kestro)), sizeof(t_requestId_Kestro)},
      {wire::command(128, 15, sizeof(t_ExecCommand_Kestro)), sizeof(t_Log_Kestro)},
      {wire::command(128, 18, sizeof(t_UserFigure_Kestro)), sizeof(t_UserFigure_Kestro)},
      {wire::command(128, 22, sizeof(t_RequestPlayerPhotoGm)), sizeof(t_ReturnPlayerPhotoGm)},
      {wire::command(128, 33, sizeof(t_ReqFaceBookPhoto_Kestro)), sizeof(t_RetFaceBookPhoto_Kestro)},
      {wire::command(128, 35, sizeof(t_DeleteFaceBookPhoto_Kestro)), sizeof(t_RetDeleteFaceBookPhoto_Kestro)},
      {wire::command(128, 40, sizeof(t_requestRole_Kestro)), sizeof(t_requestRole_Kestro)},
      {wire::command(132, 2, sizeof(t_RequestQueue_Kestro)), sizeof(t_ReturnQueue_Kestro)},
      {wire::command(132, 14, sizeof(t_numTypeGm)), sizeof(t_numTypeGm)},
      {wire::command(132, 21, sizeof(t_requestType)), sizeof(t_requestType)},
      {wire::command(133, 1, sizeof(t_Kestro_TO_Queue)), sizeof(t_Queue_TO_Kestro)},
  };
  for (const Row& r : rows) {
    // Adds the first two request bytes to a failure message; without them the loop would not tell
    // which row failed.
    SCOPED_TRACE(std::to_string(r.request[0]) + "/" + std::to_string(r.request[1]));
    const std::vector<Bytes> a = wire::gameAnswers(r.request);
    // Must stop the test rather than just record a failure, because a[0] below does not exist when
    // the answer list is empty.
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].size(), r.size);
  }
}
