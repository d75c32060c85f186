/*
 * Keeps the values that the plug-in's threads share and sends commands to the host as frames. Each
 * shared value has its own lock or is atomic; the locks are held just long enough to copy or
 * replace a value and are not nested. SendFrame follows the same pattern: it builds the frame,
 * copies the sender out of its lock, sends, and on failure copies and calls the notifier, with no
 * lock held during either call.
 */
#include "PluginState.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "FileLog.h"
#include "GMFunctionInterface.h"
#include "Lock.h"

namespace {

// Built on first use, so the lock is ready even for a call made while other static objects are
// still being constructed.
CLock& SendLock() {
  static CLock lock;
  return lock;
}
CNetSendInterface* g_sender = nullptr;  // guarded by SendLock(); not owned

std::mutex g_failureLock;
std::function<void()> g_failureNotifier;  // guarded by g_failureLock

std::mutex g_nameLock;
std::string g_gmName;  // guarded by g_nameLock

std::atomic<HWND> g_panel{nullptr};
std::atomic<int> g_clockOffset{kNoClockOffset};
std::atomic<int> g_totalOrderLimit{0};
int g_manualAccept = 0;  // user-interface thread
int g_autoAccept = 0;    // user-interface thread

// Starting from 0 the first result is 1; after 5 it returns to 1, so 0 is not handed out.
int NextAcceptType(int& counter) {
  counter = counter >= 5 ? 1 : counter + 1;
  return counter;
}

}  // namespace

void SetNetSender(CNetSendInterface* sender) {
  CLockGuard guard(SendLock());
  g_sender = sender;
}

bool SendFrame(const void* command, std::size_t length) {
  // The limit leaves room for the four length bytes, so the frame size still fits the int that
  // Send takes.
  if (command == nullptr || length > 0x7FFFFFF0u) return false;
  std::vector<char> frame(4 + length);
  const unsigned n = static_cast<unsigned>(length);
  // Shifting gives little-endian order on any machine: a length of 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  std::memcpy(frame.data() + 4, command, length);
  CNetSendInterface* sender = nullptr;  // not owned; the host keeps it alive
  {
    CLockGuard guard(SendLock());
    sender = g_sender;
  }
  if (sender == nullptr) return false;
  // A result of zero counts as failure, just as a negative one does.
  if (sender->Send(frame.data(), static_cast<int>(frame.size())) > 0) return true;
  const unsigned char* bytes = static_cast<const unsigned char*>(command);
  // The first two bytes are logged as command and parameter number; the tests cover commands
  // shorter than that.
  WriteLog("发送指令失败:%d/%d", length > 0 ? bytes[0] : 0, length > 1 ? bytes[1] : 0);
  std::function<void()> notifier;
  {
    std::lock_guard<std::mutex> guard(g_failureLock);
    notifier = g_failureNotifier;
  }
  if (notifier) notifier();
  return false;
}

void SetSendFailureNotifier(std::function<void()> notifier) {
  std::lock_guard<std::mutex> guard(g_failureLock);
  g_failureNotifier = std::move(notifier);
}

void SetGmName(const std::string& name) {
  std::lock_guard<std::mutex> guard(g_nameLock);
  g_gmName = name;
}

std::string GetGmName() {
  std::lock_guard<std::mutex> guard(g_nameLock);
  return g_gmName;
}

void SetPanelWindow(HWND panel) { g_panel.store(panel); }
HWND GetPanelWindow() { return g_panel.load(); }

int GetClockOffset() { return g_clockOffset.load(); }
void SetClockOffset(int offset) { g_clockOffset.store(offset); }

int GetTotalOrderLimit() { return g_totalOrderLimit.load(); }
void SetTotalOrderLimit(int limit) { g_totalOrderLimit.store(limit); }

int NextManualAcceptType() { return NextAcceptType(g_manualAccept); }
int NextAutoAcceptType() { return NextAcceptType(g_autoAccept); }

std::map<int, std::string>& GetServerMap() {
  static std::map<int, std::string> servers;
  return servers;
}

void ResetPluginState() {
  SetNetSender(nullptr);
  SetGmName(std::string());
  SetPanelWindow(nullptr);
  SetClockOffset(kNoClockOffset);
  SetTotalOrderLimit(0);
  GetServerMap().clear();
  g_manualAccept = 0;
  g_autoAccept = 0;
}
