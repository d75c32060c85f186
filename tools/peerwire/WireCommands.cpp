/*
 * Builds commands as flat byte buffers, reads some of them back, and plays the game's side of a
 * conversation. Each builder starts from command(), which zero-fills the buffer and sets cmd and
 * para, then writes its fields at fixed offsets; variable data is appended after the fixed part.
 * gameAnswers switches on cmd and para and either patches a copy of the request or fills a new
 * buffer that carries the request's ordernum. describe reads the same offsets for logging. No
 * state is kept between calls, so an offset changed in a builder must also be changed in the
 * readers here.
 */
#include "WireCommands.h"

#include <ctime>
#include <sstream>

namespace sim {
namespace wire {

namespace {

// Display form of a GBK text field: UTF-8, control bytes escaped.
std::string show(const std::string& gbk) {
  // The conversion comes before the escaping, so the escapes apply to the UTF-8 bytes. Bytes from
  // 0x80 up pass through and keep multi-byte characters whole.
  const std::string u = gbkToUtf8(gbk);
  std::string r = "\"";
  // The loop variable is unsigned because a signed char above 0x7f would compare as less than 0x20
  // and index d[] with a negative number. A newline, 0x0a, comes out as \x0a.
  for (unsigned char c : u) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      static const char d[] = "0123456789abcdef";
      r += "\\x";
      r += d[c >> 4];
      r += d[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r + "\"";
}

// Splits the id that zoneId() packs, game first: 65538 is 0x00010002 and prints as "1:2".
std::string zoneText(std::uint32_t z) {
  return std::to_string(z >> 16) + ":" + std::to_string(z & 0xFFFF);
}

// An answer built on the request: same bytes, new para when asked.
Bytes copyOf(const Bytes& req) { return req; }

// For answers whose para or size differs from the request's. Only the ordernum, the four bytes at
// 2, is carried over; the caller copies whatever other request fields the answer needs.
Bytes answerHead(const Bytes& req, std::uint8_t cmd, std::uint8_t para, std::size_t size) {
  Bytes b = command(cmd, para, size);
  putU32(b, 2, getU32(req, 2));
  return b;
}

// A deterministic picture: counting bytes.
Bytes pattern(std::size_t n, unsigned seed) {
  // With seed 23 the bytes run 23, 30, 37 and so on, wrapping at 256: byte 34 is 238 + 23 = 261,
  // stored as 5. The same size and seed give the same bytes again, so a test can work out what to
  // expect.
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
  return b;
}

}  // namespace

// Sizes below 6 are raised to 6, the room taken by cmd, para and the 32-bit ordernum at 2. The
// ordernum stays 0 unless a caller sets it, and so does every field a builder leaves alone.
Bytes command(std::uint8_t cmd, std::uint8_t para, std::size_t size) {
  Bytes b(size < 6 ? 6 : size, 0);
  b[0] = cmd;
  b[1] = para;
  return b;
}

Bytes nullCmd(std::uint8_t para) { return command(0, para, 6); }

// The fixed part ends with the tail's length at 378, and 378 + 4 = 382 is where the data starts.
// With 10 bytes of data the command is 392 bytes long.
Bytes chat(const ChatLine& c) {
  Bytes b = command(CMD_KESTRO, 1, 382);
  putU32(b, 6, c.zone);
  putText(b, 10, 32, c.userName);
  putText(b, 42, 32, c.gmName);
  putU32(b, 74, c.countryID);
  putU64(b, 78, c.sceneID);
  putU32(b, 86, c.channel);
  putText(b, 90, 256, c.content);
  putText(b, 346, 32, c.server);
  putU32(b, 378, static_cast<std::uint32_t>(c.data.size()));
  b.insert(b.end(), c.data.begin(), c.data.end());
  return b;
}

// The fields follow each other without padding, the last being the 256-byte content at 150, which
// ends at 406.
Bytes reportChat(const ReportLine& r) {
  Bytes b = command(CMD_KESTRO, 32, 406);
  putU32(b, 6, r.zone);
  putText(b, 10, 32, r.country);
  putText(b, 42, 32, r.server);
  putU32(b, 74, r.sceneID);
  putText(b, 78, 32, r.informer);
  putU32(b, 110, r.informTime);
  putText(b, 114, 32, r.userName);
  putU32(b, 146, r.chatTime);
  putText(b, 150, 256, r.content);
  return b;
}

// Names and countries take 33 bytes here, not the 32 of the other builders, which is why the
// numbers behind them sit at odd-looking offsets: 14 + 33 = 47, then 47 + 33 = 80.
Bytes reportBlog(const BlogReport& r) {
  Bytes b = command(CMD_KESTRO, 37, 163);
  putU32(b, 6, r.zone);
  putU32(b, 10, r.userUID);
  putText(b, 14, 33, r.userName);
  putText(b, 47, 33, r.userCountry);
  putU32(b, 80, r.playerID);
  putText(b, 84, 33, r.playerName);
  putText(b, 117, 33, r.playerCountry);
  putU8(b, 150, r.type);
  putU32(b, 151, r.forumID);
  putU32(b, 155, r.time);
  // The override changes the announced size alone; the picture is still appended whole. A
  // declaredSize of 100 with a 10-byte picture gives a command of 173 bytes that claims 100 bytes
  // of picture.
  putU32(b, 159, r.overrideSize ? r.declaredSize : static_cast<std::uint32_t>(r.picture.size()));
  b.insert(b.end(), r.picture.begin(), r.picture.end());
  return b;
}

// gameAnswers uses this for its reply to an executed command and adds the ordernum afterwards,
// since the buffer leaves here with ordernum 0. The state is the last byte, at 374.
Bytes gmCommandLog(const GmCommandLog& l) {
  Bytes b = command(CMD_KESTRO, 7, 375);
  putU32(b, 6, l.zone);
  putU32(b, 10, l.time);
  putU32(b, 14, l.charID);
  putU32(b, 18, l.accID);
  putText(b, 22, 32, l.gm);
  putText(b, 54, 32, l.pos);
  putText(b, 86, 32, l.cmdName);
  putText(b, 118, 256, l.content);
  putU8(b, 374, l.state);
  return b;
}

// The ip field has 16 bytes, enough for the longest dotted IPv4 address, 15 characters, and a zero
// byte.
Bytes serverInfo(const ServerRecord& s) {
  Bytes b = command(CMD_INFO, PARA_SERVERLIST_INFO, 65);
  putU32(b, 6, s.zone);
  putU16(b, 10, s.id);
  putText(b, 12, 32, s.name);
  putU8(b, 44, s.state);
  putU16(b, 45, s.type);
  putU16(b, 47, s.port);
  putText(b, 49, 16, s.ip);
  return b;
}

Bytes authRequest(const std::string& user, const std::string& password, std::uint16_t gameType) {
  Bytes b = command(CMD_KESTRO_EX, 101, 72);
  putText(b, 6, 32, user);
  putText(b, 38, 32, password);
  putU16(b, 70, gameType);
  return b;
}

Bytes requestChat() { return command(CMD_KESTRO, 16, 6); }

// The four watch and unwatch commands share this layout and differ in cmd and para alone, so a
// change here reaches all of them.
static Bytes zoneAndName(std::uint8_t cmd, std::uint8_t para, std::uint32_t zone, const std::string& name) {
  Bytes b = command(cmd, para, 42);
  putU32(b, 6, zone);
  putText(b, 10, 32, name);
  return b;
}

Bytes watchZone(std::uint32_t zone, const std::string& gmName) { return zoneAndName(CMD_KESTRO, 19, zone, gmName); }
Bytes unwatchZone(std::uint32_t zone, const std::string& gmName) { return zoneAndName(CMD_KESTRO, 20, zone, gmName); }
Bytes watchReportZone(std::uint32_t zone, const std::string& gmName) {
  return zoneAndName(CMD_KESTRO_EX, 155, zone, gmName);
}
Bytes unwatchReportZone(std::uint32_t zone, const std::string& gmName) {
  return zoneAndName(CMD_KESTRO_EX, 156, zone, gmName);
}

Bytes getServerList(std::uint32_t zone) {
  Bytes b = command(CMD_KESTRO, 26, 10);
  putU32(b, 6, zone);
  return b;
}

// As the client sends it: the header and a zone of 0.
Bytes cancelServerList() { return command(CMD_KESTRO, 27, 10); }

// The flag is a single byte, so the name starts at the unaligned offset 7 and ends at 39.
Bytes monitorReport(bool on, const std::string& gmName) {
  Bytes b = command(CMD_KESTRO_EX, 154, 39);
  putU8(b, 6, on ? 1 : 0);
  putText(b, 7, 32, gmName);
  return b;
}

// Zone at 6, name at 10 and text at 42 are the offsets from which gameAnswers reads para 15; the
// two have to stay in step.
Bytes execCommand(std::uint32_t zone, const std::string& gmName, const std::string& text) {
  Bytes b = command(CMD_KESTRO, 15, 298);
  putU32(b, 6, zone);
  putText(b, 10, 32, gmName);
  putText(b, 42, 256, text);
  return b;
}

// player and gmName are written as passed, so the caller supplies them in GBK already.
Bytes punish(std::uint32_t zone, const std::string& player, const std::string& gmName, std::uint32_t sentAt) {
  Bytes b = command(CMD_KESTRO, 4, 286);
  putU32(b, 6, zone);
  putText(b, 10, 32, player);
  // The literals in this function are UTF-8 in the source and must be converted, as the text
  // fields are GBK on the wire.
  putText(b, 42, 32, utf8ToGbk("国家"));
  putText(b, 74, 32, utf8ToGbk("一区"));
  putText(b, 106, 32, gmName);
  putText(b, 138, 128, utf8ToGbk("刷屏"));
  putU16(b, 266, 2);    // mute
  putU32(b, 268, 600);  // for ten minutes
  putU16(b, 272, 0);
  putU64(b, 274, 0);
  putU32(b, 282, sentAt);
  return b;
}

Bytes zoneList(std::uint16_t gameType) {
  Bytes b = command(CMD_KESTRO_EX, 103, 8);
  putU16(b, 6, gameType);
  return b;
}

AuthReply parseAuthReply(const Bytes& b) {
  AuthReply r;
  // 1067 is the end of the last field, 43 + 1024. A shorter buffer or another command returns the
  // default reply with valid false, so callers test valid before using the rest. A longer buffer
  // is accepted and its extra bytes are ignored.
  if (b.size() < 1067 || b[0] != CMD_KESTRO_EX || b[1] != 102) return r;
  r.valid = true;
  r.ret = getU8(b, 6);
  r.uid = getU32(b, 7);
  r.gmName = getText(b, 11, 32);
  r.privlist = getText(b, 43, 1024);
  return r;
}

std::vector<Bytes> gameAnswers(const Bytes& req) {
  std::vector<Bytes> out;
  // Without six bytes there is no whole ordernum to pair an answer with. Beyond this, the cases
  // that patch a copy check the length themselves, and a request that is too short gets no answer.
  if (req.size() < 6) return out;
  const std::uint8_t cmd = req[0], para = req[1];
  if (cmd == CMD_KESTRO) {
    switch (para) {
      case 11: {  // player online: ret at 74
        // The written byte is at 74, so the copy needs at least 75 bytes.
        if (req.size() < 75) break;
        Bytes a = copyOf(req);
        putU8(a, 74, 1);
        out.push_back(a);
        break;
      }
      case 13: {  // character -> account: accid at 74, account at 78
        // 78 plus the 48-byte account makes 126, and byte 126 is the flag that describe prints,
        // hence 127. The account is derived from the name in the request: "bob" becomes "acc_bob".
        if (req.size() < 127) break;
        Bytes a = copyOf(req);
        putU32(a, 74, 10001);
        putText(a, 78, 48, "acc_" + getText(req, 10, 32));
        out.push_back(a);
        break;
      }
      case 15: {  // GM command -> its log line
        if (req.size() < 298) break;
        GmCommandLog l;
        l.zone = getU32(req, 6);
        l.time = static_cast<std::uint32_t>(std::time(nullptr));
        l.gm = getText(req, 10, 32);
        const std::string text = getText(req, 42, 256);
        // A system mail's log names its player: "sendsysmail name=X ...".
        const std::string mail = "sendsysmail name=";
        // The prefix is 17 characters long. For "sendsysmail name=Bob hi" the next space is at 20,
        // so 20 - 17 = 3 characters, "Bob", become the command name. With no further space the
        // length is huge and substr stops at the end of the text. Any other command takes its
        // first word: "kick Bob" gives "kick".
        if (text.compare(0, mail.size(), mail) == 0)
          l.cmdName = text.substr(mail.size(), text.find(' ', mail.size()) - mail.size());
        else
          l.cmdName = text.substr(0, text.find(' '));
        l.content = text;
        l.state = 1;
        Bytes a = gmCommandLog(l);
        // gmCommandLog knows nothing of the request, so the ordernum is put in here for the caller
        // to pair the two.
        putU32(a, 2, getU32(req, 2));
        out.push_back(a);
        break;
      }
      case 18: {  // guild of a player: groupName at 43, userFigure at 107
        // The player name read at 75 ends at 107, where the figure byte is. The group name
        // occupies the 32 bytes before the player name, so writing it leaves the player name
        // intact.
        if (req.size() < 140) break;
        Bytes a = copyOf(req);
        putText(a, 43, 32, "group_" + getText(req, 75, 32));
        putU8(a, 107, 1);
        out.push_back(a);
        break;
      }
      case 22: {  // player photo -> 23 with 3072 bytes of photo
        // The 70 bytes from 6 to 76 are copied in one piece, and the photo fills the rest: 76 +
        // 3072 = 3148.
        if (req.size() < 76) break;
        Bytes a = answerHead(req, CMD_KESTRO, 23, 3148);
        putBytes(a, 6, req.data() + 6, 70);  // zone, gm_name, playerName
        const Bytes photo = pattern(3072, 23);
        putBytes(a, 76, photo.data(), photo.size());
        out.push_back(a);
        break;
      }
      case 25:  // photo state, echoed with the state set
      case 28:  // reload rights notice
      case 29:  // reload attributes notice
        out.push_back(copyOf(req));
        break;
      case 26: {  // server list of the asked zone: one record
        if (req.size() < 10) break;
        ServerRecord s;
        // Only the zone comes from the request; the other fields are ServerRecord's defaults, so
        // the reply describes one server with id 1 and state 0.
        s.zone = getU32(req, 6);
        Bytes a = serverInfo(s);
        putU32(a, 2, getU32(req, 2));
        out.push_back(a);
        break;
      }
      case 33: {  // picture frame photo -> 34, 51296 bytes
        if (req.size() < 43) break;
        Bytes a = answerHead(req, CMD_KESTRO, 34, 51296);
        putBytes(a, 6, req.data() + 6, 36);  // zone, gmName
        putU8(a, 42, getU8(req, 42));        // fb.fba.index
        // The photo starts at 42 + 54 = 96, and 96 + 51200 gives the full 51296. Bytes 43 to 95
        // stay zero.
        const Bytes photo = pattern(51200, 34);
        putBytes(a, 42 + 54, photo.data(), photo.size());
        out.push_back(a);
        break;
      }
      case 35: {  // delete a frame photo -> 36
        if (req.size() < 43) break;
        Bytes a = answerHead(req, CMD_KESTRO, 36, 44);
        putBytes(a, 6, req.data() + 6, 37);  // zone, gmName, index
        // The result byte is the last of the 44, directly behind the copied zone, name and index.
        putU8(a, 43, 1);
        out.push_back(a);
        break;
      }
      case 40: {  // characters of an account: roleName at 10, ret at 78
        // The account at 79 takes 48 bytes and ends at 127. The role name is made from it, so
        // account "bob" is answered with "role_bob".
        if (req.size() < 127) break;
        Bytes a = copyOf(req);
        putText(a, 10, 32, "role_" + getText(req, 79, 48));
        putU8(a, 78, 1);
        out.push_back(a);
        break;
      }
      default:
        break;
    }
  } else if (cmd == CMD_QUEUE_GM) {
    const std::string gm = getText(req, 6, 32);
    switch (para) {
      case 2: {  // ask for a question -> 3 with one waiting question
        // One entry of 333 bytes follows the 42-byte head, which makes 375. Offsets written as 42
        // + n are positions inside that entry. The type asked for at 38 is echoed at entry offset
        // 76.
        Bytes a = answerHead(req, CMD_QUEUE_GM, 3, 375);
        putText(a, 6, 32, gm);
        putU32(a, 38, 1);
        putU32(a, 42 + 4, 1);          // queue_id
        putU32(a, 42 + 8, 20001);      // accid
        putText(a, 42 + 12, 32, "player");
        putU8(a, 42 + 76, getU8(req, 38));
        putText(a, 42 + 77, 256, "question");
        out.push_back(a);
        break;
      }
      case 8: {  // 100 questions -> 9 with one entry
        // Here the head is 39 bytes because the entry count at 38 is a single byte; the statistics
        // answer below has a 16-bit count and a head of 40.
        Bytes a = answerHead(req, CMD_QUEUE_GM, 9, 39 + 333);
        putText(a, 6, 32, gm);
        putU8(a, 38, 1);
        putU32(a, 39 + 4, 1);
        putText(a, 39 + 12, 32, "player");
        out.push_back(a);
        break;
      }
      case 12: {  // GM statistics -> 13 with one entry
        Bytes a = answerHead(req, CMD_QUEUE_GM, 13, 40 + 65);
        putText(a, 6, 32, gm);
        putU16(a, 38, 1);
        putText(a, 40, 32, gm);
        out.push_back(a);
        break;
      }
      case 14: {  // question types of a GM: dwNum at 70
        // The count occupies bytes 70 to 73, and the rest of the request goes back as it came.
        if (req.size() < 74) break;
        Bytes a = copyOf(req);
        putU32(a, 70, 1);
        out.push_back(a);
        break;
      }
      case 16: {  // pictures to review -> 17 with one entry
        // The two names are 33-byte fields inside a 160-byte entry, at entry offsets 12 and 86.
        Bytes a = answerHead(req, CMD_QUEUE_GM, 17, 39 + 160);
        putText(a, 6, 32, gm);
        putU8(a, 38, 1);
        putText(a, 39 + 12, 33, "reporter");
        putText(a, 39 + 86, 33, "reported");
        out.push_back(a);
        break;
      }
      case 21: {  // account type: type at 42
        if (req.size() < 44) break;
        Bytes a = copyOf(req);
        putU16(a, 42, 1);
        out.push_back(a);
        break;
      }
      default:
        break;
    }
  } else if (cmd == CMD_QUEUE_COMMON && para == 1 && req.size() >= 43) {
    // Envelope to the queue server -> the same envelope back as para 2.
    Bytes a = copyOf(req);
    // Writing the para in place keeps the ordernum, the envelope's fields and any payload behind
    // the 43-byte head.
    a[1] = 2;
    out.push_back(a);
  } else if (cmd == TAVIK_CMD_KESTRO &&
             (para == 1 || para == 2 || para == 3 || para == 4 || para == 9 || para == 11)) {
    // These go back byte for byte, para included, so the answer is identical to the request.
    out.push_back(copyOf(req));
  }
  return out;
}

std::string describe(const Bytes& b) {
  std::ostringstream o;
  // Missing bytes read as 0, so an empty buffer prints "0/0 len=0".
  const unsigned cmd = b.empty() ? 0 : b[0];
  const unsigned para = b.size() < 2 ? 0 : b[1];
  o << cmd << "/" << para << " len=" << b.size();
  if (b.size() >= 6 && getU32(b, 2) != 0) o << " ordernum=" << getU32(b, 2);
  // Each branch asks for the command's full fixed length before reading its fields. A command cut
  // short still gets the cmd, para and length, without the details. 8-bit values are cast to
  // unsigned because a stream would print them as characters.
  if (cmd == CMD_KESTRO && para == 1 && b.size() >= 382) {
    o << " zone=" << zoneText(getU32(b, 6)) << " type=" << getU32(b, 86) << " user=" << show(getText(b, 10, 32))
      << " text=" << show(getText(b, 90, 256)) << " data_size=" << getU32(b, 378);
  } else if (cmd == CMD_KESTRO && para == 5 && b.size() >= 326) {
    o << " zone=" << zoneText(getU32(b, 6)) << " country=" << getU32(b, 10) << " id=" << getU32(b, 310)
      << " text=" << show(getText(b, 14, 256));
  } else if (cmd == CMD_KESTRO && para == 21 && b.size() >= 327) {
    o << " zone=" << zoneText(getU32(b, 6)) << " id=" << getU32(b, 310) << " broadcastType=" << unsigned(getU8(b, 322))
      << " interval=" << getU32(b, 274) << " text=" << show(getText(b, 14, 256));
  } else if (cmd == CMD_KESTRO && para == 7 && b.size() >= 375) {
    o << " zone=" << zoneText(getU32(b, 6)) << " gm=" << show(getText(b, 22, 32))
      << " cmd=" << show(getText(b, 86, 32)) << " text=" << show(getText(b, 118, 256));
  } else if (cmd == CMD_KESTRO && para == 13 && b.size() >= 127) {
    o << " zone=" << zoneText(getU32(b, 6)) << " role=" << show(getText(b, 10, 32)) << " gm=" << show(getText(b, 42, 32))
      << " flag=" << unsigned(getU8(b, 126));
  } else if (cmd == CMD_KESTRO && para == 15 && b.size() >= 298) {
    o << " zone=" << zoneText(getU32(b, 6)) << " gm=" << show(getText(b, 10, 32)) << " text=" << show(getText(b, 42, 256));
  } else if (cmd == CMD_KESTRO && para == 43 && b.size() >= 1066) {
    o << " zone=" << zoneText(getU32(b, 6)) << " gm=" << show(getText(b, 10, 32)) << " text=" << show(getText(b, 42, 1024));
  } else if (cmd == CMD_KESTRO && para == 32 && b.size() >= 406) {
    o << " zone=" << zoneText(getU32(b, 6)) << " informer=" << show(getText(b, 78, 32))
      << " user=" << show(getText(b, 114, 32)) << " text=" << show(getText(b, 150, 256));
  } else if (cmd == CMD_KESTRO && para == 37 && b.size() >= 163) {
    o << " zone=" << zoneText(getU32(b, 6)) << " type=" << unsigned(getU8(b, 150))
      << " player=" << show(getText(b, 84, 33)) << " dwSize=" << getU32(b, 159);
  } else if (cmd == CMD_KESTRO_EX && para == 101 && b.size() >= 72) {
    o << " user=" << show(getText(b, 6, 32)) << " game=" << getU16(b, 70);  // never the password
  } else if (cmd == CMD_KESTRO_EX && para == 102) {
    // The length check sits in parseAuthReply, so this branch relies on valid where the others
    // compare the size.
    const AuthReply r = parseAuthReply(b);
    if (r.valid) o << " ret=" << unsigned(r.ret) << " uid=" << r.uid << " gm=" << show(r.gmName);
  } else if (cmd == CMD_KESTRO_EX && para == 112 && b.size() >= 10) {
    o << " realtime=" << getU32(b, 6);
  } else if (cmd == CMD_QUEUE_GM && para == 2 && b.size() >= 43) {
    o << " gm=" << show(getText(b, 6, 32)) << " type=" << unsigned(getU8(b, 38)) << " group=" << getU32(b, 39);
  } else if (cmd == CMD_QUEUE_GM && para == 4 && b.size() >= 43) {
    o << " gm=" << show(getText(b, 6, 32)) << " id=" << getU32(b, 38) << " type=" << unsigned(getU8(b, 42));
  } else if (cmd == CMD_QUEUE_GM && para == 7 && b.size() >= 330) {
    o << " zone=" << getU32(b, 6) << " user=" << show(getText(b, 10, 32)) << " gm=" << show(getText(b, 42, 32));
  } else if (cmd == CMD_QUEUE_GM && para == 6 && b.size() >= 39) {
    o << " gm=" << show(getText(b, 6, 32)) << " flag=" << unsigned(getU8(b, 38));
  } else if (cmd == CMD_QUEUE_COMMON && para == 1 && b.size() >= 43) {
    o << " sub=" << unsigned(getU8(b, 6)) << " gm=" << show(getText(b, 7, 32)) << " size=" << getU32(b, 39);
  } else if (cmd == CMD_INFO && para == PARA_SERVERLIST_INFO && b.size() >= 65) {
    o << " zone=" << zoneText(getU32(b, 6)) << " id=" << getU16(b, 10) << " name=" << show(getText(b, 12, 32))
      << " state=" << unsigned(getU8(b, 44));
  }
  return o.str();
}

}  // namespace wire
}  // namespace sim
