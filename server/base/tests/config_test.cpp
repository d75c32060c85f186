// The global settings map, the configuration file reader and the XML parser.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "Ostrel.h"
#include "zConfile.h"
#include "zLogger.h"
#include "zString.h"
#include "zXMLParser.h"
#include "GbkText.h"
#include "ScratchDir.h"

namespace {

std::string writeTemp(const std::string& bytes) {
  std::string path = testsupport::writeTempFile("config_test", bytes);
  EXPECT_FALSE(path.empty());
  return path;
}

TEST(Properties, KeysIgnoreCase) {
  zProperties p;
  p["CheckSSO"] = "1";
  EXPECT_EQ(p["checkSSO"], "1");
  EXPECT_EQ(p.get("CHECKSSO"), "1");
  EXPECT_EQ(p.size(), 1u);
  EXPECT_FALSE(p.find("absent"));
  EXPECT_EQ(p.get("absent"), "");
  EXPECT_FALSE(p.find("absent"));
  EXPECT_EQ(p["absent"], "");
  EXPECT_TRUE(p.find("ABSENT"));
  p.set("checksso", "0");
  EXPECT_EQ(p["CheckSSO"], "0");
}

TEST(Properties, BuiltInDefaults) {
  EXPECT_EQ(Ostrel::global.get("threadPoolCapacity"), "2048");
  EXPECT_EQ(Ostrel::global.get("port"), "10000");
  EXPECT_EQ(Ostrel::global.get("ifname"), "eth0");
  EXPECT_EQ(Ostrel::global.get("log"), "debug");
  EXPECT_FALSE(Ostrel::global.get("server").empty());
  EXPECT_FALSE(Ostrel::global.find("mysql"));
}

TEST(Properties, ReadWhileWritten) {
  zProperties p;
  p.set("key", "aaaa");
  std::atomic<bool> stop{false}, reading{false};
  std::thread writer([&] {
    while (!reading) std::this_thread::yield();  // writes overlap the reads
    for (int i = 0; i < 20000; ++i) p.set(i % 2 ? "key" : "KEY", i % 2 ? "aaaa" : "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    stop = true;
  });
  int seen = 0;
  do {
    std::string v = p.get("Key");
    EXPECT_TRUE(v == "aaaa" || v.size() == 38u) << v;
    ++seen;
    reading = true;
  } while (!stop);
  writer.join();
  EXPECT_GT(seen, 0);
}

// The program's reader: records its section and reads its elements.
class TestConfile : public zConfile {
 public:
  explicit TestConfile(const std::string& file) : zConfile(file.c_str()) {}
  bool parseYour(const xmlNodePtr node) override {
    called = true;
    for (xmlNodePtr c = parser.getChildNode(node, nullptr); c; c = parser.getNextNode(c, nullptr))
      if (c->type == XML_ELEMENT_NODE) parseNormal(c);
    char buf[64] = {0};
    if (parser.getNodePropStr(node, "title", buf, sizeof(buf))) title = buf;
    return result;
  }
  bool called = false;
  bool result = true;
  std::string title;
};

const char kGlobalHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ostrel>\n";

TEST(Confile, GlobalSectionIntoTheMap) {
  std::string encoded;
  Ostrel::base64_encrypt("mysql://gm:secret@127.0.0.1:3306/gm", encoded);
  std::string text = std::string(kGlobalHead) +
      "<global>\n"
      "  <CheckSSO>1</CheckSSO>\n"
      "  <port>7000</port>\n"
      "  <SuperServer>10.0.0.9</SuperServer>\n"
      "  <!-- a comment -->\n"
      "  <empty/>\n"
      "  <nested><child>x</child></nested>\n"
      "  <long>" + std::string(200, 'L') + "</long>\n"
      "  <mysql encode=\"YES\">" + encoded + "</mysql>\n"
      "</global>\n"
      "<Test title=\"t\"><own>yes</own></Test>\n"
      "</Ostrel>\n";
  std::string path = writeTemp(text);
  TestConfile conf(path);
  ASSERT_TRUE(conf.parse("Test"));
  EXPECT_TRUE(conf.called);
  EXPECT_EQ(Ostrel::global.get("checkSSO"), "1");
  EXPECT_EQ(Ostrel::global.get("server"), "10.0.0.9");
  // A superserver without port resets it, also after a port element.
  EXPECT_EQ(Ostrel::global.get("port"), "10000");
  EXPECT_FALSE(Ostrel::global.find("empty"));
  EXPECT_FALSE(Ostrel::global.find("nested"));
  EXPECT_EQ(Ostrel::global.get("long"), std::string(127, 'L'));
  EXPECT_EQ(Ostrel::global.get("mysql"), "mysql://gm:secret@127.0.0.1:3306/gm");
  EXPECT_EQ(Ostrel::global.get("own"), "yes");
  unlink(path.c_str());
}

TEST(Confile, EncodedOnlyForMysqlWithEncodeYes) {
  struct { const char* element; const char* value; } cases[] = {
      {"<mysql encode=\"no\">plain</mysql>", "plain"},
      {"<Mysql encode=\"yes\">BbJXI.8nHss/</Mysql>", "BbJXI.8nHss/"},
      {"<mysql encode=\"Yes\">BbJXI.8nHss/</mysql>", "hello"},
      {"<mysql>BbJXI.8nHss/</mysql>", "BbJXI.8nHss/"},
  };
  for (const auto& c : cases) {
    std::string path = writeTemp(std::string(kGlobalHead) + "<global>" + c.element + "</global></Ostrel>");
    TestConfile conf(path);
    ASSERT_TRUE(conf.parse("Test"));
    EXPECT_EQ(Ostrel::global.get("mysql"), c.value) << c.element;
    unlink(path.c_str());
  }
}

TEST(Confile, RootAndSections) {
  struct { std::string text; bool ok; bool called; } cases[] = {
      {std::string(kGlobalHead) + "<global><a>1</a></global></Ostrel>", true, false},
      {"<?xml version=\"1.0\"?><ostrel><Test/></ostrel>", false, false},
      {"<?xml version=\"1.0\"?><Other><Test/></Other>", false, false},
      {"<?xml version=\"1.0\"?><Ostrel><Test/>", false, false},
      {"<?xml version=\"1.0\"?><Ostrel><Test/></Ostrel>", true, true},
  };
  for (const auto& c : cases) {
    std::string path = writeTemp(c.text);
    TestConfile conf(path);
    EXPECT_EQ(conf.parse("Test"), c.ok) << c.text;
    EXPECT_EQ(conf.called, c.called) << c.text;
    unlink(path.c_str());
  }
  TestConfile missing("/nonexistent/configGM.xml");
  EXPECT_FALSE(missing.parse("Test"));
  std::string path = writeTemp("<?xml version=\"1.0\"?><Ostrel><Test/></Ostrel>");
  TestConfile refusing(path);
  refusing.result = false;
  EXPECT_FALSE(refusing.parse("Test"));
  unlink(path.c_str());
}

TEST(Confile, GbkAttributeReadBackAsGbkBytes) {
  // "信息集中" in GBK, in a file that declares GBK.
  const std::string gbk = "\xD0\xC5\xCF\xA2\xBC\xAF\xD6\xD0";
  std::string text = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Ostrel><global><name>" + gbk +
                     "</name></global><Test title=\"" + gbk + "\"/></Ostrel>\n";
  std::string path = writeTemp(text);
  TestConfile conf(path);
  ASSERT_TRUE(conf.parse("Test"));
  EXPECT_EQ(conf.title, gbk);
  EXPECT_EQ(Ostrel::global.get("name"), gbk);
  unlink(path.c_str());
}

TEST(Confile, UnconvertibleTextKeepsTheEarlierValue) {
  Ostrel::global.set("motto", "earlier");
  // Chinese text cannot be written in the declared Latin-1.
  std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Ostrel><global><motto>&#20449;</motto>"
                     "</global></Ostrel>";
  std::string path = writeTemp(text);
  TestConfile conf(path);
  ASSERT_TRUE(conf.parse("Test"));
  EXPECT_EQ(Ostrel::global.get("motto"), "earlier");
  unlink(path.c_str());
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Confile, WarningsGoToTheLog) {
  const testsupport::ScratchDir scratch("config_test_log");
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  Ostrel::logger = new zLogger("ConfWarn");
  Ostrel::logger->removeConsoleLog();
  Ostrel::logger->addLocalFileLog(dir + "/w.log");
  std::string path = writeTemp("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                               "<Ostrel><global><motto>&#20449;</motto></global></Ostrel>");
  TestConfile conf(path);
  EXPECT_TRUE(conf.parse("Test"));
  EXPECT_FALSE(conf.called);
  Ostrel::finalGlobal();
  std::string log = readAll(dir + "/w.log");
  EXPECT_NE(log.find(" WARN: " + testsupport::gbk("无 Test 配置段落.")), std::string::npos) << log;
  EXPECT_NE(log.find(" WARN: " + testsupport::gbk("配置项 motto 的文本无法转换编码")), std::string::npos) << log;
  unlink(path.c_str());
}

TEST(XMLParser, DocumentLifecycle) {
  zXMLParser p;
  EXPECT_FALSE(p.initFile("/nonexistent.xml"));
  EXPECT_EQ(p.getRootNode(nullptr), nullptr);
  std::string out = "unchanged";
  EXPECT_EQ(p.dump(out), "unchanged");
  ASSERT_TRUE(p.initStr("<a><b/></a>"));
  EXPECT_FALSE(p.initStr("<a>"));
  EXPECT_EQ(p.getRootNode(nullptr), nullptr);
  EXPECT_FALSE(p.initStr(static_cast<const char*>(nullptr)));
}

TEST(XMLParser, Walking) {
  zXMLParser p;
  ASSERT_TRUE(p.initStr("<?xml version=\"1.0\"?>\n<root>\n  <!--c-->\n  <s i=\"1\"/>\n  <t/>\n  <s i=\"2\"/>\n</root>"));
  xmlNodePtr root = p.getRootNode("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(p.getRootNode("other"), nullptr);
  EXPECT_EQ(p.getRootNode(nullptr), root);
  xmlNodePtr first = p.getChildNode(root, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, XML_COMMENT_NODE);
  xmlNodePtr s = p.getChildNode(root, "s");
  ASSERT_NE(s, nullptr);
  xmlNodePtr s2 = p.getNextNode(s, "s");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(p.getNextNode(s2, "s"), nullptr);
  EXPECT_EQ(p.getChildNodeNum(root, "s"), 2u);
  EXPECT_EQ(p.getChildNodeNum(root, nullptr), 4u);
  EXPECT_EQ(p.getChildNode(nullptr, "s"), nullptr);
  EXPECT_EQ(p.getChildNodeNum(nullptr, nullptr), 0u);
}

TEST(XMLParser, Numbers) {
  zXMLParser p;
  ASSERT_TRUE(p.initStr("<r big=\"70000\" word=\"abc\" neg=\"-1\" huge=\"9000000000\">42</r>"));
  xmlNodePtr r = p.getRootNode(nullptr);
  uint16_t w = 1;
  EXPECT_TRUE(p.getNodePropNum(r, "big", &w, 2));
  EXPECT_EQ(w, 4464);
  EXPECT_TRUE(p.getNodePropNum(r, "word", &w, 2));
  EXPECT_EQ(w, 0);
  uint8_t b = 0;
  EXPECT_TRUE(p.getNodePropNum(r, "neg", &b, 1));
  EXPECT_EQ(b, 255);
  uint64_t q = 0;
  EXPECT_TRUE(p.getNodePropNum(r, "huge", &q, 8));
  EXPECT_EQ(q, 9000000000ULL);
  uint32_t d = 7;
  EXPECT_FALSE(p.getNodePropNum(r, "big", &d, 3));
  EXPECT_FALSE(p.getNodePropNum(r, "absent", &d, 4));
  EXPECT_EQ(d, 7u);
  EXPECT_TRUE(p.getNodeContentNum(r, &d, 4));
  EXPECT_EQ(d, 42u);
}

TEST(XMLParser, Strings) {
  zXMLParser p;
  ASSERT_TRUE(p.initStr("<r v=\"abcdefghijklmnopqrstuvwxyz0123\">before<!--c-->after</r>"));
  xmlNodePtr r = p.getRootNode(nullptr);
  char buf[16];
  memset(buf, 'z', sizeof(buf));
  EXPECT_TRUE(p.getNodePropStr(r, "v", buf, sizeof(buf)));
  EXPECT_EQ(std::string(buf), "abcdefghijklmno");
  std::string s = "kept";
  EXPECT_FALSE(p.getNodePropStr(r, "absent", s));
  EXPECT_EQ(s, "kept");
  EXPECT_TRUE(p.getNodeContentStr(r, s));
  EXPECT_EQ(s, "before");
  xmlNodePtr empty = nullptr;
  EXPECT_FALSE(p.getNodeContentStr(empty, s));
}

TEST(XMLParser, EncodingOfHandedOutTexts) {
  const std::string utf8 = "信息";
  const std::string gb2312 = "\xD0\xC5\xCF\xA2";
  zXMLParser p;
  ASSERT_TRUE(p.initStr("<?xml version=\"1.0\" encoding=\"GB2312\"?><r v=\"" + gb2312 + "\">" + gb2312 + "</r>"));
  std::string s;
  ASSERT_TRUE(p.getNodePropStr(p.getRootNode(nullptr), "v", s));
  EXPECT_EQ(s, gb2312);
  ASSERT_TRUE(p.getNodeContentStr(p.getRootNode(nullptr), s));
  EXPECT_EQ(s, gb2312);

  ASSERT_TRUE(p.initStr("<r v=\"" + utf8 + "\"/>"));
  ASSERT_TRUE(p.getNodePropStr(p.getRootNode(nullptr), "v", s));
  EXPECT_EQ(s, utf8);

  // A text that cannot be converted is a failure; the buffer stays.
  ASSERT_TRUE(p.initStr("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"&#20449;\">&#20449;</r>"));
  char buf[8] = "kept";
  EXPECT_FALSE(p.getNodePropStr(p.getRootNode(nullptr), "v", buf, sizeof(buf)));
  EXPECT_STREQ(buf, "kept");
  s = "kept";
  EXPECT_FALSE(p.getNodeContentStr(p.getRootNode(nullptr), s));
  EXPECT_EQ(s, "kept");

  unsigned char* raw = zXMLParser::charConv(reinterpret_cast<const unsigned char*>("\xE4\xBF"), "UTF-8", "GBK");
  EXPECT_EQ(raw, nullptr);
  raw = zXMLParser::charConv(reinterpret_cast<const unsigned char*>("abc"), nullptr, "GBK");
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(raw), "abc");
  delete[] raw;
}

TEST(XMLParser, BuildingAndDumping) {
  zXMLParser p;
  std::string out = "unchanged";
  EXPECT_EQ(p.newRootNode("x"), nullptr);
  EXPECT_EQ(p.dump(nullptr, out, true), "unchanged");
  ASSERT_TRUE(p.init());
  xmlNodePtr root = p.newRootNode("attrs");
  ASSERT_NE(root, nullptr);
  xmlNodePtr right = p.newChildNode(root, "right", "notice");
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(p.newNodeProp(right, "id", "3"));
  EXPECT_FALSE(p.newNodeProp(nullptr, "id", "3"));
  EXPECT_EQ(p.newChildNode(nullptr, "x", nullptr), nullptr);
  p.dump(out);
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<attrs><right id=\"3\">notice</right></attrs>\n");
  p.dump(right, out, false);
  EXPECT_EQ(out, "<right id=\"3\">notice</right>");

  ASSERT_TRUE(p.initStr("<?xml version=\"1.0\" encoding=\"GB2312\"?><r><n>\xD0\xC5</n></r>"));
  p.dump(p.getChildNode(p.getRootNode(nullptr), "n"), out, true);
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"GB2312\"?><n>\xD0\xC5</n>");
}

}  // namespace
