// The account port's request parser: one request as read off the socket,
// taken apart into command and parameters, checked against the allow-list
// (the fuzzing peer's address may use every command) and the parameter
// patterns; without a database the accepted commands end at the handle. In
// the text written to the log a password item never stands unmasked, and a
// parameter that holds a control character once decoded (%00, %0A, a raw tab)
// is refused as a bad parameter (1), never cut and passed on.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <vector>

#include "FuzzSupport.h"
#include "HttpTask.h"
#include "IPContainer.h"
#include "zString.h"

namespace {

HttpTask* task = nullptr;  // one for the process; its socket is never used

void check(bool ok) {
  if (!ok) std::abort();
}

// Whether an item "password=" or "newpassword=" stands right behind '?' or '&'.
bool hasPasswordItem(const std::string& text) {
  for (size_t at = 1; at < text.size(); ++at)
    if ((text[at - 1] == '?' || text[at - 1] == '&') &&
        (text.compare(at, 9, "password=") == 0 || text.compare(at, 12, "newpassword=") == 0))
      return true;
  return false;
}

// The command and the query of a request, split as parseURLData splits them;
// false for a request line without both.
bool commandAndQuery(const std::string& request, std::string& command, std::string& query) {
  std::vector<std::string> pieces;
  Ostrel::stringtok(pieces, request, " /", 2);
  if (pieces.size() < 2) return false;
  std::vector<std::string> target;
  Ostrel::stringtok(target, pieces[1], "?", 1);
  if (target.size() != 2) return false;
  command = target[0];
  query = target[1];
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietLogger();
  int client = -1, server = -1;
  if (!fuzz::tcpPair(client, server)) std::abort();
  IPContainer::newInstance();
  IPContainer::getInstance().ParseStr("127.0.0.1", "reg,chgpass,info");
  task = new HttpTask(nullptr, server);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > HttpTask::MAX_REQUEST) return 0;
  // As httpCore hands it over: every byte read, zero bytes included.
  const std::string request(reinterpret_cast<const char*>(data), size);
  std::string text;
  const int code = task->parseURLData(request, text);
  check(code >= HttpTask::RET_OK && code <= HttpTask::RET_BAD_PASSWORD);
  // An escape cannot span the '&' and '=' that part the items, so the query
  // decoded whole holds a control character exactly when a decoded name or
  // value does: for a command the address may use, that is a bad parameter.
  std::string command, query;
  if (commandAndQuery(request, command, query) &&
      (command == "reg" || command == "chgpass" || command == "info")) {
    Ostrel::url_decode_all(query);
    if (Ostrel::hasControl(query)) check(code == HttpTask::RET_BAD);
  }
  const std::string masked = HttpTask::maskPasswords(request);
  // A password item is masked (alone, or inside the masked value of an
  // earlier one whose key differs only in letter case or coding).
  if (hasPasswordItem(request)) check(masked.find("******") != std::string::npos);
  return 0;
}
