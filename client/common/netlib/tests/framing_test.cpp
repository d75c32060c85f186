// Framing, cutting and batching of the receive side, and the CYied primitives.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "clientfornet.h"
#include "dsockclass.h"

namespace {

// A frame with a body of `length` bytes: cmd, para, ordernum, then `fill`.
std::vector<char> Frame(BYTE cmd, BYTE para, DWORD ordernum, std::size_t length = 6, char fill = 'x') {
  std::vector<char> body(length, fill);
  // A body under 6 bytes has no room for the header, so it stays all `fill` while the prefix still
  // gives its true length.
  if (length >= 6) {
    body[0] = static_cast<char>(cmd);
    body[1] = static_cast<char>(para);
    // ordernum starts at offset 2, which is not aligned for a DWORD, so it is copied bytewise.
    std::memcpy(body.data() + 2, &ordernum, 4);
  }
  std::vector<char> out;
  std::uint32_t n = static_cast<std::uint32_t>(length);
  // Low byte first: a length of 300 (0x12C) goes out as 2c 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void Add(StreamBuffer& s, const std::vector<char>& bytes) { s.Append(bytes); }

DWORD OrderOf(const CmdPtr& cmd) { return cmd->ordernum; }

}  // namespace

TEST(Framing, MashWritesLittleEndianLengthThenBody) {
  std::vector<char> body(300, 'b');
  std::vector<char> out;
  ASSERT_TRUE(NetCompany::Mash(out, body.data(), body.size()));
  ASSERT_EQ(out.size(), 304u);
  // The explicit count of 4 keeps the zero bytes; without it the string would end at the first
  // one.
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), std::string("\x2c\x01\x00\x00", 4));
  EXPECT_EQ(std::string(out.begin() + 4, out.end()), std::string(body.begin(), body.end()));

  Cmd::t_NullCmd null;
  // `out` still holds the 304 bytes from above. Getting exactly 10 back shows that Mash replaces
  // the contents and does not append.
  ASSERT_TRUE(NetCompany::Mash(out, &null, sizeof(null)));
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string("\x06\0\0\0\0\0\0\0\0\0", 10));

  // A null pointer and a zero length are both refused, and the 10 bytes left from the last success
  // are cleared, so a failed call leaves no stale frame to send.
  EXPECT_FALSE(NetCompany::Mash(out, nullptr, 4));
  EXPECT_FALSE(NetCompany::Mash(out, &null, 0));
  EXPECT_TRUE(out.empty());
}

TEST(Framing, UnmashCutsOnlyCompleteFrames) {
  struct Case {
    const char* name;
    std::vector<char> bytes;
    NetCompany::Cut expect;
    std::size_t length;  // of the command, when one is cut
    std::size_t left;    // bytes left in the stream
  };
  std::vector<char> six = Frame(129, 5, 7);
  std::vector<char> five(six.begin(), six.begin() + 5);
  std::vector<char> nine(six.begin(), six.begin() + 9);
  // The one-byte body is complete here, yet nothing is cut and all five bytes stay. With two more
  // bytes behind it, the next case drops the 5-byte frame and leaves 2.
  std::vector<char> lengthOne = {1, 0, 0, 0, 'a'};  // five bytes saying 1
  std::vector<char> lengthOneMore = {1, 0, 0, 0, 'a', 6, 0};
  std::vector<char> big = Frame(128, 1, 1, 65532);
  // The prefix says 65533. Only 4 body bytes are present, so the refusal rests on the length alone
  // and does not wait for the body. Nothing is consumed.
  std::vector<char> tooLong = {static_cast<char>(0xFD), static_cast<char>(0xFF), 0, 0, 1, 2, 3, 4};
  // The prefix is 0x80000000, which is negative as a signed 32-bit value and would slip under a
  // plain upper-limit check.
  std::vector<char> huge = {0, 0, 0, static_cast<char>(0x80), 1, 2};
  const Case cases[] = {
      {"empty", {}, NetCompany::Cut::kNoCommand, 0, 0},
      {"five bytes of a six-byte frame", five, NetCompany::Cut::kNoCommand, 0, 5},
      {"five bytes whose length says 1", lengthOne, NetCompany::Cut::kNoCommand, 0, 5},
      {"a body shorter than a header is dropped", lengthOneMore, NetCompany::Cut::kDiscarded, 0, 2},
      {"nine of ten bytes", nine, NetCompany::Cut::kNoCommand, 0, 9},
      {"exactly ten bytes", six, NetCompany::Cut::kCommand, 6, 0},
      {"the largest command", big, NetCompany::Cut::kCommand, 65532, 0},
      {"one byte over the largest command", tooLong, NetCompany::Cut::kTooLong, 0, 8},
      {"a length of 2 GB", huge, NetCompany::Cut::kTooLong, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuffer s;
    Add(s, c.bytes);
    CmdPtr cmd;
    EXPECT_EQ(NetCompany::Unmash(s, cmd), c.expect);
    // The command pointer is set for kCommand only; every other result must leave it empty.
    EXPECT_EQ(static_cast<bool>(cmd), c.expect == NetCompany::Cut::kCommand);
    if (cmd) {
      EXPECT_EQ(cmd.size(), c.length);
    }
    EXPECT_EQ(s.Size(), c.left);
  }
}

TEST(Framing, MergedAndSplitFramesCutInArrivalOrder) {
  StreamBuffer s;
  std::vector<char> a = Frame(129, 5, 1, 10);
  std::vector<char> b = Frame(129, 6, 2, 5000);
  std::vector<char> c = Frame(129, 7, 3, 20);
  std::vector<char> bytes = a;
  bytes.insert(bytes.end(), b.begin(), b.end());
  // These 7 bytes are the 4-byte prefix and 3 of the 20 body bytes, so the length is known but the
  // body is not complete.
  bytes.insert(bytes.end(), c.begin(), c.begin() + 7);  // c split after 7 bytes

  std::vector<CmdPtr> batch;
  int echoes = 0;
  auto echo = [&](const CmdPtr&) { ++echoes; };
  Add(s, bytes);
  EXPECT_EQ(NetCompany::CutBatch(s, batch, echo), NetCompany::PassEnd::kNeedMore);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(OrderOf(batch[0]), 1u);
  EXPECT_EQ(batch[0].size(), 10u);
  EXPECT_EQ(OrderOf(batch[1]), 2u);
  EXPECT_EQ(batch[1].size(), 5000u);
  // Compact must keep the uncut tail: the 7 bytes of c are still needed when the other 17 arrive.
  s.Compact();
  EXPECT_EQ(s.Size(), 7u);

  batch.clear();
  Add(s, std::vector<char>(c.begin() + 7, c.end()));
  // kNeedMore is also the result when the stream ends exactly on a frame boundary, so it does not
  // mean that a partial frame is waiting.
  EXPECT_EQ(NetCompany::CutBatch(s, batch, echo), NetCompany::PassEnd::kNeedMore);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(OrderOf(batch[0]), 3u);
  EXPECT_EQ(batch[0].size(), 20u);
  EXPECT_EQ(echoes, 0);
}

TEST(Framing, EveryParaZeroCommandIsEchoedNotBatched) {
  StreamBuffer s;
  std::vector<std::string> echoed;
  auto echo = [&](const CmdPtr& cmd) { echoed.emplace_back(reinterpret_cast<const char*>(cmd.data()), 6); };
  // Para alone decides: 0/0 and 128/0 are echoed, while 129/1 and 0/1 are batched even though the
  // latter has cmd 0.
  for (const auto& f : {Frame(0, 0, 0), Frame(129, 1, 9), Frame(128, 0, 42, 30), Frame(0, 1, 0)}) Add(s, f);
  std::vector<CmdPtr> batch;
  EXPECT_EQ(NetCompany::CutBatch(s, batch, echo), NetCompany::PassEnd::kNeedMore);
  ASSERT_EQ(echoed.size(), 2u);
  EXPECT_EQ(echoed[0], std::string(6, '\0'));
  EXPECT_EQ(echoed[1], std::string("\x80\0\x2a\0\0\0", 6));  // the header of 128/0 only
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0]->cmd, 129);
  EXPECT_EQ(batch[1]->cmd, 0);
  EXPECT_EQ(batch[1]->para, 1);
}

TEST(Framing, SixHundredCommandsMakeBatchesOf501And99) {
  StreamBuffer s;
  for (DWORD i = 0; i < 600; ++i) Add(s, Frame(129, 5, i));
  std::vector<CmdPtr> first, second;
  // A null echo is fine here because no frame has para 0. On kBatchFull, 99 whole commands are
  // still in the stream, so the caller has to cut again without waiting for more data.
  EXPECT_EQ(NetCompany::CutBatch(s, first, nullptr), NetCompany::PassEnd::kBatchFull);
  EXPECT_EQ(first.size(), 501u);
  s.Compact();
  EXPECT_EQ(NetCompany::CutBatch(s, second, nullptr), NetCompany::PassEnd::kNeedMore);
  ASSERT_EQ(second.size(), 99u);
  EXPECT_EQ(OrderOf(first.front()), 0u);
  EXPECT_EQ(OrderOf(first.back()), 500u);
  EXPECT_EQ(OrderOf(second.front()), 501u);
  EXPECT_EQ(OrderOf(second.back()), 599u);
}

TEST(Framing, OversizedLengthEndsThePassAfterTheCommandsBeforeIt) {
  StreamBuffer s;
  Add(s, Frame(129, 5, 1));
  Add(s, {0, 0, 1, 0, 'g', 'a', 'r', 'b'});  // 65536
  Add(s, Frame(129, 5, 2));
  std::vector<CmdPtr> batch;
  // Command 1 is still delivered. Command 2 is not, because after a bad length there is no telling
  // where the next frame starts.
  EXPECT_EQ(NetCompany::CutBatch(s, batch, nullptr), NetCompany::PassEnd::kTooLong);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(OrderOf(batch[0]), 1u);
}

TEST(Backoff, DoublesUpToTheLimitAndStartsAgain) {
  DSckt::Backoff b(1000, 30000);
  std::vector<DWORD> seen;
  // Next hands out the current delay and then doubles it, so the first value is the start delay
  // itself. 16000 would become 32000 and is held at 30000.
  for (int i = 0; i < 7; ++i) seen.push_back(b.Next());
  EXPECT_EQ(seen, (std::vector<DWORD>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  b.Reset();
  EXPECT_EQ(b.Next(), 1000u);
}

TEST(CYied, SemaphoresOfOneNameShareACountWithinTheProcessOnly) {
  CYied::Semaphore a, b, c;
  a.Create(10, 0, "Farm1");
  b.Create(10, 0, "Farm1");
  c.Create(10, 0, "Farm2");
  EXPECT_EQ(a.GetName(), "Farm1");
  ASSERT_TRUE(a.Release(1));
  // The count released through `a` must not show up under another name. The zero time-out makes
  // this a poll, so a failure cannot hang the test.
  EXPECT_FALSE(c.Wait(0));
  EXPECT_TRUE(b.Wait(0));
  // `b` took the single count, so `a` finds none left: both objects work on one kernel semaphore.
  EXPECT_FALSE(a.Wait(0));
  // The kernel object is named for this process: another process's "Farm1"
  // is another semaphore.
  std::string kernelName = CYied::ProcessScopedName("Farm1");
  EXPECT_NE(kernelName.find(std::to_string(::GetCurrentProcessId())), std::string::npos);
  // Opening the scoped name directly shows that Create really used it; the plain name must not
  // exist.
  HANDLE other = ::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, kernelName.c_str());
  ASSERT_NE(other, nullptr);
  ::CloseHandle(other);
  EXPECT_EQ(::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "Farm1"), nullptr);
  // Above the maximum: refused.
  EXPECT_FALSE(a.Release(11));
}

TEST(CYied, EventsAndWaitCodes) {
  CEvent clear(false, false);
  CEvent set(true, true);
  // The codes are 1 for signalled, -1 for a time-out, -2 for a null handle and -3 for a wait that
  // fails, as on the made-up handle below.
  EXPECT_EQ(CYied::WaitFor(clear.GetHandle(), 0), -1);
  EXPECT_EQ(CYied::WaitFor(set.GetHandle(), 0), 1);
  EXPECT_EQ(CYied::WaitFor(nullptr, 0), -2);
  clear.Signal();
  EXPECT_EQ(CYied::WaitFor(clear.GetHandle(), 0), 1);
  EXPECT_EQ(CYied::WaitFor(clear.GetHandle(), 0), -1);  // automatic reset
  EXPECT_EQ(CYied::WaitFor(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x7ff0)), 0), -3);
}

// Last: sets the process-wide stop event.
TEST(CYied, StopEventEndsEveryWait) {
  CYied::Semaphore s;
  s.Create(10, 5, nullptr);
  CEvent set(true, true);
  SignalStopEvent();
  EXPECT_TRUE(IsStopSignalled());
  EXPECT_FALSE(s.Wait(INFINITE));  // counts are there, yet the stop wins
  // With the stop event set, even a null handle gives 0 and not -2, so callers can test for the
  // stop first.
  EXPECT_EQ(CYied::WaitFor(nullptr, INFINITE), 0);
  // `set` is signalled as well, so 0 instead of 1 shows that the stop takes priority when both are
  // ready.
  EXPECT_EQ(CYied::WaitFor(set.GetHandle(), INFINITE), 0);
  EXPECT_EQ(CYied::WaitFor(set.GetHandle(), INFINITE, true), 0);
  // The stop event stays set until it is reset, and until then waits in later tests of this
  // process would end at once.
  EXPECT_TRUE(ResetStopEventForTesting());
  EXPECT_TRUE(s.Wait(0));
}
