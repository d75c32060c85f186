// A logged-in GM session's command dispatch: the input is a run of commands
// (two length bytes, then the command) handed to the session one by one as
// the framework hands them over; the session holds every right, no database
// and no information server is there, so handlers end at their handles and
// forwards. Whatever the bytes, no command reads past its length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GMContainer.h"
#include "GMRights.h"
#include "GMTask.h"
#include "ServerACL.h"

namespace {

GMTask* task = nullptr;  // one for the process; what it sends goes to a peer nobody reads

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietLogger();
  int client = -1, server = -1;
  if (!fuzz::tcpPair(client, server)) std::abort();
  // The registries a started server always has, here without a database.
  ServerACL::newInstance();
  GMContainer::newInstance();
  task = new GMTask(nullptr, server);
  std::size_t count = 0;
  const GMRightRule* rules = rightRules(count);
  std::string privlist;
  for (std::size_t i = 0; i < count; ++i)
    for (const char* const* k = rules[i].keys; *k != nullptr; ++k) privlist += std::string(*k) + "&";
  task->takeLogin("kestro_gm", 5, 1001, privlist);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  while (size >= 2) {
    const size_t want = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    const size_t len = want < size ? want : size;
    // A buffer of exactly the command's bytes: the sanitizer sees any read past it.
    std::unique_ptr<unsigned char[]> cmd(new unsigned char[len > 0 ? len : 1]);
    if (len > 0) std::memcpy(cmd.get(), data, len);
    // The framework hands over nothing shorter than the header.
    if (len >= sizeof(Cmd::t_NullCmd)) task->msgParse(reinterpret_cast<const Cmd::t_NullCmd*>(cmd.get()), static_cast<unsigned>(len));
    data += len;
    size -= len;
  }
  return 0;
}
