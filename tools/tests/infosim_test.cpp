// The information-server simulator against a bare socket standing in for the
// relay server's link.
#include <gtest/gtest.h>

#include <thread>

#include "InfoServerSim.h"
#include "RawLink.h"
#include "SimControl.h"

using namespace sim;
using simtest::RawLink;

namespace {


// A keep-alive interval of a minute keeps further keep-alives out of these short tests, so a link
// that stops echoing after openLink is not closed halfway through one.
InfoServerSim::Options fast() {
  InfoServerSim::Options o;
  o.keepAliveInterval = Millis(60000);
  return o;
}

// A relay-side link that has sent its null command and the chat request and
// received and echoed the simulator's first keep-alive, as the relay does.
void openLink(RawLink& l, InfoServerSim& s, std::uint16_t port) {
  // A failed ASSERT only leaves this helper, which must return void for it; the calling test runs
  // on, so its later failures may stem from here.
  ASSERT_TRUE(l.connect(port));
  ASSERT_TRUE(l.sendCmd(wire::nullCmd(0)));
  ASSERT_TRUE(l.sendCmd(wire::requestChat()));
  Frame f;
  // This reads with next rather than nextNonNull because the expected frame is itself a null
  // command. Sending it back counts as the answer that keeps the link open.
  ASSERT_TRUE(l.next(f));
  EXPECT_EQ(f.command, wire::nullCmd(0));
  ASSERT_TRUE(l.sendCmd(f.command));
  (void)s;
}

}  // namespace

TEST(InfoSim, AnswersTheNullCommandRecordsAndStreamsChat) {
  InfoServerSim s(fast());
  ASSERT_TRUE(s.start());
  RawLink l;
  openLink(l, s, s.port());
  // openLink returns once its bytes are written, not once the simulator has handled them, so the
  // recorder is read only after these waits.
  ASSERT_TRUE(s.waitForCount(128, 16, 1, kWait));
  ASSERT_TRUE(s.waitForCount(0, 0, 1, kWait));
  const std::vector<Received> got = s.recorder().all();
  // At least two, not exactly two: the echoed keep-alive is a third command and may or may not
  // have been recorded by now.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, wire::nullCmd(0));
  EXPECT_EQ(got[1].bytes, wire::requestChat());
  EXPECT_EQ(got[1].port, s.port());
  const std::vector<InfoServerSim::ConnInfo> cs = s.connections();
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_TRUE(cs[0].chatRequested);
  EXPECT_TRUE(cs[0].established);

  // A chat line with a data tail travels compressed and arrives whole.
  wire::ChatLine c;
  c.zone = wire::zoneId(3, 17);
  c.channel = 1;
  c.content = utf8ToGbk("你好");
  c.data = Bytes(100, 0x5A);
  // The return value is the number of links the line was queued on. With its 100-byte tail the
  // command is 382 + 100 = 482 bytes long.
  EXPECT_EQ(s.injectChat(c), 1u);
  Frame f;
  ASSERT_TRUE(l.nextNonNull(f));
  EXPECT_TRUE(f.compressed);
  EXPECT_EQ(f.command, wire::chat(c));

  // Small commands go plain.
  EXPECT_EQ(s.send(wire::command(128, 28, 6)), 1u);
  ASSERT_TRUE(l.nextNonNull(f));
  EXPECT_FALSE(f.compressed);
  // The frame's leading word holds the length plus kZipFlag when the payload is compressed, so a
  // plain six-byte command gives exactly 6.
  EXPECT_EQ(f.word, 6u);
}

TEST(InfoSim, ChatOnlyToLinksThatAskedForIt) {
  InfoServerSim s(fast());
  ASSERT_TRUE(s.start());
  RawLink asked, silent;
  openLink(asked, s, s.port());
  ASSERT_TRUE(silent.connect(s.port()));
  ASSERT_TRUE(silent.sendCmd(wire::nullCmd(0)));
  // A successful connect does not mean the simulator has registered the link yet; without this
  // wait the report below could be counted for one link instead of two.
  ASSERT_TRUE(s.waitForConnections(2, kWait));
  wire::ChatLine c;
  c.content = "x";
  EXPECT_EQ(s.injectChat(c), 1u);
  EXPECT_EQ(s.injectReport(wire::ReportLine()), 2u);
  Frame f;
  // The chat line was injected before the report, so had it gone to this link too, para 1 would
  // arrive here ahead of para 32.
  ASSERT_TRUE(silent.nextNonNull(f));
  EXPECT_EQ(f.command[1], 32);
  ASSERT_TRUE(asked.nextNonNull(f));
  EXPECT_EQ(f.command[1], 1);
}

TEST(InfoSim, KeepAlives) {
  InfoServerSim::Options o;
  o.keepAliveInterval = Millis(150);
  InfoServerSim s(o);
  ASSERT_TRUE(s.start());

  // The relay's (0, 1) comes back byte for byte; (0, 2) does not.
  RawLink echoing;
  openLink(echoing, s, s.port());
  Bytes client = wire::nullCmd(1);
  // The 77 in the four bytes after command and para marks this null command, so its echo cannot be
  // confused with one the simulator made up itself.
  putU32(client, 2, 77);
  ASSERT_TRUE(echoing.sendCmd(wire::nullCmd(2)));
  ASSERT_TRUE(echoing.sendCmd(client));
  // Echo every (0, 0) of the simulator for a few intervals: the link stays.
  Frame f;
  bool sawClientEcho = false;
  int serverKeepAlives = 0;
  const Clock::time_point end = Clock::now() + Millis(700);
  // The 200 ms limit is longer than the 150 ms interval, so running into it means a keep-alive
  // failed to come. The loop may overrun the 700 ms by one such wait.
  while (Clock::now() < end && echoing.next(f, Millis(200))) {
    if (f.command == client) sawClientEcho = true;
    EXPECT_NE(f.command, wire::nullCmd(2));
    if (f.command == wire::nullCmd(0)) {
      ++serverKeepAlives;
      // Each keep-alive has to be answered before the next one is due, otherwise the simulator
      // closes this link as it does the deaf one below.
      ASSERT_TRUE(echoing.sendCmd(f.command));
    }
  }
  EXPECT_TRUE(sawClientEcho);
  // At 150 ms apart about four keep-alives fall into 700 ms (150, 300, 450, 600); asking for three
  // leaves room for a slow machine.
  EXPECT_GE(serverKeepAlives, 3);
  EXPECT_EQ(s.connectionCount(), 1u);

  // A link that never answers is closed at the next interval.
  RawLink deaf;
  ASSERT_TRUE(deaf.connect(s.port()));
  ASSERT_TRUE(deaf.sendCmd(wire::nullCmd(0)));
  EXPECT_TRUE(deaf.waitEof(Millis(2000)));
  bool logged = false;
  for (const std::string& e : s.errors()) logged |= e.find("keep-alive not answered") != std::string::npos;
  EXPECT_TRUE(logged);
  const std::vector<InfoServerSim::ConnInfo> cs = s.connections();
  // The link left over is the echoing one. Nobody has answered for it since the loop ended, so a
  // long wait added before this point would let it be closed as well.
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_GE(cs[0].keepAlivesAnswered, 3u);
}

TEST(InfoSim, RecordsCompressedSplitAndMergedCommandsAndAnswers) {
  InfoServerSim s(fast());
  ASSERT_TRUE(s.start());
  RawLink l;
  openLink(l, s, s.port());
  Bytes exec = wire::execCommand(wire::zoneId(1, 2), "gm1", "kick bob");
  // The 99 serves as a mark: the log line that answers this command must bring it back at the same
  // offset.
  putU32(exec, 2, 99);
  Bytes online = wire::command(128, 11, 75);
  putText(online, 10, 32, "bob");
  // The fixed part takes 43 bytes and ends with the data length at offset 39, so 300 bytes of data
  // make 343. The length field and the real size have to agree.
  Bytes queue = wire::command(133, 1, 43 + 300);
  putU32(queue, 39, 300);
  // Three packets in one write, then sent again one byte per write.
  Bytes stream;
  for (const Bytes* c : {&exec, &online, &queue}) {
    // The flag permits compression rather than forcing it: the GM command goes out compressed,
    // while the 75-byte online question stays plain, as the checks below show.
    const Bytes p = encodeFrame(*c, true);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  ASSERT_TRUE(l.write(stream));
  // Single-byte writes can split the header as well as the body, so the simulator has to keep
  // partial packets between reads; the write above tests the opposite, several packets at once.
  for (unsigned char byte : stream) ASSERT_TRUE(l.write(Bytes{byte}));
  // Waiting for the second 133/1 is enough for all six commands, because it comes last in the
  // stream and one link keeps its order.
  ASSERT_TRUE(s.waitForCount(133, 1, 2, kWait));
  const std::vector<Received> e = s.recorder().matching(128, 15);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].bytes, exec);
  EXPECT_TRUE(e[0].compressed);
  // Index 1 is the copy sent byte by byte and index 0 the one from the merged write, so both ways
  // of arrival get compared with the original.
  EXPECT_EQ(s.recorder().matching(128, 11)[1].bytes, online);
  EXPECT_FALSE(s.recorder().matching(128, 11)[1].compressed);
  EXPECT_EQ(s.recorder().matching(133, 1)[0].bytes, queue);

  // Each request was answered on the link, the GM command by its log line.
  int logs = 0, onlines = 0, queues = 0;
  Frame f;
  // Answers are counted by kind, without assuming an order between them. A missing one ends the
  // loop through the timeout of nextNonNull and then fails the counts below.
  while ((logs < 2 || onlines < 2 || queues < 2) && l.nextNonNull(f)) {
    if (f.command[0] == 128 && f.command[1] == 7) {
      ++logs;
      EXPECT_EQ(getU32(f.command, 2), 99u);
      EXPECT_EQ(getText(f.command, 118, 256), "kick bob");
    } else if (f.command[0] == 128 && f.command[1] == 11) {
      ++onlines;
      EXPECT_EQ(f.command[74], 1);
    } else if (f.command[0] == 133 && f.command[1] == 2) {
      ++queues;
      EXPECT_EQ(f.command.size(), queue.size());
    }
  }
  EXPECT_EQ(logs, 2);
  EXPECT_EQ(onlines, 2);
  EXPECT_EQ(queues, 2);

  // A responder of the test's own replaces the game's answers; answers can be switched off.
  s.setResponder([](const Received& r) {
    // An empty list means no answer. The responder takes over for all commands, so anything but
    // 128/11 now goes unanswered.
    return r.is(128, 11) ? std::vector<Bytes>{wire::command(128, 24, 76)} : std::vector<Bytes>{};
  });
  ASSERT_TRUE(l.sendCmd(online));
  ASSERT_TRUE(l.nextNonNull(f));
  EXPECT_EQ(f.command, wire::command(128, 24, 76));
  s.setAutoAnswer(false);
  ASSERT_TRUE(l.sendCmd(online));
  // Two online questions came from the stream and two from here. The fourth is recorded although
  // answers are off, and waiting for it makes sure the silence checked next is not mere delay.
  ASSERT_TRUE(s.waitForCount(128, 11, 4, kWait));
  EXPECT_FALSE(l.nextNonNull(f, Millis(200)));
}

TEST(InfoSim, GarbageClosesOnlyThatLink) {
  InfoServerSim s(fast());
  ASSERT_TRUE(s.start());
  RawLink good;
  openLink(good, s, s.port());
  // The first packet has a correct length, but its eight bytes are no valid compressed data. The
  // second delivers only ten of the bytes it announces, so the link must be closed on the header
  // alone instead of waiting for the rest.
  const Bytes garbage[] = {
      encodeRawFrame(kZipFlag | 8, Bytes{1, 2, 3, 4, 5, 6, 7, 8}),
      encodeRawFrame(65535, Bytes(10, 0)),  // announces more than 65532 bytes
  };
  for (const Bytes& g : garbage) {
    RawLink bad;
    ASSERT_TRUE(bad.connect(s.port()));
    ASSERT_TRUE(bad.write(g));
    EXPECT_TRUE(bad.waitEof());
  }
  // One error per bad link; the good link adds none and is still the one counted and served below.
  EXPECT_EQ(s.errors().size(), 2u);
  EXPECT_EQ(s.connectionCount(), 1u);
  EXPECT_EQ(s.send(wire::command(128, 29, 6)), 1u);
  Frame f;
  ASSERT_TRUE(good.nextNonNull(f));
  EXPECT_EQ(f.command, wire::command(128, 29, 6));
}

TEST(InfoSim, DropAndRestoreOnePortOfTwo) {
  InfoServerSim::Options o = fast();
  // Port 0 lets the system pick a free port, so the real numbers are known only after start and
  // have to be asked for with port(0) and port(1).
  o.ports = {0, 0};
  InfoServerSim s(o);
  ASSERT_TRUE(s.start());
  const std::uint16_t a = s.port(0), b = s.port(1);
  ASSERT_NE(a, b);
  RawLink la, lb;
  openLink(la, s, a);
  openLink(lb, s, b);

  s.dropPort(a);
  EXPECT_TRUE(la.waitEof());
  RawLink refused;
  // Dropping a port does more than close its links: it also stops listening there, so a new
  // connection fails until restorePort.
  EXPECT_FALSE(refused.connect(a));
  EXPECT_EQ(s.connectionCount(), 1u);
  EXPECT_EQ(s.sendToPort(b, wire::command(128, 28, 6)), 1u);
  Frame f;
  ASSERT_TRUE(lb.nextNonNull(f));

  // The port comes back under the same number, so a relay with a fixed address list can reach it
  // again.
  ASSERT_TRUE(s.restorePort(a));
  RawLink again;
  openLink(again, s, a);
  // This count covers accepted links since the start, closed ones included: la, lb and again make
  // three. The refused attempt never counted, and connectionCount shows only links open now.
  EXPECT_TRUE(s.waitForAccepted(3, kWait));
  EXPECT_TRUE(s.waitForCount(128, 16, 3, kWait));

  s.drop();
  EXPECT_TRUE(lb.waitEof());
  EXPECT_TRUE(again.waitEof());
  EXPECT_TRUE(s.waitForNoConnections(kWait));
  std::string err;
  ASSERT_TRUE(s.restore(&err)) << err;
  RawLink back;
  // Port b was never dropped by itself, so connecting here shows that restore without a port
  // reopens what drop closed.
  EXPECT_TRUE(back.connect(b));
}

TEST(InfoSim, StopsCleanlyWithOpenLinks) {
  // Taken before any simulator exists, so the later comparisons notice a thread left behind by
  // stop or the destructor.
  const int before = simtest::threadCount();
  {
    InfoServerSim s(fast());
    ASSERT_TRUE(s.start());
    RawLink l;
    openLink(l, s, s.port());
    // One thread serves the listening socket and the links together; a design with a thread per
    // link would fail here.
    EXPECT_EQ(simtest::threadCount(), before + 1);
    const Clock::time_point t0 = Clock::now();
    s.stop();
    // With a keep-alive interval of 60 s, a stop that slept until the next timer would miss this
    // limit by far; the I/O thread has to be woken.
    EXPECT_LT(Clock::now() - t0, Millis(500));
    EXPECT_TRUE(l.waitEof());
    EXPECT_FALSE(s.running());
    s.stop();  // again: nothing
  }
  EXPECT_EQ(simtest::threadCount(), before);

  // Stopping and dropping from a callback of the I/O thread does not hang.
  {
    InfoServerSim s(fast());
    ASSERT_TRUE(s.start());
    s.setListener([&s](const Received& r) {
      // Para 99 is used by no other command here, so the null command and chat request from
      // openLink pass the listener without stopping anything.
      if (r.is(128, 99)) {
        s.drop();
        s.stop();
      }
    });
    RawLink l;
    openLink(l, s, s.port());
    ASSERT_TRUE(l.sendCmd(wire::command(128, 99, 6)));
    EXPECT_TRUE(l.waitEof());
    // A thread cannot join itself, so the stop inside the listener cannot wait for the I/O thread
    // to end. The thread count is compared only after this call from the test thread and the
    // destructor.
    s.stop();
  }
  EXPECT_EQ(simtest::threadCount(), before);

  // A port that cannot be bound: start fails, nothing runs.
  InfoServerSim first(fast());
  ASSERT_TRUE(first.start());
  InfoServerSim::Options o = fast();
  // The first simulator is still listening on this port, which is what makes the second one's bind
  // fail.
  o.ports = {first.port()};
  InfoServerSim second(o);
  std::string err;
  EXPECT_FALSE(second.start(&err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(second.running());
}

TEST(InfoSim, ControlLines) {
  InfoServerSim s(fast());
  ASSERT_TRUE(s.start());
  RawLink l;
  openLink(l, s, s.port());
  // A chat line goes only to links whose chat request has been handled; without this wait the
  // first row could be queued on 0 links.
  ASSERT_TRUE(s.waitForCount(128, 16, 1, kWait));
  SimControl ctl(s);
  // Each row pairs a control line with the command it must produce. The chatdata row is 385 bytes,
  // the 382 of a plain chat line plus three hex-coded ones. A raw line holds only the command,
  // while a bytes line includes the header, here 06 00 00 00 for six bytes.
  struct Row {
    const char* line;
    std::uint8_t cmd, para;
    std::size_t size;
  } rows[] = {
      {"chat 3:17 5 hello world", 128, 1, 382},
      {"chatdata 196625 1 0a0b0c hi", 128, 1, 385},
      {"report 3:17 alice bob bad words", 128, 32, 406},
      {"blog 3:17 2 1000 bob", 128, 37, 1163},
      {"gmlog 3:17 gm1 kick bob", 128, 7, 375},
      {"server 3:17 4 1 game-4", 2, 14, 65},
      {"raw 80 1c 00 00 00 00", 128, 28, 6},
      {"bytes 06 00 00 00 80 1d 00 00 00 00", 128, 29, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(ctl.execute(r.line), "queued on 1 link(s)");
    Frame f;
    ASSERT_TRUE(l.nextNonNull(f));
    EXPECT_EQ(f.command[0], r.cmd);
    EXPECT_EQ(f.command[1], r.para);
    EXPECT_EQ(f.command.size(), r.size);
    if (r.cmd == 128 && r.para == 1) {
      // A zone may be written as 3:17 or as one number: 3 * 65536 + 17 = 196625, the value in the
      // chatdata row.
      EXPECT_EQ(getU32(f.command, 6), wire::zoneId(3, 17));
    }
  }
  // Only the last line has an unknown name; the others are known commands with bad arguments, such
  // as the half byte in raw 8 or a port above 65535, and must answer with their usage.
  for (const char* bad : {"chat x 1 t", "blog 1:1 2 70000", "raw 8", "server 1 2", "drop 70000", "frobnicate"})
    EXPECT_NE(ctl.execute(bad).find(std::string(bad).substr(0, 3) == "fro" ? "unknown" : "usage"), std::string::npos)
        << bad;
  EXPECT_NE(ctl.execute("list").find("1 link(s)"), std::string::npos);
  EXPECT_NE(ctl.execute("received 2").find("128/16"), std::string::npos);
  bool quit = false;
  // Quit is only reported through the pointer; execute itself stops nothing, and leaving the loop
  // is up to the caller.
  ctl.execute("quit", &quit);
  EXPECT_TRUE(quit);
}

TEST(InfoSim, ChatLinesWithTheirSenderAndBursts) {
  InfoServerSim s(fast());
  ASSERT_TRUE(s.start());
  RawLink l;
  openLink(l, s, s.port());
  ASSERT_TRUE(s.waitForCount(128, 16, 1, kWait));
  SimControl ctl(s);
  // The text on a control line is UTF-8 and goes out as GBK, so the expected line below is
  // converted field by field while the whole command is compared.
  EXPECT_EQ(ctl.execute("chatline 3:17 4 2 玩家甲 gm7 一区 大家好"), "queued on 1 link(s)");
  Frame f;
  ASSERT_TRUE(l.nextNonNull(f));
  wire::ChatLine c;
  c.zone = wire::zoneId(3, 17);
  c.channel = 4;
  c.countryID = 2;
  c.userName = utf8ToGbk("玩家甲");
  c.gmName = "gm7";
  c.server = utf8ToGbk("一区");
  c.content = utf8ToGbk("大家好");
  EXPECT_EQ(f.command, wire::chat(c));
  // A single dash stands for no GM name and leaves that field empty; everything after the server
  // name is the text, spaces included.
  ASSERT_EQ(ctl.execute("chatline 3:17 4 2 p - s no gm").substr(0, 6), "queued");
  ASSERT_TRUE(l.nextNonNull(f));
  EXPECT_EQ(getText(f.command, 42, 32), "");

  // 20 lines at 200 lines/s take about 95 ms, numbered in order.
  const std::string answer = ctl.execute("chatburst 3:17 1 20 200 flood");
  EXPECT_EQ(answer.substr(0, 12), "burst of 20 ") << answer;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(l.nextNonNull(f));
    EXPECT_EQ(getText(f.command, 90, 256), "flood " + std::to_string(i));
  }
  // The answer comes after the burst has been sent and names its duration; stoi stops at the first
  // character after the digits. Only a lower limit is checked, since a busy machine may take
  // longer.
  const int ms = std::stoi(answer.substr(answer.find(" in ") + 4));
  EXPECT_GE(ms, 90);

  // A mix: zones in turn, players wrapping, every 4th line longer.
  EXPECT_EQ(ctl.execute("chatmix 3:17,3:18,3:19 2 9 1000 5 4 ad").substr(0, 9), "mix of 9 ");
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(l.nextNonNull(f));
    EXPECT_EQ(getU32(f.command, 6), wire::zoneId(3, static_cast<std::uint16_t>(17 + i % 3))) << i;
    EXPECT_EQ(getText(f.command, 10, 32), "mix" + std::to_string(i % 5));
    EXPECT_EQ(getU32(f.command, 86), 2u);
    EXPECT_EQ(getText(f.command, 90, 256), "ad " + std::to_string(i) + (i % 4 == 0 ? " ad" : ""));
    EXPECT_EQ(getText(f.command, 346, 32), "");
  }
  // Besides missing or non-numeric fields, a zero is refused for the rate, the number of players
  // and the spacing of the longer lines.
  for (const char* bad : {"chatline 3:17 4 x p g s t", "chatline 3:17 4 2 p g", "chatburst 3:17 1 5 0 t",
                          "chatmix 3:17,x 1 5 10 5 4 t", "chatmix 3:17 1 5 10 0 4 t", "chatmix 3:17 1 5 10 5 0 t",
                          "chatmix 3:17 1 5 10 5"})
    EXPECT_NE(ctl.execute(bad).find("usage"), std::string::npos) << bad;
}

// As the game: the mail's player id request (flag 1) is answered for the
// players of the table with their zone and for nobody else; another id
// request is answered as before; the online question finds the table's
// players in their zone; a system mail's log names its player.
TEST(InfoSim, PlayerTableAndSystemMailAnswers) {
  InfoServerSim s(fast());
  GamePlayers players;
  SimControl ctl(s, nullptr, &players);
  // The responder is set before start, so not even the first command of a link can get the default
  // answers.
  s.setResponder(ctl.responder());
  ASSERT_TRUE(s.start());
  RawLink l;
  openLink(l, s, s.port());
  EXPECT_EQ(ctl.execute("player 3:17 玩家甲"), "player 玩家甲 in 3:17");
  EXPECT_EQ(ctl.execute("player 3:18 bob"), "player bob in 3:18");
  EXPECT_EQ(ctl.execute("player 3:19 bob"), "player bob in 3:19");  // moved
  EXPECT_NE(ctl.execute("players").find("bob 3:19\n"), std::string::npos);
  EXPECT_NE(ctl.execute("player x bob").find("usage"), std::string::npos);
  EXPECT_NE(ctl.execute("player 3:1").find("usage"), std::string::npos);
  auto request = [](const std::string& name, std::uint8_t flag) {
    Bytes b = wire::command(128, 13, 127);
    putText(b, 10, 32, name);
    putText(b, 42, 32, "gm01");
    putU8(b, 126, flag);
    return b;
  };
  // The unknown player first: had it been answered, that answer would come first.
  ASSERT_TRUE(l.sendCmd(request("nobody", 1)));
  ASSERT_TRUE(l.sendCmd(request(utf8ToGbk("玩家甲"), 1)));
  Frame f;
  ASSERT_TRUE(l.nextNonNull(f));
  ASSERT_EQ(f.command.size(), 127u);
  EXPECT_EQ(getText(f.command, 10, 32), utf8ToGbk("玩家甲"));
  EXPECT_EQ(getU32(f.command, 6), wire::zoneId(3, 17));
  EXPECT_EQ(getText(f.command, 42, 32), "gm01");
  ASSERT_TRUE(l.sendCmd(request("nobody", 0)));
  ASSERT_TRUE(l.nextNonNull(f));
  EXPECT_EQ(getText(f.command, 10, 32), "nobody");
  // With flag 0 the player table plays no part: an unknown name still gets an id, the fixed 10001
  // at offset 74.
  EXPECT_EQ(getU32(f.command, 74), 10001u);
  // An online question: a player of the table online in his zone, anybody
  // else as before (online, the asked zone kept).
  auto online = [](const std::string& name) {
    Bytes b = wire::command(128, 11, 75);
    // Zone 3:0 belongs to no player of the table, so the zone in the answer tells a lookup (3:19
    // for bob) from a mere copy of the question.
    putU32(b, 6, wire::zoneId(3, 0));
    putText(b, 10, 32, name);
    putText(b, 42, 32, "gm01");
    return b;
  };
  ASSERT_TRUE(l.sendCmd(online("bob")));
  ASSERT_TRUE(l.nextNonNull(f));
  ASSERT_EQ(f.command.size(), 75u);
  EXPECT_EQ(getU32(f.command, 6), wire::zoneId(3, 19));
  EXPECT_EQ(getU8(f.command, 74), 1);
  EXPECT_EQ(getText(f.command, 42, 32), "gm01");
  ASSERT_TRUE(l.sendCmd(online("nobody")));
  ASSERT_TRUE(l.nextNonNull(f));
  EXPECT_EQ(getU32(f.command, 6), wire::zoneId(3, 0));
  EXPECT_EQ(getU8(f.command, 74), 1);
  // A system mail's log carries the player as its command name.
  ASSERT_TRUE(l.sendCmd(wire::execCommand(wire::zoneId(3, 19), "gm01", "sendsysmail name=bob content=hi there")));
  ASSERT_TRUE(l.nextNonNull(f));
  ASSERT_EQ(f.command[1], 7);
  EXPECT_EQ(getU32(f.command, 6), wire::zoneId(3, 19));
  // The name is taken from the name= part of the command text, not from a field of its own in the
  // request.
  EXPECT_EQ(getText(f.command, 86, 32), "bob");
  EXPECT_EQ(getText(f.command, 118, 256), "sendsysmail name=bob content=hi there");
}
