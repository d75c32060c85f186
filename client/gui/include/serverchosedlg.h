// The server choice dialogs (template 206): the GM ticks servers, countries
// and chat channels for a monitor; on confirmation the ticked zones are
// subscribed and the unticked ones that this dialog subscribed are
// unsubscribed, and the choice goes to the owner.
//   CServerChoseDlg          chat monitors: ChatManager, channel filters
//   CServerChoseForReportDlg report monitor: ReportManager
//   CServerChoseForBlogDlg   blog and avatar reports: ReportBlogManager, no
//                            channel list
// An owner creates its one dialog on its first request, sets itself as owner
// and shows it with ShowDlg; confirm and cancel only hide the dialog, so the
// ticks and the subscribed-zone marks stay from one use to the next. The
// window is destroyed when the owner closes it or by the close-all message;
// an owner that keeps the dialog (an OwnedModeless) sets m_deleteState to 0
// before the first ShowDlg.
//
// Threads: user-interface thread only (the managers send on the game's chat
// connection).
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atlwtl/controls.h"
#include "atlwtl/dialogresize.h"
#include "modlessdlg.h"
#include "resource.h"
#include "servertree.h"

// Zone number -> the server's text in the tree, then the names of its ticked
// countries in tree order.
using ChosenServers = std::map<int, std::vector<std::string>>;

// What the owner of a choice dialog offers: the chat and report monitors
// take the channels and the servers, the blog report dialog the servers
// (keeping their zone numbers). Called on the user-interface thread.
class CServerChoiceOwner {
 public:
  virtual ~CServerChoiceOwner() = default;
  // The chosen channel ids, top to bottom; 0 for a ticked "全选" row.
  virtual void SetChosenChannels(const std::vector<int>& channels) = 0;
  virtual void SetChosenServers(const ChosenServers& servers) = 0;
  // Shows the owner's window (its ShowDlg with show = true).
  virtual void ShowOwner() = 0;
  // True for the automatic chat monitor: its channels go to the automatic
  // chat filter instead of the sensitive-word filter.
  virtual bool IsAutomaticMonitor() const { return false; }
  // The choice was cancelled, or close-all reached the dialog. An owner
  // whose own window was never made has no use left: it hands the dialog
  // over (the dialog then deletes itself with its window), deletes itself
  // and answers true. Default: keeps everything.
  virtual bool DropIfUnused() { return false; }
};

// DropIfUnused of an owner that keeps its choice dialog in `choice`.
template <class Owner, class Choice, class Deleter>
bool DropWindowlessOwner(Owner* owner, std::unique_ptr<Choice, Deleter>& choice) {
  if (owner->m_hWnd != nullptr || !choice) return false;
  Choice* dlg = choice.release();
  dlg->SetOwner(nullptr);
  dlg->m_deleteState = 1;  // its own now: goes with its window
  delete owner;
  return true;
}

class CServerChoseDlg : public CModlessDlg<CServerChoseDlg>, public CDialogResize<CServerChoseDlg> {
 public:
  enum { IDD = IDD_SERVERCHOSE };

  explicit CServerChoseDlg(int gameId);
  ~CServerChoseDlg() override;

  BEGIN_MSG_MAP(CServerChoseDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnConfirm)
    COMMAND_ID_HANDLER(IDCANCEL, OnHide)
    MESSAGE_HANDLER(WM_CLOSE_ALL_MODELESS, OnCloseAll)
    COMMAND_ID_HANDLER(IDC_SERVERCHOSE_RELOAD, OnReload)
    COMMAND_ID_HANDLER(IDC_SERVERCHOSE_GROUPS, OnServerGroups)
    NOTIFY_HANDLER(IDC_SERVERCHOSE_CHANNELS, LVN_ITEMCHANGED, OnChannelItemChanged)
    CHAIN_MSG_MAP(CDialogResize<CServerChoseDlg>)
    REFLECT_NOTIFICATIONS()
    CHAIN_MSG_MAP(CModlessDlg<CServerChoseDlg>)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CServerChoseDlg)
    DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
    DLGRESIZE_CONTROL(IDC_SERVERCHOSE_RELOAD, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  // Fills the channel list (the blog variant hides it instead).
  virtual void InitChoiceList();
  // The visitor of the tree walk: collects the chosen servers and
  // subscribes or unsubscribes through the class's manager.
  virtual void VisitTreeItem(HTREEITEM item);
  // The confirmation: walk, channels, the owner's calls, hide.
  virtual void ApplyChoice();

  // The owner (not owned; null: none) must outlive the dialog's use, or
  // withdraw itself with SetOwner(nullptr).
  void SetOwner(CServerChoiceOwner* owner) { m_owner = owner; }
  int GetGameId() const { return m_gameId; }
  const std::vector<int>& GetChosenChannels() const { return m_chosenChannels; }
  const ChosenServers& GetChosenServers() const { return m_chosenServers; }
  // Whether this dialog holds a subscription of the zone number.
  bool IsSubscribed(int zone) const;
  CServerTree& ServerTree() { return m_serverTree; }

 protected:
  // A manager's add-zone or remove-zone call: GM name, zone id; true when
  // the command was sent.
  using ZoneCall = std::function<bool(const std::string& gmName, DWORD zoneId)>;

  // The visitor's work with the class's manager calls.
  void Visit(HTREEITEM item, const ZoneCall& add, const ZoneCall& remove);
  // Steps shared by every variant: chosen servers from the walk, channel ids
  // from the ticked rows.
  void CollectChoice();

  const int m_gameId;
  std::vector<int> m_chosenChannels;
  ChosenServers m_chosenServers;
  // The zones this dialog subscribed: zone number -> the zone id it was
  // subscribed with (so that it is unsubscribed with the same id).
  std::map<int, DWORD> m_subscribed;
  CListViewCtrl m_channels;
  CImageList m_images;  // owned; destroyed with the dialog
  CServerTree m_serverTree;
  CServerChoiceOwner* m_owner = nullptr;  // not owned

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnConfirm(WORD, WORD, HWND, BOOL&);
  LRESULT OnHide(WORD, WORD, HWND, BOOL&);
  LRESULT OnCloseAll(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnReload(WORD, WORD, HWND, BOOL&);
  LRESULT OnServerGroups(WORD, WORD, HWND, BOOL&);
  LRESULT OnChannelItemChanged(int, LPNMHDR hdr, BOOL&);
};

class CServerChoseForReportDlg : public CServerChoseDlg {
 public:
  explicit CServerChoseForReportDlg(int gameId) : CServerChoseDlg(gameId) {}
  void VisitTreeItem(HTREEITEM item) override;
  void ApplyChoice() override;
};

class CServerChoseForBlogDlg : public CServerChoseDlg {
 public:
  explicit CServerChoseForBlogDlg(int gameId) : CServerChoseDlg(gameId) {}
  void InitChoiceList() override;
  void VisitTreeItem(HTREEITEM item) override;
  void ApplyChoice() override;
};
