/*
 * Lets a GM compose a repeating notice for the checked servers and countries, publish it, and list
 * or delete planned notices. The start and stop pickers give a span in minutes, and either the
 * send count or the interval is worked out from the other within that span, depending on the mode
 * button. Publishing runs CheckInput, which fills the members, then BuildConfirmation, which only
 * reads them, and then one Publish per server and country. m_updating is above zero while the code
 * itself changes a control, so the change handlers ignore those changes.
 */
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

// The headings double as lookup keys: PlanCell, ApplyFilter and ShowPlanRowDetails are given these
// same texts. OnNoticeRow fills its cells in this order, so a column added or moved here must be
// added or moved there too.
const char* const CAddNoticeDlg::kPlanColumns[10] = {"",         "GM",           "服务器",       "国家",     "间隔时间",
                                                     "发送次数", "开始发送时间", "停止发送时间", "公告内容", "nid"};

namespace {

const int kCountryBoxWidth = 60;
// One pixel more than the box width, which leaves a one-pixel gap between neighbours.
const int kCountryBoxStep = 61;
const int kCountriesPerRow = 8;
// Pixels added to the height of the content box and its frame when there are no country boxes to
// show.
const int kNoCountryGrowth = 40;

std::string Decimal(long long v) { return std::to_string(v); }

// The whole decimal number of a text; false when it is empty or not one.
bool ParseNumber(const std::string& text, long long* value) {
  // Ten digits at most keep v at or below 9999999999, which fits a long long but not an int, so
  // callers that narrow it need their own range check. On failure *value is left as it was.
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
    : m_gameId(gameId),
      m_serverTree(gameId),
      m_plan(gameId, std::vector<std::string>(std::begin(kPlanColumns), std::end(kPlanColumns))) {}

// The row callback handed to m_plan captures this, so the plan is withdrawn while the members are
// still whole. The country boxes only borrow the font; it belongs to the dialog and is deleted
// here.
CAddNoticeDlg::~CAddNoticeDlg() {
  m_plan.Withdraw();
  if (m_countryFont != nullptr) ::DeleteObject(m_countryFont);
}

// ---- opening ----

LRESULT CAddNoticeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  OpenWithIcon(m_hWnd);
  ShowNoticeControls(m_hWnd, m_gameId,
                     {{"shownoticetmp", IDC_NOTICE_TEMPLATES},
                      {"getnoticeplan", IDC_NOTICE_WAITING},
                      {"delnotice", IDC_NOTICE_DELETE},
                      {"delallnotice", IDC_NOTICE_DELETEALL},
                      {"sendnotice", IDOK}});
  AttachCheckTree(m_serverTree, GetDlgItem(IDC_NOTICE_SERVERS));
  m_plan.Attach(GetDlgItem(IDC_NOTICE_PLANS));
  DlgResize_Init(false, false, WS_CLIPCHILDREN);
  // Without countries the content box and its frame are made taller, and the "all countries" box
  // has nothing to act on and is hidden.
  if (!CreateCountryBoxes()) {
    for (int id : {IDC_NOTICE_CONTENT, IDC_NOTICE_FRAME}) {
      CWindow ctl(GetDlgItem(id));
      RECT r{};
      ctl.GetWindowRect(&r);
      ScreenToClient(&r);
      // SWP_NOMOVE makes the zero position count for nothing; only the height changes.
      ctl.SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top + kNoCountryGrowth,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CWindow(GetDlgItem(IDC_NOTICE_ALLCOUNTRIES)).ShowWindow(SW_HIDE);
  }
  // Filling and preselecting the controls must not run the change handlers, since the times they
  // calculate with are not read until ReadPickers below.
  ++m_updating;
  m_countBox.SubclassWindow(GetDlgItem(IDC_NOTICE_COUNT));
  for (int i = 1; i <= 99; ++i) m_countBox.AddString(Decimal(i).c_str());
  m_intervalBox.SubclassWindow(GetDlgItem(IDC_NOTICE_INTERVAL));
  // This list starts at 0 and the count list at 1, so selecting index 0 in both shows count 1 and
  // interval 0. CheckInput refuses interval 0, so the user has to choose one before publishing.
  for (int i = 0; i <= 99; ++i) m_intervalBox.AddString(Decimal(i).c_str());
  m_countBox.SetCurSel(0);
  m_intervalBox.SetCurSel(0);
  CheckDlgButton(IDC_NOTICE_INTERVAL_MODE, BST_CHECKED);
  for (int id : {IDC_NOTICE_START, IDC_NOTICE_STOP}) SetPickerFormat(GetDlgItem(id));
  --m_updating;
  // The handlers were held off during set-up, so the first span has to be read explicitly; Minutes
  // works on the stored times, not on the pickers.
  ReadPickers();
  if (app) app->GetNoticeManager()->RequestNoticeIds();
  m_content_edit.SubclassWindow(GetDlgItem(IDC_NOTICE_CONTENT));
  LimitNoticeContent(m_hWnd, m_content_edit, m_gameId, kMaxContentBytes);
  m_content_edit.SetFocus();
  std::string caption = GetWindowText();
  SetWindowText((GameAppManager::Instance().GetGameName(m_gameId) + "：" + caption).c_str());
  return FALSE;  // the focus is set
}

// Returns false, having created nothing, when the game has no countries or its GameApp is missing.
// Otherwise it makes one check box per country, in ascending order of country id.
bool CAddNoticeDlg::CreateCountryBoxes() {
  GameApp* app = GetGameApp(m_gameId);
  m_countryNames = app ? app->GetConfigManager()->GetCountries() : std::map<int, std::string>();
  if (m_countryNames.empty()) return false;
  // The system's character set (GBK here): with the ANSI set the country
  // names would have no glyphs.
  m_countryFont = ::CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "MS Shell Dlg");
  // The template's IDC_NOTICE_COUNTRY control serves as the marker for where the first box goes
  // and how tall the boxes are.
  RECT first{};
  CWindow(GetDlgItem(IDC_NOTICE_COUNTRY)).GetWindowRect(&first);
  ScreenToClient(&first);
  first.right = first.left + kCountryBoxWidth;
  RECT box = first;
  int index = 0;
  for (const auto& c : m_countryNames) {
    // The first eight boxes sit 61 pixels apart, the last of them 427 pixels right of the first.
    // The ninth returns to the left edge, 5 pixels below the first row.
    if (index == kCountriesPerRow) {
      const int height = first.bottom - first.top;
      box.left = first.left;
      box.right = first.right;
      box.top = first.bottom + 5;
      box.bottom = box.top + height;
    } else if (index > 0) {
      ::OffsetRect(&box, kCountryBoxStep, 0);
    }
    // The control id is IDC_NOTICE_COUNTRY plus the country id. OnSelectAllCountries and
    // CheckInput find the boxes again by that sum, so the scheme has to stay the same in all three
    // places.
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

// An unknown id gives an empty text, so a notice whose country is not in the list shows a blank
// cell.
std::string CAddNoticeDlg::CountryName(int id) const {
  auto it = m_countryNames.find(id);
  return it == m_countryNames.end() ? std::string() : it->second;
}

std::string CAddNoticeDlg::ZoneName(int zone) const { return NoticeZoneName(m_gameId, static_cast<DWORD>(zone)); }

LRESULT CAddNoticeDlg::OnSelectAllCountries(WORD, WORD, HWND, BOOL&) {
  if (m_countryNames.empty()) return 0;
  const UINT state = IsDlgButtonChecked(IDC_NOTICE_ALLCOUNTRIES);
  // The map is sorted, so its first and last keys bound the ids. Gaps are passed over by the
  // GetDlgItem test: with countries 1, 2 and 5, ids 3 and 4 have no box.
  for (int id = m_countryNames.begin()->first; id <= m_countryNames.rbegin()->first; ++id)
    if (GetDlgItem(IDC_NOTICE_COUNTRY + id) != nullptr) CheckDlgButton(IDC_NOTICE_COUNTRY + id, state);
  return 0;
}

// ---- count, interval and the pickers ----

time_t CAddNoticeDlg::PickerTime(int id) { return ::PickerTime(GetDlgItem(id)); }

void CAddNoticeDlg::SetPickerTime(int id, time_t t) {
  // Held above zero so that OnDateTimeChange ignores a notification caused by this change.
  ++m_updating;
  ::SetPickerTime(GetDlgItem(id), t);
  --m_updating;
}

void CAddNoticeDlg::ReadPickers() {
  m_startTime = PickerTime(IDC_NOTICE_START);
  m_stopTime = PickerTime(IDC_NOTICE_STOP);
}

// Whole minutes between the stored times, rounded down: 10:00:00 to 10:59:30 gives 59. A stop at
// or before the start gives 0, which also keeps a negative difference out of the unsigned result.
unsigned CAddNoticeDlg::Minutes() const {
  return m_stopTime > m_startTime ? static_cast<unsigned>((m_stopTime - m_startTime) / 60) : 0u;
}

// Reads the text of the box, so typed values outside the list count too. Empty, non-numeric and
// too large texts all come back as 0, and CheckInput therefore treats 0 as invalid input.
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

// Selects the list entry when there is one and otherwise writes the number as text. The lists end
// at 99, so 150, for example, can only be shown as text.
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

// Limits a count to one send per minute of the span and returns the count now in force: 50 sends
// in 30 minutes become 30. An empty span allows a single send. A count of 0 passes through
// unchanged, so callers must handle it before dividing.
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

// The count includes the sends at both ends: 60 minutes at an interval of 20 hold three gaps and
// so four sends. Interval 0 cannot be divided by and shows a count of 1.
void CAddNoticeDlg::ShowCountFor(unsigned i, unsigned m) {
  if (i > 0)
    ShowNumber(IDC_NOTICE_COUNT, m / i + 1);
  else
    SelectValue(IDC_NOTICE_COUNT, 1);
}

// The reverse of ShowCountFor: four sends in 60 minutes leave three gaps of 20. A single send has
// no gap, so the divisor stays 1 and the interval becomes the whole span; a count of 0 shows
// interval 0.
void CAddNoticeDlg::CountModeUpdate() {
  const unsigned m = Minutes();
  const unsigned c = FitCount(static_cast<unsigned>(ComboNumber(IDC_NOTICE_COUNT)), m, false);
  ShowNumber(IDC_NOTICE_INTERVAL, c == 0 ? 0 : m / (c == 1 ? 1 : c - 1));
}

// Cuts the interval to the span before deriving the count. For a span of 60, an interval of 90
// becomes 60 and the count 2.
void CAddNoticeDlg::IntervalModeUpdate() {
  const unsigned m = Minutes();
  unsigned i = static_cast<unsigned>(ComboNumber(IDC_NOTICE_INTERVAL));
  if (i > m) {
    ShowNumber(IDC_NOTICE_INTERVAL, m);
    i = m;
  }
  ShowCountFor(i, m);
}

// The value the user controls in the current mode is kept, cut down only if it no longer fits, and
// the other one follows the new span.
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
  // The order matters: the rules check the times just read and may set a picker again, and only
  // afterwards is the count or interval recalculated.
  ReadPickers();
  ApplyNoticeTimeRules(
      id == IDC_NOTICE_START, m_startTime, m_stopTime, [this](const char* text) { Message(text); },
      [this](int picker, time_t t) { SetPickerTime(picker, t); });
  OnPickerChanged();
  return 0;
}

// Switching to interval mode recalculates the count; any other button routed here recalculates the
// interval. Both use the times last stored by ReadPickers.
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
  // When the selection changes, the box's edit field still holds the old text, so the new value is
  // taken from the list entry rather than through ComboNumber.
  CComboBox box(GetDlgItem(id));
  const int sel = box.GetCurSel();
  if (sel < 0) return 0;
  char text[16] = {};
  if (box.GetLBTextLen(sel) < static_cast<int>(sizeof text)) box.GetLBText(sel, text);
  long long v = 0;
  // An entry too long for the buffer leaves the text empty; parsing then fails and v stays 0.
  ParseNumber(text, &v);
  const unsigned m = Minutes();
  if (id == IDC_NOTICE_INTERVAL) {
    unsigned i = static_cast<unsigned>(v);
    // The user is told only when there is a span to exceed. With an empty span the interval
    // quietly returns to 0 and the count is left alone.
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
    // FitCount selects the adjusted count in the list here, because the user picked from the list.
    // Five sends in 60 minutes then show an interval of 15.
    const unsigned c = FitCount(static_cast<unsigned>(v), m, true);
    ShowNumber(IDC_NOTICE_INTERVAL, m / (c <= 1 ? 1 : c - 1));
  }
  return 0;
}

// Typing, unlike selecting, has already updated the text when this arrives, so ComboNumber sees
// the new value.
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
    // In count mode the count is the user's own and a typed interval does not replace it.
    if (i > 0 && !IsCountMode()) ShowNumber(IDC_NOTICE_COUNT, m / i + 1);
    return 0;
  }
  const unsigned c = FitCount(static_cast<unsigned>(ComboNumber(id)), m, false);
  if (c > 0 && IsCountMode()) {
    ShowNumber(IDC_NOTICE_INTERVAL, c == 1 ? m : m / (c - 1));
  } else {
    // In interval mode the count is a derived value, so typing into it clears the box, as does a
    // count of 0 or a text that is no number. CheckInput reads the empty box as 0 and refuses it.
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

// Refreshes the members that BuildConfirmation, OnOK and OnPreview work from, and stops with a
// message at the first fault. After false some of them are new and others still old, so they must
// not be used.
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
  m_startTime = PickerMinute(GetDlgItem(IDC_NOTICE_START));
  m_stopTime = PickerMinute(GetDlgItem(IDC_NOTICE_STOP));
  // Having no country checked is valid; OnOK then publishes with country 0.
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

// Shows the members as CheckInput left them, so it has to run after a successful CheckInput. The
// last country gets the line break, the others a separator.
std::string CAddNoticeDlg::BuildConfirmation() {
  std::string text = NoticeServerSection(m_gameId, m_servers);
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
  // The button stays disabled while message boxes are open, so a second click cannot publish the
  // notice again. Each way out has to enable it.
  ok.EnableWindow(FALSE);
  if (!CheckInput()) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  if (ShowMessageBox(m_hWnd, BuildConfirmation().c_str(), "将发布公告信息", MB_YESNO) != IDYES) {
    ok.EnableWindow(TRUE);
    return 0;
  }
  // One object serves all the publishing; only the zone and the country change between calls. Two
  // servers and three countries make up to six calls.
  Notice notice(m_gameId);
  notice.m_repeat = static_cast<DWORD>(m_count);
  notice.m_interval = static_cast<DWORD>(m_interval);
  notice.m_start = static_cast<DWORD>(m_startTime);
  notice.m_stop = static_cast<DWORD>(m_stopTime);
  notice.m_content = m_content;
  notice.m_gmName = NoticeGmName(m_gameId);
  for (int zone : m_servers) {
    notice.m_zoneId = NoticeZoneOfNumber(m_gameId, zone);
    if (!m_countries.empty()) {
      for (int country : m_countries) {
        notice.m_country = static_cast<DWORD>(country);
        if (!notice.Publish()) {
          Message("公告发布失败.");
          break;  // the next server
        }
        // Clearing the box after a success does not affect the remaining calls, which send the
        // copy held in the notice.
        SetDlgItemText(IDC_NOTICE_CONTENT, "");
      }
      continue;
    }
    notice.m_country = 0;
    // A failure here ends the loop over the servers, whereas in the country branch it ends only
    // the current server's countries.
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
  if (CheckInput()) OpenNoticePreview(m_gameId, m_content, m_interval);
  return 0;
}

LRESULT CAddNoticeDlg::OnShowTemplates(WORD, WORD, HWND, BOOL&) {
  m_templatePicker.Show(m_gameId, GetDlgItem(IDC_NOTICE_CONTENT));
  return 0;
}

LRESULT CAddNoticeDlg::OnShowFilter(UINT, WPARAM, LPARAM, BOOL&) {
  CQueryNoticeFilterDlg::ShowFor(CQueryNoticeFilterDlg::kOrdinary, m_gameId, m_hWnd);
  return 0;
}

// ---- the plan list ----

void CAddNoticeDlg::RunPlanQuery(int state) {
  // State 1 locks both query buttons; OnRowsArrived unlocks them.
  if (state == 1) {
    CWindow(GetDlgItem(IDC_NOTICE_RUNNING)).EnableWindow(FALSE);
    CWindow(GetDlgItem(IDC_NOTICE_WAITING)).EnableWindow(FALSE);
  }
  m_plan.Query(Notice::e_normalBroadCast, state, m_hWnd, [this](const Notice& n) { return OnNoticeRow(n); });
}

LRESULT CAddNoticeDlg::OnGetNoticePlan(WORD, WORD, HWND, BOOL&) {
  RunPlanQuery(1);
  return 0;
}

LRESULT CAddNoticeDlg::OnGetRunningNotices(WORD, WORD, HWND, BOOL&) {
  RunPlanQuery(2);
  return 0;
}

// Called for the notices a query delivers. One with neither an id nor a zone is turned down and
// adds no row; the others become cells in the order of kPlanColumns.
bool CAddNoticeDlg::OnNoticeRow(const Notice& notice) {
  if (notice.m_id == 0 && notice.m_zoneId == 0) return false;
  m_plan.Data().AddRow({"", notice.m_gmName, ZoneName(static_cast<int>(notice.m_zoneId)),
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

// Rebuilds each notice from the texts of its row, as the list keeps no Notice objects. The stop
// time is not taken from the row but set to the present moment.
void CAddNoticeDlg::RemoveSelected(const std::vector<int>& rows) {
  for (int row : rows) {
    const int id = GetRowNoticeId(row);
    if (id < 0) continue;
    Notice notice(m_gameId);
    notice.m_gmName = PlanCell(row, "GM");
    notice.m_zoneId = NoticeZoneId(m_gameId, PlanCell(row, "服务器"));
    notice.m_interval = static_cast<DWORD>(std::strtoul(PlanCell(row, "间隔时间").c_str(), nullptr, 10));
    notice.m_repeat = static_cast<DWORD>(std::strtoul(PlanCell(row, "发送次数").c_str(), nullptr, 10));
    notice.m_start = static_cast<DWORD>(ParseDateTime(PlanCell(row, "开始发送时间")));
    notice.m_stop = static_cast<DWORD>(GetNow());
    notice.m_content = PlanCell(row, "公告内容");
    notice.m_id = id;
    notice.Remove();
  }
  // Rows are deleted only after the loop, because deleting one earlier would shift the numbers of
  // those still to be read. Rows skipped for a negative id leave the list as well.
  m_plan.DeleteRows(rows);
}

LRESULT CAddNoticeDlg::OnDeleteSelected(WORD, WORD, HWND, BOOL&) {
  if (!ConfirmNoticeRemoval(m_hWnd, false)) return 0;
  RemoveSelected(m_plan.List().GetSelectedItems());
  return 0;
}

LRESULT CAddNoticeDlg::OnDeleteAll(WORD, WORD, HWND, BOOL&) {
  if (!ConfirmNoticeRemoval(m_hWnd, true)) return 0;
  RemoveSelected(m_plan.AllRows());
  return 0;
}

LRESULT CAddNoticeDlg::OnApplyFilter(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (const auto* filter = reinterpret_cast<const NoticeCondition*>(lParam))
    m_plan.ApplyFilter(*filter, "开始发送时间", "国家");
  return 0;
}

LRESULT CAddNoticeDlg::OnPlanDblClick(int, LPNMHDR hdr, BOOL& handled) {
  // The result decides whether the notification counts as handled; the texts must be headings from
  // kPlanColumns.
  handled = ShowPlanRowDetails(m_hWnd, m_plan, hdr, {"服务器", "开始发送时间", "停止发送时间", "间隔时间", "发送次数"});
  return 0;
}
