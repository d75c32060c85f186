// Web-page hosting on the program's side: the page-callable dispatch table,
// page events reaching the dialog, click handlers, the web-page dialog's
// lifetime, script calls and element visibility through a recording page,
// and the real browser control of template IDD_WEBHOST.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atlwtl/atlwtl.h"
#include "atlwtl/comptr.h"
#include "dialogharness.h"
#include "iewrapper.h"
#include "modlessdlg.h"
#include "recordingpage.h"
#include "resource.h"
#include "testelement.h"
#include "webhostdlg.h"

using namespace kestro::testing;

namespace {

// Counts destructor runs. Tests set it back to 0 before each dialog they count, so 1 after closing
// means one deletion, and 1 again after more pumping means no second one.
int g_deleted = 0;  // RecordingHostDlg objects deleted

// Fields copied out of the WebCtrlEvent while its message is handled, so a test can check them
// after the page call has returned.
struct SeenEvent {
  HWND from;
  UINT id;
  int32_t code;
  IHTMLElement* element;  // not owned; compared only
};

// A web-page dialog that records the page events reaching it.
class RecordingHostDlg : public CWebHostDlg {
 public:
  using CWebHostDlg::CWebHostDlg;
  ~RecordingHostDlg() override { ++g_deleted; }

  // OnSeen has to stand before the chain: the map is walked in order, and the base class map would
  // otherwise get the event first and could end the walk.
  BEGIN_MSG_MAP(RecordingHostDlg)
    MESSAGE_HANDLER(WM_WEBCTRL_EVENT, OnSeen)
    CHAIN_MSG_MAP(CWebHostDlg)
  END_MSG_MAP()

  LRESULT OnSeen(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    const auto* e = reinterpret_cast<const WebCtrlEvent*>(lParam);
    seen.push_back({e->hwndFrom, e->idFrom, e->code, e->element});
    // Leaves the event unhandled, so the map goes on to CWebHostDlg. Without this the base class
    // would not see page events, and neither the registered handlers nor OnPageInitialize would
    // run.
    handled = FALSE;
    return 0;
  }
  void OnPageInitialize() override { ++initialised; }

  std::vector<SeenEvent> seen;
  int initialised = 0;
};

// The page's call of window.external.<id>(args...): arguments in page
// order, passed last first as automation does.
HRESULT PageCall(IDispatch* external, DISPID id, std::vector<VARIANT> args) {
  // DISPPARAMS holds the last argument first, so {a, b} is passed as {b, a}. The copies are
  // shallow and are not cleared here, which fits the borrowed pointers made by Object and Text.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // Initialised before the call so that VariantClear has a valid variant even when Invoke refuses
  // the call and writes no result.
  VARIANT result;
  ::VariantInit(&result);
  HRESULT hr = external->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                nullptr);
  ::VariantClear(&result);
  return hr;
}

// Wraps a pointer without AddRef, so the variant must not be passed to VariantClear, which would
// release a reference it does not own. A null object gives VT_DISPATCH with a null pointer, the
// "no object at all" case below.
VARIANT Object(IDispatch* object) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = object;  // borrowed: the caller keeps its reference
  return v;
}

// The text is not allocated with SysAllocString, so this variant must not be cleared or freed
// either.
VARIANT Text(const wchar_t* text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = const_cast<BSTR>(text);  // read only by the callee
  return v;
}

class WebHostTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    g_deleted = 0;
  }
  void TearDown() override {
    // The base class is torn down while OLE is still initialised, the reverse of the order in
    // SetUp.
    DialogTest::TearDown();
    ::OleUninitialize();
  }

  // Opens a dialog as its opener would: created without parent, listed, shown.
  RecordingHostDlg* Open(const std::string& url = "Z:\\kestro\\res\\page.htm") {
    // Allocated with new because the dialog deletes itself once its window is gone. The caller
    // must not delete it and must not use the pointer after closing.
    auto* dlg = new RecordingHostDlg(url);
    dlg->SetTitle("页面对话框");
    if (dlg->Create(nullptr) == nullptr) {
      // With no window created, nothing will trigger the self-deletion, so the object is freed by
      // hand.
      delete dlg;
      ADD_FAILURE() << "the web-page dialog was not created";
      return nullptr;
    }
    AddModelessWindow(*dlg);
    dlg->ShowWindow(SW_SHOWNORMAL);
    return dlg;
  }

  // Compares handle values and makes no window call, so it also works for a handle whose window
  // has already been destroyed.
  static bool Listed(HWND wnd) {
    for (const CWindow& w : g_modelessWindows)
      if (w.m_hWnd == wnd) return true;
    return false;
  }
};

TEST(WebCtrlDispatch, NamesAndCallsFollowTheTable) {
  CWebCtrlWrapper web;
  struct NameCase {
    std::vector<const wchar_t*> names;
    std::vector<DISPID> ids;
    HRESULT hr;
  } names[] = {
      {{L"onclick"}, {1}, S_OK},
      {{L"OnClick", L"Nope"}, {1, DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
      {{L"Nope", L"ONINITIALIZE"}, {DISPID_UNKNOWN, 5}, DISP_E_UNKNOWNNAME},
      {{L"OnClick", L"OnMouseOver", L"OnMouseOut", L"OnMouseMove", L"OnInitialize"}, {1, 2, 3, 4, 5}, S_OK},
  };
  for (const NameCase& c : names) {
    // The filler 99 is neither a valid id nor DISPID_UNKNOWN, so an entry that GetIDsOfNames
    // leaves unwritten shows up. For {OnClick, Nope} the known name must still get 1 although the
    // call as a whole fails.
    std::vector<DISPID> ids(c.names.size(), 99);
    EXPECT_EQ(web.GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(c.names.data()), static_cast<UINT>(c.names.size()),
                                LOCALE_SYSTEM_DEFAULT, ids.data()),
              c.hr);
    EXPECT_EQ(ids, c.ids) << "first name " << static_cast<const void*>(c.names[0]);
  }

  // Calls refused before any event is sent (the wrapper has no window).
  CComPtr<IHTMLElement> element;
  // Assigned to p directly, which takes over the reference made at creation without adding one.
  // That is why a count of 1 is the expected resting value later.
  element.p = TestElementCreate(L"x");
  VARIANT named = Object(element);
  DISPID namedId = 7;
  // Id 1 with one object is otherwise a proper call, so the named argument alone must cause the
  // refusal.
  DISPPARAMS withName{&named, &namedId, 1, 1};
  EXPECT_EQ(web.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // Ids run from 1 to 5, so 0 and 6 test both ends. Id 1 takes exactly one argument and is tried
  // with two and none; id 5 takes none and is tried with one.
  struct CallCase {
    DISPID id;
    std::vector<VARIANT> args;
    HRESULT hr;
  } calls[] = {
      {1, {Object(element), Object(element)}, DISP_E_BADPARAMCOUNT},
      {1, {}, DISP_E_BADPARAMCOUNT},
      {5, {Object(element)}, DISP_E_BADPARAMCOUNT},
      {6, {}, DISP_E_MEMBERNOTFOUND},
      {0, {}, DISP_E_MEMBERNOTFOUND},
      {1, {Text(L"not an object")}, DISP_E_TYPEMISMATCH},
  };
  for (const CallCase& c : calls) EXPECT_EQ(PageCall(&web, c.id, c.args), c.hr) << "id " << c.id;
  EXPECT_EQ(TestElementRefs(element), 1u);  // converted arguments were released

  IDispatch* self = nullptr;
  EXPECT_EQ(web.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, static_cast<IDispatch*>(&web));
  // Both calls return 1, so the value does not follow the number of references: a real count could
  // not stay at 1 across an AddRef and a Release. The wrapper lives as long as its holder, here
  // the stack, and self needs no Release.
  EXPECT_EQ(web.AddRef(), 1u);
  EXPECT_EQ(web.Release(), 1u);
}

TEST_F(WebHostTest, PageEventsReachTheDialogAndOnlyClicksRunHandlers) {
  RecordingHostDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  HWND control = dlg->GetDlgItem(IDC_WEBHOST_BROWSER);
  CComPtr<IHTMLElement> ban, plainEl;
  ban.p = TestElementCreate(L"ban");
  CComPtr<IDispatch> plain;
  plain.p = TestPlainObjectCreate();
  std::vector<IHTMLElement*> handled;
  dlg->RegisterCallback("ban", [&](IHTMLElement* e) { handled.push_back(e); });
  // The handler for the empty id is registered too, to show that a click without any element is
  // not treated as a click on an element without id.
  dlg->RegisterCallback("", [&](IHTMLElement* e) { handled.push_back(e); });

  IDispatch* external = &dlg->m_webCtrl;
  // Sent first, so it takes seen[0] and the event of cases[i] is found at seen[i + 1].
  ASSERT_EQ(PageCall(external, 5, {}), S_OK);
  EXPECT_EQ(dlg->initialised, 1);
  struct Case {
    DISPID id;
    VARIANT arg;
    int32_t code;
    IHTMLElement* element;
  } cases[] = {
      {2, Object(ban), WEBCTRL_MOUSEOVER, ban},
      {3, Object(ban), WEBCTRL_MOUSEOUT, ban},
      {4, Object(ban), WEBCTRL_MOUSEMOVE, ban},
      {1, Object(plain), WEBCTRL_CLICK, nullptr},    // an object that is no element
      {1, Object(nullptr), WEBCTRL_CLICK, nullptr},  // no object at all
  };
  for (const Case& c : cases) EXPECT_EQ(PageCall(external, c.id, {c.arg}), S_OK) << "id " << c.id;
  // One initialise event plus five cases gives six. No messages are pumped before this check, so
  // the events must arrive during the page calls themselves.
  ASSERT_EQ(dlg->seen.size(), 1 + std::size(cases));
  EXPECT_EQ(dlg->seen[0].code, WEBCTRL_INITIALIZE);
  EXPECT_EQ(dlg->seen[0].element, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(dlg->seen[i + 1].code, cases[i].code) << i;
    EXPECT_EQ(dlg->seen[i + 1].element, cases[i].element) << i;
    EXPECT_EQ(dlg->seen[i + 1].from, control) << i;
    EXPECT_EQ(dlg->seen[i + 1].id, static_cast<UINT>(IDC_WEBHOST_BROWSER)) << i;
  }
  EXPECT_TRUE(handled.empty()) << "mouse events and clicks without element run no handler";
  EXPECT_EQ(dlg->initialised, 1);
  // Back to the test's own reference: whatever the calls and events added has been released again.
  EXPECT_EQ(TestElementRefs(ban), 1u);
  dlg->CloseDialog();
}

TEST_F(WebHostTest, AClickRunsTheHandlerOfTheElementsIdBeforeThePageCallReturns) {
  RecordingHostDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  std::map<std::string, std::vector<IHTMLElement*>> ran;
  // id is captured by value because the loop variable ends with each pass; the literals it points
  // to stay valid.
  for (const char* id : {"ban", "", "中文"})
    dlg->RegisterCallback(id, [&ran, id](IHTMLElement* e) { ran[id].push_back(e); });
  // A second registration for the same id replaces the first. The separate key in ran tells which
  // of the two was run.
  dlg->RegisterCallback("ban", [&ran](IHTMLElement* e) { ran["ban (replaced)"].push_back(e); });

  // A missing id and an empty id both lead to the handler registered under the empty string, while
  // an unregistered id such as kick runs nothing and does not fall back to it.
  struct Case {
    const wchar_t* id;    // null: the element has no id attribute
    const char* handler;  // null: none runs
  } cases[] = {
      {L"ban", "ban (replaced)"},
      {L"kick", nullptr},
      {nullptr, ""},
      {L"", ""},
      {L"中文", "中文"},
      {L"BAN", nullptr},  // ids are compared exactly
  };
  for (const Case& c : cases) {
    ran.clear();
    CComPtr<IHTMLElement> element;
    element.p = TestElementCreate(c.id);
    ASSERT_EQ(PageCall(&dlg->m_webCtrl, 1, {Object(element)}), S_OK);
    if (c.handler == nullptr) {
      EXPECT_TRUE(ran.empty()) << (c.id ? "an id" : "no id");
    } else {
      // The size is checked before ran is indexed, since operator[] on a map inserts a missing key
      // and would hide that no handler ran.
      ASSERT_EQ(ran.size(), 1u) << c.handler;
      ASSERT_EQ(ran[c.handler].size(), 1u) << c.handler;
      EXPECT_EQ(ran[c.handler][0], element.p) << c.handler;
    }
  }
  dlg->CloseDialog();
}

TEST_F(WebHostTest, AHandlerClosingItsDialogIsDeletedOnceAfterUnwinding) {
  RecordingHostDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Handle and loop are fetched now because dlg is no longer valid after the page call below.
  HWND wnd = *dlg;
  CMessageLoop& loop = ui.Loop();
  std::string inHandler;
  dlg->RegisterCallback("close", [&](IHTMLElement*) {
    dlg->CloseDialog();
    // Still alive: the window is gone, the object waits for the message to end.
    inHandler = (dlg->m_hWnd == nullptr && dlg->m_deleteState == 2 && g_deleted == 0) ? "waiting" : "wrong";
    // Uses the object after its window is gone, as a handler may do with code that follows its
    // CloseDialog call.
    dlg->SetTitle("still usable");
  });
  CComPtr<IHTMLElement> element;
  element.p = TestElementCreate(L"close");
  // The handler closes the dialog inside this call, and the object is deleted while the call
  // unwinds. From here on dlg dangles, so the checks use just wnd, loop, element and the counter.
  EXPECT_EQ(PageCall(&dlg->m_webCtrl, 1, {Object(element)}), S_OK);
  EXPECT_EQ(inHandler, "waiting");
  EXPECT_EQ(g_deleted, 1);
  EXPECT_FALSE(::IsWindow(wnd));
  EXPECT_FALSE(Listed(wnd));
  EXPECT_EQ(loop.FilterCount(), 0u);
  // Runs whatever is still queued, to show that no late message deletes the object a second time.
  ui.PumpPending();
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(TestElementRefs(element), 1u);
}

TEST_F(WebHostTest, OkCancelAndCloseAllCloseAndDelete) {
  struct Case {
    const char* how;
    void (*close)(HWND);
  } cases[] = {
      {"IDOK", [](HWND w) { Command(w, IDOK); }},
      {"IDCANCEL", [](HWND w) { Command(w, IDCANCEL); }},
      {"close-all", [](HWND) { SendCloseAllToModelessWindows(); }},
  };
  for (const Case& c : cases) {
    g_deleted = 0;
    RecordingHostDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    HWND wnd = *dlg;
    EXPECT_TRUE(Listed(wnd)) << c.how;
    // An open dialog has one message filter in the loop. It must be gone after closing, or the
    // loop would call into a deleted object.
    EXPECT_EQ(ui.Loop().FilterCount(), 1u) << c.how;
    c.close(wnd);
    EXPECT_EQ(g_deleted, 1) << c.how;
    EXPECT_FALSE(::IsWindow(wnd)) << c.how;
    EXPECT_FALSE(Listed(wnd)) << c.how;
    EXPECT_EQ(ui.Loop().FilterCount(), 0u) << c.how;
  }
  // A dialog whose window goes with its owner, outside its own messages.
  CWindow owner(::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  g_deleted = 0;
  // Open is not used because it creates the dialog without an owner. Destroying the owner makes
  // Windows destroy the owned dialog too, so the deletion must also work when no message of the
  // dialog is being handled.
  auto* dlg = new RecordingHostDlg("about:blank");
  ASSERT_NE(dlg->Create(owner), nullptr);
  owner.DestroyWindow();
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(ui.Loop().FilterCount(), 0u);
}

TEST_F(WebHostTest, ScriptCallsNavigationAndVisibilityGoToThePage) {
  RecordingHostDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  auto owned = std::make_unique<RecordingPage>();
  // Kept for inspection after ownership moves to the wrapper by SetPage; valid until the dialog is
  // closed.
  RecordingPage* page = owned.get();
  page->DefineFunction("preview", "已预览");
  page->DefineFunction("set_servertime");
  CComPtr<IHTMLElement> ban, kick;
  ban.p = TestElementCreate(L"ban");
  kick.p = TestElementCreate(L"kick");
  // Gives the page a reference of its own, while ban keeps the one used for the checks below.
  ban->AddRef();
  page->AddElement(ban);
  kick->AddRef();
  page->AddElement(kick);
  dlg->m_webCtrl.SetPage(std::move(owned));
  CWebCtrlWrapper& web = dlg->m_webCtrl;

  VARIANT result;
  ::VariantInit(&result);
  EXPECT_TRUE(web.CallJScript("preview", {"公告标题", "内容 <b>2</b>"}, &result));
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(FromPageText(result.bstrVal), "已预览");
  ::VariantClear(&result);
  EXPECT_TRUE(web.CallJScript("set_servertime", {}, nullptr));
  // The failed call must leave the result empty and is not recorded, so three calls leave two
  // entries in page->calls.
  EXPECT_FALSE(web.CallJScript("undefined_function", {"x"}, &result));
  EXPECT_EQ(result.vt, VT_EMPTY);
  ASSERT_EQ(page->calls.size(), 2u);
  EXPECT_EQ(page->calls[0].name, "preview");
  EXPECT_EQ(page->calls[0].args, (std::vector<std::string>{"公告标题", "内容 <b>2</b>"}));
  EXPECT_EQ(page->calls[1].name, "set_servertime");
  EXPECT_TRUE(page->calls[1].args.empty());

  EXPECT_TRUE(web.Navigate("Z:\\kestro\\res\\chat.htm"));
  EXPECT_TRUE(web.NavigateResource(5));
  ASSERT_EQ(page->navigations.size(), 2u);
  EXPECT_EQ(page->navigations[0], "Z:\\kestro\\res\\chat.htm");
  // rfind with position 0 can match just at the start, so this checks the prefix. The resource
  // number 5 must follow the library's name.
  EXPECT_EQ(page->navigations[1].rfind("res://", 0), 0u) << page->navigations[1];
  EXPECT_NE(page->navigations[1].find("KestroRes.dll/5"), std::string::npos) << page->navigations[1];

  // An id the page does not have is skipped without affecting the others: ban is hidden and kick
  // is shown.
  dlg->ApplyElementVisibility({{"ban", false}, {"missing", true}, {"kick", true}});
  EXPECT_STREQ(TestElementDisplay(ban), L"none");
  EXPECT_STREQ(TestElementDisplay(kick), L"block");
  dlg->ApplyElementVisibility({{"ban", true}});
  EXPECT_STREQ(TestElementDisplay(ban), L"block");
  CComPtr<IHTMLDocument2> doc;
  // The recording page stands in for the browser and has no real document to give.
  EXPECT_FALSE(web.GetDocument(&doc));
  dlg->CloseDialog();
}

TEST_F(WebHostTest, TheTemplatesBrowserAttachesAndSizesWithTheDialog) {
  RecordingHostDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_NE(dlg->m_webCtrl.m_spWeb.p, nullptr);
  EXPECT_EQ(dlg->GetWindowText(), "页面对话框");
  EXPECT_NE(dlg->SendMessage(WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(dlg->SendMessage(WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_TRUE(dlg->m_webCtrl.Navigate("Z:\\kestro\\res\\other.htm"));
  EXPECT_FALSE(dlg->m_webCtrl.Attach(dlg->GetDlgItem(IDC_WEBHOST_BROWSER), -1)) << "attached twice";
  EXPECT_FALSE(dlg->m_webCtrl.CallJScript("f", {}, nullptr)) << "no document without an HTML engine";

  HWND control = dlg->GetDlgItem(IDC_WEBHOST_BROWSER);
  RECT before{}, after{};
  ::GetClientRect(control, &before);
  RECT w{};
  dlg->GetWindowRect(&w);
  // Grows the outer window by 40 by 30. The frame keeps its thickness, so the control's client
  // area must grow by the same amounts; comparing differences avoids depending on the template's
  // size or the font.
  dlg->SetWindowPos(nullptr, 0, 0, w.right - w.left + 40, w.bottom - w.top + 30, SWP_NOMOVE | SWP_NOZORDER);
  ::GetClientRect(control, &after);
  EXPECT_EQ(after.right - before.right, 40);
  EXPECT_EQ(after.bottom - before.bottom, 30);
  dlg->CloseDialog();
  EXPECT_EQ(g_deleted, 1);
}

TEST_F(WebHostTest, AKeyInTheDialogIsOfferedToThePage) {
  RecordingHostDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  HWND host = dlg->GetDlgItem(IDC_WEBHOST_BROWSER);
  struct Seen {
    std::vector<UINT> forwarded;
  } seen;
  // Has no captures, so that it converts to the plain function pointer SetWindowSubclass needs;
  // the record is reached through the data argument instead.
  auto spy = [](HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) -> LRESULT {
    // The message offered to the page travels as a MSG pointer in lParam. Other forwarded messages
    // are left out, since pumping may also bring WM_CHAR or paint messages.
    if (msg == WM_FORWARDMSG && lp != 0) {
      UINT m = reinterpret_cast<MSG*>(lp)->message;
      if (m == WM_KEYDOWN || m == WM_KEYUP) reinterpret_cast<Seen*>(data)->forwarded.push_back(m);
    }
    return ::DefSubclassProc(h, msg, wp, lp);
  };
  // The subclass holds the address of the local seen, so it has to be removed before this test
  // returns.
  ASSERT_TRUE(::SetWindowSubclass(host, spy, 1, reinterpret_cast<DWORD_PTR>(&seen)));
  ::SetForegroundWindow(*dlg);
  ::SetFocus(host);
  ASSERT_EQ(::GetFocus(), host);
  ::PostMessage(host, WM_KEYDOWN, 'A', 1);
  ::PostMessage(host, WM_KEYUP, 'A', 1);
  // The keys were posted, not sent, because a sent message goes straight to the window procedure
  // and bypasses the loop's filters, where the dialog can offer it to the page.
  ui.PumpPending();
  EXPECT_EQ(seen.forwarded, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  ::RemoveWindowSubclass(host, spy, 1);
  dlg->CloseDialog();
}

TEST_F(WebHostTest, AHostWithoutBrowserSaysSoOnceAndStaysOpen) {
  // Makes Open load the dialog template from the test program itself. The former instance is kept
  // and put back right after opening, before any assertion can leave the test.
  HINSTANCE library = _Module.SetResourceInstance(::GetModuleHandle(nullptr));  // the template above
  // Has to be set before Open, because the message box appears while the dialog is being opened.
  boxes.Expect("face view init failled.", IDOK);
  RecordingHostDlg* dlg = Open();
  _Module.SetResourceInstance(library);
  ASSERT_NE(dlg, nullptr);
  boxes.VerifyAndClear();
  std::vector<MessageBoxRecord> shown = boxes.Records();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "face view init failled.");
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].owner, dlg->m_hWnd);
  EXPECT_TRUE(::IsWindowVisible(*dlg));
  // With no browser attached the pointer stays null, and navigation and script calls report false
  // while the dialog remains usable and closes as usual.
  EXPECT_EQ(dlg->m_webCtrl.m_spWeb.p, nullptr);
  EXPECT_FALSE(dlg->m_webCtrl.Navigate("Z:\\kestro\\res\\page.htm"));
  EXPECT_FALSE(dlg->m_webCtrl.CallJScript("f", {}, nullptr));
  dlg->ApplyElementVisibility({{"ban", true}});  // nothing to change, nothing breaks
  Command(*dlg, IDCANCEL);
  EXPECT_EQ(g_deleted, 1);
}

}  // namespace
