/*
 * Reads and edits a game's lists of text templates, with one TemplateStore table of functions per
 * list so that the same code serves them all. WriteTemplate and EraseTemplate change the store and
 * then upload the list; CheckTemplateFits is the test to make before saving. NoticeTemplatePicker
 * keeps at most one picker dialog and lends it the address of its own pointer as a slot, which it
 * takes back before it goes.
 */
#include "templatedlg.h"

#include "ConfigManager.h"
#include "ElementData.h"
#include "GameApp.h"
#include "GameAppManager.h"
#include "TxtLog.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"

namespace {

ElementData& Elements(ConfigManager& config) { return config.GetElementObject()->GetData(); }

// Null when the game has no app; the callers turn that into an empty list or do nothing.
ConfigManager* ConfigOf(int gameId) {
  GameApp* app = GetGameApp(gameId);
  return app ? app->GetConfigManager() : nullptr;
}

// Sends the list; a failure is logged, the store keeps the change.
void Upload(ConfigManager& config, const TemplateStore& store) {
  if (!config.UploadTemplates(store.kind)) TxtLogBase::Logf(6, "templates: list %s not sent\n", store.title);
}

}  // namespace

// Each table gives the kind sent to UploadTemplates, the title for the log, then the functions to
// read, set and remove.
const TemplateStore kNoticeTemplateStore = {
    3, "公告模板", [](ConfigManager& c) { return c.GetNoticeTemplates(); },
    [](ConfigManager& c, int i, const std::string& t) { c.SetNoticeTemplate(i, t); },
    [](ConfigManager& c, int i) { c.RemoveNoticeTemplate(i); }};
// This list is kept in the element data; the chat window offers the same words to its page.
const TemplateStore kChatTemplateStore = {
    4, "聊天模板", [](ConfigManager& c) { return Elements(c).GetUsualWords(); },
    [](ConfigManager& c, int i, const std::string& t) { Elements(c).SetUsualWord(i, t); },
    [](ConfigManager& c, int i) { Elements(c).RemoveUsualWord(i); }};
const TemplateStore kPunishTemplateStore = {
    1, "处罚模板", [](ConfigManager& c) { return Elements(c).GetPunishWords(); },
    [](ConfigManager& c, int i, const std::string& t) { Elements(c).SetPunishWord(i, t); },
    [](ConfigManager& c, int i) { Elements(c).RemovePunishWord(i); }};
const TemplateStore kBatchReplyTemplateStore = {
    5, "批量回复模板", [](ConfigManager& c) { return c.GetBatchReplyTemplates(); },
    [](ConfigManager& c, int i, const std::string& t) { c.SetBatchReplyTemplate(i, t); },
    [](ConfigManager& c, int i) { c.RemoveBatchReplyTemplate(i); }};

// An empty result can also mean that the game has no app.
std::vector<std::string> ReadTemplates(const TemplateStore& store, int gameId) {
  ConfigManager* config = ConfigOf(gameId);
  return config ? store.get(*config) : std::vector<std::string>();
}

// The length is not checked here, and a failed upload is not reported to the caller.
void WriteTemplate(const TemplateStore& store, int gameId, int index, const std::string& text) {
  ConfigManager* config = ConfigOf(gameId);
  if (config == nullptr) return;
  store.set(*config, index, text);
  Upload(*config, store);
}

void EraseTemplate(const TemplateStore& store, int gameId, int index) {
  ConfigManager* config = ConfigOf(gameId);
  if (config == nullptr) return;
  store.remove(*config, index);
  Upload(*config, store);
}

bool TemplatesFitUpload(const std::vector<std::string>& list) {
  // The limit is measured in bytes on the joined text, not per template.
  return JoinLines(list).size() <= kTemplateUploadBytes;
}

// Builds the list as it would be after the save and measures that, without storing anything. An
// index inside the list replaces its entry and any other adds one: with three templates, index 1
// replaces the second, while -1 or 3 makes a fourth. So shortening an entry is judged by its new
// length.
bool CheckTemplateFits(HWND owner, const TemplateStore& store, int gameId, int index, const std::string& text) {
  std::vector<std::string> after = ReadTemplates(store, gameId);
  if (index >= 0 && static_cast<std::size_t>(index) < after.size())
    after[static_cast<std::size_t>(index)] = text;
  else
    after.push_back(text);
  if (TemplatesFitUpload(after)) return true;
  ShowMessageBox(owner, "模板总长度超过4095字节, 无法保存. 请先删除或缩短其他模板.", "提示", MB_OK);
  return false;
}

void ShowEmptyTemplateBox() { ShowMessageBox(nullptr, "模板不能为空.", "提示", MB_OK); }

// Without the game's app the rights list is empty, so the buttons are treated as for a GM with no
// rights.
void ShowTemplateButtons(HWND dlg, int gameId) {
  GameApp* app = GetGameApp(gameId);
  ShowControlsByRights(dlg, app ? app->GetPrivilegeManager()->GetGmInfo().GetRights() : std::vector<std::string>(),
                       {{"addnoticetemplate", IDC_TEMPLATE_SAVE}, {"delnoticetemplate", IDC_TEMPLATE_DELETE}});
}

LRESULT CTemplateListCtrl::OnHeaderNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  // A header can send its click in ANSI or Unicode form, so both codes are tested. Other
  // notifications are passed on.
  const auto* hdr = reinterpret_cast<LPNMHEADER>(lParam);
  // The rows name the store's entries by their place: a header click keeps them.
  bHandled = (hdr->hdr.code == HDN_ITEMCLICKA || hdr->hdr.code == HDN_ITEMCLICKW) && hdr->hdr.hwndFrom == GetHeader();
  return 0;
}

// ---- NoticeTemplatePicker ----

NoticeTemplatePicker::~NoticeTemplatePicker() {
  // Copied because the slot is taken away and m_picker cleared before the close. The dialog must
  // not keep the address of a member that is about to go.
  CNoticeTmpDlg* picker = m_picker;
  if (picker == nullptr) return;
  picker->SetSlot(nullptr);  // the slot goes with this holder
  m_picker = nullptr;
  picker->CloseDialog(0);
}

bool NoticeTemplatePicker::Show(int gameId, HWND target) {
  // Set only when this call creates the dialog. On failure that one is deleted, while a picker
  // that was already open is kept, since deleting null does nothing.
  CNoticeTmpDlg* made = m_picker == nullptr ? new CNoticeTmpDlg(gameId) : nullptr;
  CNoticeTmpDlg* picker = made != nullptr ? made : m_picker;
  // Set on reuse too, so an open picker switches to the new target.
  picker->m_hWndTarget = target;
  if (!picker->ShowDlg(true, nullptr)) {
    delete made;  // no window: still the creator's
    return false;
  }
  if (made != nullptr) {
    m_picker = made;
    // Lent only after the window is up, so deleting a failed dialog cannot touch m_picker.
    made->SetSlot(&m_picker);
  }
  return true;
}
