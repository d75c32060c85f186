#include "LauncherTesting.h"

#include <vector>

#include "MainDlg.h"

namespace login {
namespace testing {

std::string ProgramDir() {
  char path[MAX_PATH] = {};
  DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  // The + 1 keeps the backslash. Without any backslash npos + 1 wraps to 0 and the result is
  // empty.
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::string ReadFileBytes(const std::string& path) {
  // Sharing for writing lets a file be read while another process still holds it open for output.
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(f, buf, sizeof(buf), &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(f);
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  ::CloseHandle(f);
}

bool FileExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RedPixels(int w, int h, const std::function<void(HDC)>& paint) {
  BITMAPINFO bi{};
  // The negative height stores the top row first, and rows of 32-bit pixels need no padding, so
  // the count below can walk the buffer in one run.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, dib);
  // GDI may batch its drawing, so the flush must stay between painting and reading the bits
  // directly.
  paint(mem);
  ::GdiFlush();
  int red = 0;
  const auto* px = static_cast<const unsigned char*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i, px += 4)  // B G R A
    if (px[2] > 150 && px[1] < 110 && px[0] < 110) ++red;
  ::SelectObject(mem, old);
  ::DeleteObject(dib);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return red;
}

int RedPixelsOnScreen(HWND dlg, RECT area) {
  // The display is read through the screen DC, so the corner must be in screen coordinates, and
  // whatever covers the dialog is counted too.
  POINT at{area.left, area.top};
  ::ClientToScreen(dlg, &at);
  return RedPixels(area.right - area.left, area.bottom - area.top, [&](HDC dc) {
    HDC screen = ::GetDC(nullptr);
    ::BitBlt(dc, 0, 0, area.right - area.left, area.bottom - area.top, screen, at.x, at.y, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
  });
}

RECT ErrorLine(HWND dlg) {
  RECT client{};
  ::GetClientRect(dlg, &client);
  return RECT{CMainDlg::kErrorLine.x, CMainDlg::kErrorLine.y - 2, client.right, CMainDlg::kErrorLine.y + 20};
}

std::string MakeRunDir(const std::string& name, bool withClient, bool withLauncher) {
  const std::string runs = ProgramDir() + "runs";
  ::CreateDirectoryA(runs.c_str(), nullptr);
  const std::string dir = runs + "\\" + name;
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &found);
  // Only files are deleted; sub-folders stay. Records left by an earlier run would otherwise make
  // WaitForClient report a start at once. On the first run the folder is missing and the search
  // fails.
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileA((dir + "\\" + found.cFileName).c_str());
    } while (::FindNextFileA(h, &found));
    ::FindClose(h);
  }
  ::CreateDirectoryA(dir.c_str(), nullptr);
  std::vector<std::string> files;
  if (withClient) files.push_back("Kestrod.exe");
  if (withLauncher) files.insert(files.end(), {"login.exe", "LIBXMLNODE.dll"});
  // Copy failures are not reported here; they show later as a program that does not start.
  for (const std::string& f : files) ::CopyFileA((ProgramDir() + f).c_str(), (dir + "\\" + f).c_str(), FALSE);
  return dir;
}

ClientRecord WaitForClient(const std::string& dir, DWORD timeoutMs) {
  ClientRecord r;
  const std::string base = dir + "\\kestrod.";
  const auto waitFor = [](const std::string& path, DWORD ms) {
    const DWORD start = ::GetTickCount();
    while (!FileExists(path)) {
      // The unsigned difference stays right when the tick count wraps, and a wait of 0 still looks
      // for the file once.
      if (::GetTickCount() - start > ms) return false;
      ::Sleep(20);
    }
    return true;
  };
  // On this return stdinEnded keeps its default of true, so it means something only when started
  // is set.
  if (!waitFor(base + "started", timeoutMs)) return r;
  r.started = true;
  // The stand-in ends itself once its input ends or its own limit (5 s)
  // passes, so a stray write end shows as stdinEnded, not as no start.
  r.stdinEnded = waitFor(base + "done", 30000) && !FileExists(base + "stdin.timeout");
  r.commandLine = ReadFileBytes(base + "cmdline");
  r.args = ReadFileBytes(base + "args");
  r.input = ReadFileBytes(base + "stdin");
  r.inputType = ReadFileBytes(base + "stdtype");
  r.cwd = ReadFileBytes(base + "cwd");
  return r;
}

std::string ConfigXml(const std::string& games) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <res_dll>KestroRes.dll</res_dll>\n  <games>" + games +
         "</games>\n</config>\n";
}

LauncherProcess::LauncherProcess(const std::string& dir, const std::string& errorText) {
  std::string program = dir + "\\login.exe";
  // The quotes keep a path with spaces in one piece; the error text follows unquoted, as the
  // launcher takes all that comes after its path.
  std::string commandLine = "\"" + program + "\" " + errorText;
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  if (!::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &m_pi))
    m_pi = PROCESS_INFORMATION{};
}

LauncherProcess::~LauncherProcess() {
  if (m_pi.hProcess == nullptr) return;
  // The second wait lets the ended process release its files before the folder is used again.
  if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(m_pi.hProcess, 99);
    ::WaitForSingleObject(m_pi.hProcess, 5000);
  }
  ::CloseHandle(m_pi.hThread);
  ::CloseHandle(m_pi.hProcess);
}

HWND LauncherProcess::WaitForDialog(DWORD timeoutMs) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{m_pi.dwProcessId, nullptr};
  DWORD start = ::GetTickCount();
  while (search.found == nullptr && ::GetTickCount() - start < timeoutMs) {
    ::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD pid = 0;
          ::GetWindowThreadProcessId(h, &pid);
          char title[64] = {};
          ::GetWindowTextA(h, title, sizeof(title));
          if (pid == s->pid && ::IsWindowVisible(h) && std::string(title) == "Teldrin__Kestro") {
            s->found = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) ::Sleep(50);
  }
  // The launcher centres its window again once shown: wait until it rests.
  RECT before{}, now{};
  ::GetWindowRect(search.found, &now);
  // At rest means two equal rectangles 200 ms apart. The search and this wait share one timeout,
  // after which a window still moving is returned as it is. With no window the loop runs once.
  do {
    before = now;
    ::Sleep(200);
    ::GetWindowRect(search.found, &now);
  } while (search.found != nullptr && !::EqualRect(&before, &now) && ::GetTickCount() - start < timeoutMs);
  return search.found;
}

DWORD LauncherProcess::WaitForExit(DWORD timeoutMs) {
  // A launcher that never started also gives STILL_ACTIVE.
  DWORD code = STILL_ACTIVE;
  if (m_pi.hProcess != nullptr && ::WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
    ::GetExitCodeProcess(m_pi.hProcess, &code);
  return code;
}

}  // namespace testing
}  // namespace login
