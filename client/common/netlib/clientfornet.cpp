/*
 * Carries commands over one connection as frames of a four-byte little-endian length and a body.
 * Farm's socket callbacks release a semaphore for each arrival; NetCompany::Run wakes on it, cuts
 * the bytes into commands and queues them in batches; NetClient::Run takes the batches and
 * dispatches them on its own thread. Sending skips these loops: SendCmd frames the bytes and hands
 * them to the socket on the caller's thread. A generation number tells the receive loop that the
 * connection was rebuilt, and the stop signal ends both loops.
 */
#include "clientfornet.h"

#include <atomic>
#include <cstring>
#include <new>

#include "TxtLog.h"
#include "Utility.h"
#include "zPacketHeader.h"

static_assert(kMaxCmdLength == Ostrel::MAX_DATASIZE, "the relay server's command limit");

namespace {

const LONG kSemaphoreMax = 100000;
const std::size_t kHeaderSize = sizeof(Cmd::t_NullCmd);

// "Farm" or "Company" and a number of a process-wide counter that starts
// from the millisecond tick count.
std::string NextName(const char* kind, std::atomic<std::uint32_t>& counter) {
  // fetch_add returns the value before the step: a counter at 5000 gives "Farm5001", and
  // concurrent callers get different numbers.
  return kind + std::to_string(counter.fetch_add(1) + 1);
}

std::atomic<std::uint32_t>& FarmCounter() {
  static std::atomic<std::uint32_t> counter{static_cast<std::uint32_t>(::GetTickCount())};
  return counter;
}

std::atomic<std::uint32_t>& CompanyCounter() {
  static std::atomic<std::uint32_t> counter{static_cast<std::uint32_t>(::GetTickCount())};
  return counter;
}

std::uint32_t ReadLength(const char* p) {
  // Plain char may be signed, and a byte such as 0xC8 would then spread ones over the higher
  // bytes. 2C 01 00 00 reads as 300.
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(u[0]) | static_cast<std::uint32_t>(u[1]) << 8 |
         static_cast<std::uint32_t>(u[2]) << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

}  // namespace

// ---- Farm ----

Farm::Farm() : m_name(NextName("Farm", FarmCounter())) {}

void Farm::SetTarget(const std::string& address, int port, std::vector<char> firstPacket) {
  m_address = address;
  m_port = port;
  m_firstPacket = std::move(firstPacket);
}

bool Farm::Connect() {
  try {
    // The semaphore must exist before the socket connects, because OnConnect and OnReceive release
    // it.
    m_recvSem.Create(kSemaphoreMax, 0, m_name.c_str());
    if (m_address.empty() || m_firstPacket.empty()) return false;
    return CAsyncSocket::Connect(m_address.c_str(), m_port, true);
  } catch (const std::exception& e) {
    TxtLogBase::Log(e.what(), 6);
    return false;
  }
}

// The socket thread has to end while the overrides and members of Farm still exist; the base
// destructor would be too late.
Farm::~Farm() { EndSocketThread(); }

void Farm::OnConnect() {
  // The first packet goes before any other send of the new connection.
  bool sent = ConnectionUp(&m_firstPacket);
  // Wakes the receive thread, which learns of the new connection.
  m_recvSem.Release(1);
  SignalConnected(sent);
}

bool Farm::OnReceive() {
  if (!CAsyncSocket::OnReceive()) return false;
  m_recvSem.Release(1);
  return true;
}

bool Farm::OnClose(int error) {
  TxtLogBase::Log(GetSystemErrorText(static_cast<DWORD>(error)), 6);
  // These codes report an interrupted or not yet ready call, not a lost connection, so nothing is
  // rebuilt.
  if (error == WSAEINTR || error == WSAEWOULDBLOCK) return true;
  TxtLogBase::Logf(6, "%sclosed,reconnect...\n", m_address.c_str());
  // Bytes that came before the close are still to be cut.
  m_recvSem.Release(1);
  ScheduleReconnect();
  return true;
}

// ---- NetCompany ----

NetCompany::NetCompany() = default;

// The thread runs on this object's members, so they must outlive it.
NetCompany::~NetCompany() { m_thread.Wait(); }

// The length counts the body alone: 300 bytes give the prefix 2C 01 00 00 and a frame of 304. Null
// or empty input leaves `out` empty.
bool NetCompany::Mash(std::vector<char>& out, const void* body, std::size_t length) {
  out.clear();
  if (!body || length == 0) {
    TxtLogBase::Log("Mash():buffer is empty.", 6);
    return false;
  }
  std::uint32_t n = static_cast<std::uint32_t>(length);
  out.resize(4 + length);
  out[0] = static_cast<char>(n & 0xFF);
  out[1] = static_cast<char>((n >> 8) & 0xFF);
  out[2] = static_cast<char>((n >> 16) & 0xFF);
  out[3] = static_cast<char>((n >> 24) & 0xFF);
  std::memcpy(out.data() + 4, body, length);
  return true;
}

NetCompany::Cut NetCompany::Unmash(StreamBuffer& stream, CmdPtr& cmd) {
  cmd = CmdPtr();
  if (stream.Size() < 6) return Cut::kNoCommand;
  std::uint32_t length = ReadLength(stream.Data());
  // Tested before waiting for the body, so an absurd length is not waited for. The position stays
  // on the prefix, from which Run reads the length again for its log line.
  if (length > kMaxCmdLength) return Cut::kTooLong;
  if (stream.Size() < 4 + static_cast<std::size_t>(length)) return Cut::kNoCommand;
  const char* body = stream.Data() + 4;
  // Moves past the whole frame (304 bytes for a length of 300) before the checks below, so a
  // dropped frame is skipped and the next call starts on the following one.
  stream.pos += 4 + length;
  if (length < kHeaderSize) {
    TxtLogBase::Logf(6, "short frame dropped: %u bytes.\n", length);
    return Cut::kDiscarded;
  }
  try {
    cmd = CmdPtr::Copy(body, length);
  } catch (const std::bad_alloc&) {
    TxtLogBase::Logf(6, "frame of %u bytes dropped: no memory.\n", length);
    return Cut::kDiscarded;
  }
  return Cut::kCommand;
}

NetCompany::PassEnd NetCompany::CutBatch(StreamBuffer& stream, std::vector<CmdPtr>& batch,
                                         const std::function<void(const CmdPtr&)>& echo) {
  for (;;) {
    if (stream.Size() == 0) return PassEnd::kNeedMore;
    if (IsStopSignalled()) return PassEnd::kStopped;
    CmdPtr cmd;
    switch (Unmash(stream, cmd)) {
      case Cut::kNoCommand:
        return PassEnd::kNeedMore;
      case Cut::kTooLong:
        return PassEnd::kTooLong;
      case Cut::kDiscarded:
        // Continues the outer loop with the next frame.
        continue;
      case Cut::kCommand:
        break;
    }
    if (cmd->para == 0) {
      // The keep-alive: answered, never dispatched.
      if (echo) echo(cmd);
      continue;
    }
    batch.push_back(std::move(cmd));
    if (batch.size() >= kMaxBatch) return PassEnd::kBatchFull;
  }
}

bool NetCompany::Connect(const std::string& address, int port) {
  if (address.empty() || port <= 0) {
    TxtLogBase::Log("ip or port error.\n", 6);
    return false;
  }
  try {
    m_name = NextName("Company", CompanyCounter());
    // The same name as in Farm::Connect, so that both ends use one semaphore and the farm's
    // releases wake Run.
    m_recvSem.Create(kSemaphoreMax, 0, m_farm.GetName().c_str());
    m_queueSem.Create(kSemaphoreMax, 0, m_name.c_str());
    Cmd::t_NullCmd null;
    std::vector<char> first;
    Mash(first, &null, sizeof(null));
    // Comes before Connect, which refuses an empty first packet and whose OnConnect sends it.
    m_farm.SetTarget(address, port, std::move(first));
    if (!m_farm.Connect()) return false;
    // Arrivals before this thread runs are not missed, since the semaphore counts them.
    return m_thread.Start([this] { Run(); }, THREAD_PRIORITY_BELOW_NORMAL);
  } catch (const std::exception& e) {
    TxtLogBase::Log(e.what(), 6);
    return false;
  }
}

namespace {
std::atomic<NetCompany::FreedFrameHook> g_freedFrameHook{nullptr};
}  // namespace

void NetCompany::SetFreedFrameHook(FreedFrameHook hook) { g_freedFrameHook.store(hook); }

bool NetCompany::Send(const void* data, std::size_t length) {
  std::vector<char> frame;
  if (!Mash(frame, data, length)) return false;
  bool sent = m_farm.Send(frame);
  // The copy may carry a secret (the authentication's password): wiped
  // before its memory goes back to the heap.
  SecureZeroMemory(frame.data(), frame.size());
  // The frame is still allocated here, so the hook can read the wiped bytes, but only during the
  // call.
  if (FreedFrameHook hook = g_freedFrameHook.load()) hook(frame.data(), frame.size());
  return sent;
}

bool NetCompany::WaitForThreads(DWORD timeoutMs) {
  bool received = m_thread.Wait(timeoutMs);
  // The socket wait stands on the left so that it runs even if the first wait timed out; together
  // they can take twice timeoutMs.
  return m_farm.WaitSocketThread(timeoutMs) && received;
}

std::vector<CmdBatch> NetCompany::TakeQueue() {
  std::vector<CmdBatch> out;
  if (!m_queueSem.Wait(INFINITE)) return out;
  std::lock_guard<std::mutex> guard(m_lock);
  // Takes all waiting batches at one wake. The releases that belonged to the others then find an
  // empty queue, so an empty result is normal.
  out.swap(m_queue);
  return out;
}

void NetCompany::Run() {
  std::uint32_t seen = 1;  // the first connection
  bool discarding = false;
  bool reconnected = false;
  auto echo = [this](const CmdPtr& cmd) {
    // Returns just the header, however long the keep-alive was; Unmash has already dropped
    // anything shorter than that.
    if (Send(cmd.data(), kHeaderSize)) m_echoes.fetch_add(1);
  };
  for (;;) {
    if (!m_recvSem.Wait(INFINITE)) {
      m_farm.Close();
      return;
    }
    std::uint32_t generation = 0;
    std::vector<char> bytes = m_farm.TakeReceived(&generation);
    // If the old connection broke after 40 bytes of a 304-byte frame, those 40 would otherwise be
    // joined to the new connection's first bytes and shift every later frame.
    if (generation != seen) {
      // A rebuilt connection: what is left of the old one's last frame goes.
      m_stream.Clear();
      discarding = false;
      reconnected = true;
      seen = generation;
    }
    if (!discarding) m_stream.Append(bytes);

    std::vector<CmdPtr> batch;
    switch (CutBatch(m_stream, batch, echo)) {
      // Commands already cut in this pass are dropped with the stop.
      case PassEnd::kStopped:
        m_farm.Close();
        return;
      // After a bad length the next frame's start is unknown, so the rest of this connection is
      // thrown away. Commands cut before it still reach the queue below.
      case PassEnd::kTooLong:
        TxtLogBase::Logf(6, "cmd length %u over %u, connection dropped.\n", ReadLength(m_stream.Data()),
                         static_cast<unsigned>(kMaxCmdLength));
        m_stream.Clear();
        discarding = true;  // until the connection is rebuilt
        m_farm.RequestDrop(generation);
        break;
      default:
        break;
    }
    m_stream.Compact();
    // A reconnect is queued even without commands, so that its handler need not wait for the first
    // one. The flag travels with the new connection's first batch, ahead of its commands.
    if (!batch.empty() || reconnected) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(CmdBatch{reconnected, std::move(batch)});
      }
      reconnected = false;
      m_queueSem.Release(1);
      ::SwitchToThread();
    }
  }
}

// ---- NetClient ----

NetClient::NetClient(int gameId) : CGmNetClient(gameId) {}

NetClient::~NetClient() {
  // Close comes before the wait because the dispatch loop returns only once the stop is signalled.
  Close();
  m_dispatch.Wait();
}

bool NetClient::Connect(const std::string& address, unsigned short port) {
  if (!m_company.Connect(address, port)) return false;
  return m_dispatch.Start([this] { Run(); }, THREAD_PRIORITY_ABOVE_NORMAL);
}

void NetClient::Close() {
  ClearHandlers();
  SignalStopEvent();
}

bool NetClient::WaitForThreads(DWORD timeoutMs) {
  // Without the stop signal the loops keep running, so waiting would be pointless.
  if (!IsStopSignalled()) return false;
  bool dispatched = m_dispatch.Wait(timeoutMs);
  return m_company.WaitForThreads(timeoutMs) && dispatched;
}

bool NetClient::SendCmd(const void* bytes, std::size_t length) {
  if (length > kMaxCmdLength) {
    TxtLogBase::Logf(6, "cmd of %u bytes not sent: too long.\n", static_cast<unsigned>(length));
    return false;
  }
  std::function<bool(const void*, std::size_t)> tap;
  {
    std::lock_guard<std::mutex> guard(m_hookLock);
    // Copied under the lock and called outside it, so a tap may replace itself without a deadlock.
    tap = m_sendTap;
  }
  if (tap) return tap(bytes, length);
  return m_company.Send(bytes, length);
}

void NetClient::SetSendTapForTesting(std::function<bool(const void*, std::size_t)> tap) {
  std::lock_guard<std::mutex> guard(m_hookLock);
  m_sendTap = std::move(tap);
}

// Adds no length prefix and passes by both the size limit and the tap; the caller supplies
// complete frames.
bool NetClient::SendRaw(const void* bytes, std::size_t length) { return m_company.GetSocket().Send(bytes, length); }

void NetClient::SetStateListener(StateListener listener) { m_company.GetSocket().SetStateListener(std::move(listener)); }

void NetClient::SetReconnectHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(m_hookLock);
  m_onReconnected = std::move(handler);
}

void NetClient::Run() {
  for (;;) {
    std::vector<CmdBatch> batches = m_company.TakeQueue();
    if (IsStopSignalled()) {
      ClearHandlers();
      return;
    }
    for (CmdBatch& batch : batches) {
      if (batch.reconnected) {
        std::function<void()> hook;
        {
          std::lock_guard<std::mutex> guard(m_hookLock);
          // A handler replaced during the call still finishes from this copy.
          hook = m_onReconnected;
        }
        try {
          if (hook) hook();
        } catch (...) {
          TxtLogBase::Log("reconnect handler failed.\n", 6);
        }
      }
      for (const CmdPtr& cmd : batch.cmds) {
        // Checked before each command, so a stop drops the rest of the batch.
        if (IsStopSignalled()) {
          ClearHandlers();
          return;
        }
        Dispatch(cmd);
      }
    }
  }
}
