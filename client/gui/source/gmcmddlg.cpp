/*
 * Runs a console that sends one typed command to the checked servers and lists their replies.
 * OnExecute() validates the input, registers a reply handler and sends one command per server. The
 * handler works on a shared sink under its lock: it queues a text line and posts WM_GMCMD_LINES,
 * and OnLines() moves the queue into the list box on the window's thread. Command templates are
 * loaded from the game's manager and written back as a whole after each addition or deletion.
 */
#include "gmcmddlg.h"

#include <cstring>

#include "GameApp.h"
#include "GameAppManager.h"
#include "KestroCommand.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "dialogsetup.h"
#include "processdialog.h"

namespace {

// Finds the first and last character that is not white space. For two blanks, "a b" and a line
// feed these are at 2 and 4, so 3 characters are kept.
std::string Trim(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A round trip through a 256-byte field, which has room for 255 bytes and the zero. Filling the
// command box and writing templates both use it.
std::string Cut255(const std::string& text) {
  char field[256];
  CopyTextToField(field, sizeof field, text);
  return TextFromField(field, sizeof field);
}

GmCmdManager* CmdManagerOf(int gameId) {
  GameApp* app = GetGameApp(gameId);
  return app ? app->GetGmCmdManager() : nullptr;
}

}  // namespace

CGmCmdDlg::CGmCmdDlg(int gameId)
    : m_gameId(gameId),
      m_serverTree(new CServerTree(gameId)),
      m_sink(std::make_shared<ReplySink>()),
      m_send(GameCommandSender(gameId)) {
  m_sink->gameId = gameId;
}

CGmCmdDlg* CGmCmdDlg::s_instance = nullptr;

CGmCmdDlg* CGmCmdDlg::Open(int gameId) { return ShowProcessDialogForGame(s_instance, gameId); }

CGmCmdDlg::~CGmCmdDlg() {
  // A handler can still hold the sink through its own shared_ptr; it tests sink->dlg under the
  // lock, so the dialog has to be unbound before its members go.
  m_sink->Unbind();
  if (GmCmdManager* m = CmdManagerOf(m_gameId)) m->ClearReplyHandler(m_sink.get());
}

LRESULT CGmCmdDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  OpenWithIcon(m_hWnd);
  m_sink->Bind(this, m_hWnd);
  AttachTree();
  m_templates.SubclassWindow(GetDlgItem(IDC_GMCMD_TEMPLATES));
  m_templates.InsertColumn(0, "指令模板:", LVCFMT_LEFT, 220);
  m_templates.SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);
  RECT client{};
  GetClientRect(&client);
  CWindow(GetDlgItem(IDC_GMCMD_RESULTS))
      .SetWindowPos(nullptr, kResultMargin, kResultTop, client.right - 2 * kResultMargin,
                    client.bottom - kResultMargin - kResultTop, SWP_NOZORDER | SWP_NOACTIVATE);
  if (GmCmdManager* m = CmdManagerOf(m_gameId)) {
    // The templates must be loaded before GetTemplates() is read.
    m->LoadTemplates();
    int row = 0;
    for (const std::string& t : m->GetTemplates()) m_templates.InsertItem(row++, t.c_str());
  }
  // Kept without the game name, so SetCaption() can rebuild the caption when the game changes.
  m_baseTitle = GetWindowText();
  SetCaption();
  return TRUE;
}

void CGmCmdDlg::AttachTree() {
  HWND tree = GetDlgItem(IDC_GMCMD_SERVERS);
  // Items from the previous game's tree would otherwise remain in the control.
  TreeView_DeleteAllItems(tree);
  AttachCheckTree(*m_serverTree, tree);
}

void CGmCmdDlg::SetCaption() {
  if (IsWindow()) SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
}

// Moves the console to another game. The handler is withdrawn through the old game's manager, so
// this has to come before m_gameId changes.
void CGmCmdDlg::SetGameId(int gameId) {
  if (gameId != m_gameId) {
    // The old game's manager must not keep calling a console that left it.
    if (GmCmdManager* m = CmdManagerOf(m_gameId)) m->ClearReplyHandler(m_sink.get());
    m_gameId = gameId;
    {
      // Reply handlers read the sink's copy of the id under this lock, not m_gameId.
      std::lock_guard<std::mutex> lock(m_sink->lock);
      m_sink->gameId = gameId;
    }
    // A sender that was supplied from outside is kept; only the console's own one is tied to the
    // game.
    if (m_ownSender) m_send = GameCommandSender(gameId);
    m_serverTree.reset(new CServerTree(gameId));
    if (IsWindow()) AttachTree();
  }
  SetCaption();
}

LRESULT CGmCmdDlg::OnShowWindow(UINT, WPARAM show, LPARAM, BOOL& handled) {
  // Leaves the message to the default handling as well.
  handled = FALSE;
  if (show == FALSE) return 0;
  CWindow(GetDlgItem(IDC_GMCMD_RESULTS)).ShowWindow(SW_HIDE);
  // With the results hidden, the lists take the full height again until the next OnExecute().
  SetListBottom(kFullBottom);
  return 0;
}

void CGmCmdDlg::SetListBottom(int bottom) {
  for (int id : {IDC_GMCMD_TEMPLATES, IDC_GMCMD_SERVERS}) {
    CWindow ctl(GetDlgItem(id));
    RECT r{};
    ctl.GetWindowRect(&r);
    ScreenToClient(&r);
    // Only the height changes: a control whose top is at 40 with a bottom of 300 becomes 260 high.
    ctl.SetWindowPos(nullptr, 0, 0, r.right - r.left, bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool CGmCmdDlg::CheckInput() {
  // The visitor adds to the vector, so servers from the last check have to go first.
  m_servers.clear();
  m_serverTree->GetCheckedServers(m_serverTree->Tree().GetRootItem(), m_serverTree->CollectingVisitor(&m_servers));
  if (m_servers.empty()) {
    ShowMessageBox(m_hWnd, "请选择发送服务器.", "", MB_OK);
    return false;
  }
  m_command = Trim(GetDlgItemText(IDC_GMCMD_COMMAND));
  if (m_command.empty()) {
    ShowMessageBox(m_hWnd, "指令不能为空.", "", MB_OK);
    return false;
  }
  return true;
}

LRESULT CGmCmdDlg::OnExecute(WORD, WORD, HWND, BOOL&) {
  if (!CheckInput()) return 0;
  std::string text = "服务器:\r\n";
  for (int zone : m_servers) text += GameZoneName(m_gameId, zone) + "\r\n";
  text += "指令:\r\n" + m_command + "\r\n";
  if (ShowMessageBox(m_hWnd, text.c_str(), "将执行指令", MB_YESNO) != IDYES) return 0;
  if (GmCmdManager* m = CmdManagerOf(m_gameId)) {
    // The handler holds the sink and not the dialog, so a reply after the dialog is gone still
    // finds valid memory.
    std::shared_ptr<ReplySink> sink = m_sink;
    m->SetReplyHandler(
        [sink](const CmdPtr& cmd) {
          std::lock_guard<std::mutex> lock(sink->lock);
          if (sink->dlg != nullptr) sink->dlg->OnLogReply(cmd);
        },
        sink.get());
  }
  Cmd::Kestro::t_ExecCommand_Kestro cmd;
  // The GM name and the command are the same for every server; the loop changes only the zone.
  CopyTextToField(cmd.gmName, sizeof cmd.gmName, GameGmName(m_gameId));
  CopyTextToField(cmd.command, sizeof cmd.command, m_command);
  for (int zone : m_servers) {
    cmd.zone = GameZoneByNumber(m_gameId, zone);
    if (!m_send || !m_send(&cmd, sizeof cmd)) {
      ShowMessageBox(m_hWnd, "指令执行失败.", "", MB_OK);
      // The first failure ends the loop: if the second of three sends fails, the first server
      // already has the command and the third gets none.
      break;
    }
  }
  CWindow results(GetDlgItem(IDC_GMCMD_RESULTS));
  results.SendMessage(LB_RESETCONTENT);
  results.ShowWindow(SW_SHOW);
  SetListBottom(kSplitBottom);
  return 0;
}

// Called by the handler with the sink's lock held.
bool CGmCmdDlg::OnLogReply(const CmdPtr& cmd) {
  // Null for a command of another type, which is then left unhandled.
  const Cmd::Kestro::t_Log_Kestro* reply = cmd.As<Cmd::Kestro::t_Log_Kestro>();
  if (reply == nullptr) return false;
  const int gameId = m_sink->gameId;
  // Replies to other GMs' commands are ignored.
  if (TextFromField(reply->GM, sizeof reply->GM) != GameGmName(gameId)) return false;
  std::string line = reply->state == 1 ? "成功   " : "失败   ";
  line += GameZoneName(gameId, reply->zone.zone) + "   " + TextFromField(reply->content, sizeof reply->content);
  m_sink->lines.push_back(line);
  ::PostMessage(m_sink->wnd, WM_GMCMD_LINES, 0, 0);
  return true;
}

LRESULT CGmCmdDlg::OnLines(UINT, WPARAM, LPARAM, BOOL&) {
  std::deque<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(m_sink->lock);
    // Swapping keeps the lock short and empties the queue at once. After two quick replies the
    // first message may take both lines and the second finds none.
    lines.swap(m_sink->lines);
  }
  HWND list = GetDlgItem(IDC_GMCMD_RESULTS);
  for (const std::string& line : lines) ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  return 0;
}

LRESULT CGmCmdDlg::OnHide(WORD, WORD, HWND, BOOL&) {
  ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CGmCmdDlg::OnTemplateClick(int, LPNMHDR hdr, BOOL&) {
  const NMITEMACTIVATE* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
  LVHITTESTINFO hit{};
  hit.pt = click->ptAction;
  const int row = static_cast<int>(m_templates.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A click on empty space must not overwrite the typed command.
  if (row < 0 || (hit.flags & LVHT_ONITEM) == 0) return 0;
  SetDlgItemText(IDC_GMCMD_COMMAND, Cut255(m_templates.GetItemText(row, 0)).c_str());
  return 0;
}

LRESULT CGmCmdDlg::OnAddTemplate(WORD, WORD, HWND, BOOL&) {
  const std::string text = Trim(GetDlgItemText(IDC_GMCMD_COMMAND));
  if (text.empty()) {
    ShowMessageBox(m_hWnd, "指令不能为空.", "", MB_OK);
    return 0;
  }
  if (ShowMessageBox(m_hWnd, "确定要添加指令模板？", "提示", MB_YESNO) != IDYES) return 0;
  // New templates go to the end, so the numbers of the existing ones do not shift.
  m_templates.InsertItem(m_templates.GetItemCount(), text.c_str());
  WriteTemplates();
  return 0;
}

LRESULT CGmCmdDlg::OnDeleteTemplate(WORD, WORD, HWND, BOOL&) {
  // Starting from -1 finds the first selected row.
  const int row = m_templates.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return 0;
  if (ShowMessageBox(m_hWnd, "确定要删除选中的指令模板？", "提示", MB_YESNO) != IDYES) return 0;
  m_templates.DeleteItem(row);
  WriteTemplates();
  return 0;
}

// A full path is needed, since the profile functions look for a bare file name in the Windows
// directory.
std::string CGmCmdDlg::TemplateFile() const {
  GmCmdManager* m = CmdManagerOf(m_gameId);
  return m ? m->TemplateFile() : GetModuleDir() + "\\CmdTemp.ini";
}

// Rewrites the count and every row by position. With three rows the file gets Num=3 and Cmd0 to
// Cmd2; after one is deleted, Num is 2 and the old Cmd2 entry is left in the file.
void CGmCmdDlg::WriteTemplates() {
  const std::string path = TemplateFile();
  const int rows = m_templates.GetItemCount();
  // The results of the writes are not reported.
  ::WritePrivateProfileStringA("TempNum", "Num", std::to_string(rows).c_str(), path.c_str());
  for (int i = 0; i < rows; ++i) {
    const std::string key = "Cmd" + std::to_string(i);
    ::WritePrivateProfileStringA("TempCmd", key.c_str(), Cut255(m_templates.GetItemText(i, 0)).c_str(), path.c_str());
  }
}
