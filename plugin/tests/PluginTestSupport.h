// Test support for the plug-in: a recording sender, a recording panel
// window, commands built byte by byte, a run on a second thread (the host's
// dispatch thread) while this thread pumps, and the plug-in's log text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GMFunctionInterface.h"

namespace quorveltest {

using Bytes = std::vector<unsigned char>;

class RecordingSender : public CNetSendInterface {
 public:
  int Send(const char* data, int length) override {
    std::lock_guard<std::mutex> g(m_lock);
    m_frames.emplace_back(data, data + length);
    return length;
  }
  std::vector<Bytes> Frames() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_frames;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_frames.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<Bytes> m_frames;
};

// One message that reached the recording panel: its number, wParam and the
// bytes of the command that lParam pointed to (copied while it was valid).
struct PanelMessageRecord {
  UINT message;
  WPARAM wParam;
  Bytes command;
  bool operator==(const PanelMessageRecord& o) const {
    return message == o.message && wParam == o.wParam && command == o.command;
  }
};

// A window on the creating thread that records the panel's messages.
class RecordingPanel {
 public:
  RecordingPanel();
  ~RecordingPanel();
  RecordingPanel(const RecordingPanel&) = delete;
  RecordingPanel& operator=(const RecordingPanel&) = delete;

  HWND Handle() const { return m_hwnd; }
  std::vector<PanelMessageRecord> Take();

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND m_hwnd;
  std::vector<PanelMessageRecord> m_records;  // this thread only
};

// Handles every message queued for this thread.
void Pump();
// Runs `fn` on a new thread and pumps this thread's messages until it ends.
void RunOnOtherThread(const std::function<void()>& fn);

// A zero-filled command of `size` bytes with its header.
Bytes Command(std::uint8_t cmd, std::uint8_t para, std::size_t size);
void PutU32(Bytes& b, std::size_t off, std::uint32_t v);
void PutU16(Bytes& b, std::size_t off, std::uint16_t v);
void PutText(Bytes& b, std::size_t off, std::size_t width, const std::string& text);
// The frame the plug-in hands to its sender: 32-bit length, then the command.
Bytes Frame(const Bytes& command);

// Text of a file (empty when it cannot be read).
std::string ReadFile(const std::string& path);

// A scratch folder "<temp>\\<prefix>_<process id>" made the current
// directory for the object's life; the previous one comes back after it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return m_path; }
  bool Entered() const { return m_entered; }

 private:
  std::string m_path;
  char m_previous[MAX_PATH] = {0};
  bool m_entered = false;
};

// Closes the plug-in's log (it writes without flushing) and reads it; its
// path is relative to `folder`. Empty without a log.
std::string CloseAndReadProcessLog(const std::string& folder);

// Queue commands addressed to `gm`: the assignment 132/3 (zone 5:1,
// account 777, type 2, asked at 1700000000), a player's line 132/7, a
// player's leaving 132/5 and the account answer 128/13 (role "角色", account
// 4242 "acc01").
Bytes ReturnQueue(const std::string& gm, std::uint32_t queueId, const std::string& player);
Bytes Private(const std::string& gm, const std::string& player, const std::string& text);
Bytes GoodBye(const std::string& gm, std::uint32_t queueId, const std::string& player);
Bytes RequestId(const std::string& gm);

}  // namespace quorveltest
