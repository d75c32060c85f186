/*
 * Controls a game's sensitive-word filter and its automatic punishments. The punishment rules are
 * edited in a web page hosted by the dialog and read back through script calls, while the words
 * come from an ordinary edit box. Automatic punishment can be switched on only while the filter is
 * running. Closing the window merely hides it, so the page and the words keep their state until
 * the object is destroyed.
 */
#include "autopunishsetdlg.h"

#include <memory>
#include <vector>

#include "ChatFilterManager.h"
#include "GameApp.h"
#include "GameAppManager.h"
#include "PunishManager.h"
#include "PunishPolicy.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "gamecommands.h"

namespace {

const char kFilterOn[] = "停止敏感过滤";
const char kFilterOff[] = "启动敏感过滤";
const char kPunishOn[] = "停止自动处罚";
const char kPunishOff[] = "启动自动处罚";
const char kNoWords[] = "敏感词组不能为空.";

// The lines of `text`, split at carriage returns and line feeds; empty
// lines left out.
std::vector<std::string> Lines(const std::string& text) {
  // A "\r\n" pair is split twice, and the empty piece between the two characters is dropped:
  // "a\r\nb" gives "a", "" and "b", of which two are kept.
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    const std::string::size_type end = text.find_first_of("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

const char CAutoPunishSetDlg::kPage[] = "autopunishset.htm";

CAutoPunishSetDlg::CAutoPunishSetDlg(int gameId) : m_gameId(gameId) {}

CAutoPunishSetDlg::~CAutoPunishSetDlg() {
  // The window goes before the members it uses (the page host, the edit).
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
    m_deleteState = 0;
    ::DestroyWindow(m_hWnd);
  }
}

LRESULT CAutoPunishSetDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  GameApp* app = GetGameApp(m_gameId);
  m_privileges = {{"startautopunish", IDC_AUTOPUNISH_SWITCH},
                  {"startautosense", IDC_AUTOPUNISH_FILTER},
                  {"saveautosense", IDC_AUTOPUNISH_SAVEWORDS}};
  ShowControlsByRights(m_hWnd, app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>(),
                       m_privileges);
  m_words.SubclassWindow(GetDlgItem(IDC_AUTOPUNISH_WORDS));
  m_words.SetMaxLength(kMaxWords, false);
  if (app != nullptr)
    m_words.SetWindowText(app->GetConfigManager()->GetElementObject()->GetData().GetAutoFilterWords("chat").c_str());
  // Without the browser there are no rules to edit, so set-up ends here, before the switch labels
  // and the caption are set.
  if (!m_webCtrl.Attach(GetDlgItem(IDC_AUTOPUNISH_BROWSER), -1)) {
    ShowMessageBox(m_hWnd, "初始化控件失败.", "", MB_OK);
    return TRUE;
  }
  m_webCtrl.Navigate(GetModuleDir() + "\\res\\" + kPage);
  if (app != nullptr) {
    SetDlgItemText(IDC_AUTOPUNISH_FILTER, app->GetChatAutoFilterManager()->IsStarted() ? kFilterOn : kFilterOff);
    SetDlgItemText(IDC_AUTOPUNISH_SWITCH, app->GetPunishManager()->IsAutoPunish() ? kPunishOn : kPunishOff);
  }
  SetWindowText(GameCaption(m_gameId, "：", GetWindowText()).c_str());
  return TRUE;
}

LRESULT CAutoPunishSetDlg::OnPageEvent(UINT, WPARAM, LPARAM lParam, BOOL&) {
  const auto* event = reinterpret_cast<const WebCtrlEvent*>(lParam);
  // The page is given the game id when the control reports that it is initialized, not directly
  // after Navigate.
  if (event != nullptr && event->code == WEBCTRL_INITIALIZE)
    m_webCtrl.CallJScript("init_pn_types", {std::to_string(m_gameId)}, nullptr);
  return 0;
}

// Hides instead of destroying, so that rules typed into the page are still there when the window
// is shown again. The destructor destroys the window.
LRESULT CAutoPunishSetDlg::OnCloseBox(UINT, WPARAM, LPARAM, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CAutoPunishSetDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

// Returns an empty text when the script call fails, its result cannot be made a string, or the
// string is null; OnAutoPunish then changes nothing. The variant is initialized first because it
// is cleared at the end even if the call never filled it.
std::string CAutoPunishSetDlg::PageRules() {
  VARIANT result;
  ::VariantInit(&result);
  std::string text;
  if (m_webCtrl.CallJScript("get_queue_info", {}, &result) &&
      SUCCEEDED(::VariantChangeType(&result, &result, 0, VT_BSTR)) && result.bstrVal != nullptr)
    text = FromPageText(result.bstrVal);
  ::VariantClear(&result);
  return text;
}

// Switches between on and off according to the manager's state, not the button's label. Switching
// off also makes the page editable again.
LRESULT CAutoPunishSetDlg::OnAutoPunish(WORD, WORD, HWND, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  PunishManager* punish = app->GetPunishManager();
  HWND page = GetDlgItem(IDC_AUTOPUNISH_BROWSER);
  if (punish->IsAutoPunish()) {
    SetDlgItemText(IDC_AUTOPUNISH_SWITCH, kPunishOff);
    ::EnableWindow(page, TRUE);
    punish->SetAutoPunish(false);  // the rules stay loaded
    return 0;
  }
  if (!app->GetChatAutoFilterManager()->IsStarted()) {
    ShowMessageBox(m_hWnd, "检测到敏感过滤未启动，请先启动敏感过滤.", "提示", MB_OK);
    return 0;
  }
  const std::string rules = PageRules();
  // Checked before ClearPolicy, so an empty or unreadable page leaves the loaded rules in place.
  if (rules.empty()) return 0;
  SetDlgItemText(IDC_AUTOPUNISH_SWITCH, kPunishOn);
  // The old rules go first; otherwise each restart would add the page's rules to those already
  // loaded.
  punish->ClearPolicy();
  for (const std::string& line : Lines(rules)) {
    PunishPolicy::PunishStruct rule;
    // A line that does not parse is skipped and the rest are still loaded.
    if (!PunishPolicy::ParseRule(line, rule)) continue;
    punish->AddPolicy(rule);
    ::EnableWindow(page, FALSE);  // no editing while the rules are in force
  }
  punish->SetAutoPunish(true);
  return 0;
}

// The size passed includes the terminating null, so at most kMaxWords - 1 bytes come back.
// Resizing to the returned length drops the unused zeros; an empty box or a failed read gives an
// empty text.
std::string CAutoPunishSetDlg::ReadWords() {
  std::string words(kMaxWords, '\0');
  const int n = ::GetDlgItemTextA(m_hWnd, IDC_AUTOPUNISH_WORDS, &words[0], kMaxWords);
  words.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return words;
}

LRESULT CAutoPunishSetDlg::OnSensitiveFilter(WORD, WORD, HWND, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  ChatAutoFilterManager* filter = app->GetChatAutoFilterManager();
  if (filter->IsStarted()) {
    SetDlgItemText(IDC_AUTOPUNISH_FILTER, kFilterOff);
    filter->SetStarted(false);
    return 0;
  }
  // Starting needs at least one word. The words are stored before the filter is started, so it
  // does not start with the previous ones.
  const std::string words = ReadWords();
  if (words.empty()) {
    ShowMessageBox(m_hWnd, kNoWords, "", MB_OK);
    return 0;
  }
  app->GetConfigManager()->GetElementObject()->GetData().SetAutoFilterWords(words, "autoall");
  SetDlgItemText(IDC_AUTOPUNISH_FILTER, kFilterOn);
  filter->SetStarted(true);
  return 0;
}

LRESULT CAutoPunishSetDlg::OnSaveWords(WORD, WORD, HWND, BOOL&) {
  GameApp* app = GetGameApp(m_gameId);
  if (app == nullptr) return 0;
  const std::string words = ReadWords();
  if (words.empty()) {
    ShowMessageBox(m_hWnd, kNoWords, "", MB_OK);
    return 0;
  }
  app->GetConfigManager()->GetElementObject()->GetData().SetAutoFilterWords(words, "autoall");
  // Saving also uploads the templates, which starting the filter does not do; the filter's running
  // state is left as it is.
  app->GetConfigManager()->UploadTemplates(2);
  return 0;
}

void RegisterAutoPunishSettings(MonitorParts& parts) {
  // The callback makes a new dialog for the given game on each call, and the caller owns it.
  parts.autoPunishSettings = [](int gameId) -> std::unique_ptr<MonitorOwnedDlg> {
    return std::make_unique<OwnedMonitorDlg<CAutoPunishSetDlg>>(gameId);
  };
}
