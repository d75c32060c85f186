// The template manager's four lists against the real relay server
// (relay_e2e.sh starts it with the databases): each list is changed through
// its page as a GM would, the local lists are then emptied and the command
// connection dropped; after the re-login the relay hands every list back, in
// the order the pages showed.
#include "relaygame.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "GameAppManager.h"
#include "dialogharness.h"
#include "templatedlg.h"
#include "tempmanagerdlg.h"

namespace {

using namespace kestro::testing;

std::vector<std::string> Rows(HWND page) {
  std::vector<std::string> rows;
  for (int i = 0; i < ListRowCount(page, IDC_TEMPLATE_LIST); ++i) rows.push_back(ListCell(page, IDC_TEMPLATE_LIST, i, 0));
  return rows;
}

void Save(HWND page, const std::string& text) {
  SetText(page, IDC_TEMPLATE_TEXT, text);
  ASSERT_TRUE(Click(page, IDC_TEMPLATE_SAVE));
}

TEST(TemplatesHalvern, ListsChangedInTheManagerComeBackAtTheNextLogin) {
  ASSERT_NE(UseResourceLibrary(), nullptr);
  UiLoop ui;
  MessageBoxScript boxes;
  const RelayScript script;
  ASSERT_NO_FATAL_FAILURE(StartRelayGame(ui, script));
  GameApp* app = GameAppManager::Instance().GetGameApp(5);
  ConfigManager& config = *app->GetConfigManager();
  config.SetBaseDir(script.dir);
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, config));  // the login's template replies are in

  auto* manager = new CTempManagerDlg(5);
  manager->m_deleteState = 0;  // the test deletes it
  ASSERT_TRUE(manager->ShowDlg(true, nullptr));
  const struct {
    const TemplateStore* store;
    HWND page;
    int tab;
  } lists[] = {{&kNoticeTemplateStore, manager->NoticePage(), 0},
               {&kChatTemplateStore, manager->ChatPage(), 3},
               {&kPunishTemplateStore, manager->PunishPage(), 2},
               {&kBatchReplyTemplateStore, manager->BatchReplyPage(), 5}};
  std::vector<std::vector<std::string>> shown;
  for (const auto& l : lists) {
    SCOPED_TRACE(l.store->title);
    HWND tabs = manager->Tabs();
    RECT r{};
    ASSERT_TRUE(TabCtrl_GetItemRect(tabs, l.tab, &r));
    ClickAt(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ASSERT_TRUE(::IsWindowVisible(l.page));
    ASSERT_TRUE(::IsWindowVisible(::GetDlgItem(l.page, IDC_TEMPLATE_SAVE))) << "no right to add";
    // Whatever the GM had goes; three are added, the first deleted, the last changed.
    while (ListRowCount(l.page, IDC_TEMPLATE_LIST) > 0) {
      SelectListRow(l.page, IDC_TEMPLATE_LIST, 0);
      ASSERT_TRUE(Click(l.page, IDC_TEMPLATE_DELETE));
    }
    for (const char* text : {"e2e-一", "e2e-二", "e2e-三"}) ASSERT_NO_FATAL_FAILURE(Save(l.page, text));
    SelectListRow(l.page, IDC_TEMPLATE_LIST, 0);
    ASSERT_TRUE(Click(l.page, IDC_TEMPLATE_DELETE));
    SelectListRow(l.page, IDC_TEMPLATE_LIST, 1);
    ASSERT_NO_FATAL_FAILURE(Save(l.page, std::string("e2e-三改") + l.store->title));
    shown.push_back(Rows(l.page));
    ASSERT_EQ(shown.back().size(), 2u);
    EXPECT_EQ(l.store->get(config), shown.back());
  }
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, config));  // the uploads are stored

  // Forget the lists here; the re-login's replies must bring them back.
  for (const auto& l : lists)
    while (!l.store->get(config).empty()) l.store->remove(config, 0);
  std::mutex lock;
  std::vector<int> answers;
  app->GetPrivilegeManager()->SetAuthHandler([&](int, unsigned char ret) {
    std::lock_guard<std::mutex> g(lock);
    answers.push_back(ret);
  });
  app->GetClient(1)->DropConnectionForTesting();
  ASSERT_TRUE(ui.PumpUntil([&] {
    std::lock_guard<std::mutex> g(lock);
    return !answers.empty();
  }, 20000)) << "no re-login";
  {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(answers.front(), 1);
  }
  ASSERT_NO_FATAL_FAILURE(RoundTrip(ui, config));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(lists[i].store->title);
    EXPECT_EQ(lists[i].store->get(config), shown[i]);
  }
  app->GetPrivilegeManager()->SetAuthHandler(nullptr);
  manager->CloseDialog(0);
  delete manager;
}

}  // namespace
