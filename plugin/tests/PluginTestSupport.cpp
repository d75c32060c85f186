/*
 * Support for the plug-in's tests. RecordingPanel is a hidden window that stores the panel
 * messages it gets, with a copy of the command bytes behind lParam. The builders make the opposite
 * way: Command gives a zeroed buffer with its two leading bytes set, the Put functions fill fields
 * at byte offsets, and Frame puts the length in front. The rest pumps messages, runs work on a
 * second thread, sets the library's message-box hook and prepares files and paths.
 */
#include "PluginTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "PanelMessages.h"
#include "QueueCommand.h"

namespace quorveltest {

namespace {

const char kPanelClass[] = "QuorvelRecordingPanel";

// The bytes behind lParam of the messages that carry a command.
std::size_t CommandBytes(UINT message, LPARAM lParam) {
  // Without a pointer there is nothing to copy; the message is then recorded with empty bytes.
  if (lParam == 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(lParam);
  switch (message) {
    case WM_QUESTION_LIST:
      // The last byte of the 39-byte head is the row count: 2 rows give 39 + 2 * 337 = 713 bytes.
      return 39 + static_cast<std::size_t>(p[38]) * 337;
    case WM_OPEN_CHAT:
      return 379;
    case WM_PLAYER_TEXT:
      return 330;
    case WM_PLAYER_LEFT:
      return 74;
    case WM_VIP_PLAYER:
      return 44;
    case WM_PLAYER_ACCOUNT:
      return 127;
    case WM_QUEST_QUEUE_REPLY: {
      std::uint32_t n;
      // Copied out because offset 42 need not be aligned for a 32-bit read. 3 rows give 46 + 3 *
      // 381 = 1189 bytes.
      std::memcpy(&n, p + 42, 4);
      return 46 + n * 381u;
    }
    case WM_QUEST_CHAT_REPLY: {
      std::uint32_t n;
      // The count lies at 46 and the rows start at 50: 2 rows give 50 + 2 * 329 = 708 bytes.
      std::memcpy(&n, p + 46, 4);
      return 50 + n * 329u;
    }
    default:
      return 0;
  }
}

}  // namespace

RecordingPanel::RecordingPanel() : m_hwnd(nullptr) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = ::GetModuleHandle(nullptr);
  // For a second panel the class exists already; registering then fails and the window is created
  // from the existing class.
  wc.lpszClassName = kPanelClass;
  ::RegisterClassA(&wc);
  // The object's pointer is attached only after creation, so Proc finds null for the messages sent
  // during it and passes them on.
  m_hwnd = ::CreateWindowA(kPanelClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, ::GetModuleHandle(nullptr), nullptr);
  ::SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RecordingPanel::~RecordingPanel() {
  if (m_hwnd) ::DestroyWindow(m_hwnd);
}

std::vector<PanelMessageRecord> RecordingPanel::Take() {
  std::vector<PanelMessageRecord> r;
  r.swap(m_records);
  return r;
}

LRESULT CALLBACK RecordingPanel::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<RecordingPanel*>(::GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // One range test covers the panel's messages, so an id added for recording must lie between
  // these two.
  if (self != nullptr && message >= WM_SERVER_TIME && message <= WM_QUEST_CHAT_REPLY) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(lParam);
    const std::size_t n = CommandBytes(message, lParam);
    // The bytes are copied now, so the record does not depend on how long the sender keeps its
    // buffer.
    self->m_records.push_back(PanelMessageRecord{message, wParam, Bytes(p, p + n)});
    return 0;
  }
  return ::DefWindowProc(hwnd, message, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

bool SetLibraryBoxHook(QuorvelMessageBoxHook hook) {
  // GetModuleHandle does not load the library, so it must already be in the process. A null hook
  // is passed on as well.
  HMODULE dll = ::GetModuleHandleA("Quorvel.dll");
  if (dll == nullptr) return false;
  using SetHook = void (*)(QuorvelMessageBoxHook);
  const auto set = reinterpret_cast<SetHook>(reinterpret_cast<void*>(::GetProcAddress(dll, "QuorvelSetMessageBoxHook")));
  if (set == nullptr) return false;
  set(hook);
  return true;
}

void RunOnOtherThread(const std::function<void()>& fn) {
  // This thread must keep pumping while fn runs: a SendMessage from fn to a window here would
  // otherwise block both threads. The 5 seconds are no limit, as a timeout only leads to another
  // round.
  HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread t([&] {
    fn();
    ::SetEvent(done);
  });
  while (::MsgWaitForMultipleObjects(1, &done, FALSE, 5000, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
  t.join();
  ::CloseHandle(done);
  // Delivers what fn posted just before it ended.
  Pump();
}

Bytes Command(std::uint8_t cmd, std::uint8_t para, std::size_t size) {
  // The size must be at least 2 for the two leading bytes.
  Bytes b(size, 0);
  b[0] = cmd;
  b[1] = para;
  return b;
}

void PutU32(Bytes& b, std::size_t off, std::uint32_t v) {
  // Lowest byte first: 0x00050001 is stored as 01 00 05 00. at() throws when the field does not
  // fit the buffer.
  for (int i = 0; i < 4; ++i) b.at(off + static_cast<std::size_t>(i)) = static_cast<unsigned char>(v >> (8 * i));
}

void PutU16(Bytes& b, std::size_t off, std::uint16_t v) {
  b.at(off) = static_cast<unsigned char>(v);
  b.at(off + 1) = static_cast<unsigned char>(v >> 8);
}

void PutText(Bytes& b, std::size_t off, std::size_t width, const std::string& text) {
  // Fills the whole field: shorter text is padded with zeros, longer text is cut. Text of the full
  // width leaves no final zero.
  for (std::size_t i = 0; i < width; ++i) b.at(off + i) = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

Bytes Frame(const Bytes& command) {
  Bytes f(4, 0);
  // The length leaves out its own 4 bytes: a command of 74 bytes becomes a frame of 78 that starts
  // with 4A 00 00 00.
  PutU32(f, 0, static_cast<std::uint32_t>(command.size()));
  f.insert(f.end(), command.begin(), command.end());
  return f;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes ReturnQueue(const std::string& gm, std::uint32_t queueId, const std::string& player, std::uint32_t accid,
                  const std::string& country, std::uint8_t type) {
  Bytes b = Command(132, 3, 379);
  PutText(b, 6, 32, gm);
  PutU32(b, 38, 4);
  PutU32(b, 42, 0x00050001);
  PutU32(b, 46, queueId);
  PutU32(b, 50, accid);
  PutText(b, 54, 32, player);
  PutText(b, 86, 32, country);
  b[118] = type;
  // The text field ends at 119 + 256 = 375, where the last 4 bytes begin; the total of 379 is also
  // what CommandBytes copies for WM_OPEN_CHAT.
  PutText(b, 119, 256, "充不上值");
  PutU32(b, 375, 1700000000);
  return b;
}
Bytes Private(const std::string& gm, const std::string& player, const std::string& text) {
  Bytes b = Command(132, 7, 330);
  // The player's name comes before the GM's here, unlike in ReturnQueue and GoodBye.
  PutText(b, 10, 32, player);
  PutText(b, 42, 32, gm);
  PutText(b, 74, 256, text);
  return b;
}
Bytes GoodBye(const std::string& gm, std::uint32_t queueId, const std::string& player) {
  Bytes b = Command(132, 5, 74);
  PutText(b, 6, 32, gm);
  PutU32(b, 38, queueId);
  PutText(b, 42, 32, player);
  return b;
}
Bytes RequestId(const std::string& gm) {
  Bytes b = Command(128, 13, 127);
  PutText(b, 10, 32, "角色");
  PutText(b, 42, 32, gm);
  PutU32(b, 74, 4242);
  // This field ends at 126, so the last of the 127 bytes stays zero.
  PutText(b, 78, 48, "acc01");
  return b;
}

Bytes Envelope(std::uint8_t sub, const std::string& gm, const Bytes& data) {
  // The head is 43 bytes, the name at 7 to 38 and the data size at 39 to 42; with Word as data the
  // command has 47 bytes.
  Bytes b = Command(133, 2, 43 + data.size());
  b[6] = sub;
  PutText(b, 7, 32, gm);
  PutU32(b, 39, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), b.begin() + 43);
  return b;
}
Bytes Word(std::uint32_t v) {
  Bytes b(4, 0);
  PutU32(b, 0, v);
  return b;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one look the same to the caller.
  return v ? v : "";
}

std::string WinePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  // Wine's drive Z: normally stands for the root folder, so "/tmp/run" becomes "Z:\tmp\run". The
  // path should therefore be absolute.
  return "Z:" + path;
}

void WriteGameFiles(const std::string& dir, const std::string& port) {
  std::ofstream(dir + "\\config.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n <games>\n"
                                         "  <game id=\"5\" name=\"five\" enabled=\"1\"/>\n </games>\n</config>\n";
  // The file name repeats the game id from config.xml. Both servers get the same port, so one
  // relay answers for both.
  std::ofstream(dir + "\\5.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n"
                                    " <comm_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n"
                                    " <chat_server ip=\"127.0.0.1\" port=\"" << port << "\"/>\n</game>\n";
}

}  // namespace quorveltest
