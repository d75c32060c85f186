/*
 * Builds replies to two player lookups from one locked table of names and zones. Both answer
 * methods check the size and the command bytes, look the name up, then copy the request and
 * overwrite a few reply fields. set must have named a player before either method can reply for
 * it.
 */
#include "GamePlayers.h"

#include "WireCommands.h"

namespace sim {

namespace {

// t_requestId_Kestro: zone 6, roleName 10 (32), gmName 42 (32), accid 74,
// account 78 (48), flag 126; 127 bytes.
const std::size_t kRequestSize = 127;
const std::size_t kZone = 6, kRole = 10, kAccid = 74, kAccount = 78, kFlag = 126;
const std::uint8_t kPara = 13;

}  // namespace

void GamePlayers::set(const std::string& name, std::uint32_t zone) {
  std::lock_guard<std::mutex> lk(lock_);
  zones_[name] = zone;
}

std::map<std::string, std::uint32_t> GamePlayers::all() const {
  std::lock_guard<std::mutex> lk(lock_);
  return zones_;
}

bool GamePlayers::answer(const Bytes& request, std::vector<Bytes>& out) const {
  if (request.size() < kRequestSize || request[0] != wire::CMD_KESTRO || request[1] != kPara ||
      getU8(request, kFlag) != 1)
    return false;
  const std::string name = getText(request, kRole, 32);
  std::uint32_t zone = 0;
  {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = zones_.find(name);
    // An unknown name still returns true: the request was recognised, and an untouched out means
    // no reply is sent for it.
    if (it == zones_.end()) return true;
    zone = it->second;
  }
  // Starting from a copy returns the name fields unchanged; bytes past the first 127 are dropped.
  Bytes a(request.begin(), request.begin() + kRequestSize);
  putU32(a, kZone, zone);
  putU32(a, kAccid, 10001);
  putText(a, kAccount, 48, "acc_" + name);
  out.push_back(a);
  return true;
}

bool GamePlayers::answerOnline(const Bytes& request, std::vector<Bytes>& out) const {
  // t_userOnline_Kestro: zone 6, name 10 (32), gmName 42 (32), ret 74; 75 bytes.
  const std::size_t kOnlineSize = 75, kName = 10, kRet = 74;
  const std::uint8_t kOnlinePara = 11;
  if (request.size() < kOnlineSize || request[0] != wire::CMD_KESTRO || request[1] != kOnlinePara) return false;
  std::uint32_t zone = 0;
  {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = zones_.find(getText(request, kName, 32));
    // Unlike answer, an unknown name gives false here, the same result as a request of another
    // kind.
    if (it == zones_.end()) return false;
    zone = it->second;
  }
  Bytes a(request.begin(), request.begin() + kOnlineSize);
  putU32(a, kZone, zone);
  putU8(a, kRet, 1);
  out.push_back(a);
  return true;
}

}  // namespace sim
