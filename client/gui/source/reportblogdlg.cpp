/*
 * Shows one game's reports about player spaces as they arrive, diary-like reports in one list and
 * avatar reports in another. Records come from the report manager's observer or from log replies,
 * pass the zone filter and wait in a queue. A semaphore wakes a worker thread, which takes the
 * queue in batches and has the window's own thread insert each row. The operator's buttons read
 * the selected row back into a record, send a punish command and mark the row. m_lock guards what
 * both threads share: zones, queue, batch size and the pause and closing flags. Closing has to
 * stop the worker before the object goes.
 */
#include "reportblogdlg.h"

#include <objbase.h>
#include <process.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "ReportManager.h"
#include "TxtLog.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "chatmonitordlg.h"
#include "contextmenu.h"
#include "gamecommands.h"

// Indexed by the selection of the batch box, so the order must match kBatchItems. A size of 50
// leaves records queued until 50 of them wait.
const int CReportBlogDlg::kBatchSizes[5] = {1, 20, 50, 200, 1000};
// The titles are also the cell keys: InsertRow fills cells by these texts and GetSelectedRecord
// reads them back, so a changed title must change in all three places.
const char* const CReportBlogDlg::kDiaryColumns[13] = {
    "举报时间", "服务器",   "举报者", "举报者国家", "被举报者",  "被举报者国家", "举报类型",
    "举报内容", "GM",       "处理时间", "处罚时长", "举报者UID", "被举报者UID"};
const char* const CReportBlogDlg::kAvatarColumns[14] = {
    "举报头像", "审核结果", "举报时间", "服务器",   "举报者",   "举报者国家", "被举报者",
    "被举报者国家", "GM",   "处理时间", "处罚时长", "举报类型", "举报者UID",  "被举报者UID"};

namespace {

// Paired by index with kDiaryColumns. The two UID columns have width 0: they are not seen, but
// GetSelectedRecord needs their text.
const int kDiaryWidths[13] = {70, 60, 60, 80, 70, 90, 70, 800, 70, 80, 70, 0, 0};
// The last three columns, report type and both UIDs, are kept at width 0 for the same reading
// back.
const int kAvatarWidths[14] = {110, 70, 90, 70, 70, 100, 70, 100, 70, 80, 70, 0, 0, 0};
// The order is that of the record state, 0 to 4, because InsertRow uses the state of a diary row
// directly as its image index.
const int kStateIcons[5] = {IDI_CHAT_PLAIN, IDI_REPORT_APPROVED, IDI_REPORT_DELETED, IDI_REPORT_SHIELDED,
                            IDI_REPORT_PUNISHED};
const char* const kBatchItems[5] = {"实时更新", "满20条更新", "满50更新", "满200更新", "满1000更新"};
// Indexed by report type. Entry 0 stays empty, as ValueOf returns 0 for a text it does not find.
const char* const kKindTexts[5] = {"", "头像举报", "日记举报", "帖子举报", "评论和回复举报"};
// Indexed by the kind of handling, which is also the state a row has afterwards: 1 approved, 2
// deleted, 3 space shielded, 4 reporter punished.
const char* const kResultTexts[5] = {"", "审核通过", "删除内容", "屏蔽空间", "惩罚举报人"};
const char kHint[] = "提示";
const char kNoRow[] = " 未选中任何行!";
const char kDeletedNoApprove[] = " 已删除内容，无法再进行审核通过处理!";
const char kBadMinutes[] = "处罚时间不正确";
const unsigned kQuitLevel = 6;
const unsigned kErrorLevel = 1;
// Bytes before the first element of a log reply. They end with the element count, a DWORD at
// offset 6, so 6 + 4 = 10.
const std::size_t kReplyHead = 10;

// A type outside 1 to 4 gives an empty text instead of an index past the table.
std::string KindText(int kind) { return kind >= 1 && kind <= 4 ? kKindTexts[kind] : ""; }
std::string ResultText(int state) { return state >= 1 && state <= 4 ? kResultTexts[state] : ""; }

// A table's text back to its value; 0 for any other text.
int ValueOf(const char* const* texts, const std::string& text) {
  if (text.empty()) return 0;
  for (int i = 1; i <= 4; ++i)
    if (text == texts[i]) return i;
  return 0;
}

// Writes a UID as a signed number: 4294967295 becomes "-1". GetSelectedRecord parses it with
// strtol and casts it back to DWORD, which restores 4294967295.
std::string Signed(DWORD value) { return std::to_string(static_cast<int>(value)); }

}  // namespace

CReportBlogDlg::CReportBlogDlg(int gameId, int /*unused*/) : m_gameId(gameId) {}

CReportBlogDlg::~CReportBlogDlg() {
  m_deleteState = 0;  // being deleted: the window's last message must not delete again
  // If the window has already closed the monitor, the m_closing check makes this second call
  // return at once.
  CloseMonitor();
}

// ---- opening ----

bool CReportBlogDlg::ShowServerChoice() {
  if (!m_choiceDlg) {
    m_choiceDlg.reset(new CServerChoseForBlogDlg(m_gameId));
    m_choiceDlg->m_deleteState = 0;  // kept here, deleted with the monitor
    m_choiceDlg->SetOwner(this);
  }
  return m_choiceDlg->ShowDlg(true, nullptr);
}

// Keeps the low 16 bits of each server id, the part OnBlogReport compares: 0x00050003 is stored as
// 3. An empty choice leaves no zone, so each later record is dropped; records already queued stay.
void CReportBlogDlg::SetZones(const ChosenServers& servers) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_zones.clear();
  for (const auto& server : servers) m_zones.insert(server.first & 0xFFFF);
}

// The order matters. The semaphore comes first because both the observer and the worker use it,
// and the worker starts last, when the lists and the copied window handles exist. A failure posts
// WM_CLOSE, so the window is not destroyed inside its own init message.
LRESULT CReportBlogDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  const std::string name = NextMonitorSemaphoreName("Chat");
  if (auto config = GameAppManager::Instance().GetConfig()) m_monitorLimit = config->GetMonitorLimit();
  try {
    m_semaphore.Create(kMaxQueued, 0, name.c_str());
  } catch (const CYied::semaphore_exception& e) {
    // Without its semaphore the worker cannot run: the monitor closes.
    TxtLogBase::Logf(kErrorLevel, "blog monitor %s: %s\n", name.c_str(), e.what());
    ShowMessageBox(m_hWnd, e.what(), "", MB_OK);
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  DlgResize_Init(false, true, WS_CLIPCHILDREN);
  OpenWithIcon(m_hWnd);
  SetDlgItemText(IDC_RBLOG_MINUTES, "0");
  CheckDlgButton(IDC_RBLOG_DIARYVIEW, BST_CHECKED);
  m_avatarView = false;

  m_stateIcons.reset(ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 5, 0));
  // Starts empty and grows by one picture at a time as avatar rows are added.
  m_pictures.reset(ImageList_Create(kPictureSize, kPictureSize, ILC_COLORDDB, 0, 1));
  if (m_stateIcons) {
    for (int icon : kStateIcons) {
      // LR_SHARED leaves the icon to the system, so it is not destroyed here; the image list takes
      // its own copy.
      HICON h = static_cast<HICON>(
          ::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(icon), IMAGE_ICON, 32, 32, LR_SHARED));
      if (h != nullptr) ImageList_AddIcon(m_stateIcons.get(), h);
    }
  }
  m_diaryList.m_bInfoTip = false;
  m_diaryList.SubclassWindow(GetDlgItem(IDC_RBLOG_DIARYLIST));
  m_diaryList.SetImageList(m_stateIcons.get(), LVSIL_NORMAL);
  m_diaryList.SetImageList(m_stateIcons.get(), LVSIL_SMALL);
  for (int c = 0; c < 13; ++c) m_diaryList.InsertColumn(c, kDiaryColumns[c], LVCFMT_LEFT, kDiaryWidths[c]);
  m_avatarList.m_bInfoTip = false;
  m_avatarList.SubclassWindow(GetDlgItem(IDC_RBLOG_AVATARLIST));
  m_avatarList.SetImageList(m_pictures.get(), LVSIL_NORMAL);
  m_avatarList.SetImageList(m_pictures.get(), LVSIL_SMALL);
  for (int c = 0; c < 14; ++c) m_avatarList.InsertColumn(c, kAvatarColumns[c], LVCFMT_LEFT, kAvatarWidths[c]);
  // A list created hidden may get its header only with its first column.
  m_avatarList.m_header = m_avatarList.GetHeader();
  m_avatarList.ShowWindow(SW_HIDE);

  SetWindowText("日记举报监控");
  // Pairs the name of a right with the control it governs. ShowControlsByRights uses it for the
  // buttons and EnableMenuByPrivilege for the menu items with the same ids.
  m_privileges = {{"clearall", IDC_RBLOG_CLEAR},          {"getblog", IDC_RBLOG_QUERY},
                  {"regionsetting", IDC_RBLOG_ZONES},     {"pausescroll", IDC_RBLOG_PAUSE},
                  {"scrollcount", IDC_RBLOG_BATCH},       {"shieldblog", IDC_RBLOG_SHIELD},
                  {"deleteblog", IDC_RBLOG_DELETE},       {"shieldbloguser", IDC_RBLOG_PUNISHREPORTER},
                  {"shieldtime", IDC_RBLOG_MINUTES},      {"confirmblog", IDC_RBLOG_APPROVE},
                  {"getavatar", IDC_RBLOG_AVATARVIEW}};
  ShowControlsByRights(m_hWnd, Rights(), m_privileges);

  // Records may arrive before the worker runs. They wait in the queue, and the semaphore count
  // they leave wakes the worker as soon as it starts. The id is kept for CloseMonitor to remove
  // the observer.
  if (GameApp* app = GetGameApp(m_gameId))
    m_observerId =
        app->GetReportBlogManager()->AddObserver([this](const BlogRecord& record) { return OnBlogReport(record); });

  HWND batch = GetDlgItem(IDC_RBLOG_BATCH);
  for (const char* item : kBatchItems) ::SendMessageA(batch, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  ::SendMessageA(batch, CB_SETCURSEL, 0, 0);

  // Plain handles copied before the thread starts, so that the worker addresses the windows
  // without reading the window objects.
  m_wnd = m_hWnd;
  m_diaryWnd = m_diaryList.m_hWnd;
  m_avatarWnd = m_avatarList.m_hWnd;
  unsigned threadId = 0;
  m_worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WorkerMain, this, 0, &threadId));
  // _beginthreadex reports failure with 0, which is why the handle is compared with null.
  if (m_worker == nullptr) {
    TxtLogBase::Logf(kErrorLevel, "blog monitor %s: worker not started.\n", name.c_str());
    ShowMessageBox(m_hWnd, "监控线程启动失败.", "", MB_OK);
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  // From here on OnPause and CloseMonitor may release the semaphore; before it there is no worker
  // to wake.
  m_started = true;
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return TRUE;
}

// ---- receiving ----

bool CReportBlogDlg::OnBlogReport(const BlogRecord& record) {
  // Both the live observer and the log replies come through here, so the same zone filter holds
  // for both. The closing flag is tested under the lock that CloseMonitor sets it under, so
  // nothing is queued after closing has begun. A dropped record also returns true.
  std::lock_guard<std::mutex> lock(m_lock);
  // A record of another zone is dropped (its picture with it).
  if (m_closing || m_zones.count(record.zone.zone) == 0) return true;
  // There is one release for each record. With a batch size of 20 and an empty queue the worker
  // wakes for each of the first 19 records, finds too few and waits again; the 20th lets it take
  // them all.
  m_queue.push_back(record);
  // Above the maximum the release fails (and is logged by the semaphore);
  // the record stays queued and goes with the next pass.
  if (m_semaphore.GetHandle() != nullptr) m_semaphore.Release(1);
  return true;
}

// The handler captures a raw pointer to this monitor. Going through m_replyGuard lets CloseMonitor
// cut off a handler that was already handed out.
CmdHandler CReportBlogDlg::LogReplyHandler() {
  return m_replyGuard.Wrap([this](const CmdPtr& cmd) { return OnBlogLogReply(cmd); });
}

// Walks elements of varying length, each a fixed header followed by dwSize bytes of data, and
// turns them into records for OnBlogReport. A malformed length ends the walk, but the records read
// before it are kept.
bool CReportBlogDlg::OnBlogLogReply(const CmdPtr& cmd) {
  using Cmd::KestroEx::stSpacePunishQueryReplyObeject;
  if (cmd.size() < kReplyHead) return true;
  DWORD count = 0;
  // Copied rather than read through a pointer, because offset 6 need not be aligned for a DWORD.
  std::memcpy(&count, cmd.data() + 6, sizeof count);
  const std::size_t head = sizeof(stSpacePunishQueryReplyObeject);
  std::size_t offset = kReplyHead;
  // The received count is only an upper bound; the length checks end the loop earlier when the
  // reply holds fewer elements.
  for (DWORD i = 0; i < count; ++i) {
    // Each element and its data must lie wholly inside the reply.
    if (cmd.size() - offset < head) break;
    stSpacePunishQueryReplyObeject e;
    std::memcpy(static_cast<void*>(&e), cmd.data() + offset, head);
    // The header check above guarantees that the subtraction cannot wrap, and nothing is added to
    // dwSize, which could overflow. With 50 bytes left after the header, a dwSize of 50 passes and
    // 51 ends the walk.
    if (e.dwSize > cmd.size() - offset - head) {
      TxtLogBase::Logf(kQuitLevel, "blog monitor: element %u claims %u data bytes past the reply.\n",
                       static_cast<unsigned>(i), static_cast<unsigned>(e.dwSize));
      break;
    }
    const char* data = reinterpret_cast<const char*>(cmd.data() + offset + head);
    // Moved on before the picture checks, so that a skipped element still leaves the offset at the
    // next one.
    offset += head + e.dwSize;
    BlogRecord record = BlogRecordOfLog(m_gameId, e, data, e.dwSize);
    // Type 1 is an avatar report, whose data is the picture itself. A size outside the limits or a
    // picture that cannot be made drops this element alone.
    if (e.byType == 1) {
      if (e.dwSize < kMinPicture || e.dwSize > kMaxPicture) continue;
      // Only the known formats reach the decoder; other bytes show as the placeholder.
      record.picture = IsKnownPicture(data, e.dwSize) ? DecodePicture(data, e.dwSize) : PlaceholderPicture();
      if (!record.picture) continue;
    }
    OnBlogReport(record);
  }
  return true;
}

namespace {

const char kPlaceholderText[] = "未知图片格式";

// The screen's DC while the object lives.
class ScreenDc {
 public:
  ScreenDc() : m_dc(::GetDC(nullptr)) {}
  ~ScreenDc() {
    if (m_dc != nullptr) ::ReleaseDC(nullptr, m_dc);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return m_dc; }

 private:
  HDC m_dc;
};

// A memory DC compatible with `screen`, deleted with the object.
class MemoryDc {
 public:
  // A null screen DC gives a null memory DC, so a caller needs to test only this one handle.
  explicit MemoryDc(HDC screen) : m_dc(screen != nullptr ? ::CreateCompatibleDC(screen) : nullptr) {}
  ~MemoryDc() {
    if (m_dc != nullptr) ::DeleteDC(m_dc);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return m_dc; }

 private:
  HDC m_dc;
};

// `object` selected into `dc` while the object lives.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc, object)) {}
  // Puts the former object back, because GDI does not delete a bitmap that is still selected and
  // does not let it be selected into a second DC.
  ~Selection() {
    if (m_old != nullptr && m_old != HGDI_ERROR) ::SelectObject(m_dc, m_old);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

}  // namespace

// Compares the first bytes with known file signatures. The size is tested before the bytes, so a
// one-byte input is never compared with the two bytes of "BM". A match says nothing about the rest
// of the data; decoding may still fail.
bool CReportBlogDlg::IsKnownPicture(const void* bytes, std::size_t size) {
  struct Signature {
    const char* bytes;
    std::size_t size;
  };
  static const Signature kSignatures[] = {
      {"\xFF\xD8\xFF", 3},         // JPEG
      {"\x89PNG\r\n\x1A\n", 8},  // PNG
      {"GIF87a", 6},               // GIF
      {"GIF89a", 6},
      {"BM", 2},  // BMP
  };
  for (const Signature& s : kSignatures)
    if (size >= s.size && std::memcmp(bytes, s.bytes, s.size) == 0) return true;
  return false;
}

// Returns a null pointer when a GDI step fails, and OnBlogLogReply then skips the record.
BitmapPtr CReportBlogDlg::PlaceholderPicture() {
  ScreenDc screen;
  MemoryDc dc(screen.get());
  if (dc.get() == nullptr) return BitmapPtr();
  // Made compatible with the screen, not with the memory DC: a new memory DC holds a monochrome
  // bitmap, and a bitmap made to match it would have no colours.
  BitmapPtr result = OwnBitmap(::CreateCompatibleBitmap(screen.get(), kPictureSize, kPictureSize));
  if (!result) return result;
  bool drawn = false;
  {
    // The block ends both selections before the bitmap is reset or returned. They are undone in
    // reverse order, first the font and then the bitmap.
    Selection bitmap(dc.get(), result.get());
    Selection font(dc.get(), ::GetStockObject(DEFAULT_GUI_FONT));
    RECT all{0, 0, kPictureSize, kPictureSize};
    ::FillRect(dc.get(), &all, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    ::FrameRect(dc.get(), &all, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    ::SetBkMode(dc.get(), TRANSPARENT);
    ::SetTextColor(dc.get(), RGB(64, 64, 64));
    drawn = ::DrawTextA(dc.get(), kPlaceholderText, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE) != 0;
  }
  if (!drawn) result.reset();
  return result;
}

// Decodes through a memory stream and draws the result into a square bitmap of kPictureSize, the
// size the picture list was created with. Each failure returns a null pointer with the resources
// taken so far released.
BitmapPtr CReportBlogDlg::DecodePicture(const void* bytes, std::size_t size) {
  if (!IsKnownPicture(bytes, size)) return BitmapPtr();
  // A global block of size + 1 bytes behind a memory stream, as the decoder reads it.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 1);
  if (block == nullptr) return BitmapPtr();
  void* target = ::GlobalLock(block);
  if (target == nullptr) {
    ::GlobalFree(block);
    return BitmapPtr();
  }
  std::memcpy(target, bytes, size);
  ::GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE makes the stream the owner of the block. Only when no stream was made does the block
  // still belong to this method and need freeing here.
  if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
    ::GlobalFree(block);
    return BitmapPtr();
  }
  CImage image;
  const HRESULT loaded = image.Load(stream);
  stream->Release();  // frees the block
  // The size check also protects the scaling below, which divides by the width or the height.
  if (FAILED(loaded) || image.IsNull() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return BitmapPtr();

  // Fitted into the square, centred on white, the aspect kept.
  HDC screen = ::GetDC(nullptr);
  HDC from = ::CreateCompatibleDC(screen);
  HDC to = ::CreateCompatibleDC(screen);
  HBITMAP fitted = ::CreateCompatibleBitmap(screen, kPictureSize, kPictureSize);
  ::ReleaseDC(nullptr, screen);
  // Owned from here on, so that each later failure needs only a reset to delete the bitmap.
  BitmapPtr result = OwnBitmap(fitted);
  if (from != nullptr && to != nullptr && fitted != nullptr) {
    // The handle still belongs to image and is selected out again below, before image is destroyed
    // at the end of the method.
    HGDIOBJ oldFrom = ::SelectObject(from, static_cast<HBITMAP>(image));
    HGDIOBJ oldTo = ::SelectObject(to, fitted);
    RECT all{0, 0, kPictureSize, kPictureSize};
    ::FillRect(to, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    const int w = image.GetWidth(), h = image.GetHeight();
    // The longer side fills the square and the other is scaled with it. A 400 by 200 picture gets
    // the full width, half the height and a quarter of the square as margin above and below. The
    // minimum of 1 keeps a very thin picture from being scaled to nothing.
    int dw = kPictureSize, dh = kPictureSize;
    if (w > h)
      dh = std::max(1, h * kPictureSize / w);
    else
      dw = std::max(1, w * kPictureSize / h);
    ::SetStretchBltMode(to, HALFTONE);
    const bool drawn = ::StretchBlt(to, (kPictureSize - dw) / 2, (kPictureSize - dh) / 2, dw, dh, from, 0, 0, w, h,
                                    SRCCOPY) != FALSE;
    ::SelectObject(from, oldFrom);
    ::SelectObject(to, oldTo);
    // Reset only after the bitmap has been selected out of its DC, so that it can really be
    // deleted.
    if (!drawn) result.reset();
  } else {
    result.reset();
  }
  if (from != nullptr) ::DeleteDC(from);
  if (to != nullptr) ::DeleteDC(to);
  return result;
}

// ---- the worker ----

unsigned __stdcall CReportBlogDlg::WorkerMain(void* arg) {
  static_cast<CReportBlogDlg*>(arg)->RefreshThread();
  return 0;
}

// Waits for the semaphore, takes the whole queue when enough records wait, and sends them to the
// window one by one. A wake-up does not mean there is work: if three records arrive during a pass
// and the next wake-up takes all three, the two that follow find the queue empty and go back to
// waiting.
void CReportBlogDlg::RefreshThread() {
  for (;;) {
    if (!m_semaphore.Wait(INFINITE)) {
      TxtLogBase::Log("system quit1.\n", kQuitLevel);
      return;
    }
    std::deque<BlogRecord> pass;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_closing) {
        TxtLogBase::Log("system quit2.\n", kQuitLevel);
        return;
      }
      // Paused: nothing is taken; resuming wakes the worker again.
      if (m_paused || static_cast<int>(m_queue.size()) < m_batchSize) continue;
      // Taking the queue by a swap keeps the lock short, and new records can be queued while these
      // are being shown.
      pass.swap(m_queue);
    }
    // Counts diary rows since the last repaint. With a batch of 20, rows 1 to 20 go in with
    // painting off; at row 21 the counter is 20, so painting is switched on and the count starts
    // again. Avatar rows do not raise it.
    int counter = 0;
    while (!pass.empty()) {
      int batch = 1;
      {
        // Read again for each record, so that closing or a new batch size takes effect within a
        // pass. The lock must be released before a row is added: the send waits for the window's
        // thread, which may itself be waiting for m_lock.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closing) {
          TxtLogBase::Log("system quit3.\n", kQuitLevel);
          pass.clear();
          // Leaves only the inner loop. The thread ends at the closing check after its next
          // wake-up.
          break;
        }
        batch = m_batchSize;
      }
      if (batch == 1) {
        SetPainting(true);
      } else if (counter < batch) {
        SetPainting(false);
      } else {
        SetPainting(true);
        counter = 0;
      }
      if (pass.front().type == 1) {
        AddAvatarRow(pass.front());
      } else {
        AddBlogRow(pass.front());
        ++counter;
      }
      pass.pop_front();
    }
    // A pass can end in the middle of a batch with painting off; without this the lists would stay
    // frozen until the next pass.
    SetPainting(true);
  }
}

// Rows added while redrawing is off are not drawn, so switching it on also invalidates the list to
// show them.
void CReportBlogDlg::SetPainting(bool on) {
  for (HWND list : {m_diaryWnd, m_avatarWnd}) {
    if (!::IsWindow(list)) continue;
    ::SendMessage(list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on) ::InvalidateRect(list, nullptr, FALSE);
  }
}

// SendMessage returns only after the window's thread has inserted the row, so passing the address
// of the record is enough. A posted message would outlive the record, which the worker pops right
// afterwards. The last argument chooses the list: 0 for diary, 1 for avatar.
void CReportBlogDlg::AddBlogRow(const BlogRecord& record) {
  if (::IsWindow(m_diaryWnd)) ::SendMessage(m_wnd, WM_RBLOG_ADDROW, reinterpret_cast<WPARAM>(&record), 0);
}

void CReportBlogDlg::AddAvatarRow(const BlogRecord& record) {
  if (::IsWindow(m_avatarWnd)) ::SendMessage(m_wnd, WM_RBLOG_ADDROW, reinterpret_cast<WPARAM>(&record), 1);
}

LRESULT CReportBlogDlg::OnAddRowMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  const auto* record = reinterpret_cast<const BlogRecord*>(wParam);
  if (record != nullptr) InsertRow(*record, lParam != 0);
  return 0;
}

void CReportBlogDlg::InsertRow(const BlogRecord& r, bool avatar) {
  CMonitorListCtrl& list = avatar ? m_avatarList : m_diaryList;
  if (!list.IsWindow()) return;
  if (avatar && !r.picture) return;
  // At the limit the whole list is emptied, not just its oldest row: with a limit of 500, record
  // 501 becomes the first row of an empty list. The avatar pictures are removed with their rows,
  // so image indexes start from 0 again.
  if (list.GetItemCount() >= m_monitorLimit) {
    list.DeleteAllItems();
    if (avatar) ImageList_RemoveAll(m_pictures.get());
  }
  // The punishment is shown in whole minutes, the remainder dropped: 150 seconds appear as 2.
  CellMap cells = {{"举报时间", r.reportTime},
                   {"服务器", r.serverName},
                   {"举报者", r.reporterName},
                   {"举报者国家", r.reporterCountry},
                   {"被举报者", r.reportedName},
                   {"被举报者国家", r.reportedCountry},
                   {"GM", r.dealGm},
                   {"处理时间", r.dealTime},
                   {"处罚时长", std::to_string(static_cast<int>(r.punishSeconds) / 60)},
                   {"举报者UID", Signed(r.reporterUid)},
                   {"被举报者UID", Signed(r.reportedUid)}};
  // A diary row shows its state as its image. An avatar row needs the image for the picture and
  // keeps its state as text, so GetSelectedRecord and SetRowResult also treat the two views
  // differently.
  int image = r.state;
  if (avatar) {
    cells["举报头像"] = "";
    cells["审核结果"] = ResultText(r.state);
    cells["举报类型"] = KindText(1);
    // The list keeps its own copy of the picture.
    image = ImageList_Add(m_pictures.get(), r.picture.get(), nullptr);
    // ImageList_Add returns -1 on failure, and the record then gets no row.
    if (image < 0) return;
  } else {
    cells["举报类型"] = KindText(r.type);
    cells["举报内容"] = r.content;
  }
  // The content id is kept as the row's item data; no column shows it, and GetSelectedRecord takes
  // it from there.
  list.AddRow(cells, static_cast<LPARAM>(r.contentId), true, image, false);
}

// ---- selection and marking ----

BlogRecord CReportBlogDlg::GetSelectedRecord() {
  // Rebuilds a record from the cells of the first selected row. Without a selection the untouched
  // record is returned, which SelectedForAction recognises by its type and reporter UID.
  BlogRecord r;
  CMonitorListCtrl& list = CurrentList();
  const int row = list.IsWindow() ? list.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (row < 0) return r;
  r.contentId = static_cast<DWORD>(list.GetItemData(row));
  r.reportTime = list.GetCellText("举报时间", row);
  r.serverName = list.GetCellText("服务器", row);
  r.reporterName = list.GetCellText("举报者", row);
  r.reporterCountry = list.GetCellText("举报者国家", row);
  r.reportedName = list.GetCellText("被举报者", row);
  r.reportedCountry = list.GetCellText("被举报者国家", row);
  // The row holds only the server's name, so the zone id for the punish command is looked up again
  // from it.
  if (GameApp* app = GetGameApp(m_gameId))
    r.zone.id = app->GetConfigManager()->GetElementObject()->GetZoneByName(r.serverName, false).zone.id;
  r.reporterUid = static_cast<DWORD>(std::strtol(list.GetCellText("举报者UID", row).c_str(), nullptr, 10));
  r.reportedUid = static_cast<DWORD>(std::strtol(list.GetCellText("被举报者UID", row).c_str(), nullptr, 10));
  r.type = static_cast<BYTE>(ValueOf(kKindTexts, list.GetCellText("举报类型", row)));
  if (m_avatarView) {
    r.state = static_cast<BYTE>(ValueOf(kResultTexts, list.GetCellText("审核结果", row)));
  } else {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    // Only the indexes 0 to 4 are states; another image leaves the state as it was.
    if (list.GetItem(&item) && item.iImage >= 0 && item.iImage <= 4) r.state = static_cast<BYTE>(item.iImage);
  }
  return r;
}

// The kind serves as text index in the avatar view and as image index in the diary view. Without a
// selected row nothing changes.
void CReportBlogDlg::SetRowResult(int kind) {
  CMonitorListCtrl& list = CurrentList();
  const int row = list.IsWindow() ? list.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (row < 0) return;
  if (m_avatarView) {
    const int column = list.FindColumn("审核结果");
    if (column >= 0) list.SetItemText(row, column, ResultText(kind).c_str());
  } else {
    list.EnsureVisible(row, FALSE);
    list.SetItemImage(kind, row, 0);
  }
}

LRESULT CReportBlogDlg::OnMarkRows(UINT, WPARAM wParam, LPARAM, BOOL&) {
  SetRowResult(static_cast<int>(wParam));
  return 0;
}

// ---- the handlings ----

bool CReportBlogDlg::ParseMinutes(const std::string& text, long long& minutes) {
  // Reads an optional sign and the digits after it, and ignores what follows them: "30" and "30x"
  // give 30, "+5" gives 5. An empty text, "x", "0" and "-5" fail and leave minutes unchanged.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    value = value * 10 + (text[i] - '0');
    // Testing after each digit also stops a long row of digits before value can overflow.
    if (value > kMaxMinutes) return false;  // its seconds do not fit the command
  }
  if (!digits || negative || value <= 0) return false;
  minutes = value;
  return true;
}

// Type 0 together with reporter UID 0 is taken to mean that no row was selected; either one being
// set is enough to go on.
bool CReportBlogDlg::SelectedForAction(BlogRecord& record) {
  record = GetSelectedRecord();
  if (record.type != 0 || record.reporterUid != 0) return true;
  ShowMessageBox(m_hWnd, kNoRow, kHint, MB_OK);
  return false;
}

// Gives back both forms: the typed text for the confirmation question and the parsed number for
// the command.
bool CReportBlogDlg::MinutesForAction(std::string& text, long long& minutes) {
  char typed[255] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_RBLOG_MINUTES, typed, sizeof typed);
  text = typed;
  if (ParseMinutes(text, minutes)) return true;
  ShowMessageBox(m_hWnd, kBadMinutes, kHint, MB_OK);
  return false;
}

// The row is marked as soon as the command has been sent, without waiting for an answer. A failed
// send leaves it unchanged, so the operator can try again.
void CReportBlogDlg::Handle(const BlogRecord& record, int kind, DWORD seconds) {
  if (SendPunish(record, kind, seconds)) SetRowResult(kind);
}

// A row that is already approved is passed over silently, while a deleted one is refused with a
// message.
LRESULT CReportBlogDlg::OnApprove(WORD, WORD, HWND, BOOL&) {
  BlogRecord r;
  if (!SelectedForAction(r) || r.state == 1) return 0;
  if (r.state == 2) {
    ShowMessageBox(m_hWnd, kDeletedNoApprove, kHint, MB_OK);
    return 0;
  }
  Handle(r, 1, 0);
  return 0;
}

LRESULT CReportBlogDlg::OnDeleteContent(WORD, WORD, HWND, BOOL&) {
  BlogRecord r;
  if (!SelectedForAction(r) || r.state == 2) return 0;
  if (ShowMessageBox(m_hWnd, "您确认要删除该内容吗？", kHint, MB_YESNO) != IDYES) return 0;
  Handle(r, 2, 0);
  return 0;
}

LRESULT CReportBlogDlg::OnShieldSpace(WORD, WORD, HWND, BOOL&) {
  BlogRecord r;
  std::string text;
  long long minutes = 0;
  // The tests run from left to right: a missing row is reported first, an already shielded one
  // ends silently, and only then are the minutes read.
  if (!SelectedForAction(r) || r.state == 3 || !MinutesForAction(text, minutes)) return 0;
  const std::string ask = "您确认要屏蔽被举报者空间" + text + "分吗？";
  if (ShowMessageBox(m_hWnd, ask.c_str(), kHint, MB_YESNO) != IDYES) return 0;
  // ParseMinutes has limited the value, so the seconds fit a DWORD: 30 minutes are sent as 1800.
  Handle(r, 3, static_cast<DWORD>(minutes * 60));
  return 0;
}

LRESULT CReportBlogDlg::OnPunishReporter(WORD, WORD, HWND, BOOL&) {
  BlogRecord r;
  std::string text;
  long long minutes = 0;
  // Same order of tests as for shielding, with state 4 as the one that needs no further action.
  if (!SelectedForAction(r) || r.state == 4 || !MinutesForAction(text, minutes)) return 0;
  const std::string ask = "您确认要处罚举报者" + text + "分吗？";
  if (ShowMessageBox(m_hWnd, ask.c_str(), kHint, MB_YESNO) != IDYES) return 0;
  Handle(r, 4, static_cast<DWORD>(minutes * 60));
  return 0;
}

bool CReportBlogDlg::SendPunish(const BlogRecord& r, int kind, DWORD seconds) {
  Cmd::Kestro::t_ReportBlog_Punish_Kestro cmd;
  CopyTextToField(cmd.cGMName, sizeof cmd.cGMName, GameGmName(m_gameId));
  const time_t reportTime = ParseDateTime(r.reportTime);
  // A negative time is sent as 0; cast directly, it would become a very large DWORD.
  cmd.dwReportTime = reportTime < 0 ? 0 : static_cast<DWORD>(reportTime);
  cmd.byPunishType = static_cast<BYTE>(kind);
  cmd.dwTime = seconds;
  cmd.zone.id = r.zone.id;
  cmd.byType = r.type;
  cmd.dwForumID = r.contentId;
  // Shielding a space is matched by the reporter's id, the others by the
  // reported player's.
  const bool reporter = kind == 3;
  cmd.dwPlayerID = reporter ? r.reporterUid : r.reportedUid;
  CopyTextToField(cmd.cPlayerName, sizeof cmd.cPlayerName, reporter ? r.reporterName : r.reportedName);
  CopyTextToField(cmd.cPlayerCountry, sizeof cmd.cPlayerCountry, reporter ? r.reporterCountry : r.reportedCountry);
  // There may be no sender for the game. The result is then false, and Handle leaves the row
  // unmarked.
  CmdSender send = GameCommandSender(m_gameId);
  return send && send(&cmd, sizeof cmd);
}

// ---- the other commands ----

LRESULT CReportBlogDlg::OnClear(WORD, WORD, HWND, BOOL&) {
  ClearList();
  return 0;
}

// Empties only the list in view. Its pictures go with the avatar rows; records still queued are
// not touched and appear afterwards.
void CReportBlogDlg::ClearList() {
  CMonitorListCtrl& list = CurrentList();
  if (list.IsWindow()) list.DeleteAllItems();
  if (m_avatarView && m_pictures) ImageList_RemoveAll(m_pictures.get());
}

LRESULT CReportBlogDlg::OnQueryLog(WORD, WORD, HWND, BOOL&) {
  if (!m_queryDlg) {
    m_queryDlg.reset(new CQueryReportBlogLogDlg(m_gameId));
    m_queryDlg->m_deleteState = 0;  // kept here, deleted with the monitor
    m_queryDlg->SetTarget(this);
  }
  // Set at each opening, because the dialog is kept and the view may have changed since the last
  // time.
  m_queryDlg->SetAvatar(m_avatarView);
  if (!m_queryDlg->ShowDlg(true, nullptr)) return 0;
  m_queryDlg->SetWindowText(m_avatarView ? "查询头像举报日志" : "查询日记举报日志");
  return 0;
}

LRESULT CReportBlogDlg::OnZones(WORD, WORD, HWND, BOOL&) {
  ShowServerChoice();
  return 0;
}

// Receiving goes on during a pause and the queue grows. The new flag is copied under the lock, so
// that the button text is changed after the lock is released.
LRESULT CReportBlogDlg::OnPause(WORD, WORD, HWND, BOOL&) {
  bool paused = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = !m_paused;
    paused = m_paused;
  }
  SetDlgItemText(IDC_RBLOG_PAUSE, paused ? "恢复滚动" : "暂停滚动");
  // The worker looks at the queue again: what came during the pause shows.
  if (!paused && m_started) m_semaphore.Release(1);
  return 0;
}

LRESULT CReportBlogDlg::OnBatchSize(WORD, WORD, HWND, BOOL&) {
  const int index = static_cast<int>(::SendMessage(GetDlgItem(IDC_RBLOG_BATCH), CB_GETCURSEL, 0, 0));
  // CB_GETCURSEL gives -1 when nothing is selected, and the current size then stays.
  if (index < 0 || index >= 5) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  m_batchSize = kBatchSizes[index];
  return 0;
}

LRESULT CReportBlogDlg::OnSwitchView(WORD, WORD id, HWND, BOOL&) {
  // The buttons are checked here, not by the button class.
  ::CheckRadioButton(m_hWnd, IDC_RBLOG_DIARYVIEW, IDC_RBLOG_AVATARVIEW, id);
  SwitchView();
  return 0;
}

void CReportBlogDlg::SwitchView() {
  const bool avatar = IsDlgButtonChecked(IDC_RBLOG_AVATARVIEW) == BST_CHECKED;
  // The diary list is already the one in view, so there is nothing to exchange or resize.
  if (!avatar && (m_avatarList.GetStyle() & WS_VISIBLE) == 0) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_avatarView = false;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_avatarView = avatar;
  }
  SetWindowText(avatar ? "头像举报监控" : "日记举报监控");
  SetDlgItemText(IDC_RBLOG_QUERY, avatar ? "获取头像举报" : "获取日记举报");
  (avatar ? m_diaryList : m_avatarList).ShowWindow(SW_HIDE);
  CMonitorListCtrl& shown = avatar ? m_avatarList : m_diaryList;
  RECT client{};
  GetClientRect(&client);
  // Fits the list to the present window with room for the controls: a client area of 800 by 600
  // gives a list of 790 by 540 at (5, 28), which leaves 32 pixels below it.
  shown.SetWindowPos(nullptr, 5, 28, client.right - client.left - 10, client.bottom - client.top - 60,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  shown.ShowWindow(SW_SHOW);
}

LRESULT CReportBlogDlg::OnContextMenu(int, LPNMHDR, BOOL&) {
  CMonitorListCtrl& list = CurrentList();
  // With several rows selected the list gets its own menu. The handling commands work on one row,
  // so their menu appears for at most one.
  if (list.GetSelectedCount() > 1) {
    PopupContextMenu(IDR_LIST_MENU, list);
    return 0;
  }
  PopupContextMenu(IDR_REPORTBLOG_MENU, m_hWnd, [this](HMENU menu) { EnableMenuByPrivilege(menu); });
  return 0;
}

std::vector<std::string> CReportBlogDlg::Rights() const {
  GameApp* app = GetGameApp(m_gameId);
  return app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>();
}

// An item is enabled only if m_privileges links its id to a right the user holds. An item without
// an entry there is greyed too, and without a game there are no rights at all.
void CReportBlogDlg::EnableMenuByPrivilege(HMENU menu) {
  const std::vector<std::string> rights = Rights();
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT id = ::GetMenuItemID(menu, i);
    // GetMenuItemID returns -1 for a submenu and 0 for a separator; neither is a command.
    if (id == static_cast<UINT>(-1) || id == 0) continue;
    bool held = false;
    for (const auto& entry : m_privileges)
      if (entry.second == id && std::find(rights.begin(), rights.end(), entry.first) != rights.end()) held = true;
    ::EnableMenuItem(menu, id, MF_BYCOMMAND | (held ? MF_ENABLED : MF_GRAYED));
  }
}

// ---- state ----

bool CReportBlogDlg::IsPaused() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_paused;
}

int CReportBlogDlg::GetBatchSize() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_batchSize;
}

std::size_t CReportBlogDlg::QueuedCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_queue.size();
}

bool CReportBlogDlg::IsWorkerRunning() const {
  // A thread handle is signalled once the thread has ended, so a timeout of this zero wait means
  // it is still running.
  return m_worker != nullptr && ::WaitForSingleObject(m_worker, 0) == WAIT_TIMEOUT;
}

// ---- closing ----

LRESULT CReportBlogDlg::OnCloseBox(UINT, WPARAM, LPARAM, BOOL&) {
  CloseMonitor();
  return 0;
}

LRESULT CReportBlogDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  // Tells CloseMonitor that the window is already being destroyed and must not be destroyed again.
  m_destroying = true;
  CloseMonitor();
  return 0;
}

// Runs its steps once, whichever of the close box, the window's destruction or the destructor
// comes first. It sets the closing flag, wakes the worker, cuts off the sources of records, waits
// for the thread and only then removes the dialogs and the window.
void CReportBlogDlg::CloseMonitor() {
  bool paused = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closing) return;
    m_closing = true;
    paused = m_paused;
    m_paused = false;
  }
  if (paused && ::IsWindow(m_hWnd)) SetDlgItemText(IDC_RBLOG_PAUSE, "暂停滚动");
  // The worker may be in its endless wait and would not see m_closing without this wake-up.
  if (m_started) m_semaphore.Release(1);
  GameApp* app = GetGameApp(m_gameId);
  // Called without m_lock, so that a record just being delivered can still get the lock in
  // OnBlogReport and finish.
  if (app != nullptr && m_observerId != 0) app->GetReportBlogManager()->RemoveObserver(m_observerId);
  m_observerId = 0;
  // A late log reply must not reach this monitor.
  m_replyGuard.Withdraw();
  if (app != nullptr) app->GetQueryInfoManager()->WithdrawBlogReportLogHandler(static_cast<CReportLogTarget*>(this));
  if (m_worker != nullptr) {
    // The worker may be inside a SendMessage to this very window. A plain wait would leave both
    // threads waiting for each other, so sent messages are answered meanwhile.
    if (WaitAnsweringSentMessages(m_worker, kCloseWaitMs)) {
      ::CloseHandle(m_worker);
      m_worker = nullptr;
    } else {
      // Never killed: it may hold the heap or a lock. It keeps this object,
      // which is then left allocated.
      TxtLogBase::Log("blog monitor worker still running after 6000 ms; the monitor is left allocated.\n",
                      kErrorLevel);
      m_deleteState = 0;
    }
  }
  // Both dialogs hold a pointer to this monitor, so they go before it does.
  m_choiceDlg.reset();
  m_queryDlg.reset();
  if (!m_destroying && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}
