#include "addnoticedlg.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "handlerowners.h"

const char* const CAddNoticeDlg::kPlanColumns[10] = {"",         "GM",           "服务器",       "国家",     "间隔时间",
                                                     "发送次数", "开始发送时间", "停止发送时间", "公告内容", "nid"};

namespace {

// The editor that is each game's notice row handler now (its sink).
HandlerOwners g_rowHandlers;

const int kCountryBoxWidth = 60;
const int kCountryBoxStep = 61;
const int kCountriesPerRow = 8;
const int kNoCountryGrowth = 40;

std::string Decimal(long long v) { return std::to_string(v); }

// The whole decimal number of a text; false when it is empty or not one.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

CAddNoticeDlg::CAddNoticeDlg(int gameId)
    : m_gameId(gameId), m_serverTree(gameId), m_sink(std::make_shared<RowSink>()) {
  std::vector<std::string> titles(std::begin(kPlanColumns), std::end(kPlanColumns));
  m_sink->data.SetColumns(titles);
}

CAddNoticeDlg::~CAddNoticeDlg() {
  m_sink->Unbind();  // waits for a row being added
  if (g_rowHandlers.Release(m_gameId, m_sink.get())) {
    if (GameApp* app = GetGameApp(m_gameId)) app->GetQueryInfoManager()->SetNoticePlanHandler(nullptr);
  }
  if (m_countryFont != nullptr) ::DeleteObject(m_countryFont);
}

// ---- opening ----

LRESULT CAddNoticeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  OpenFadedWithIcon(m_hWnd);
  m_sink->Bind(this, m_hWnd);
  const PrivilegeMap privileges = {{"shownoticetmp", IDC_NOTICE_TEMPLATES},
                                   {"getnoticeplan", IDC_NOTICE_WAITING},
                                   {"delnotice", IDC_NOTICE_DELETE},
                                   {"delallnotice", IDC_NOTICE_DELETEALL},
                                   {"sendnotice", IDOK}};
  ShowControlsByRights(m_hWnd, app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>(),
                       privileges);
  AttachCheckTree(m_serverTree, GetDlgItem(IDC_NOTICE_SERVERS));
  InitPlanList();
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  if (!CreateCountryBoxes()) {
    for (int id : {IDC_NOTICE_CONTENT, IDC_NOTICE_FRAME}) {
      CWindow ctl(GetDlgItem(id));
      RECT r{};
      ctl.GetWindowRect(&r);
      ScreenToClient(&r);
      ctl.SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top + kNoCountryGrowth,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CWindow(GetDlgItem(IDC_NOTICE_ALLCOUNTRIES)).ShowWindow(SW_HIDE);
  }
  ++m_updating;
  m_countBox.SubclassWindow(GetDlgItem(IDC_NOTICE_COUNT));
  for (int i = 1; i <= 99; ++i) m_countBox.AddString(Decimal(i).c_str());
  m_intervalBox.SubclassWindow(GetDlgItem(IDC_NOTICE_INTERVAL));
  for (int i = 0; i <= 99; ++i) m_intervalBox.AddString(Decimal(i).c_str());
  m_countBox.SetCurSel(0);
  m_intervalBox.SetCurSel(0);
  CheckDlgButton(IDC_NOTICE_INTERVAL_MODE, BST_CHECKED);
  for (int id : {IDC_NOTICE_START, IDC_NOTICE_STOP})
    ::SendMessage(GetDlgItem(id), DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyyy-MM-dd HH:mm"));
  --m_updating;
  ReadPickers();
  if (app) app->GetNoticeManager()->RequestNoticeIds();
  m_content_edit.SubclassWindow(GetDlgItem(IDC_NOTICE_CONTENT));
  if (m_gameId == 1 || m_gameId == 20) {
    CWindow(GetDlgItem(IDC_NOTICE_DELETEALL)).EnableWindow(FALSE);
    m_content_edit.SetMaxLength(kMaxContentBytes, false);
  } else {
    // Counted in characters for the UTF-8 games: their text is at most 240
    // characters whatever its bytes.
    m_content_edit.SetMaxLength(240, IsUtf8Game(m_gameId));
  }
  m_content_edit.SetFocus();
  std::string caption = GetWindowText();
  SetWindowText((GameAppManager::Instance().GetGameName(m_gameId) + "：" + caption).c_str());
  return FALSE;  // the focus is set
}

void CAddNoticeDlg::InitPlanList() {
  m_planList.SubclassWindow(GetDlgItem(IDC_NOTICE_PLANS));
  m_images = SetListIcon(m_planList, IDI_NOTICE_PLAN, false);
  m_planList.SetColumns(std::vector<std::string>(std::begin(kPlanColumns), std::begin(kPlanColumns) + 9), false);
  m_planList.SetDataSource(&m_sink->data);
}

bool CAddNoticeDlg::CreateCountryBoxes() {
  GameApp* app = GetGameApp(m_gameId);
  m_countryNames = app ? app->GetConfigManager()->GetCountries() : std::map<int, std::string>();
  if (m_countryNames.empty()) return false;
  // The system's character set (GBK here): with the ANSI set the country
  // names would have no glyphs.
  m_countryFont = ::CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "MS Shell Dlg");
  RECT first{};
  CWindow(GetDlgItem(IDC_NOTICE_COUNTRY)).GetWindowRect(&first);
  ScreenToClient(&first);
  first.right = first.left + kCountryBoxWidth;
  RECT box = first;
  int index = 0;
  for (const auto& c : m_countryNames) {
    if (index == kCountriesPerRow) {
      const int height = first.bottom - first.top;
      box.left = first.left;
      box.right = first.right;
      box.top = first.bottom + 5;
      box.bottom = box.top + height;
    } else if (index > 0) {
      ::OffsetRect(&box, kCountryBoxStep, 0);
    }
    HWND wnd = ::CreateWindowExA(0, "BUTTON", c.second.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                 box.left, box.top, box.right - box.left, box.bottom - box.top, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NOTICE_COUNTRY + c.first)),
                                 _Module.GetModuleInstance(), nullptr);
    if (wnd != nullptr && m_countryFont != nullptr) ::SendMessage(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_countryFont), TRUE);
    ++index;
  }
  return true;
}

LRESULT CAddNoticeDlg::OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  return CDialogResize<CAddNoticeDlg>::OnSize(msg, wParam, lParam, handled);
}

LRESULT CAddNoticeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(0);
  return 0;
}

void CAddNoticeDlg::Message(const std::string& text) { ShowMessageBox(m_hWnd, text.c_str(), "", MB_OK); }

std::string CAddNoticeDlg::CountryName(int id) const {
  auto it = m_countryNames.find(id);
  return it == m_countryNames.end() ? std::string() : it->second;
}

std::string CAddNoticeDlg::ZoneName(int zone) const {
  GameApp* app = GetGameApp(m_gameId);
  return app ? app->GetConfigManager()->GetElementObject()->GetZoneName(static_cast<DWORD>(zone)) : std::string();
}

LRESULT CAddNoticeDlg::OnSelectAllCountries(WORD, WORD, HWND, BOOL&) {
  if (m_countryNames.empty()) return 0;
  const UINT state = IsDlgButtonChecked(IDC_NOTICE_ALLCOUNTRIES);
  for (int id = m_countryNames.begin()->first; id <= m_countryNames.rbegin()->first; ++id)
    if (GetDlgItem(IDC_NOTICE_COUNTRY + id) != nullptr) CheckDlgButton(IDC_NOTICE_COUNTRY + id, state);
  return 0;
}

// ---- count, interval and the pickers ----

time_t CAddNoticeDlg::PickerTime(int id) { return ::PickerTime(GetDlgItem(id)); }

void CAddNoticeDlg::SetPickerTime(int id, time_t t) {
  ++m_updating;
  ::SetPickerTime(GetDlgItem(id), t);
  --m_updating;
}

void CAddNoticeDlg::ReadPickers() {
  m_startTime = PickerTime(IDC_NOTICE_START);
  m_stopTime = PickerTime(IDC_NOTICE_STOP);
}

unsigned CAddNoticeDlg::Minutes() const {
  return m_stopTime > m_startTime ? static_cast<unsigned>((m_stopTime - m_startTime) / 60) : 0u;
}

int CAddNoticeDlg::ComboNumber(int id) {
  long long v = 0;
  if (!ParseNumber(GetDlgItemText(id), &v) || v > 0x7fffffff) return 0;
  return static_cast<int>(v);
}

void CAddNoticeDlg::ShowNumber(int id, long long value) {
  ++m_updating;
  SetDlgItemText(id, Decimal(value).c_str());
  --m_updating;
}

void CAddNoticeDlg::SelectValue(int id, long long value) {
  ++m_updating;
  CComboBox box(GetDlgItem(id));
  int index = box.FindStringExact(-1, Decimal(value).c_str());
  if (index >= 0)
    box.SetCurSel(index);
  else
    box.SetWindowText(Decimal(value).c_str());
  --m_updating;
}

unsigned CAddNoticeDlg::FitCount(unsigned c, unsigned m, bool select) {
  if (c <= m) return c;
  if (m == 0) {
    SelectValue(IDC_NOTICE_COUNT, 1);
    return 1;
  }
  if (select)
    SelectValue(IDC_NOTICE_COUNT, m);
  else
    ShowNumber(IDC_NOTICE_COUNT, m);
  return m;
}

void CAddNoticeDlg::ShowCountFor(unsigned i, unsigned m) {
  if (i > 0)
    ShowNumber(IDC_NOTICE_COUNT, m / i + 1);
  else
    SelectValue(IDC_NOTICE_COUNT, 1);
}

void CAddNoticeDlg::CountModeUpdate() {
  const unsigned m = Minutes();
  const unsigned c = FitCount(static_cast<unsigned>(ComboNumber(IDC_NOTICE_COUNT)), m, false);
  ShowNumber(IDC_NOTICE_INTERVAL, c == 0 ? 0 : m / (c == 1 ? 1 : c - 1));
}

void CAddNoticeDlg::IntervalModeUpdate() {
  const unsigned m = Minutes();
  unsigned i = static_cast<unsigned>(ComboNumber(IDC_NOTICE_INTERVAL));
  if (i > m) {
    ShowNumber(IDC_NOTICE_INTERVAL, m);
    i = m;
  }
  ShowCountFor(i, m);
}

void CAddNoticeDlg::OnPickerChanged() {
  if (IsCountMode())
    CountModeUpdate();
  else if (IsDlgButtonChecked(IDC_NOTICE_INTERVAL_MODE) == BST_CHECKED)
    IntervalModeUpdate();
}

LRESULT CAddNoticeDlg::OnDateTimeChange(int, LPNMHDR hdr, BOOL& handled) {
  const int id = static_cast<int>(hdr->idFrom);
  if (id != IDC_NOTICE_START && id != IDC_NOTICE_STOP) {
    handled = FALSE;
    return 0;
  }
  if (m_updating > 0) return 0;
  ReadPickers();
  const time_t now = GetNow();
  if (m_startTime <= now) {
    if (id == IDC_NOTICE_START) Message("起始时间小于了当前时间,请检查.");
    m_startTime = now;
    SetPickerTime(IDC_NOTICE_START, now);
  }
  if (m_stopTime < m_startTime) {
    if (id == IDC_NOTICE_STOP) Message("终止时间小于了起始时间,请检查.");
    m_stopTime = m_startTime;
    SetPickerTime(IDC_NOTICE_STOP, m_startTime);
  } else if (m_stopTime > m_startTime) {
    // The stop picker takes the start picker's seconds.
    SYSTEMTIME start = TimeToSystemTime(m_startTime), stop = TimeToSystemTime(m_stopTime);
    stop.wSecond = start.wSecond;
    m_stopTime = SystemTimeToTime(stop);
    SetPickerTime(IDC_NOTICE_STOP, m_stopTime);
  }
  OnPickerChanged();
  return 0;
}

LRESULT CAddNoticeDlg::OnButtonClicked(WORD, WORD id, HWND ctl, BOOL& handled) {
  if (ctl == nullptr) {  // a menu or accelerator command
    handled = FALSE;
    return 0;
  }
  if (id == IDC_NOTICE_INTERVAL_MODE) {
    ShowCountFor(static_cast<unsigned>(ComboNumber(IDC_NOTICE_INTERVAL)), Minutes());
    return 0;
  }
  CountModeUpdate();
  return 0;
}

LRESULT CAddNoticeDlg::OnComboSelChange(WORD, WORD id, HWND, BOOL& handled) {
  if (id != IDC_NOTICE_COUNT && id != IDC_NOTICE_INTERVAL) {
    handled = FALSE;
    return 0;
  }
  if (m_updating > 0) return 0;
  CComboBox box(GetDlgItem(id));
  const int sel = box.GetCurSel();
  if (sel < 0) return 0;
  char text[16] = {};
  if (box.GetLBTextLen(sel) < static_cast<int>(sizeof text)) box.GetLBText(sel, text);
  long long v = 0;
  ParseNumber(text, &v);
  const unsigned m = Minutes();
  if (id == IDC_NOTICE_INTERVAL) {
    unsigned i = static_cast<unsigned>(v);
    if (i > m) {
      if (m > 0) {
        Message("间隔超出了时间范围,请检查.");
        SelectValue(IDC_NOTICE_INTERVAL, m);
        i = m;
      } else {
        SelectValue(IDC_NOTICE_INTERVAL, 0);
        i = 0;
      }
    }
    if (i > 0) {
      unsigned q = m / i;
      if (q < 1) q = 1;
      ShowNumber(IDC_NOTICE_COUNT, q + 1);
    }
  } else {
    const unsigned c = FitCount(static_cast<unsigned>(v), m, true);
    ShowNumber(IDC_NOTICE_INTERVAL, m / (c <= 1 ? 1 : c - 1));
  }
  return 0;
}

LRESULT CAddNoticeDlg::OnComboEditChange(WORD, WORD id, HWND, BOOL& handled) {
  if (id != IDC_NOTICE_COUNT && id != IDC_NOTICE_INTERVAL) {
    handled = FALSE;
    return 0;
  }
  if (m_updating > 0) return 0;
  ReadPickers();
  const unsigned m = Minutes();
  if (id == IDC_NOTICE_INTERVAL) {
    unsigned i = static_cast<unsigned>(ComboNumber(id));
    if (i > m) {
      Message("间隔超出了时间范围,请检查.");
      ShowNumber(IDC_NOTICE_INTERVAL, m);
      i = m;
    }
    if (i > 0 && !IsCountMode()) ShowNumber(IDC_NOTICE_COUNT, m / i + 1);
    return 0;
  }
  const unsigned c = FitCount(static_cast<unsigned>(ComboNumber(id)), m, false);
  if (c > 0 && IsCountMode()) {
    ShowNumber(IDC_NOTICE_INTERVAL, c == 1 ? m : m / (c - 1));
  } else {
    ++m_updating;
    CComboBox(GetDlgItem(IDC_NOTICE_COUNT)).SetCurSel(-1);
    SetDlgItemText(IDC_NOTICE_COUNT, "");
    --m_updating;
  }
  return 0;
}

// ---- validation and publishing ----

void CAddNoticeDlg::CollectCheckedServer(HTREEITEM item) {
  int zone = 0;
  if (m_serverTree.IsCheckedServer(item, &zone)) m_servers.push_back(zone);
}

bool CAddNoticeDlg::CheckInput() {
  m_servers.clear();
  m_serverTree.GetCheckedServers(m_serverTree.Tree().GetRootItem(), [this](HTREEITEM item) { CollectCheckedServer(item); });
  if (m_servers.empty()) {
    Message("请选择发送服务器.");
    return false;
  }
  std::string text = GetDlgItemText(IDC_NOTICE_CONTENT);
  // Never cut inside a double-byte character.
  m_content = text.substr(0, FitAnsi(text.data(), text.size(), kMaxContentBytes));
  if (m_content.empty()) {
    Message("公告内容不能为空.");
    return false;
  }
  for (time_t* t : {&m_startTime, &m_stopTime}) {
    SYSTEMTIME st = {};
    ::SendMessage(GetDlgItem(t == &m_startTime ? IDC_NOTICE_START : IDC_NOTICE_STOP), DTM_GETSYSTEMTIME, 0,
                  reinterpret_cast<LPARAM>(&st));
    st.wSecond = 0;
    st.wMilliseconds = 0;
    *t = SystemTimeToTime(st);
  }
  m_countries.clear();
  if (!m_countryNames.empty()) {
    for (int id = m_countryNames.begin()->first; id <= m_countryNames.rbegin()->first; ++id)
      if (GetDlgItem(IDC_NOTICE_COUNTRY + id) != nullptr &&
          IsDlgButtonChecked(IDC_NOTICE_COUNTRY + id) == BST_CHECKED)
        m_countries.push_back(id);
  }
  m_count = ComboNumber(IDC_NOTICE_COUNT);
  if (m_count == 0) {
    Message("输入无效数字.");
    return false;
  }
  m_interval = ComboNumber(IDC_NOTICE_INTERVAL);
  if (m_interval == 0) {
    Message("输入无效数字.");
    return false;
  }
  return true;
}

std::string CAddNoticeDlg::BuildConfirmation() {
  GameApp* app = GetGameApp(m_gameId);
  std::vector<int> inUse;
  if (app) {
    for (const auto& zone : app->GetConfigManager()->GetElementObject()->GetZones())
      if (zone.isUse != 0) inUse.push_back(zone.zone.zone);
  }
  const std::size_t n = m_servers.size();
  std::string text;
  if (n <= 20) {
    text = "已选服务器:\r\n";
    for (int zone : m_servers) text += ZoneName(zone) + "\r\n";
  } else if (inUse.size() >= n + 11) {
    text = "已选服务器:\r\n";
    for (std::size_t k = 1; k <= n; ++k)
      text += ZoneName(m_servers[k - 1]) + (k % 3 == 0 || k == n ? "\r\n" : ";   ");
  } else if (n == inUse.size()) {
    text = "已选全区所有服务器\r\n";
  } else {
    text = "全区除以下服务器:\r\n";
    std::set<int> chosen(m_servers.begin(), m_servers.end());
    for (int zone : inUse)
      if (chosen.count(zone) == 0) text += ZoneName(zone) + "\r\n";
  }
  text += "已选国家:\r\n";
  for (std::size_t k = 0; k < m_countries.size(); ++k)
    text += CountryName(m_countries[k]) + (k + 1 == m_countries.size() ? "\r\n" : ";   ");
  text += "公告内容:\r\n" + m_content + "\r\n";
  text += "开始时间:" + FormatTime(static_cast<DWORD>(m_startTime)) + "\r\n";
  text += "结束时间:" + FormatTime(static_cast<DWORD>(m_stopTime)) + "\r\n";
  text += "次数:" + Decimal(m_count) + "\r\n" + "间隔:" + Decimal(m_interval) + "分钟";
  return text;
}

LRESULT CAddNoticeDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  CWindow ok(GetDlgItem(IDOK));
  ok.EnableWindow(FALSE);
  if (!CheckInput()) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  if (ShowMessageBox(m_hWnd, BuildConfirmation().c_str(), "将发布公告信息", MB_YESNO) != IDYES) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  GameApp* app = GetGameApp(m_gameId);
  Notice notice(m_gameId);
  notice.m_repeat = static_cast<DWORD>(m_count);
  notice.m_interval = static_cast<DWORD>(m_interval);
  notice.m_start = static_cast<DWORD>(m_startTime);
  notice.m_stop = static_cast<DWORD>(m_stopTime);
  notice.m_content = m_content;
  notice.m_gmName = app ? app->GetPrivilegeManager()->GetGmInfo().GetName() : std::string();
  for (int zone : m_servers) {
    notice.m_zoneId = static_cast<DWORD>(zone);
    if (!m_countries.empty()) {
      for (int country : m_countries) {
        notice.m_country = static_cast<DWORD>(country);
        if (!notice.Publish()) {
          Message("公告发布失败.");
          break;  // the next server
        }
        SetDlgItemText(IDC_NOTICE_CONTENT, "");
      }
      continue;
    }
    notice.m_country = 0;
    if (!notice.Publish()) {
      Message("公告发布失败.");
      break;
    }
    SetDlgItemText(IDC_NOTICE_CONTENT, "");
  }
  notice.RequestIds();
  RunPlanQuery(1);
  ok.EnableWindow(TRUE);
  return 0;
}

LRESULT CAddNoticeDlg::OnPreview(WORD, WORD, HWND, BOOL&) {
  // The preview window is opened by the preview dialog's owner once it is
  // available; the form is checked as for publishing.
  CheckInput();
  return 0;
}

LRESULT CAddNoticeDlg::OnShowTemplates(WORD, WORD, HWND, BOOL&) {
  // The notice-template picker is connected where it is built.
  return 0;
}

LRESULT CAddNoticeDlg::OnShowFilter(UINT, WPARAM, LPARAM, BOOL&) {
  // The shared notice filter dialog is connected where it is built; it
  // answers with WM_NOTICE_FILTER.
  return 0;
}

// ---- the plan list ----

void CAddNoticeDlg::RunPlanQuery(int state) {
  m_sink->data.Clear();
  ::SendMessage(m_planList, LVM_SETITEMCOUNT, static_cast<WPARAM>(0), 0);
  m_planList.StartRefreshTimer(CListCtrlWrapperEx::kRefreshMs);
  if (state == 1) {
    CWindow(GetDlgItem(IDC_NOTICE_RUNNING)).EnableWindow(FALSE);
    CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(FALSE);
  }
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return;
  g_rowHandlers.Set(m_gameId, m_sink.get());
  std::shared_ptr<RowSink> sink = m_sink;
  app->GetQueryInfoManager()->SetNoticePlanHandler([sink](const Notice& notice) {
    std::lock_guard<std::mutex> lock(sink->lock);
    return sink->dlg != nullptr && sink->dlg->OnNoticeRow(notice);
  });
  NoticeCondition condition(Notice::e_normalBroadCast, state);
  condition.m_gameId = m_gameId;
  app->GetQueryInfoManager()->QueryNoticeLog(condition);
}

LRESULT CAddNoticeDlg::OnGetNoticePlan(WORD, WORD, HWND, BOOL&) {
  RunPlanQuery(1);
  return 0;
}

LRESULT CAddNoticeDlg::OnGetRunningNotices(WORD, WORD, HWND, BOOL&) {
  RunPlanQuery(2);
  return 0;
}

bool CAddNoticeDlg::OnNoticeRow(const Notice& notice) {
  // Called with the sink's lock held: the window lives until it is released.
  ::PostMessage(m_sink->wnd, WM_NOTICE_ROWS, 0, 0);
  if (notice.m_id == 0 && notice.m_zoneId == 0) return false;
  m_sink->data.AddRow({"", notice.m_gmName, ZoneName(static_cast<int>(notice.m_zoneId)),
                       CountryName(static_cast<int>(notice.m_country)), Decimal(notice.m_interval),
                       Decimal(notice.m_repeat), FormatTime(notice.m_start), FormatTime(notice.m_stop),
                       notice.m_content, Decimal(notice.m_id)});
  return true;
}

LRESULT CAddNoticeDlg::OnRowsArrived(UINT, WPARAM, LPARAM, BOOL&) {
  CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(TRUE);
  CWindow(GetDlgItem(IDC_NOTICE_RUNNING)).EnableWindow(TRUE);
  return 0;
}

std::string CAddNoticeDlg::PlanCell(int row, const std::string& title) {
  for (int col = 0; col < 10; ++col)
    if (title == kPlanColumns[col]) return m_sink->data.GetCell(row, col);
  return std::string();
}

int CAddNoticeDlg::GetRowNoticeId(int row) {
  if (row < 0 || row >= m_sink->data.GetRowCount()) return -1;
  return std::atoi(PlanCell(row, "nid").c_str());
}

void CAddNoticeDlg::RemoveSelected(const std::vector<int>& rows) {
  GameApp* app = GetGameApp(m_gameId);
  for (int row : rows) {
    const int id = GetRowNoticeId(row);
    if (id < 0) continue;
    Notice notice(m_gameId);
    notice.m_gmName = PlanCell(row, "GM");
    const long long zone =
        app ? app->GetConfigManager()->GetElementObject()->GetZoneId(PlanCell(row, "服务器"), false) : -1;
    notice.m_zoneId = static_cast<DWORD>(zone);
    notice.m_interval = static_cast<DWORD>(std::strtoul(PlanCell(row, "间隔时间").c_str(), nullptr, 10));
    notice.m_repeat = static_cast<DWORD>(std::strtoul(PlanCell(row, "发送次数").c_str(), nullptr, 10));
    notice.m_start = static_cast<DWORD>(ParseDateTime(PlanCell(row, "开始发送时间")));
    notice.m_stop = static_cast<DWORD>(GetNow());
    notice.m_content = PlanCell(row, "公告内容");
    notice.m_id = id;
    notice.Remove();
  }
  m_sink->data.DeleteRows(std::set<int>(rows.begin(), rows.end()));
  ::SendMessage(m_planList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_sink->data.GetRowCount()), 0);
}

LRESULT CAddNoticeDlg::OnDeleteSelected(WORD, WORD, HWND, BOOL&) {
  if (ShowMessageBox(m_hWnd, "删除当前所选公告？", "", MB_YESNO) != IDYES) return 0;
  RemoveSelected(m_planList.GetSelectedItems());
  return 0;
}

LRESULT CAddNoticeDlg::OnDeleteAll(WORD, WORD, HWND, BOOL&) {
  if (ShowMessageBox(m_hWnd, "删除全部公告？", "", MB_YESNO) != IDYES) return 0;
  std::vector<int> rows;
  for (int i = 0, n = m_sink->data.GetRowCount(); i < n; ++i) rows.push_back(i);
  RemoveSelected(rows);
  return 0;
}

LRESULT CAddNoticeDlg::OnApplyFilter(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* filter = reinterpret_cast<const NoticeCondition*>(lParam);
  if (filter == nullptr) return 0;
  const std::string from = FormatTime(filter->m_startTime), to = FormatTime(filter->m_endTime);
  std::set<int> drop;
  for (int row = 0, n = m_sink->data.GetRowCount(); row < n; ++row) {
    const std::string start = PlanCell(row, "开始发送时间");
    const bool keep = start > from && start < to && (filter->m_gmName.empty() || filter->m_gmName == PlanCell(row, "GM")) &&
                      (filter->m_zone.empty() || filter->m_zone == PlanCell(row, "服务器")) &&
                      (filter->m_country.empty() || filter->m_country == PlanCell(row, "国家")) &&
                      (filter->m_content.empty() || PlanCell(row, "公告内容").find(filter->m_content) != std::string::npos);
    if (!keep) drop.insert(row);
  }
  m_sink->data.DeleteRows(drop);
  ::SendMessage(m_planList, LVM_SETITEMCOUNT, static_cast<WPARAM>(m_sink->data.GetRowCount()), 0);
  return 0;
}

LRESULT CAddNoticeDlg::OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled) {
  if (hdr->idFrom != IDC_NOTICE_PLANS) {
    handled = FALSE;
    return 0;
  }
  const int row = reinterpret_cast<LPNMITEMACTIVATE>(hdr)->iItem;
  if (row < 0 || row >= m_sink->data.GetRowCount()) return 0;
  const std::string text = "服务器:  " + PlanCell(row, "服务器") + "\r\n开始发送时间:  " + PlanCell(row, "开始发送时间") +
                           "\r\n停止发送时间:  " + PlanCell(row, "停止发送时间") + "\r\n间隔时间:  " +
                           PlanCell(row, "间隔时间") + "\r\n发送次数:  " + PlanCell(row, "发送次数") +
                           "\r\n公告内容:\r\n" + PlanCell(row, "公告内容");
  ShowMessageBox(m_hWnd, text.c_str(), "公告信息", MB_OK);
  return 0;
}
