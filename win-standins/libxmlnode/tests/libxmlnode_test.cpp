// LIBXMLNODE.dll driven the way its users import it: by ordinal.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libxmlnode.h"

namespace {

using LoadFn = XNode* (*)(const char*);
using NodeFn = XNode* (*)(XNode*);
using FindFn = XNode* (*)(XNode*, const char*);
using TextOfFn = const char* (*)(XNode*, const char*);
using TextFn = const char* (*)(XNode*);
using RemoveFn = int (*)(XNode*);
using SetAttrFn = int (*)(XNode*, const char*, const char*);
using SaveFn = int (*)(const char*, XNode*);
using ParseFn = XNode* (*)(const char*, int);
using ToIntFn = int (*)(const char*, int);
using FreeFn = void (*)(XNode*);

// One pointer per ordinal, filled once by SetUpTestSuite and used by the XmlNodeTest tests. The
// pointers start null, so an ordinal that could not be looked up stays null and shows up in
// EveryOrdinalIsExported.
struct Api {
  HMODULE dll = nullptr;
  LoadFn load = nullptr;           // 33
  NodeFn root = nullptr;           // 55
  FindFn child = nullptr;          // 42
  TextOfFn childText = nullptr;    // 43
  TextOfFn attr = nullptr;         // 45
  NodeFn first = nullptr;          // 50
  NodeFn next = nullptr;           // 52
  TextFn text = nullptr;           // 56
  FindFn append = nullptr;         // 27
  RemoveFn remove = nullptr;       // 39
  SetAttrFn setAttr = nullptr;     // 44
  SaveFn save = nullptr;           // 64
  ParseFn parse = nullptr;         // 32
  ToIntFn toInt = nullptr;         // 72
  FreeFn free = nullptr;           // 34
};

// MAKEINTRESOURCEA puts the ordinal in the low word of a pointer, which GetProcAddress then takes
// as a number instead of a name. F is deduced from the field, so the cast fits the field's type,
// but nothing checks it against the real function: field and ordinal must be paired by hand. A
// missing ordinal gives null. The step through void* avoids a direct cast between unrelated
// function types.
template <class F>
void Bind(HMODULE dll, int ordinal, F& fn) {
  fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal))));
}

// Binary mode keeps CR LF pairs and high bytes as they are, which the byte-for-byte comparisons
// rely on. A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream closes when the function returns, so the library can open or
// replace the file right afterwards.
void Spit(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

// GetTempPathA gives a path that already ends in a backslash. The process id keeps test programs
// running side by side out of one folder. SetUp calls this before each test, so CreateDirectoryA
// fails from the second test on because the folder exists; its result is therefore ignored.
std::string TempDir() {
  char buf[MAX_PATH];
  GetTempPathA(MAX_PATH, buf);
  std::string dir = std::string(buf) + "xn_test_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// The loaded library and its pointers are static and shared by the tests, while dir is set anew
// for each of them but names the same folder. Tests therefore use different file names in it.
class XmlNodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    api.dll = LoadLibraryA("LIBXMLNODE.dll");
    ASSERT_NE(api.dll, nullptr);
    Bind(api.dll, 33, api.load);
    Bind(api.dll, 55, api.root);
    Bind(api.dll, 42, api.child);
    Bind(api.dll, 43, api.childText);
    Bind(api.dll, 45, api.attr);
    Bind(api.dll, 50, api.first);
    Bind(api.dll, 52, api.next);
    Bind(api.dll, 56, api.text);
    Bind(api.dll, 27, api.append);
    Bind(api.dll, 39, api.remove);
    Bind(api.dll, 44, api.setAttr);
    Bind(api.dll, 64, api.save);
    Bind(api.dll, 32, api.parse);
    Bind(api.dll, 72, api.toInt);
    Bind(api.dll, 34, api.free);
  }
  void SetUp() override {
    // A fatal failure here skips the test body, so no test calls through the null pointers of a
    // library that did not load.
    ASSERT_NE(api.dll, nullptr);
    dir = TempDir();
  }
  static Api api;
  std::string dir;
};
Api XmlNodeTest::api;

// GBK bytes of 中文 and UTF-8 bytes of 区: both must survive unchanged.
const char kConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- client settings -->\r\n"
    "<config>\r\n"
    "  <dump>6</dump>\r\n"
    "  <res_dll>res\\KestroRes.dll</res_dll>\r\n"
    "  <empty></empty>\r\n"
    "  <games>\r\n"
    "    <game id=\"10019\" name=\"\xD6\xD0\xCE\xC4\" enabled=\"1\"/>\r\n"
    "    <game id=\"7\" name=\"A&amp;B &lt;x&gt; &#x41;\" enabled=\"0\"/>\r\n"
    "  </games>\r\n"
    "  <groups><item zone=\"3\" group=\"\xE5\x8C\xBA\"/></groups>\r\n"
    "</config>\r\n";

TEST_F(XmlNodeTest, EveryOrdinalIsExported) {
  struct Row {
    int ordinal;
    bool bound;
  } rows[] = {{33, api.load != nullptr},     {55, api.root != nullptr},  {42, api.child != nullptr},
              {43, api.childText != nullptr}, {45, api.attr != nullptr},  {50, api.first != nullptr},
              {52, api.next != nullptr},      {56, api.text != nullptr},  {27, api.append != nullptr},
              {39, api.remove != nullptr},    {44, api.setAttr != nullptr}, {64, api.save != nullptr},
              {32, api.parse != nullptr},     {72, api.toInt != nullptr}, {34, api.free != nullptr}};
  // EXPECT instead of ASSERT, so one run reports each missing ordinal and not just the first.
  for (const Row& r : rows) EXPECT_TRUE(r.bound) << "ordinal " << r.ordinal;
  // By ordinal only: no names in the export table.
  EXPECT_EQ(GetProcAddress(api.dll, "XN_LoadFile"), nullptr);
}

TEST_F(XmlNodeTest, LoadWalkAndRead) {
  std::string path = dir + "\\config.xml";
  Spit(path, kConfig);
  XNode* doc = api.load(path.c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->kind, XN_DOCUMENT);
  XNode* root = api.root(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, XN_ELEMENT);

  // Named values on the document look among the root's children.
  EXPECT_STREQ(api.childText(doc, "dump"), "6");
  EXPECT_STREQ(api.childText(doc, "res_dll"), "res\\KestroRes.dll");
  // An element that is there but empty gives "", an absent one null; callers can tell the two
  // apart.
  EXPECT_STREQ(api.childText(doc, "empty"), "");
  EXPECT_EQ(api.childText(doc, "missing"), nullptr);
  EXPECT_EQ(api.toInt(api.childText(doc, "dump"), 0), 6);
  // The null of a missing element goes straight into toInt, which answers with the default.
  // Optional settings can be read this way without a null check in between.
  EXPECT_EQ(api.toInt(api.childText(doc, "missing"), 5000), 5000);

  XNode* games = api.child(doc, "games");
  ASSERT_NE(games, nullptr);
  // Searching from the document and from its root gives the same handle, so handles can be
  // compared to tell whether two nodes are the same.
  EXPECT_EQ(api.child(root, "games"), games);
  std::vector<std::string> names;
  for (XNode* n = api.first(games); n; n = api.next(n)) {
    // The games element also holds line breaks and indents around its two elements, and the walk
    // returns nodes of any kind. Without this test the attribute reads below would run on nodes
    // that have no name attribute.
    if (n->kind != XN_ELEMENT) continue;
    names.push_back(api.attr(n, "name"));
    EXPECT_EQ(api.attr(n, "nothing"), nullptr);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "\xD6\xD0\xCE\xC4");
  // The three named entities and the character reference are decoded: hex 41 is 65, the letter A.
  EXPECT_EQ(names[1], "A&B <x> A");
  XNode* item = api.child(api.child(doc, "groups"), "item");
  EXPECT_STREQ(api.attr(item, "group"), "\xE5\x8C\xBA");

  // Text of nodes: an element's own text, null for one without.
  EXPECT_STREQ(api.text(api.child(doc, "dump")), "6");
  // The item has attributes but no content, so its own text is null, whereas childText gives ""
  // for an element without text.
  EXPECT_EQ(api.text(item), nullptr);
}

TEST_F(XmlNodeTest, NullAndMissingInputsGiveNull) {
  EXPECT_EQ(api.load((dir + "\\nothere.xml").c_str()), nullptr);
  EXPECT_EQ(api.load(nullptr), nullptr);
  EXPECT_EQ(api.root(nullptr), nullptr);
  EXPECT_EQ(api.child(nullptr, "a"), nullptr);
  EXPECT_EQ(api.childText(nullptr, "a"), nullptr);
  EXPECT_EQ(api.attr(nullptr, "a"), nullptr);
  EXPECT_EQ(api.first(nullptr), nullptr);
  EXPECT_EQ(api.next(nullptr), nullptr);
  EXPECT_EQ(api.text(nullptr), nullptr);
  EXPECT_EQ(api.append(nullptr, "a"), nullptr);
  EXPECT_EQ(api.remove(nullptr), -1);
  EXPECT_EQ(api.setAttr(nullptr, "a", "b"), -1);
  EXPECT_EQ(api.save((dir + "\\x.xml").c_str(), nullptr), -1);
  // A null text is refused even though the length claims five bytes.
  EXPECT_EQ(api.parse(nullptr, 5), nullptr);
}

TEST_F(XmlNodeTest, ChangeSaveAndReadBack) {
  std::string path = dir + "\\game.xml";
  Spit(path, kConfig);
  XNode* doc = api.load(path.c_str());
  ASSERT_NE(doc, nullptr);

  // Replace every child of groups, the way server groups are written.
  XNode* groups = api.child(doc, "groups");
  for (XNode* n = api.first(groups); n;) {
    // The next sibling is fetched before the removal, so this loop does not depend on what a
    // detached node still points to.
    XNode* following = api.next(n);
    EXPECT_EQ(api.remove(n), 0);
    n = following;
  }
  EXPECT_EQ(api.first(groups), nullptr);
  XNode* a = api.append(groups, "item");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(api.setAttr(a, "zone", "12"), 0);
  // The value is passed unescaped. Saving turns the quote, ampersand and less-than sign into
  // entities, and loading turns them back, while the four GBK bytes pass through both ways
  // unchanged.
  EXPECT_EQ(api.setAttr(a, "group", "\xB7\xFE\x5C\x7C\"&<"), 0);  // GBK trail bytes 0x5C, 0x7C
  // Setting zone a second time replaces 12 and keeps its place: the saved item has a single zone,
  // with 13, still ahead of group.
  EXPECT_EQ(api.setAttr(a, "zone", "13"), 0);
  // A name with a space, and below one that starts with a digit, are refused. The saved groups
  // element checked further down shows that neither attempt left anything in the tree.
  EXPECT_EQ(api.setAttr(a, "bad name", "x"), -1);
  EXPECT_EQ(api.append(groups, "1bad"), nullptr);
  // A new element under the document goes under the root.
  XNode* added = api.append(doc, "interface");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(api.child(doc, "interface"), added);
  // Changing the enabled flag of a game.
  XNode* game = api.first(api.child(doc, "games"));
  while (game && game->kind != XN_ELEMENT) game = api.next(game);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(api.setAttr(game, "enabled", "0"), 0);

  // The document is saved over the very file it was loaded from, so loading must not leave that
  // file locked.
  ASSERT_EQ(api.save(path.c_str(), doc), 0);
  std::string saved = Slurp(path);
  // Untouched parts come back byte for byte.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- client settings -->\r\n<config>\r\n", 0), 0u);
  EXPECT_NE(saved.find("name=\"\xD6\xD0\xCE\xC4\""), std::string::npos);
  // A pair of tags with nothing between them is kept as a pair, not shortened to one tag. The
  // appended item, which has no children, is written in the short form instead.
  EXPECT_NE(saved.find("<empty></empty>"), std::string::npos);
  EXPECT_NE(saved.find("<groups><item zone=\"13\" group=\"\xB7\xFE\x5C\x7C&quot;&amp;&lt;\"/></groups>"),
            std::string::npos);

  XNode* again = api.load(path.c_str());
  ASSERT_NE(again, nullptr);
  XNode* item = api.child(api.child(again, "groups"), "item");
  EXPECT_STREQ(api.attr(item, "zone"), "13");
  EXPECT_STREQ(api.attr(item, "group"), "\xB7\xFE\x5C\x7C\"&<");
  EXPECT_NE(api.child(again, "interface"), nullptr);
  // Saving the reloaded document changes nothing more.
  ASSERT_EQ(api.save(path.c_str(), again), 0);
  // Loading and saving once more must give the same bytes, or the file would drift a little with
  // each save.
  EXPECT_EQ(Slurp(path), saved);
}

TEST_F(XmlNodeTest, FailedSaveLeavesOldFile) {
  std::string path = dir + "\\locked.xml";
  Spit(path, kConfig);
  XNode* doc = api.load(path.c_str());
  ASSERT_NE(doc, nullptr);
  // The document now differs from the file, so a save that wrongly got through would show in the
  // comparison with kConfig.
  api.setAttr(api.root(doc), "changed", "1");

  // A read-only file is not replaced.
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(api.save(path.c_str(), doc), -1);
  // The attribute has to be cleared before the last save of this test, which must be able to
  // replace the file.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Slurp(path), kConfig);

  // No temporary files are left behind.
  WIN32_FIND_DATAA fd;
  // The pattern covers the folder shared by the tests, so a temporary file left there by an
  // earlier save would be found as well.
  HANDLE find = FindFirstFileA((dir + "\\xn*.tmp").c_str(), &fd);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);

  // A folder that does not exist: failure, nothing created.
  EXPECT_EQ(api.save((dir + "\\no\\such.xml").c_str(), doc), -1);

  // Once free, the same document saves.
  EXPECT_EQ(api.save(path.c_str(), doc), 0);
  EXPECT_NE(Slurp(path).find("<config changed=\"1\">"), std::string::npos);
}

TEST_F(XmlNodeTest, ParseText) {
  // The GM attribute text: a root with one child per attribute, in a
  // zero-padded field.
  char field[4096] = {};
  const char attr[] = "<attr><group_id>7</group_id><group_name>\xBF\xCD\xB7\xFE</group_name>"
                      "<AO_opReply/><work_state> 2 </work_state></attr>";
  // The copy leaves out the terminating zero; the zeros after the text come from the initializer
  // of field.
  std::memcpy(field, attr, sizeof attr - 1);
  // The length is that of the whole field, 4096. Parsing ends at the first zero byte, so the
  // padding does not count as rubbish after the root element.
  XNode* doc = api.parse(field, sizeof field);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(api.toInt(api.childText(doc, "group_id"), 0), 7);
  EXPECT_STREQ(api.childText(doc, "group_name"), "\xBF\xCD\xB7\xFE");
  EXPECT_STREQ(api.childText(doc, "AO_opReply"), "");
  EXPECT_EQ(api.childText(doc, "AO_opQueryQueue"), nullptr);
  // The text is " 2 " with its spaces. The default 9 differs from the expected 2, so a failed
  // conversion could not pass unnoticed.
  EXPECT_EQ(api.toInt(api.childText(doc, "work_state"), 9), 2);
  EXPECT_EQ(api.toInt(api.childText(doc, "max_auto_works"), 9), 9);

  // Only `length` bytes count.
  EXPECT_NE(api.parse("<a/>garbage", 4), nullptr);

  // In order: empty text, no element, an unclosed element, a wrong end tag, two roots, text before
  // the root, an unquoted value, a repeated attribute, an unclosed comment, and a declaration
  // without a root.
  const char* bad[] = {"", "not xml", "<a>", "<a></b>", "<a/><b/>", "text<a/>", "<a x=1/>",
                       "<a x=\"1\" x=\"2\"/>", "<a><!-- open</a>", "<?xml version=\"1.0\"?>"};
  for (const char* t : bad)
    EXPECT_EQ(api.parse(t, static_cast<int>(std::strlen(t))), nullptr) << t;
}

// The commit charge of this process, in bytes.
SIZE_T CommittedBytes() {
  using Fn = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
  // Looked up at run time, so the program need not link the process status library; psapi.h
  // supplies the structure. Being static, the lookup is done once.
  static const Fn get = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  // Zero stands for a failed query; the caller asserts that its first reading is not zero.
  if (get == nullptr || !get(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

TEST_F(XmlNodeTest, FreedDocumentsGiveTheirMemoryBack) {
  // A null handle and a node that is not a document are left alone.
  api.free(nullptr);
  const char small[] = "<r><a>x</a></r>";
  XNode* keep = api.parse(small, sizeof small - 1);
  ASSERT_NE(keep, nullptr);
  // The root is not a document, so the call must do nothing; the read that follows proves that the
  // tree is still there.
  api.free(api.root(keep));
  EXPECT_STREQ(api.childText(keep, "a"), "x");
  api.free(keep);

  // 3000 parsed texts of about 4 KB each, every one freed: the process
  // grows by far less than what they would keep.
  std::string text = "<attr>";
  while (text.size() < 4000) text += "<item_" + std::to_string(text.size()) + ">value</item_" + std::to_string(text.size()) + ">";
  text += "</attr>";
  // One round before the measurement lets the heap grow and one-time setup happen, so neither
  // counts as growth. The first child is called item_6 because "<attr>" has six characters when
  // its name is built.
  XNode* warm = api.parse(text.data(), static_cast<int>(text.size()));
  ASSERT_NE(warm, nullptr);
  api.childText(warm, "item_6");
  api.free(warm);
  const SIZE_T before = CommittedBytes();
  ASSERT_NE(before, 0u);
  for (int i = 0; i < 3000; ++i) {
    XNode* doc = api.parse(text.data(), static_cast<int>(text.size()));
    ASSERT_NE(doc, nullptr);
    // Reading a text in every round brings in the memory the document holds for returned texts,
    // which must be released with it too.
    ASSERT_STREQ(api.childText(doc, "item_6"), "value");
    api.free(doc);
  }
  const SIZE_T after = CommittedBytes();
  // The limit is 2 MiB, while the 3000 texts alone come to about 12 MB. A leak of less than
  // roughly 700 bytes per document would still pass. SIZE_T is unsigned, so the comparison first
  // keeps a shrunken process from wrapping round to a huge difference.
  EXPECT_LT(after > before ? after - before : 0, 2u << 20) << before << " -> " << after;
}

TEST_F(XmlNodeTest, ElementTextStaysValidAndReadsRunOnSeveralThreads) {
  const char text[] = "<r><a>one<![CDATA[two]]></a><b>bee</b></r>";
  XNode* doc = api.parse(text, sizeof text - 1);
  ASSERT_NE(doc, nullptr);
  XNode* a = api.child(doc, "a");
  const char* held = api.childText(doc, "a");
  ASSERT_STREQ(held, "onetwo");
  // Read again (also by the other ordinal): the same text, the earlier pointer intact.
  EXPECT_EQ(api.text(a), held);
  // The text changes: the new one is read, the text an earlier caller holds stays.
  ASSERT_EQ(api.remove(api.first(a)), 0);
  EXPECT_STREQ(api.text(a), "two");
  // The removed node held "one", so the element's text is now "two". The earlier pointer must
  // still read "onetwo", so the document has to keep the old text next to the new one.
  EXPECT_STREQ(held, "onetwo");

  // Readers on several threads, each checking the text it holds after every read.
  std::vector<std::thread> readers;
  // Each thread counts in its own element, so no lock is needed; the counts are checked after the
  // threads have ended.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      // Threads 1 and 3 read a and expect "two", threads 0 and 2 read b and expect "bee".
      const char* mine = api.childText(doc, t % 2 ? "a" : "b");
      const std::string want = t % 2 ? "two" : "bee";
      for (int i = 0; i < 20000; ++i) {
        const char* now = t % 2 ? api.text(a) : api.childText(doc, "b");
        // The null test comes first because comparing a std::string with a null pointer is
        // undefined. The other two compare contents, for the fresh pointer and for the one held
        // since the start.
        if (now == nullptr || want != now || want != mine) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST_F(XmlNodeTest, DeepDocumentDoesNotExhaustStack) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  // With 100000 levels, a parser or writer that called itself once per level would run out of
  // stack. The innermost pair is empty and must also come back as two tags for the comparison
  // below to hold.
  XNode* doc = api.parse(deep.c_str(), static_cast<int>(deep.size()));
  ASSERT_NE(doc, nullptr);
  std::string path = dir + "\\deep.xml";
  EXPECT_EQ(api.save(path.c_str(), doc), 0);
  EXPECT_EQ(Slurp(path), deep);
}

TEST_F(XmlNodeTest, TextToInt) {
  struct Row {
    const char* text;
    int def;
    int want;
  } rows[] = {{"42", 0, 42},     {"-3", 0, -3},       {" 17 ", 0, 17},  {nullptr, -1, -1},
              {"", -1, -1},      {"abc", -1, -1},     {"12ab", 0, 0},   {"2147483647", 0, 2147483647},
              {"2147483648", 5, 5}, {"+8", 0, 8}};
  // "12ab" must give the default 0 and not the leading 12, and 2147483648, one above the largest
  // int, gives the default 5 instead of being cut to the limit.
  for (const Row& r : rows) EXPECT_EQ(api.toInt(r.text, r.def), r.want) << (r.text ? r.text : "(null)");
}

// The import library imports by ordinal too: the client links it like this.
TEST(XmlNodeImport, LinkedImportsResolve) {
  const char text[] = "<r><v>5</v></r>";
  // Uses the declared functions directly, without the fixture or its table, so the calls go
  // through the linked imports.
  XNode* doc = XN_ParseText(text, sizeof text - 1);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(XN_TextToInt(XN_GetChildText(doc, "v"), 0), 5);
}

}  // namespace
