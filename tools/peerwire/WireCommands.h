// Raw builders and readers of the commands the test peers inject or inspect,
// laid out byte by byte at the protocol's offsets (packed, little-endian,
// zero-filled text fields). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "Bytes.h"

namespace sim {
namespace wire {

const std::uint8_t CMD_INFO = 2;
const std::uint8_t PARA_SERVERLIST_INFO = 14;
const std::uint8_t CMD_KESTRO = 128;
const std::uint8_t CMD_KESTRO_EX = 129;
const std::uint8_t CMD_QUEUE_GM = 132;
const std::uint8_t CMD_QUEUE_COMMON = 133;
const std::uint8_t TAVIK_CMD_KESTRO = 136;

// game * 65536 + zone
inline std::uint32_t zoneId(std::uint16_t game, std::uint16_t zone) {
  return static_cast<std::uint32_t>(game) << 16 | zone;
}

// A zero-filled command of `size` bytes with cmd and para set.
Bytes command(std::uint8_t cmd, std::uint8_t para, std::size_t size = 6);
Bytes nullCmd(std::uint8_t para = 0);

// 128/1, 382 bytes plus the data tail.
struct ChatLine {
  std::uint32_t zone = 0;
  std::string userName;
  std::string gmName;
  std::uint32_t countryID = 0;
  std::uint64_t sceneID = 0;
  std::uint32_t channel = 1;  // dwType; 5 reaches every chat session
  std::string content;
  std::string server;
  Bytes data;
};
Bytes chat(const ChatLine& c);

// 128/32, 406 bytes.
struct ReportLine {
  std::uint32_t zone = 0;
  std::string country;
  std::string server;
  std::uint32_t sceneID = 0;
  std::string informer;
  std::uint32_t informTime = 0;
  std::string userName;
  std::uint32_t chatTime = 0;
  std::string content;
};
Bytes reportChat(const ReportLine& r);

// 128/37, 163 bytes plus the picture.
struct BlogReport {
  std::uint32_t zone = 0;
  std::uint32_t userUID = 0;
  std::string userName;
  std::string userCountry;
  std::uint32_t playerID = 0;
  std::string playerName;
  std::string playerCountry;
  std::uint8_t type = 2;
  std::uint32_t forumID = 0;  // or year/month/day of the item
  std::uint32_t time = 0;
  Bytes picture;
  // When set, dwSize says this instead of the picture's size (malformed reports).
  bool overrideSize = false;
  std::uint32_t declaredSize = 0;
};
Bytes reportBlog(const BlogReport& b);

// 128/7, 375 bytes: the game's answer to a GM command.
struct GmCommandLog {
  std::uint32_t zone = 0;
  std::uint32_t time = 0;
  std::uint32_t charID = 0;
  std::uint32_t accID = 0;
  std::string gm;
  std::string pos;
  std::string cmdName;
  std::string content;
  std::uint8_t state = 1;
};
Bytes gmCommandLog(const GmCommandLog& l);

// 2/14, 65 bytes: one game server's state as the client reads it.
struct ServerRecord {
  std::uint32_t zone = 0;
  std::uint16_t id = 1;
  std::string name = "server";
  std::uint8_t state = 0;  // 0 normal
  std::uint16_t type = 0;
  std::uint16_t port = 0;
  std::string ip = "127.0.0.1";
};
Bytes serverInfo(const ServerRecord& s);

// GM-side commands.
Bytes authRequest(const std::string& user, const std::string& password, std::uint16_t gameType);  // 129/101, 72
Bytes requestChat();                                                        // 128/16, 6
Bytes watchZone(std::uint32_t zone, const std::string& gmName);             // 128/19, 42
Bytes unwatchZone(std::uint32_t zone, const std::string& gmName);           // 128/20, 42
Bytes getServerList(std::uint32_t zone = 0);                                // 128/26, 10
Bytes cancelServerList();                                                   // 128/27, 10
Bytes monitorReport(bool on, const std::string& gmName);                    // 129/154, 39
Bytes watchReportZone(std::uint32_t zone, const std::string& gmName);       // 129/155, 42
Bytes unwatchReportZone(std::uint32_t zone, const std::string& gmName);     // 129/156, 42
Bytes execCommand(std::uint32_t zone, const std::string& gmName, const std::string& text);  // 128/15, 298
// A ten-minute mute of `player` (texts GBK), sent at `sentAt` (Unix seconds).
Bytes punish(std::uint32_t zone, const std::string& player, const std::string& gmName,
             std::uint32_t sentAt);                                         // 128/4, 286
Bytes zoneList(std::uint16_t gameType);                                     // 129/103, 8

// 129/102 as the client reads it.
struct AuthReply {
  bool valid = false;  // at least the fixed 1067 bytes arrived
  std::uint8_t ret = 0;
  std::uint32_t uid = 0;
  std::string gmName;
  std::string privlist;
};
AuthReply parseAuthReply(const Bytes& b);

// What the game answers to a command the relay forwards (the answers the
// relay routes back); empty when the game sends nothing back for it. The
// answers keep the request's ordernum so tests can pair them.
std::vector<Bytes> gameAnswers(const Bytes& request);

// One line for logs and the tools: "cmd/para len=N" and the chief fields.
std::string describe(const Bytes& b);

}  // namespace wire
}  // namespace sim
