// What the notice editors share: the game's notice row target, the plan list
// over its data model, and the small steps every editor takes alike (the
// confirmation's server section, the date-time pickers, the content limit,
// the preview window).
//
// Threads: the notice row target's `row` runs on the command client's
// dispatch thread, under the target's lock; everything else on the
// user-interface thread. An editor withdraws its target before it is
// deleted; a reply already on its way then finds the target empty.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Notice.h"
#include "QueryCondition.h"
#include "Utility.h"
#include "dialogsetup.h"
#include "editwrapper.h"
#include "listctrlwrapperex.h"
#include "listviewdata.h"

// Posted by the plan's row handler to the editor (both parameters 0): a
// reply row, or the empty reply, arrived.
#define WM_NOTICE_ROWS (WM_APP + 0x3A2)

// Where the game's notice rows go: the editor whose query was sent last.
struct NoticeRowTarget {
  std::mutex lock;
  std::function<bool(const Notice&)> row;  // guarded by lock; empty once withdrawn
};

// Makes `target` the game's notice row handler (one per game, shared by
// every editor kind).
void SetGameNoticeRows(int gameId, const std::shared_ptr<NoticeRowTarget>& target);
// Empties `target` (waiting for a row being handled) and withdraws the
// game's handler when it is still this target's.
void WithdrawGameNoticeRows(int gameId, NoticeRowTarget* target);

// A plan list (a virtual list) over its data model, whose last column "nid"
// (the notice id) the list does not show.
class NoticePlan {
 public:
  // The editor's row handler, on the dispatch thread: appends the notice's
  // row to Data() unless it is the empty reply (id and server 0).
  using RowHandler = std::function<bool(const Notice&)>;

  NoticePlan(int gameId, std::vector<std::string> columns);
  ~NoticePlan();
  NoticePlan(const NoticePlan&) = delete;
  NoticePlan& operator=(const NoticePlan&) = delete;

  // Attaches the list: icon 216 in a 32 x 32 image list, every column but
  // "nid", the model as its data source.
  void Attach(HWND list);
  // Empties list and model, starts the refresh timer (800 ms), makes this
  // plan the game's row target and asks for the notices of `kind` and
  // `state`. Each reply row: WM_NOTICE_ROWS is posted to `notify`, then
  // `row` runs.
  void Query(int kind, int state, HWND notify, RowHandler row);
  // Withdraws the row target (the destructor does it too).
  void Withdraw();

  CListViewData& Data() { return m_shared->data; }
  CListCtrlWrapperEx& List() { return m_list; }
  // The model's cell by column title; "" when no such row or column.
  std::string Cell(int row, const std::string& title);
  // The row's "nid"; -1 when the model has no such row.
  int NoticeId(int row);
  std::vector<int> AllRows();
  // Removes rows from the model and sets the list's item count.
  void DeleteRows(const std::vector<int>& rows);
  // Withdraws the notice of each row the model holds through `notice`
  // (its id, the logged-in GM, the zone of its "服务器" cell, the time now
  // as its start, its content; the other fields as the caller set them),
  // then deletes the rows.
  void RemoveRows(const std::vector<int>& rows, Notice& notice);
  // Keeps only the rows the filter matches: the `timeTitle` cell strictly
  // between its times (texts compared), GM, server, country (when
  // `countryTitle` is not empty; else the criterion is ignored) equal and
  // the content contained, each when the filter's field is not empty.
  void ApplyFilter(const NoticeCondition& filter, const std::string& timeTitle, const std::string& countryTitle);

 private:
  struct Shared : NoticeRowTarget {
    CListViewData data;  // its own lock
  };

  const int m_gameId;
  const std::vector<std::string> m_columns;
  std::shared_ptr<Shared> m_shared;
  CListCtrlWrapperEx m_list;
  HIMAGELIST m_images = nullptr;  // owned
};

// The first part of every confirmation: the chosen servers, by how many of
// the game's servers in use they are.
std::string NoticeServerSection(int gameId, const std::vector<int>& servers);
// The tree and the plan replies name a server by its zone number (the low
// half of the zone id); a notice carries the whole zone id.
// The name of the zone with that number; "" when the game has none.
std::string NoticeZoneName(int gameId, DWORD number);
// The whole zone id of the zone with that number; 0 when the game has none.
DWORD NoticeZoneOfNumber(int gameId, int number);
// The whole zone id of a server name among all zones; -1 when none has it.
DWORD NoticeZoneId(int gameId, const std::string& name);
// A date-time picker's value with seconds and milliseconds set to 0 (0 when
// it holds none); PickerTime and SetPickerTime are the dialogs' own.
time_t PickerMinute(HWND picker);
// The format "yyyy-MM-dd HH:mm".
void SetPickerFormat(HWND picker);
// Centres the editor on its owner, fades it in over 500 ms when asked, and
// gives it icon 128.
void OpenNoticeWindow(HWND wnd, bool fade);
// The content limit of the ordinary, important and shutdown editors: games
// 1 and 20 `wideBytes` bytes (and their delete-all button disabled), every
// other game 240, in characters for the UTF-8 games.
void LimitNoticeContent(HWND dlg, CEditWrapper& edit, int gameId, int wideBytes);
// The logged-in GM's name and rights of the game.
std::string NoticeGmName(int gameId);
void ShowNoticeControls(HWND dlg, int gameId, const PrivilegeMap& keys);
// Opens a new preview window for the game with the text and the number.
void OpenNoticePreview(int gameId, const std::string& text, long long number);
// The start and stop rules of the ordinary and important editors, after a
// change of the start picker (`startChanged`) or the stop picker: `start`
// and `stop` hold the pickers' values and are corrected with their pickers
// (through `setPicker`: picker id, time); `message` shows a message.
void ApplyNoticeTimeRules(bool startChanged, time_t& start, time_t& stop,
                          const std::function<void(const char*)>& message,
                          const std::function<void(int, time_t)>& setPicker);
// Asks "删除全部公告？" (`all`) or "删除当前所选公告？" (Yes and No); true on Yes.
bool ConfirmNoticeRemoval(HWND owner, bool all);
// Publishes `notice` to each server in order and empties the content edit
// after each success; the first failure shows "公告发布失败." and ends it.
void PublishToServers(HWND dlg, Notice& notice, const std::vector<int>& servers);
// A double click on the plan list (other lists: false): the row's details
// (caption "公告信息"), each title with its cell, then the content.
bool ShowPlanRowDetails(HWND owner, NoticePlan& plan, LPNMHDR hdr, const std::vector<std::string>& titles);
