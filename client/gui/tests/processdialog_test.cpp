// Opening the main window's dialogs: a dialog whose window cannot be made
// is deleted exactly once and leaves no pointer behind; the process's dialog
// is made once, switched to the game of each use, and forgotten when its
// window goes.
#include <gtest/gtest.h>

#include "dialogharness.h"
#include "modlessdlg.h"
#include "processdialog.h"
#include "resource.h"

using namespace kestro::testing;

namespace {

const int kMissingTemplate = 9999;

// A dialog on template `Id` that counts its deletions; with `destroyInInit`
// its window goes while it is being made.
template <int Id>
class CCountedDlg : public CModlessDlg<CCountedDlg<Id>> {
 public:
  enum { IDD = Id };
  explicit CCountedDlg(int gameId) : m_gameId(gameId) {}
  ~CCountedDlg() override {
    ++deleted;
    if (instance == this) instance = nullptr;
  }
  void SetGameId(int gameId) { m_gameId = gameId; }

  BEGIN_MSG_MAP(CCountedDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    CHAIN_MSG_MAP(CModlessDlg<CCountedDlg<Id>>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (destroyInInit) ::DestroyWindow(this->m_hWnd);
    return TRUE;
  }

  int m_gameId;
  static int deleted;
  static bool destroyInInit;
  static CCountedDlg* instance;  // not owned: the dialog deletes itself and clears it
};
template <int Id>
int CCountedDlg<Id>::deleted = 0;
template <int Id>
bool CCountedDlg<Id>::destroyInInit = false;
template <int Id>
CCountedDlg<Id>* CCountedDlg<Id>::instance = nullptr;

using CMissingDlg = CCountedDlg<kMissingTemplate>;
using CShownDlg = CCountedDlg<IDD_GMMANAGE>;

class ProcessDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    CMissingDlg::deleted = CShownDlg::deleted = 0;
    CShownDlg::destroyInInit = false;
  }
};

TEST_F(ProcessDialogTest, ADialogWhoseWindowCannotBeMadeIsDeletedOnceAndForgotten) {
  const struct {
    const char* what;
    bool process;  // one per process, else new per use
    bool destroyInInit;
  } cases[] = {{"new, no template", false, false},
               {"process, no template", true, false},
               {"new, destroyed while made", false, true},
               {"process, destroyed while made", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CShownDlg::destroyInInit = c.destroyInInit;
    int deleted = 0;
    if (c.destroyInInit) {
      const int before = CShownDlg::deleted;
      EXPECT_EQ(nullptr, c.process ? ShowProcessDialogForGame(CShownDlg::instance, 7) : ShowNewDialog<CShownDlg>(7));
      EXPECT_EQ(nullptr, CShownDlg::instance);
      deleted = CShownDlg::deleted - before;
    } else {
      const int before = CMissingDlg::deleted;
      EXPECT_EQ(nullptr,
                c.process ? ShowProcessDialogForGame(CMissingDlg::instance, 7) : ShowNewDialog<CMissingDlg>(7));
      EXPECT_EQ(nullptr, CMissingDlg::instance);
      deleted = CMissingDlg::deleted - before;
    }
    ui.PumpPending();
    EXPECT_EQ(1, deleted);
  }
}

TEST_F(ProcessDialogTest, TheProcessDialogIsMadeOnceFollowsTheGameAndIsForgottenWithItsWindow) {
  CShownDlg* first = ShowProcessDialogForGame(CShownDlg::instance, 7);
  ASSERT_NE(nullptr, first);
  ::ShowWindow(*first, SW_HIDE);
  EXPECT_EQ(first, ShowProcessDialogForGame(CShownDlg::instance, 9));
  EXPECT_EQ(9, first->m_gameId);
  EXPECT_TRUE(::IsWindowVisible(*first));
  EXPECT_EQ(first, ShowProcessDialog(CShownDlg::instance, 11));
  EXPECT_EQ(9, first->m_gameId) << "kept its game";
  SendCloseAllToModelessWindows();
  ui.PumpPending();
  EXPECT_EQ(1, CShownDlg::deleted);
  EXPECT_EQ(nullptr, CShownDlg::instance);
  CShownDlg* second = ShowProcessDialogForGame(CShownDlg::instance, 7);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, CShownDlg::instance);
  second->CloseDialog(0);
  ui.PumpPending();
  EXPECT_EQ(2, CShownDlg::deleted);
  EXPECT_EQ(nullptr, CShownDlg::instance);
}

}  // namespace
