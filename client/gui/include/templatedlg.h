// CTemplateDlg<T>: the template dialogs (template 235). A GM keeps four
// lists of texts per game (notice, chat, punishment and batch-reply
// templates); each dialog shows one list, adds, changes and deletes entries
// in the game's store and sends the whole list to the server after every
// change. As a picker (a notice editor's) OK copies the confirmed text into
// the target window; as a page of the template manager OK and Cancel are
// hidden.
//
// A change that would make the list's joined text ("\r\n" after every
// entry) longer than the 4095 bytes the upload carries is refused with a
// message box: store, list and server stay as they were.
//
// Every open dialog on the same list of the same game refills its rows after
// a change made elsewhere (TemplatePeers), so a row index always names the
// stored entry it shows.
//
// User-interface thread only.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "Utility.h"
#include "atlwtl/dialogresize.h"
#include "atlwtl/sortlistview.h"
#include "dialogsetup.h"
#include "editwrapper.h"
#include "modlessdlg.h"
#include "resource.h"
#include "templatepeers.h"

class ConfigManager;

// One template list of a game: its title, its store in the game's
// configuration and the kind under which ConfigManager::UploadTemplates
// sends it.
struct TemplateStore {
  int kind;
  const char* title;
  std::vector<std::string> (*get)(ConfigManager& config);
  // Replaces entry `index`, or appends when it is out of range.
  void (*set)(ConfigManager& config, int index, const std::string& text);
  // An index out of range changes nothing.
  void (*remove)(ConfigManager& config, int index);
};

extern const TemplateStore kNoticeTemplateStore;
extern const TemplateStore kChatTemplateStore;
extern const TemplateStore kPunishTemplateStore;
extern const TemplateStore kBatchReplyTemplateStore;

// The store's list of the game; empty for an unknown game.
std::vector<std::string> ReadTemplates(const TemplateStore& store, int gameId);
// The store call, then the upload of the whole list (a failed send is
// logged; the store keeps the change).
void WriteTemplate(const TemplateStore& store, int gameId, int index, const std::string& text);
void EraseTemplate(const TemplateStore& store, int gameId, int index);
// Whether the list, each entry followed by "\r\n", fits the 4095 bytes of
// the upload.
bool TemplatesFitUpload(const std::vector<std::string>& list);
// Whether setting entry `index` of the store to `text` (appending when out
// of range) keeps the list within the upload; when not, says so in a message
// box owned by `owner` and returns false.
bool CheckTemplateFits(HWND owner, const TemplateStore& store, int gameId, int index, const std::string& text);
// The most bytes of a joined list that the upload carries.
constexpr std::size_t kTemplateUploadBytes = 4095;

// The list of a template dialog: its rows stay in store order, so a click
// on the column header does not sort them.
class CTemplateListCtrl : public CSortListViewCtrlImpl<CTemplateListCtrl> {
 public:
  BEGIN_MSG_MAP(CTemplateListCtrl)
    MESSAGE_HANDLER(WM_NOTIFY, OnHeaderNotify)
    CHAIN_MSG_MAP(CSortListViewCtrlImpl<CTemplateListCtrl>)
  END_MSG_MAP()

 private:
  LRESULT OnHeaderNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled);
};

// Hides add/change and delete, then shows each whose right the game's GM holds.
void ShowTemplateButtons(HWND dlg, int gameId);
// The message box of an add or change with an empty text (no owner).
void ShowEmptyTemplateBox();

template <class T>
class CTemplateDlg {
 public:
  static constexpr int kTextLimit = 240;
  static constexpr int kColumnWidth = 650;
  // The most characters read from the text field for add and a row click,
  // and for OK.
  static constexpr int kReadChars = 248;
  static constexpr int kOkReadChars = 254;

  explicit CTemplateDlg(int gameId) : m_gameId(gameId) {}
  virtual ~CTemplateDlg() = default;
  CTemplateDlg(const CTemplateDlg&) = delete;
  CTemplateDlg& operator=(const CTemplateDlg&) = delete;

  // Removes entry `index` from the store and sends the list.
  virtual void RemoveTemplate(int /*index*/) {}
  // Replaces entry `index` (appends when out of range) and sends the list.
  virtual void SetTemplate(int /*index*/, const std::string& /*text*/) {}
  // The column and the rows from the store.
  virtual void InitTemplateList() {}

  BEGIN_MSG_MAP(CTemplateDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_TEMPLATE_SAVE, OnAddTemplate)
    COMMAND_ID_HANDLER(IDC_TEMPLATE_DELETE, OnDelTemplate)
    NOTIFY_HANDLER(IDC_TEMPLATE_LIST, NM_CLICK, OnListClick)
    MESSAGE_HANDLER(WM_TEMPLATES_CHANGED, OnTemplatesChanged)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  int m_gameId;
  std::string m_text;  // the text confirmed with OK; Cancel empties it
  CEditWrapper m_edit;
  CTemplateListCtrl m_list;
  HWND m_hWndTarget = nullptr;  // not owned: receives the confirmed text

 protected:
  // The hooks' shared bodies over T::Store().
  void FillRows(bool withColumn);
  void StoreAt(int index, const std::string& text) { WriteTemplate(T::Store(), m_gameId, index, text); }
  void EraseAt(int index) { EraseTemplate(T::Store(), m_gameId, index); }

 private:
  T* Self() { return static_cast<T*>(this); }
  std::string FieldText(int maxChars);
  // Pages of the manager are child windows: OK and Cancel never hide them.
  bool IsPage() { return (Self()->GetStyle() & WS_CHILD) != 0; }

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOK(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnAddTemplate(WORD, WORD, HWND, BOOL&);
  LRESULT OnDelTemplate(WORD, WORD, HWND, BOOL&);
  LRESULT OnListClick(int, LPNMHDR hdr, BOOL&);
  LRESULT OnTemplatesChanged(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);
};

// The four dialogs: one class per store. Each is created on the heap (it
// deletes itself with its window) or held by the template manager as a page
// (delete state 0).
template <const TemplateStore& S>
class CTemplateKindDlg : public CDialogResize<CTemplateKindDlg<S>>,
                         public CModlessDlg<CTemplateKindDlg<S>>,
                         public CTemplateDlg<CTemplateKindDlg<S>> {
 public:
  enum { IDD = IDD_TEMPLATE };
  explicit CTemplateKindDlg(int gameId) : CTemplateDlg<CTemplateKindDlg<S>>(gameId) {}
  static const TemplateStore& Store() { return S; }

  BEGIN_MSG_MAP_EX(CTemplateKindDlg)
    CHAIN_MSG_MAP(CTemplateDlg<CTemplateKindDlg<S>>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CDialogResize<CTemplateKindDlg<S>>)
    CHAIN_MSG_MAP(CModlessDlg<CTemplateKindDlg<S>>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CTemplateKindDlg)
    DLGRESIZE_CONTROL(IDC_TEMPLATE_LIST, DLSZ_SIZE_X)
    DLGRESIZE_CONTROL(IDC_TEMPLATE_TEXT, DLSZ_SIZE_X | DLSZ_SIZE_Y)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_TEMPLATE_SAVE, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_TEMPLATE_DELETE, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  void RemoveTemplate(int index) override { this->EraseAt(index); }
  void SetTemplate(int index, const std::string& text) override { this->StoreAt(index, text); }
  void InitTemplateList() override { this->FillRows(true); }
};

using CNoticeTmpDlg = CTemplateKindDlg<kNoticeTemplateStore>;
using CChatTmpDlg = CTemplateKindDlg<kChatTemplateStore>;
using CPunishTmpDlg = CTemplateKindDlg<kPunishTemplateStore>;
using CBatReplyTmpDlg = CTemplateKindDlg<kBatchReplyTemplateStore>;

// A notice editor's notice-template picker: created on the first Show,
// shown again on later ones; its OK replaces the target's text. The picker
// deletes itself with its window and empties the holder's pointer as soon as
// it is released; the holder closes it when it goes.
class NoticeTemplatePicker {
 public:
  NoticeTemplatePicker() = default;
  ~NoticeTemplatePicker();
  NoticeTemplatePicker(const NoticeTemplatePicker&) = delete;
  NoticeTemplatePicker& operator=(const NoticeTemplatePicker&) = delete;

  // False when the picker's window cannot be created.
  bool Show(int gameId, HWND target);
  // The picker until it is released, else null.
  CNoticeTmpDlg* Get() const { return m_picker; }

 private:
  CNoticeTmpDlg* m_picker = nullptr;  // not owned: its slot (SetSlot), emptied when it is released
};

// ---- CTemplateDlg<T> ----

template <class T>
std::string CTemplateDlg<T>::FieldText(int maxChars) {
  std::string text(static_cast<std::size_t>(maxChars) + 1, '\0');
  const int n = ::GetDlgItemTextA(Self()->m_hWnd, IDC_TEMPLATE_TEXT, &text[0], maxChars + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

template <class T>
void CTemplateDlg<T>::FillRows(bool withColumn) {
  if (withColumn) {
    m_list.InsertColumn(0, T::Store().title, LVCFMT_LEFT);
    m_list.SetColumnWidth(0, kColumnWidth);
  }
  m_list.DeleteAllItems();
  const std::vector<std::string> list = ReadTemplates(T::Store(), m_gameId);
  for (std::size_t i = 0; i < list.size(); ++i) m_list.InsertItem(static_cast<int>(i), list[i].c_str());
}

template <class T>
LRESULT CTemplateDlg<T>::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  T* self = Self();
  self->DlgResize_Init(false, false, WS_CLIPCHILDREN);
  OpenWithIcon(self->m_hWnd, false);
  ShowTemplateButtons(self->m_hWnd, m_gameId);
  m_edit.SubclassWindow(self->GetDlgItem(IDC_TEMPLATE_TEXT));
  m_edit.SetMaxLength(kTextLimit, false);
  m_list.SubclassWindow(self->GetDlgItem(IDC_TEMPLATE_LIST));
  m_list.SetExtendedListViewStyle(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  ::SendMessageA(m_list.m_hWnd, LVM_SETOUTLINECOLOR, 0, 0);
  self->InitTemplateList();
  TemplatePeers::Add(self->m_hWnd, m_gameId, T::Store().kind);
  return TRUE;
}

template <class T>
LRESULT CTemplateDlg<T>::OnOK(WORD, WORD, HWND, BOOL&) {
  m_text = FieldText(kOkReadChars);
  // A target that is gone (its editor closed) gets nothing.
  if (!m_text.empty() && m_hWndTarget != nullptr && ::IsWindow(m_hWndTarget))
    ::SetWindowTextA(m_hWndTarget, m_text.c_str());
  if (!IsPage()) Self()->ShowWindow(SW_HIDE);
  return 0;
}

template <class T>
LRESULT CTemplateDlg<T>::OnCancel(WORD, WORD, HWND, BOOL&) {
  m_text.clear();
  if (!IsPage()) Self()->ShowWindow(SW_HIDE);
  return 0;
}

template <class T>
LRESULT CTemplateDlg<T>::OnAddTemplate(WORD, WORD, HWND, BOOL&) {
  const std::string text = FieldText(kReadChars);
  if (text.empty()) {
    ShowEmptyTemplateBox();
    return 0;
  }
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (!CheckTemplateFits(Self()->m_hWnd, T::Store(), m_gameId, row, text)) return 0;
  if (row >= 0)
    m_list.SetItemText(row, 0, text.c_str());
  else
    m_list.InsertItem(m_list.GetItemCount(), text.c_str());
  Self()->SetTemplate(row, text);
  TemplatePeers::NotifyOthers(Self()->m_hWnd, m_gameId, T::Store().kind);
  Self()->SetDlgItemText(IDC_TEMPLATE_TEXT, "");
  m_list.SetColumnWidth(0, LVSCW_AUTOSIZE);
  return 0;
}

template <class T>
LRESULT CTemplateDlg<T>::OnDelTemplate(WORD, WORD, HWND, BOOL&) {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return 0;
  m_list.DeleteItem(row);
  Self()->RemoveTemplate(row);
  TemplatePeers::NotifyOthers(Self()->m_hWnd, m_gameId, T::Store().kind);
  return 0;
}

template <class T>
LRESULT CTemplateDlg<T>::OnListClick(int, LPNMHDR hdr, BOOL&) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
  if (click->iItem < 0) return 0;
  std::string text = m_list.GetItemText(click->iItem, 0);
  text.resize(FitAnsi(text.data(), text.size(), static_cast<std::size_t>(kReadChars)));  // whole characters
  Self()->SetDlgItemText(IDC_TEMPLATE_TEXT, text.c_str());
  return 0;
}

template <class T>
LRESULT CTemplateDlg<T>::OnTemplatesChanged(UINT, WPARAM, LPARAM, BOOL&) {
  FillRows(false);
  return 0;
}

template <class T>
LRESULT CTemplateDlg<T>::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  TemplatePeers::Remove(Self()->m_hWnd);
  bHandled = FALSE;
  return 0;
}
