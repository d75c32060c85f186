// Emoticons (code table, converter on a live rich edit, picker) and the chat
// window with a player: acceptance, sending, timers, ending, quick replies,
// links, the work log and the panel's chat-window steps, with a recording
// sender and a clock of the test's own.
#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>
#include <richole.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "ChatDlg.h"
#include "FaceCodeTable.h"
#include "FaceManager.h"
#include "FaceWnd.h"
#include "FileLog.h"
#include "PanelMessages.h"
#include "PluginState.h"
#include "QuorvelDlg.h"
#include "PluginTestSupport.h"
#include "QuorvelApp.h"
#include "RichEditPicConvert.h"
#include "User.h"
#include "atlwtl/comptr.h"
#include "atlwtl/messagebox.h"
#include "lifetimecanary.h"
#include "resource.h"

using namespace quorveltest;

namespace {

// Both the commands built for a chat window and the expected answers carry this GM name, and SetUp
// makes it the plug-in's own.
const char kGm[] = "客服小李";
// The asking time that ReturnQueue writes into a question. Tests set the clock relative to it, so
// a reply delay is simply the clock minus this value.
const std::uint32_t kAskTime = 1700000000;

// Time stands still until a test moves it, so limits can be checked to the second or millisecond.
// Elapsed time and the first-reply limit are tested through `now`, the 240-second reply timeout
// through `ms`; the two advance independently.
class TestClock final : public IChatClock {
 public:
  std::time_t Now() override { return now; }
  long ProcessorMs() override { return ms; }
  std::time_t now = kAskTime + 60;
  long ms = 5000;
};

class TestPanel final : public IChatPanel {
 public:
  // An account without an entry counts as not blinking. The lookup uses find because operator[]
  // would insert an entry and cannot be called on a const map.
  bool IsBlinking(DWORD accid) const override {
    const auto it = blinking.find(accid);
    return it != blinking.end() && it->second;
  }
  void StopBlink(DWORD accid) override {
    blinking[accid] = false;
    ++stops;
  }
  std::map<DWORD, bool> blinking;
  int stops = 0;
};

// Every test runs in a scratch folder holding res\emote and config.ini.
class Chat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(theApp.EnsureStarted());
    ASSERT_TRUE(m_scratch.Entered());
    m_dir = m_scratch.Path();
    ::CreateDirectoryA((m_dir + "\\res").c_str(), nullptr);
    ::CreateDirectoryA((m_dir + "\\res\\emote").c_str(), nullptr);
    // The scratch folder's name depends on the process id, so tests run in one process share it.
    // The pictures loaded by an earlier test are dropped before their files are copied over again.
    CFaceManager::Instance().Clear();
    const std::string emotes = WinePath(KESTRO_EMOTE_DIR);
    for (int n = 1; n <= CFaceCodeTable::kFaceCount; ++n) {
      const std::string name = "\\" + std::to_string(n) + ".jpg";
      ASSERT_TRUE(::CopyFileA((emotes + name).c_str(), (m_dir + "\\res\\emote" + name).c_str(), FALSE)) << emotes;
    }
    CFaceManager::Instance().Clear();
    // The path is relative and relies on the scratch folder being the current directory. The code
    // table is built from the manager's pictures, so the loading has to come before Build.
    CFaceManager::Instance().LoadFolder("res\\emote");
    CFaceCodeTable::Instance().Build(CFaceManager::Instance());
    CloseProcessLog();
    // The reset comes before the user, GM name, sender, panel window and server map are set,
    // because the values of this fixture must outlast it.
    ResetPluginState();
    GetCurrentUser() = CUser();
    GetCurrentUser().m_id = 1001;
    SetGmName(kGm);
    SetNetSender(&m_sender);
    SetPanelWindow(m_panelWindow.Handle());
    // The key is the full 32-bit zone id, with the zone in the upper half and the server in the
    // lower: 5:1 gives 0x00050001.
    GetServerMap()[0x00050001] = "五区一服";
    // No box may wait for a person, so each one is recorded as "text|caption" and answered with
    // m_answer. A null caption is recorded as empty text, since appending a null pointer to a
    // string is undefined.
    m_oldHook = SetMessageBoxHook([this](HWND, LPCTSTR text, LPCTSTR caption, UINT) {
      m_boxes.push_back(std::string(text) + "|" + (caption ? caption : ""));
      return m_answer;
    });
    // A bare rich edit for the converter and picker tests, which need no chat window around it.
    m_edit = ::CreateWindowExA(0, "RichEdit20A", "", WS_POPUP | ES_MULTILINE, 0, 0, 300, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(m_edit, nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(m_edit);
    // The installed hook captures this fixture, so it must be gone before the fixture is
    // destroyed. TearDown runs while the members still exist; the chat windows are deleted later,
    // by m_cleanup.
    SetMessageBoxHook(m_oldHook);
    ResetPluginState();
    CloseProcessLog();
  }

  // The plug-in log's text lines (without the time stamps).
  std::string LogText() { return CloseAndReadProcessLog(m_dir); }
  // The commands sent since the last call.
  std::vector<Bytes> TakeSent() {
    std::vector<Bytes> commands;
    // Each frame starts with a 32-bit length; skipping those four bytes leaves the bare command,
    // which tests compare with what Command or Private builds. The frames are cleared afterwards,
    // so a second call returns just what was sent in between.
    for (const Bytes& f : m_sender.Frames()) commands.emplace_back(f.begin() + 4, f.end());
    m_sender.Clear();
    return commands;
  }
  // Lists each embedded picture as its character position and its user value, which is the face
  // index: face 5 behind one character reads {1, 5}. A window that gives no OLE interface yields
  // an empty list.
  std::vector<std::pair<LONG, DWORD>> Pictures(HWND edit) {
    std::vector<std::pair<LONG, DWORD>> out;
    CComPtr<IRichEditOle> ole;
    ::SendMessage(edit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    if (!ole) return out;
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
      REOBJECT o{};
      o.cbStruct = sizeof(o);
      // No interfaces are requested, so the loop has none to release; the rich edit's own
      // interface is released by the smart pointer.
      if (SUCCEEDED(ole->GetObject(i, &o, REO_GETOBJ_NO_INTERFACES))) out.emplace_back(o.cp, o.dwUser);
    }
    return out;
  }
  // Reads the plain window text, at most 2047 bytes. Pictures do not come back as codes here;
  // tests that care about faces use RichEditToText instead.
  std::string Text(HWND edit) {
    char buffer[2048] = {0};
    ::GetWindowTextA(edit, buffer, sizeof(buffer));
    return buffer;
  }
  // A chat window accepted from the standard question (player "玩家甲",
  // account 777, queue id 31, zone 5:1).
  CChatDlg* Open(const std::string& player = "玩家甲", std::uint32_t queueId = 31) {
    // The bytes must stay alive through Accept, which reads them in place as the command
    // structure. Acceptance sends three commands at once, so tests interested in later traffic
    // call TakeSent first.
    Bytes command = ReturnQueue(kGm, queueId, player);
    auto* chat = new CChatDlg(&m_panel, &m_clock);
    EXPECT_TRUE(chat->CreateWindowed());
    chat->Accept(*reinterpret_cast<const Cmd::Queue::t_ReturnQueueEx_Kestro*>(command.data()));
    m_chats.push_back(chat);
    return chat;
  }
  // The message is sent, not posted, so the button's handler has finished when this returns and
  // its effects can be checked without pumping.
  void Click(CChatDlg* chat, int id) {
    ::SendMessage(chat->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(chat->m_hWnd, id)));
  }
  // Inserts at the caret, replacing a selection, as typing would. Existing text stays, so tests
  // empty the input first where they need to.
  void Type(CChatDlg* chat, const std::string& text) {
    HWND input = ::GetDlgItem(chat->m_hWnd, IDC_CHAT_INPUT);
    ::SendMessageA(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Deletes the windows even when a failed assertion leaves a test early.
  struct ChatCleanup {
    std::vector<CChatDlg*>* chats;
    ~ChatCleanup() {
      for (CChatDlg* c : *chats) delete c;
    }
  };

  RecordingSender m_sender;
  RecordingPanel m_panelWindow;
  TestPanel m_panel;
  TestClock m_clock;
  std::vector<CChatDlg*> m_chats;
  // Declared after the sender, panel, clock and list, and therefore destroyed before them: the
  // chat windows hold pointers to the panel and clock and must be deleted while those still exist.
  ChatCleanup m_cleanup{&m_chats};
  std::vector<std::string> m_boxes;
  int m_answer = IDOK;
  MessageBoxHook m_oldHook;
  HWND m_edit = nullptr;
  ScratchFolder m_scratch{"quorvel_chat"};
  std::string m_dir;
};

// ---- emoticons ----

TEST_F(Chat, CodeTableHasOneCodePerFaceAndTheLibraryItsPictures) {
  const CFaceCodeTable& table = CFaceCodeTable::Instance();
  ASSERT_EQ(table.Faces().size(), 50u);
  EXPECT_NE(table.Faces()[0].face, nullptr);
  EXPECT_EQ(table.Faces()[0].width, 24);
  int index = -1, length = 0;
  // A face's code is 0x20 plus its index, so 0x25 is face 5 and 0x51 is face 49. The letters in
  // front lie above that range and match no code.
  EXPECT_TRUE(table.Lookup("ab\x25", 3, &index, &length));
  EXPECT_EQ(index, 5);
  EXPECT_EQ(length, 1);
  std::string first, description;
  EXPECT_TRUE(table.CodesOfFace(&first, &description, " ", 49));
  EXPECT_EQ(first, "\x51");
  EXPECT_FALSE(table.CodesOfFace(&first, &description, " ", 50));
  // File names count from 1 and face indexes from 0: 12.jpg is face 11, and face 0 is 1.jpg.
  EXPECT_EQ(FaceIndexOfFileName("res\\emote\\12.jpg"), 11);
  EXPECT_EQ(FaceIndexOfFileName("noext"), -1);
  EXPECT_EQ(GetPicConvert().GetFacePath(0), "res\\emote\\1.jpg");
}

TEST_F(Chat, TextToRichEditTurnsCodesIntoPicturesAndBack) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string shown;  // the text read back, pictures as codes
    std::vector<std::pair<LONG, DWORD>> pictures;
  };
  // Byte 0x0B announces a face and the next byte is its code. A picture takes one character
  // position, and so does a double-byte character, hence position 1 in both picture rows. Literals
  // such as "\x21" "B" are split because B is a hex digit and would otherwise join the escape.
  const std::vector<Case> cases = {
      {std::string("A\x0B\x21" "B"), 100, std::string("A\x0B\x21" "B"), {{1, 1}}},
      {std::string("AB\x0B"), 100, "AB", {}},                             // lone face byte at the end
      {std::string("AB\x07"), 100, "AB", {}},                             // lone drop byte at the end
      {std::string("X\x07\x41Y"), 100, "XY", {}},                         // 0x07 and its byte dropped
      {"A中B", 2, "A", {}},                                               // the limit cuts the character
      {std::string("中\x0B\x25文"), 100, std::string("中\x0B\x25文"), {{1, 5}}},  // double-byte before a face
      {std::string("ab\x0B\x22"), 3, "ab", {}},                           // the limit cuts the code
  };
  // The limit counts bytes: in "A中B" a limit of 2 ends inside the double-byte character, which is
  // then left out whole. The edit is emptied first so that pictures of the previous case cannot be
  // counted.
  for (const Case& c : cases) {
    ::SetWindowTextA(m_edit, "");
    GetPicConvert().TextToRichEdit(c.text, c.limit, m_edit, 0, -1);
    EXPECT_EQ(GetPicConvert().RichEditToText(m_edit, 0, -1), c.shown) << c.text;
    EXPECT_EQ(Pictures(m_edit), c.pictures) << c.text;
  }
}

TEST_F(Chat, InsertedPictureReadsBackAsItsCodeAtItsPlace) {
  ::SetWindowTextA(m_edit, "abcd");
  ::SendMessage(m_edit, EM_SETSEL, 2, 2);
  CRichEditPicConvert& convert = GetPicConvert();
  ASSERT_TRUE(convert.InsertFacePicture(m_edit, convert.GetFacePath(5), 5));
  EXPECT_EQ(convert.RichEditToText(m_edit, 0, -1), std::string("ab\x0B\x25" "cd"));
  // The picture stands at position 2, so reading from 3 starts right behind it, at "c". Positions
  // count characters of the control, not bytes of the returned text.
  EXPECT_EQ(convert.RichEditToText(m_edit, 3, -1), "cd");
  // A missing picture is left out and logged.
  EXPECT_FALSE(convert.InsertFacePicture(m_edit, "res\\emote\\99.jpg", 98));
  EXPECT_FALSE(convert.InsertBitmap(nullptr, nullptr, 1));
  EXPECT_NE(LogText().find("res\\emote\\99.jpg"), std::string::npos);
}

TEST_F(Chat, PickerLaysOutFiftyFacesAndInsertsTheClickedOne) {
  HWND owner = m_panelWindow.Handle();
  CFaceWnd picker;
  ASSERT_TRUE(picker.CreatePicker(owner));
  EXPECT_EQ(CFaceWnd::Instance(), &picker);
  picker.FillEntries(CFaceCodeTable::Instance());
  ASSERT_EQ(picker.Entries().size(), 50u);
  // Ten cells make a row, with a pitch of 28 pixels and a margin of 5. Entry 10 therefore opens
  // the second row at left 5 and top 5 + 28 = 33.
  EXPECT_EQ(picker.Entries()[10].cell.left, 5);
  EXPECT_EQ(picker.Entries()[10].cell.top, 33);
  EXPECT_EQ(picker.Entries()[49].index, 49);

  HWND anchor = ::CreateWindowExA(0, "BUTTON", "表 情", WS_POPUP | WS_VISIBLE, 400, 500, 60, 24, nullptr, nullptr,
                                  nullptr, nullptr);
  ::SetWindowTextA(m_edit, "xy");
  ::SendMessage(m_edit, EM_SETSEL, 0, 1);
  picker.SetTarget(m_edit);
  picker.ShowAbove(anchor);
  RECT r{};
  ::GetWindowRect(picker.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 286);
  EXPECT_EQ(r.bottom - r.top, 198);
  // The picker's left edge lines up with the button's, and its bottom edge touches the button's
  // top at 500.
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.bottom, 500);
  EXPECT_TRUE(::IsWindowVisible(picker.m_hWnd));

  // Over the fourth cell (face 3, code "#"), then a click.
  ::SendMessage(picker.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5 + 3 * 28 + 4, 5 + 4));
  EXPECT_EQ(picker.Hovered(), 3);
  EXPECT_EQ(picker.Tip(), "( # )");
  ::UpdateWindow(picker.m_hWnd);
  ::SendMessage(picker.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5 + 3 * 28 + 4, 5 + 4));
  EXPECT_FALSE(::IsWindowVisible(picker.m_hWnd));
  EXPECT_EQ(picker.Tip(), "");
  // The selection was collapsed to its caret: nothing replaced.
  EXPECT_EQ(GetPicConvert().RichEditToText(m_edit, 0, -1), std::string("x\x0B\x23y"));
  // Over no cell: no entry, no tip.
  ::SendMessage(picker.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  // The point (2, 2) lies in the 5-pixel margin, outside the first cell.
  EXPECT_EQ(picker.Hovered(), -1);
  ::DestroyWindow(anchor);
}

// ---- the chat window ----

TEST_F(Chat, AcceptShowsThePlayerAndGreetsHimByteForByte) {
  CChatDlg* chat = Open();
  EXPECT_EQ(chat->GetWindowText(), "玩家甲");
  // The country is blank because the standard question carries an empty one. The account name is
  // missing too: acceptance merely asks for it, and no answer arrives in this test.
  EXPECT_EQ(chat->GetDlgItemText(IDC_CHAT_PLAYER), "玩家甲 服务器:五区一服 国家:  数字帐号:777");
  EXPECT_EQ(chat->GetDlgItemText(IDC_CHAT_TYPE), "帐号问题");
  EXPECT_EQ(chat->GetAccountId(), 777u);
  EXPECT_FALSE(chat->IsEnded());

  const std::vector<Bytes> sent = TakeSent();
  // The order matters: first the request for the account, then the player's own question repeated
  // to him, then the queue notice.
  ASSERT_EQ(sent.size(), 3u);
  Bytes request = Command(128, 13, 127);
  PutText(request, 10, 32, "玩家甲");
  PutText(request, 42, 32, kGm);
  EXPECT_EQ(sent[0], request);
  const std::time_t asked = kAskTime;
  // The expected text uses local time, so it is computed here; a fixed hour would hold in one time
  // zone only.
  const std::tm tm = *std::localtime(&asked);
  char when[64];
  std::snprintf(when, sizeof(when), "在%02d时%02d分%02d秒", tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_EQ(sent[1], Private(kGm, "玩家甲", std::string("您") + when + "提出的问题:充不上值"));
  EXPECT_EQ(sent[2], Private(kGm, "玩家甲", "您已进入客服1001问题受理列队，请等待GM为您进行服务（预计等待时间少于3分钟）"));
  // Without a GM id the number is left out.
  GetCurrentUser().m_id = -1;
  // Index 2 is the queue notice of this second acceptance, since the earlier commands were already
  // taken.
  Open("玩家乙", 32);
  EXPECT_EQ(TakeSent()[2], Private(kGm, "玩家乙", "您已进入客服问题受理列队，请等待GM为您进行服务（预计等待时间少于3分钟）"));

  // The question is the history's first line (red); the greetings are not in it.
  const std::string history = GetPicConvert().RichEditToText(::GetDlgItem(chat->m_hWnd, IDC_CHAT_HISTORY), 0, -1);
  EXPECT_EQ(history.find("玩家甲     ( "), 0u);
  EXPECT_NE(history.find("充不上值"), std::string::npos);
  EXPECT_EQ(history.find("提出的问题"), std::string::npos);
}

TEST_F(Chat, PlayerLineNamesTheServerByTheFullZoneIdAndTheTypeByItsName) {
  struct Case {
    std::uint32_t zone;
    std::uint8_t type;
    const char* server;
    const char* typeText;
  };
  // These entries share the lower half 1 with the unknown zone 0x00030001. A lookup by that half
  // alone would find a server there instead of falling back to the text for an unconfigured one.
  GetServerMap()[0x00020001] = "二区一服";
  GetServerMap()[0x00000001] = "零区一服";
  const Case cases[] = {
      {0x00020001, 6, "二区一服", "装备找回"},
      {0x00030001, 7, "没配置", "类型：7"},  // 16-bit part 1 is not the key
      {0x00000001, 0, "零区一服", "类型：0"},
  };
  for (const Case& c : cases) {
    Bytes command = ReturnQueue(kGm, 40, "玩家丙");
    // Zone, type and country are overwritten in the finished command, at offsets 42, 118 and 86.
    // Types without a name, here 0 and 7, are shown by their number.
    PutU32(command, 42, c.zone);
    command[118] = c.type;
    PutText(command, 86, 32, "蓝国");
    auto* chat = new CChatDlg(&m_panel, &m_clock);
    // Listed before the assertion below, which returns from the test on failure; the window is
    // then still deleted.
    m_chats.push_back(chat);
    ASSERT_TRUE(chat->CreateWindowed());
    chat->Accept(*reinterpret_cast<const Cmd::Queue::t_ReturnQueueEx_Kestro*>(command.data()));
    EXPECT_EQ(chat->GetDlgItemText(IDC_CHAT_PLAYER), std::string("玩家丙 服务器:") + c.server + " 国家:蓝国  数字帐号:777");
    EXPECT_EQ(chat->GetDlgItemText(IDC_CHAT_TYPE), c.typeText);
  }
}

TEST_F(Chat, SendingGoesOutWithFacesAndRefusesBlankTextAndALeftPlayer) {
  CChatDlg* chat = Open();
  TakeSent();
  HWND input = ::GetDlgItem(chat->m_hWnd, IDC_CHAT_INPUT);
  Type(chat, "   ");
  Click(chat, IDC_CHAT_SEND);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(Text(input), "   ");  // kept

  ::SetWindowTextA(input, "");
  // Blanks at both ends are trimmed before sending, while the face at the end survives as its
  // two-byte code.
  GetPicConvert().TextToRichEdit(std::string("  你好\x0B\x21  "), 100, input, 0, -1);
  Click(chat, IDC_CHAT_SEND);
  std::vector<Bytes> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Private(kGm, "玩家甲", std::string("你好\x0B\x21")));
  EXPECT_EQ(Text(input), "");
  HWND history = ::GetDlgItem(chat->m_hWnd, IDC_CHAT_HISTORY);
  EXPECT_NE(GetPicConvert().RichEditToText(history, 0, -1).find(std::string("你好\x0B\x21")), std::string::npos);

  // A face at either end leaves whole; a line of face 0 alone is not blank.
  ::SetWindowTextA(input, "");
  // Face 0 has the code 0x20, the same byte as a space. Trimming the raw bytes would cut the last
  // face in half, and a blank check on them could take a lone face for an empty line.
  GetPicConvert().TextToRichEdit(std::string("\x0B\x25hello\x0B\x20", 9), 100, input, 0, -1);
  Click(chat, IDC_CHAT_SEND);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Private(kGm, "玩家甲", std::string("\x0B\x25hello\x0B\x20", 9)));
  GetPicConvert().TextToRichEdit(std::string("\x0B\x20", 2), 100, input, 0, -1);
  Click(chat, IDC_CHAT_SEND);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Private(kGm, "玩家甲", std::string("\x0B\x20", 2)));

  chat->PlayerLeft();
  EXPECT_NE(GetPicConvert().RichEditToText(history, 0, -1).find("玩家退出!"), std::string::npos);
  // After the player has left, a send ends in an error box and nothing reaches the sender.
  Type(chat, "还在吗");
  Click(chat, IDC_CHAT_SEND);
  EXPECT_TRUE(TakeSent().empty());
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "玩家已经退出,无法继续聊天!|错误");
}

TEST_F(Chat, FirstReplyLaterThanNineHundredSecondsIsLogged) {
  SetClockOffset(0);
  for (const int delay : {900, 901}) {
    // A reply exactly 900 seconds after the question is still in time; 901 is late. The delay is
    // part of the player's name, so the log entry can be matched to its case.
    m_clock.now = kAskTime + delay;
    CChatDlg* chat = Open("玩家" + std::to_string(delay));
    Type(chat, "您好");
    Click(chat, IDC_CHAT_SEND);
    Type(chat, "还有问题吗");
    // The second reply comes 1000 or 1001 seconds after the question. It would be logged in both
    // cases if later replies were measured as well.
    m_clock.now += 100;
    Click(chat, IDC_CHAT_SEND);  // only the first reply counts
    const std::string log = LogText();
    // For 901 the first entry found must be the one naming this player; for 900 no entry may
    // exist.
    EXPECT_EQ(log.find("DB写入超时记录:"), delay == 901 ? log.find("DB写入超时记录:玩家901 提问时间:")
                                                          : std::string::npos)
        << delay;
    if (delay == 901) {
      EXPECT_EQ(log.find("DB写入超时记录:", log.find("DB写入超时记录:") + 1), std::string::npos);
    }
  }
}

TEST_F(Chat, ReplyTimeoutRetitlesAfterTwoHundredFortySecondsUntilTheNextSend) {
  CChatDlg* chat = Open();
  // A player's line before the GM's first reply starts no reply timer.
  chat->ReceivePlayerLine("在吗");
  EXPECT_FALSE(chat->IsAwaitingReply());
  Type(chat, "您好");
  Click(chat, IDC_CHAT_SEND);
  EXPECT_TRUE(chat->IsAwaitingReply());
  // The limit runs from the player's line, not from the GM's previous send, so the clock is set
  // just before that line arrives.
  m_clock.ms = 10000;
  chat->ReceivePlayerLine("我的装备");
  EXPECT_FALSE(chat->IsAwaitingReply());

  // Exactly 240000 ms is still within the limit, and one more millisecond exceeds it. The timer
  // message is sent by hand, so no real time passes.
  m_clock.ms = 10000 + 240000;
  ::SendMessage(chat->m_hWnd, WM_TIMER, 3, 0);
  EXPECT_FALSE(chat->IsTimedOut());
  EXPECT_EQ(chat->GetWindowText(), "玩家甲");
  m_clock.ms = 10000 + 240001;
  ::SendMessage(chat->m_hWnd, WM_TIMER, 3, 0);
  EXPECT_TRUE(chat->IsTimedOut());
  EXPECT_EQ(chat->GetWindowText(), "玩家甲 (回复超时...)");
  EXPECT_TRUE(chat->IsWindowVisible());
  // The title is overwritten to prove that a later tick writes the timeout title again, not just
  // the first one.
  chat->SetWindowText("x");
  ::SendMessage(chat->m_hWnd, WM_TIMER, 3, 0);  // repeats
  EXPECT_EQ(chat->GetWindowText(), "玩家甲 (回复超时...)");

  Type(chat, "马上处理");
  Click(chat, IDC_CHAT_SEND);
  EXPECT_FALSE(chat->IsTimedOut());
  EXPECT_EQ(chat->GetWindowText(), "玩家甲");
  EXPECT_TRUE(chat->IsAwaitingReply());
}

TEST_F(Chat, ElapsedTimeShowsHoursMinutesSeconds) {
  EXPECT_EQ(CChatDlg::FormatElapsed(3700), "01:01:40");
  EXPECT_EQ(CChatDlg::FormatElapsed(59), "00:00:59");
  CChatDlg* chat = Open();
  // The count starts at acceptance. The clock already stood 60 seconds past the question, so
  // counting from there would show 01:02:40 instead.
  m_clock.now += 3700;
  ::SendMessage(chat->m_hWnd, WM_TIMER, 1, 0);
  EXPECT_EQ(chat->GetDlgItemText(IDC_CHAT_ELAPSED), "01:01:40");
}

// A chat window whose life the canary counts (freed blocks are kept poisoned).
using CountedChat = kestro::testing::Canaried<CChatDlg>;

// The panel's side of WM_CLOSE_CHAT: it closes the chat window while the
// chat window's button handler still runs. A free there ends the test at
// once: the handler would go on in freed memory.
struct ClosingPanel {
  // The window's user data holds the ClosingPanel and is set after creation. It is therefore read
  // only for WM_CLOSE_CHAT; messages during creation go to the default handling without touching
  // it.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE_CHAT) {
      auto* self = reinterpret_cast<ClosingPanel*>(::GetWindowLongPtr(hwnd, GWLP_USERDATA));
      self->closed.push_back(static_cast<DWORD>(wParam));
      // The chat window's click handler is still on the stack at this point, so the object may be
      // marked for deletion but not freed until that handler has returned.
      self->chat->CloseAndDelete();
      kestro::testing::EndIfFreed(kestro::testing::LifetimeCanary::Get(), "the chat window closed by the panel");
      return 0;
    }
    return ::DefWindowProc(hwnd, message, wParam, lParam);
  }
  std::vector<DWORD> closed;
  CChatDlg* chat = nullptr;
};

TEST_F(Chat, EndingAsksSendsTheClosingLineAndIsDeletedOnlyAfterItsHandler) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClosingPanel::Proc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "QuorvelClosingPanel";
  ::RegisterClassA(&wc);
  ClosingPanel closing;
  HWND panel = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ::SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&closing));
  SetPanelWindow(panel);

  kestro::testing::LifetimeCanary& canary = kestro::testing::LifetimeCanary::Get();
  for (const bool playerLeft : {false, true}) {
    canary.Reset();
    Bytes command = ReturnQueue(kGm, 31, "玩家甲");
    // Not added to m_chats: this window is deleted through its own closing, and the fixture's
    // cleanup would delete it a second time.
    auto* chat = new CountedChat(&m_panel, &m_clock);
    ASSERT_TRUE(chat->CreateWindowed());
    chat->Accept(*reinterpret_cast<const Cmd::Queue::t_ReturnQueueEx_Kestro*>(command.data()));
    closing.chat = chat;
    closing.closed.clear();
    // The handle is kept because the object no longer exists after the click that ends the
    // conversation.
    HWND hwnd = chat->m_hWnd;
    TakeSent();
    m_boxes.clear();
    if (playerLeft) {
      chat->PlayerLeft();
    } else {
      // Refusing the question must change nothing: no command, no message to the panel, and the
      // window stays. The same button is clicked again below with OK.
      m_answer = IDCANCEL;
      Click(chat, IDC_CHAT_END);
      EXPECT_TRUE(TakeSent().empty());
      EXPECT_TRUE(closing.closed.empty());
      ASSERT_EQ(m_boxes.size(), 1u);
      EXPECT_EQ(m_boxes[0], "确定要结束本次对话吗？|退出对话");
      EXPECT_TRUE(::IsWindow(hwnd));
      m_boxes.clear();
      m_answer = IDOK;
    }
    Click(chat, IDC_CHAT_END);
    const std::vector<Bytes> sent = TakeSent();
    if (playerLeft) {
      EXPECT_TRUE(sent.empty());  // closes at once, without a question or commands
      EXPECT_TRUE(m_boxes.empty());
    } else {
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[0], Private(kGm, "玩家甲", "您所提交的问题GM已经处理完毕,祝您游戏愉快!"));
      // The end command is 43 bytes long and carries the GM name at offset 6 and the queue id,
      // here 31, at 38. It follows the closing line, so the player gets his farewell first.
      Bytes done = Command(132, 4, 43);
      PutText(done, 6, 32, kGm);
      PutU32(done, 38, 31);
      EXPECT_EQ(sent[1], done);
    }
    EXPECT_EQ(closing.closed, std::vector<DWORD>{777});
    EXPECT_TRUE(kestro::testing::FreedOnceIntact(canary));
    EXPECT_FALSE(::IsWindow(hwnd));
  }
  canary.Reset();
  // The recording panel becomes the plug-in's panel again before the closing one is destroyed, so
  // no later message goes to a dead window.
  SetPanelWindow(m_panelWindow.Handle());
  ::DestroyWindow(panel);
}

TEST_F(Chat, InputIsCutToTwoHundredTwentyBytes) {
  CChatDlg* chat = Open();
  HWND input = ::GetDlgItem(chat->m_hWnd, IDC_CHAT_INPUT);
  // The limit counts bytes: 220 bytes are 110 of these double-byte characters, or 220 plain
  // letters. A limit in characters would let all 115 through.
  std::string chinese;
  for (int i = 0; i < 115; ++i) chinese += "好";
  Type(chat, chinese);  // 230 bytes
  EXPECT_EQ(GetPicConvert().RichEditToText(input, 0, -1), chinese.substr(0, 220));
  ::SetWindowTextA(input, "");
  Type(chat, std::string(230, 'a'));
  EXPECT_EQ(GetPicConvert().RichEditToText(input, 0, -1), std::string(220, 'a'));
}

TEST_F(Chat, QuickRepliesComeSortedAndLinksNeedAnIndex) {
  // The spelling [TEXT_2] checks that section names match regardless of case. Of the three links
  // one is usable: the second has no index and the third an empty name.
  const char ini[] =
      "[text_count]\r\nnumber=3\r\n[text_1]\r\ncontext=请稍等\r\n[TEXT_2]\r\ncontext=感谢您的支持\r\n"
      "[text_3]\r\ncontext=Abc\r\n[link]\r\nnumber=3\r\n[link_1]\r\nname=充值页面\r\nindex=4\r\n"
      "[link_2]\r\nname=没有序号\r\n[link_3]\r\nname=\r\nindex=2\r\n";
  // Written before the window opens, because the lists are filled by the time Open returns. Binary
  // mode keeps the line ends as they are, and the write leaves out the string's closing zero.
  FILE* f = std::fopen("config.ini", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(ini, 1, sizeof(ini) - 1, f);
  std::fclose(f);
  CChatDlg* chat = Open();
  TakeSent();
  CComboBox replies;
  replies.Attach(::GetDlgItem(chat->m_hWnd, IDC_CHAT_QUICK_REPLY));
  ASSERT_EQ(replies.GetCount(), 3);
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) texts.push_back(replies.GetLBText(i));
  std::vector<std::string> sorted = texts;
  // Sorting by the user's locale without regard to case, as the list does, keeps the expected
  // order right on a machine with another locale.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
  });
  EXPECT_EQ(texts, sorted);

  // Choosing a quick reply fills the input.
  const int chosen = static_cast<int>(::SendMessageA(replies.m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>("请稍等")));
  // Setting the selection from code raises no change notification, so the test sends CBN_SELCHANGE
  // itself, as it does for the links below.
  replies.SetCurSel(chosen);
  ::SendMessage(chat->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CHAT_QUICK_REPLY, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(replies.m_hWnd));
  EXPECT_EQ(Text(::GetDlgItem(chat->m_hWnd, IDC_CHAT_INPUT)), "请稍等");
  replies.Detach();

  CComboBox links;
  links.Attach(::GetDlgItem(chat->m_hWnd, IDC_CHAT_LINK));
  ASSERT_EQ(links.GetCount(), 1);
  EXPECT_EQ(links.GetLBText(0), "充值页面");
  links.SetCurSel(0);
  ::SendMessage(chat->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CHAT_LINK, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(links.m_hWnd));
  links.Detach();
  const std::vector<Bytes> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  // The link command has 75 bytes: the zone at 6, the GM at 10, the player at 42 and, in the last
  // byte, the index 4 read from config.ini.
  Bytes link = Command(132, 20, 75);
  PutU32(link, 6, 0x00050001);
  PutText(link, 10, 32, kGm);
  PutText(link, 42, 32, "玩家甲");
  link[74] = 4;
  EXPECT_EQ(sent[0], link);
}

TEST_F(Chat, WorkLogHoldsTheConversationUnderASafeName) {
  // Each character that Windows forbids in file names becomes one underscore, while dots stay.
  // Without the separators, ".." is just part of a name and cannot lead out of the folder.
  EXPECT_EQ(CChatDlg::FileNamePart("a\\..\\b:c*?\"<>|/"), "a_.._b_c_______");
  EXPECT_EQ(CChatDlg::FileNamePart("\x81\x5C" "x"), "\x81\x5C" "x");  // a trail byte "\" stays in its character
  CChatDlg* chat = Open("..\\..\\evil");
  const std::string path = chat->GetWorkLogPath();
  EXPECT_EQ(path.find("worklog\\客服小李  .._.._evil@"), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".cht");
  Type(chat, std::string("你好\x0B\x22"));
  Click(chat, IDC_CHAT_SEND);
  chat->ReceivePlayerLine("谢谢");
  // The log is read while the window is still open, so each line must reach the file when it is
  // said. Inside the file the player keeps his real name; just the file name is altered.
  const std::string log = ReadFile(path);
  EXPECT_EQ(log.find("问题\t\t     ( "), 0u);
  EXPECT_NE(log.find(" )\r\n充不上值\r\n\r\n"), std::string::npos);
  EXPECT_NE(log.find(std::string("客服小李\t\t     ( ")), std::string::npos);
  EXPECT_NE(log.find(std::string(" )\r\n你好\x0B\x22\r\n\r\n")), std::string::npos);
  EXPECT_NE(log.find("..\\..\\evil\t\t     ( "), std::string::npos);
  EXPECT_NE(log.find(" )\r\n谢谢\r\n\r\n"), std::string::npos);
}

TEST_F(Chat, ActivationStopsItsOwnBlinkingOnlyAndTheCloseBoxHides) {
  CChatDlg* chat = Open();
  m_panel.blinking[777] = true;
  m_panel.blinking[778] = true;
  ::SendMessage(chat->m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(m_panel.blinking[777]);
  EXPECT_TRUE(m_panel.blinking[778]);
  chat->ShowWindow(SW_SHOW);
  ::SendMessage(chat->m_hWnd, WM_CLOSE, 0, 0);
  Pump();  // the dialog posts its cancel command
  EXPECT_TRUE(::IsWindow(chat->m_hWnd));
  EXPECT_FALSE(chat->IsWindowVisible());
  // Hiding is not ending: no closing line and no end command have joined the three commands of the
  // acceptance.
  EXPECT_TRUE(TakeSent().size() == 3u);  // the acceptance's only
}

// ---- the panel's chat-window steps ----

TEST_F(Chat, TilingPlacesWindowsByTheMaximumOfAutomaticOrders) {
  // Three or four windows each take a quarter of this screen, 640 by 512.
  const SIZE screen{1280, 1024};
  struct Case {
    int n;
    std::vector<int> taken;
    int slot;
    bool moved;
    bool resized;
    RECT rect;
  };
  // Two windows keep their size and are centred as a pair: left (1280 - 800) / 2 = 240, top (1024
  // - 300) / 2 = 362, the second starting at 640.
  const SIZE size{400, 300};
  const Case cases[] = {
      {0, {}, -1, false, false, {}},
      {1, {}, 0, false, false, {}},
      {2, {}, 0, true, false, {240, 362, 640, 662}},
      {2, {0}, 1, true, false, {640, 362, 1040, 662}},
      {2, {0, 1}, 2, true, false, {1040, 362, 1440, 662}},  // to the right of the two centred windows
      {3, {}, 0, true, true, {0, 0, 640, 512}},
      {3, {0}, 1, true, true, {640, 0, 1280, 512}},
      {3, {0, 1}, 2, true, true, {0, 512, 640, 1024}},      // bottom left quarter
      {4, {0, 2}, 1, true, true, {640, 0, 1280, 512}},
      {4, {0, 1, 2}, 3, true, true, {640, 512, 1280, 1024}},
      {4, {0, 1, 2, 3}, 4, true, true, {0, 512, 640, 1024}},  // all taken: slot n
  };
  for (const Case& c : cases) {
    std::map<DWORD, int> taken;
    // The keys stand for accounts and carry no order; the new window gets the lowest slot not
    // among the values, so {0, 2} gives 1.
    for (std::size_t i = 0; i < c.taken.size(); ++i) taken[static_cast<DWORD>(100 + i)] = c.taken[i];
    // The value -1 must not count as an occupied slot, otherwise the results would shift.
    taken[999] = -1;  // a window that was not tiled
    const ChatTile tile = ComputeChatTile(c.n, taken, screen, size);
    EXPECT_EQ(tile.slot, c.slot) << c.n;
    EXPECT_EQ(tile.moved, c.moved) << c.n;
    EXPECT_EQ(tile.resized, c.resized) << c.n;
    // Rows that leave the window where it is have no meaningful rectangle to compare.
    if (c.moved) {
      EXPECT_TRUE(::EqualRect(&tile.rect, &c.rect)) << c.n << " slot " << c.slot << ": " << tile.rect.left << ","
                                                    << tile.rect.top << "," << tile.rect.right << ","
                                                    << tile.rect.bottom;
    }
  }
}

}  // namespace
