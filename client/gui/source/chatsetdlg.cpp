/*
 * Runs a dialog that edits a game's chat filter words and the two colours of its chat channels.
 * Opening it fills the text box, the channel list and two colour maps keyed by channel id from the
 * game's element data. Custom drawing reads the colours from those maps, so a double click has to
 * update both the map and the element data. Colour choices are stored at once, whereas filter
 * words are stored and uploaded through Apply(). The config is looked up again for each use and
 * may be null, in which case loading or storing is skipped.
 */
#include "chatsetdlg.h"

#include "GameApp.h"
#include "GameAppManager.h"
#include "Utility.h"
#include "atlwtl/messagebox.h"
#include "gamecommands.h"
#include "mycolordlg.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const int kChannelColumnWidth = 150;

ConfigManager* ConfigOf(int gameId) {
  GameApp* app = GetGameApp(gameId);
  return app ? app->GetConfigManager() : nullptr;
}

// Null when the game has no GameApp or no config, so callers test the result. The data belongs to
// the config; it is fetched per use and not kept.
ElementData* ElementsOf(int gameId) {
  ConfigManager* config = ConfigOf(gameId);
  return config ? &config->GetElementObject()->GetData() : nullptr;
}

}  // namespace

CChatSetDlg::CChatSetDlg(int gameId) : m_gameId(gameId) {}

CChatSetDlg::~CChatSetDlg() {
  if (m_images != nullptr) ImageList_Destroy(m_images);
}

LRESULT CChatSetDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  if (HICON icon = ::LoadIcon(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_KESTRO))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  // Created once and kept until the destructor, so a second initialisation of the same object
  // reuses it.
  if (m_images == nullptr) {
    m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    // LR_SHARED leaves the icon with the system, so it must not be destroyed here; the image list
    // keeps its own copy.
    HICON channel = static_cast<HICON>(
        ::LoadImage(_Module.GetResourceInstance(), MAKEINTRESOURCE(IDI_SERVERCHOSE_CHANNEL), IMAGE_ICON, 16, 16, LR_SHARED));
    if (m_images != nullptr && channel != nullptr) ImageList_AddIcon(m_images, channel);
  }
  // Has to follow the image list, which it hands to the list control.
  FillChannels();
  if (ElementData* data = ElementsOf(m_gameId))
    SetDlgItemText(IDC_CHATSET_TEXT1, data->GetFilterWords(FilterKind()).c_str());
  CheckDlgButton(IDC_CHATSET_USE1, BST_CHECKED);
  m_text1.SubclassWindow(GetDlgItem(IDC_CHATSET_TEXT1));
  m_text1.SetMaxLength(kTextLimit, false);
  m_text2.SubclassWindow(GetDlgItem(IDC_CHATSET_TEXT2));
  m_text2.SetMaxLength(kTextLimit, false);
  CWindow(GetDlgItem(IDC_CHATSET_APPLY)).ShowWindow(SW_HIDE);
  // Read before the caption is replaced, so it holds the title without the game name.
  m_baseTitle = GetWindowText();
  SetWindowText(GameCaption(m_gameId, "：", m_baseTitle).c_str());
  return TRUE;
}

void CChatSetDlg::FillChannels() {
  // In report mode the list is not subclassed and the colour maps stay empty.
  if (m_reportMode) {
    CWindow(GetDlgItem(IDC_CHATSET_COLORFRAME)).ShowWindow(SW_HIDE);
    CWindow(GetDlgItem(IDC_CHATSET_CHANNELS)).ShowWindow(SW_HIDE);
    return;
  }
  m_channels.m_bInfoTip = false;
  m_channels.SubclassWindow(GetDlgItem(IDC_CHATSET_CHANNELS));
  m_channels.SetImageList(m_images, LVSIL_NORMAL);
  m_channels.SetImageList(m_images, LVSIL_SMALL);
  m_channels.InsertColumn(0, "频道", LVCFMT_LEFT, kChannelColumnWidth);
  ElementData* data = ElementsOf(m_gameId);
  if (data == nullptr) return;
  for (const auto& entry : data->GetChannels()) {
    const Channel& channel = entry.second;
    if (channel.name.empty()) continue;
    const int id = static_cast<int>(entry.first);
    // The channel id goes in as the row's item data; drawing and double clicks read it back from
    // there.
    m_channels.AddRow(std::vector<std::string>{channel.name}, id, false, 0, false);
    // A stored background of 0 counts as not set and becomes white. Text colours keep 0, which is
    // black as a COLORREF.
    m_backColors[id] = channel.backColor == 0 ? kWhite : channel.backColor;
    m_textColors[id] = channel.textColor;
  }
}

COLORREF CChatSetDlg::GetBackColor(int channelId) const {
  auto it = m_backColors.find(channelId);
  return it == m_backColors.end() || it->second == 0 ? kWhite : it->second;
}

COLORREF CChatSetDlg::GetTextColor(int channelId) const {
  auto it = m_textColors.find(channelId);
  return it == m_textColors.end() ? 0 : it->second;
}

// Asks for item and then subitem notifications, because the colours are set at the subitem stage.
// Returning the default at an earlier stage would end the chain and leave the rows uncoloured.
LRESULT CChatSetDlg::OnChannelDraw(int, LPNMHDR hdr, BOOL&) {
  auto* draw = reinterpret_cast<LPNMLVCUSTOMDRAW>(hdr);
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const int id = static_cast<int>(draw->nmcd.lItemlParam);
      draw->clrTextBk = GetBackColor(id);
      draw->clrText = GetTextColor(id);
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

// Leaves chosen untouched and returns false unless the colour dialog ends with IDOK.
bool CChatSetDlg::PickColor(const char* caption, COLORREF initial, COLORREF& chosen) {
  CMyColorDlg picker(initial);
  picker.SetTitle(caption);
  if (picker.DoModal(::GetActiveWindow()) != IDOK) return false;
  chosen = picker.GetColor();
  return true;
}

LRESULT CChatSetDlg::OnChannelDoubleClick(int, LPNMHDR hdr, BOOL&) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
  // A double click outside the rows reports an index of -1.
  if (click->iItem < 0 || click->iItem >= m_channels.GetItemCount()) return 1;
  const int id = static_cast<int>(m_channels.GetItemData(click->iItem));
  ElementData* data = ElementsOf(m_gameId);
  COLORREF color = 0;
  if (PickColor("文字背景色设置", GetBackColor(id), color)) {
    m_backColors[id] = color;
    if (data) data->SetChannelBackColor(static_cast<DWORD>(id), color);
  }
  if (!::IsWindow(m_hWnd)) return 1;  // closed while the colour dialog showed
  // Asked even when the background dialog was cancelled, as the two colours are chosen
  // independently.
  if (PickColor("文字前景色设置", GetTextColor(id), color)) {
    m_textColors[id] = color;
    if (data) data->SetChannelTextColor(static_cast<DWORD>(id), color);
  }
  if (!::IsWindow(m_hWnd)) return 1;
  // RedrawItems marks the rows for repainting; UpdateWindow makes that happen now.
  m_channels.RedrawItems(0, m_channels.GetItemCount() - 1);
  m_channels.UpdateWindow();
  return 1;
}

// Returns false only for an empty word list. Without a config nothing is stored or uploaded, yet
// the result is true.
bool CChatSetDlg::Apply() {
  const int source = IsDlgButtonChecked(IDC_CHATSET_USE2) == BST_CHECKED ? IDC_CHATSET_TEXT2 : IDC_CHATSET_TEXT1;
  std::string text = GetDlgItemText(source);
  // The limit counts bytes, so the cut goes through FitAnsi to avoid splitting a multi-byte
  // character.
  text.resize(FitAnsi(text.data(), text.size(), kMaxFilterBytes));
  if (text.empty()) {
    ShowMessageBox(m_hWnd, "敏感词组不能为空.", "", MB_OK);
    return false;
  }
  ConfigManager* config = ConfigOf(m_gameId);
  if (config == nullptr) return true;
  config->GetElementObject()->GetData().SetFilterWords(text, FilterKind());
  // Sending failures are not reported here.
  if (IsDlgButtonChecked(IDC_CHATSET_USE1) == BST_CHECKED) config->UploadTemplates(2);
  if (!m_reportMode) config->UploadTemplates(0);
  return true;
}

LRESULT CChatSetDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  Apply();
  if (!IsPage()) ShowWindow(SW_HIDE);
  return 0;
}

LRESULT CChatSetDlg::OnApply(WORD, WORD, HWND, BOOL&) {
  Apply();
  return 0;
}

// Colours picked by double click are already stored and are not undone here; typed filter words
// stay in their boxes unsaved.
LRESULT CChatSetDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  if (!IsPage()) ShowWindow(SW_HIDE);
  return 0;
}
