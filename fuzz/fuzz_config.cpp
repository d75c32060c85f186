// The configuration reader over a file: the input is the whole configGM.xml
// as the relay reads it at start and on a reload (root, global section and
// the program's own section with the allow-list and the encoded database
// address), and the same text through the XML parser's string entry.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "GMConfile.h"
#include "IPContainer.h"
#include "zXMLParser.h"

namespace {

fuzz::MemFile* file = nullptr;  // one for the process

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietLogger();
  IPContainer::newInstance();
  file = new fuzz::MemFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!file->set(data, size)) return 0;
  {
    GMConfile conf(file->path().c_str());
    conf.load("Halvern");
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  zXMLParser parser;
  if (parser.initStr(text)) {
    std::string out;
    parser.dump(out);
    xmlNodePtr root = parser.getRootNode(nullptr);
    for (xmlNodePtr n = root ? parser.getChildNode(root, nullptr) : nullptr; n; n = parser.getNextNode(n, nullptr)) {
      std::string s;
      parser.getNodeContentStr(n, s);
      char num[8];
      parser.getNodeContentNum(n, num, 4);
      parser.getNodePropStr(n, "ip", s);
    }
  }
  return 0;
}
