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
#include "QuorvelTestHooks.h"

namespace quorveltest {

using Bytes = std::vector<unsigned char>;

// Sets the message-box hook of the loaded Quorvel.dll (its test build, which
// alone exports the seam); null restores the boxes. False when the loaded
// library has no seam.
bool SetLibraryBoxHook(QuorvelMessageBoxHook hook);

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

// Queue commands addressed to GM `gm`: the assignment 132/3 (one question,
// asked at 1700000000), a player's line 132/7, an envelope 133/2 of
// sub-kind `sub` and a 32-bit little-endian value as its data.
Bytes ReturnQueue(const std::string& gm, std::uint32_t queueId, const std::string& player, std::uint32_t accid = 777,
                  const std::string& country = std::string(), std::uint8_t type = 2);
Bytes Private(const std::string& gm, const std::string& player, const std::string& text);
Bytes Envelope(std::uint8_t sub, const std::string& gm, const Bytes& data);
Bytes Word(std::uint32_t v);

// For hosts that relay_e2e.sh runs: an environment variable ("" when unset),
// a Unix path as Wine sees it, and config.xml with game 5 and its 5.xml
// whose two connections go to the relay's GM port, written into `dir`.
std::string Env(const char* name);
std::string WinePath(std::string path);
void WriteGameFiles(const std::string& dir, const std::string& port);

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

// A player's leaving 132/5 and the account answer 128/13 (role "角色",
// account 4242 "acc01"), addressed to `gm`.
Bytes GoodBye(const std::string& gm, std::uint32_t queueId, const std::string& player);
Bytes RequestId(const std::string& gm);

}  // namespace quorveltest
