/*
 * Turns typed control lines into actions on the simulator and gives back a text answer for each.
 * execute() splits off the first word, picks a branch by it, checks the arguments and either
 * builds a wire record to inject, changes a setting or prints state; bad arguments yield a usage
 * text before anything is sent. Lines starting with "queue" go on to queueCommand(), which works
 * on the queue server. The other way in is responder(), which answers commands arriving from links
 * and consults the same queue and player table that the control lines fill. Both of these are
 * optional and are tested for null before use.
 */
#include "SimControl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sim {

namespace {

// Accepts a whole string as one number from 0 to `max`, and leaves `out` alone on failure. Base 0
// lets strtoull take prefixes, so "0x10" is 16 and "010" is 8.
bool parseUInt(const std::string& s, unsigned long long max, unsigned long long& out) {
  // strtoull would accept a minus sign and wrap the value around, so "-1" has to be refused here.
  if (s.empty() || s[0] == '-') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

// Words of a line; the rest of the line after `words` words stays one text.
std::vector<std::string> split(const std::string& line, std::size_t words, std::string& rest) {
  // With `words` 2, "a b  c d" gives "a" and "b" and leaves "c d" as the rest. Too few words is
  // not an error here: the result is just shorter, so callers must check its size before indexing.
  std::vector<std::string> v;
  std::size_t i = 0;
  while (v.size() < words) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    v.push_back(line.substr(i, j - i));
    i = j;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Many callers pass one string as both `line` and `rest`, so this assignment must come after the
  // last read of `line`. Only line ends are trimmed behind it; trailing blanks stay in the text.
  rest = i < line.size() ? line.substr(i) : std::string();
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
  return v;
}

std::string queued(std::size_t n) { return "queued on " + std::to_string(n) + " link(s)"; }

// A blog report of the simulator's reporter about `player` ("player" when
// empty, UTF-8 on the control line), reported now.
wire::BlogReport blogReport(std::uint32_t zone, unsigned long long type, const std::string& player) {
  // The picture is left for the caller to fill. Both callers have limited the type to 255, so the
  // narrowing below loses nothing.
  wire::BlogReport b;
  b.zone = zone;
  b.type = static_cast<std::uint8_t>(type);
  b.userName = "reporter";
  b.playerName = player.empty() ? std::string("player") : utf8ToGbk(player);
  b.playerID = 1;
  b.time = static_cast<std::uint32_t>(std::time(nullptr));
  return b;
}

}  // namespace

const char* SimControl::help() {
  // This text is kept by hand beside the branches of execute() and queueCommand(), so a command
  // added there needs its line here as well.
  return "commands (zones as game:zone or a whole id; texts typed in UTF-8 are sent as GBK):\n"
         "  list                                  open links\n"
         "  ports                                 listening ports\n"
         "  chat <zone> <channel> <text>          chat line (128/1) to the links that asked for chat\n"
         "  chatdata <zone> <channel> <hex> <text>  chat line with a data tail\n"
         "  chatline <zone> <channel> <country id> <player> <gm|-> <server> <text>  chat line with its sender\n"
         "  chatburst <zone> <channel> <count> <rate> <text>  <count> lines \"<text> <i>\" at <rate> lines/s,\n"
         "                                        answered once all are queued (blocks this control line)\n"
         "  chatmix <zone,zone,...> <channel> <count> <rate> <players> <every> <text>  <count> lines at <rate>\n"
         "                                        lines/s, line i to the zones in turn from player \"mix<i mod\n"
         "                                        players>\" with no server name, text \"<text> <i>\", or\n"
         "                                        \"<text> <i> <text>\" when i mod <every> is 0 (blocks likewise)\n"
         "  report <zone> <informer> <player> <text>  reported chat line (128/32)\n"
         "  blog <zone> <type> <bytes> [player]   blog report (128/37) with a picture of <bytes> bytes\n"
         "  blogfile <zone> <type> <file> [player]  blog report (128/37) whose data are the file's bytes\n"
         "  gmlog <zone> <gm> <command text>      GM-command answer (128/7)\n"
         "  server <zone> <id> <state> [name]     server state record (2/14)\n"
         "  raw <hex>                             one command, framed, to every link\n"
         "  bytes <hex>                           unframed bytes to every link\n"
         "  drop [port]                           close links and refuse connections\n"
         "  restore [port]                        listen again\n"
         "  close                                 close links, keep listening\n"
         "  received [n]                          the last n received commands (default 20)\n"
         "  answer on|off                         answer forwarded requests\n"
         "  player <zone> <name>                  a player in that zone: found by the mail's id request,\n"
         "                                        online there for the online question\n"
         "  players                               the players and their zones\n"
         "  keepalive on|off                      send the relay's keep-alives (0, 1) back\n"
         "queue mode (--queue):\n"
         "  queue add <zone> <accid> <type> <player> <question>   a waiting question\n"
         "  queue say <zone> <gm> <player> <text>                 a player's line (132/7)\n"
         "  queue left <gm> <queue id> <player>                  the player left (132/5)\n"
         "  queue state <gm>                                     state changed (133/2 sub 2)\n"
         "  queue vip <accid>                                    the account is a VIP\n"
         "  queue clock <unix seconds|0>                         the queue's clock (0: real time)\n"
         "  queue list                                           waiting questions and logged-on names\n"
         "  queue traffic [n]                                    the last n queue commands received\n"
         "  quit\n";
}

// The order decides who answers: the queue for its two commands, then the player table's two
// lookups, then the general game answers. Without a queue, its commands fall through to the later
// steps. The lambda holds `this`, so the SimControl object must outlive the returned responder.
InfoServerSim::Responder SimControl::responder() {
  return [this](const Received& r) {
    if (queue_ != nullptr && (r.is(wire::CMD_QUEUE_GM) || r.is(wire::CMD_QUEUE_COMMON))) return queue_->answer(r);
    std::vector<Bytes> answers;
    if (players_ != nullptr && players_->answer(r.bytes, answers)) return answers;
    if (players_ != nullptr && players_->answerOnline(r.bytes, answers)) return answers;
    return wire::gameAnswers(r.bytes);
  };
}

// "5:7" is read as two 16-bit halves and joined by wire::zoneId(), while text without a colon is
// taken as the whole 32-bit id. A missing half, as in "5:", is refused because parseUInt() rejects
// empty text. `zone` is written only on success.
bool SimControl::parseZone(const std::string& text, std::uint32_t& zone) {
  const std::size_t colon = text.find(':');
  unsigned long long a = 0, b = 0;
  if (colon == std::string::npos) {
    if (!parseUInt(text, 0xFFFFFFFFull, a)) return false;
    zone = static_cast<std::uint32_t>(a);
    return true;
  }
  if (!parseUInt(text.substr(0, colon), 0xFFFF, a) || !parseUInt(text.substr(colon + 1), 0xFFFF, b)) return false;
  zone = wire::zoneId(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
  return true;
}

std::string SimControl::blogFileCommand(const std::string& line) {
  const char* usage = "usage: blogfile <zone> <type> <file> [player]";
  std::string rest;
  // The file name is a single word and so cannot contain blanks; what follows it is the player
  // name, which can.
  std::vector<std::string> a = split(line, 3, rest);
  std::uint32_t zone = 0;
  unsigned long long type = 0;
  if (a.size() < 3 || !parseZone(a[0], zone) || !parseUInt(a[1], 255, type)) return usage;
  std::ifstream in(a[2], std::ios::binary);
  if (!in) return "cannot read " + a[2];
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The limit works out at 65369 bytes, the same as the blog command sets for its picture size.
  // The file has been read in full by this point.
  if (data.size() > 65532 - 163) return "too large: " + a[2];
  wire::BlogReport b = blogReport(zone, type, rest);
  b.picture = std::move(data);
  return queued(sim_.injectBlogReport(b));
}

std::string SimControl::chatMixCommand(const std::string& line) {
  const char* usage = "usage: chatmix <zone,zone,...> <channel> <count> <rate> <players> <every> <text>";
  std::string rest;
  // Zero is refused for rate, players and every because each is a divisor in the loop. A count of
  // 0 is accepted and sends nothing.
  std::vector<std::string> a = split(line, 6, rest);
  unsigned long long channel = 0, count = 0, rate = 0, players = 0, every = 0;
  if (a.size() < 6 || !parseUInt(a[1], 0xFFFFFFFFull, channel) || !parseUInt(a[2], 100000000, count) ||
      !parseUInt(a[3], 1000000, rate) || rate == 0 || !parseUInt(a[4], 10000000, players) || players == 0 ||
      !parseUInt(a[5], 0xFFFFFFFFull, every) || every == 0)
    return usage;
  std::vector<std::uint32_t> zones;
  std::istringstream list(a[0]);
  // An empty piece between commas fails in parseZone() and refuses the whole line, so "1:1,,1:2"
  // sends nothing at all.
  for (std::string one; std::getline(list, one, ',');) {
    std::uint32_t zone = 0;
    if (!parseZone(one, zone)) return usage;
    zones.push_back(zone);
  }
  if (zones.empty()) return usage;
  wire::ChatLine c;
  c.channel = static_cast<std::uint32_t>(channel);
  const std::string text = utf8ToGbk(rest);
  const auto start = std::chrono::steady_clock::now();
  std::size_t links = 0;
  for (unsigned long long i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000ull / rate));
    c.zone = zones[i % zones.size()];
    c.userName = "mix" + std::to_string(i % players);
    c.content = text + " " + std::to_string(i);
    if (i % every == 0) c.content += " " + text;
    // Links may come and go during the run, so the answer names the highest number that a single
    // line was queued on.
    links = std::max(links, sim_.injectChat(c));
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return "mix of " + std::to_string(count) + " in " + std::to_string(ms) + " ms, " + queued(links);
}

// Runs one control line and returns its answer, which is empty for a blank line. `quit` may be
// null; it is set to true on quit or exit and otherwise left untouched, so the caller must
// initialise it.
std::string SimControl::execute(const std::string& line, bool* quit) {
  std::string rest;
  std::vector<std::string> w = split(line, 1, rest);
  if (w.empty()) return "";
  // This refers into `w`, which must stay unchanged; the branches below reuse `rest` instead and
  // split it further in place.
  const std::string& op = w[0];
  std::uint32_t zone = 0;
  unsigned long long n = 0;

  if (op == "help" || op == "?") return help();
  if (op == "quit" || op == "exit") {
    if (quit) *quit = true;
    return "bye";
  }
  if (op == "list") {
    std::ostringstream o;
    for (const InfoServerSim::ConnInfo& c : sim_.connections())
      o << "link " << c.id << " port " << c.port << " from " << c.peer << (c.established ? " established" : "")
        << (c.chatRequested ? " chat" : "") << " keep-alive " << c.keepAlivesAnswered << "/" << c.keepAlivesSent
        << " queued " << c.queuedBytes << "\n";
    o << sim_.connectionCount() << " link(s), " << sim_.acceptedTotal() << " accepted in all";
    return o.str();
  }
  if (op == "ports") {
    std::ostringstream o;
    for (std::uint16_t p : sim_.ports()) o << p << " ";
    return o.str();
  }
  if (op == "chat" || op == "chatdata") {
    // Both commands share this branch. chatdata takes one more word, the hex data, so the number
    // of words split off and the number required must change together.
    const bool withData = op == "chatdata";
    std::vector<std::string> a = split(rest, withData ? 3 : 2, rest);
    wire::ChatLine c;
    if (a.size() < (withData ? 3u : 2u) || !parseZone(a[0], zone) || !parseUInt(a[1], 0xFFFFFFFFull, n))
      return std::string("usage: ") + (withData ? "chatdata <zone> <channel> <hex> <text>" : "chat <zone> <channel> <text>");
    if (withData && !fromHex(a[2], c.data)) return "bad hex";
    c.zone = zone;
    c.channel = static_cast<std::uint32_t>(n);
    c.userName = "player";
    c.server = "server";
    c.content = utf8ToGbk(rest);
    return queued(sim_.injectChat(c));
  }
  if (op == "chatline") {
    std::vector<std::string> a = split(rest, 6, rest);
    unsigned long long country = 0;
    if (a.size() < 6 || !parseZone(a[0], zone) || !parseUInt(a[1], 0xFFFFFFFFull, n) ||
        !parseUInt(a[2], 0xFFFFFFFFull, country))
      return "usage: chatline <zone> <channel> <country id> <player> <gm|-> <server> <text>";
    wire::ChatLine c;
    c.zone = zone;
    c.channel = static_cast<std::uint32_t>(n);
    c.countryID = static_cast<std::uint32_t>(country);
    c.userName = utf8ToGbk(a[3]);
    // Every argument before the text must be a non-blank word, so "-" stands for an empty GM name.
    c.gmName = a[4] == "-" ? std::string() : utf8ToGbk(a[4]);
    c.server = utf8ToGbk(a[5]);
    c.content = utf8ToGbk(rest);
    return queued(sim_.injectChat(c));
  }
  if (op == "chatburst") {
    // The count is limited to 10000000, which keeps i * 1000000 far inside 64 bits. The rate must
    // not be 0 because the due time divides by it.
    std::vector<std::string> a = split(rest, 4, rest);
    unsigned long long count = 0, rate = 0;
    if (a.size() < 4 || !parseZone(a[0], zone) || !parseUInt(a[1], 0xFFFFFFFFull, n) ||
        !parseUInt(a[2], 10000000, count) || !parseUInt(a[3], 1000000, rate) || rate == 0)
      return "usage: chatburst <zone> <channel> <count> <rate> <text>";
    wire::ChatLine c;
    c.zone = zone;
    c.channel = static_cast<std::uint32_t>(n);
    c.server = "server";
    const std::string text = utf8ToGbk(rest);
    const auto start = std::chrono::steady_clock::now();
    std::size_t links = 0;
    for (unsigned long long i = 0; i < count; ++i) {
      // Line i leaves at start + i / rate.
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000ull / rate));
      c.userName = "burst" + std::to_string(i % 100);
      c.content = text + " " + std::to_string(i);
      links = std::max(links, sim_.injectChat(c));
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return "burst of " + std::to_string(count) + " in " + std::to_string(ms) + " ms, " + queued(links);
  }
  if (op == "chatmix") return chatMixCommand(rest);
  if (op == "report") {
    std::vector<std::string> a = split(rest, 3, rest);
    if (a.size() < 3 || !parseZone(a[0], zone)) return "usage: report <zone> <informer> <player> <text>";
    wire::ReportLine r;
    r.zone = zone;
    r.informer = utf8ToGbk(a[1]);
    r.userName = utf8ToGbk(a[2]);
    r.content = utf8ToGbk(rest);
    // One clock reading serves for both times, so the chat line and its report carry the same
    // second.
    r.informTime = r.chatTime = static_cast<std::uint32_t>(std::time(nullptr));
    return queued(sim_.injectReport(r));
  }
  if (op == "blogfile") return blogFileCommand(rest);
  if (op == "blog") {
    std::vector<std::string> a = split(rest, 3, rest);
    unsigned long long type = 0;
    if (a.size() < 3 || !parseZone(a[0], zone) || !parseUInt(a[1], 255, type) || !parseUInt(a[2], 65532 - 163, n))
      return "usage: blog <zone> <type> <bytes> [player]";
    wire::BlogReport b = blogReport(zone, static_cast<std::uint8_t>(type), rest);
    b.picture.resize(static_cast<std::size_t>(n));
    // Fills the picture with a repeatable pattern, 7 times the index modulo 256: byte 36 is 252
    // and byte 37 is 3. The same size therefore gives the same bytes each time.
    for (std::size_t i = 0; i < b.picture.size(); ++i) b.picture[i] = static_cast<unsigned char>(i * 7);
    return queued(sim_.injectBlogReport(b));
  }
  if (op == "gmlog") {
    std::vector<std::string> a = split(rest, 2, rest);
    if (a.size() < 2 || !parseZone(a[0], zone)) return "usage: gmlog <zone> <gm> <command text>";
    wire::GmCommandLog l;
    l.zone = zone;
    l.gm = utf8ToGbk(a[1]);
    l.content = utf8ToGbk(rest);
    // The command name is the text up to the first blank, "goto" for "goto 3 4". Without a blank,
    // find() gives npos and substr() takes the whole text. Searching the GBK bytes is sound
    // because a blank's value never occurs inside a two-byte character.
    l.cmdName = l.content.substr(0, l.content.find(' '));
    l.time = static_cast<std::uint32_t>(std::time(nullptr));
    return queued(sim_.injectGmCommandLog(l));
  }
  if (op == "server") {
    std::vector<std::string> a = split(rest, 3, rest);
    unsigned long long id = 0;
    if (a.size() < 3 || !parseZone(a[0], zone) || !parseUInt(a[1], 0xFFFF, id) || !parseUInt(a[2], 255, n))
      return "usage: server <zone> <id> <state> [name]";
    wire::ServerRecord s;
    s.zone = zone;
    s.id = static_cast<std::uint16_t>(id);
    s.state = static_cast<std::uint8_t>(n);
    // Without a name the record keeps the default one of ServerRecord.
    if (!rest.empty()) s.name = utf8ToGbk(rest);
    return queued(sim_.injectServerList({s}));
  }
  if (op == "raw" || op == "bytes") {
    Bytes b;
    // Empty input is refused for both commands. The size limit below applies to raw alone, since
    // bytes sends its data without a frame.
    if (!fromHex(rest, b) || b.empty()) return "usage: " + op + " <hex>";
    if (op == "raw") {
      if (b.size() > kMaxCommand) return "command over 65532 bytes";
      return queued(sim_.send(b));
    }
    return queued(sim_.sendRaw(b));
  }
  if (op == "drop" || op == "restore") {
    std::vector<std::string> a = split(rest, 1, rest);
    // No argument means all ports. `n` is then still 0 and is not used, because both branches test
    // for the empty list first.
    if (!a.empty() && !parseUInt(a[0], 0xFFFF, n)) return "usage: " + op + " [port]";
    if (op == "drop") {
      if (a.empty())
        sim_.drop();
      else
        sim_.dropPort(static_cast<std::uint16_t>(n));
      return "dropped";
    }
    std::string err;
    const bool ok = a.empty() ? sim_.restore(&err) : sim_.restorePort(static_cast<std::uint16_t>(n), &err);
    return ok ? "restored" : "restore failed: " + err;
  }
  if (op == "close") {
    sim_.closeConnections();
    return "closed";
  }
  if (op == "answer") {
    if (rest != "on" && rest != "off") return "usage: answer on|off";
    sim_.setAutoAnswer(rest == "on");
    return "answer " + rest;
  }
  if (op == "player" || op == "players") {
    if (players_ == nullptr) return "no player table";
    if (op == "players") {
      std::ostringstream o;
      // Names are held as GBK and turned back for the console. The zone is shown in halves, upper
      // 16 bits first, so 327687 prints as 5:7.
      for (const auto& p : players_->all()) o << gbkToUtf8(p.first) << " " << (p.second >> 16) << ":" << (p.second & 0xFFFF) << "\n";
      return o.str() + std::to_string(players_->all().size()) + " player(s)";
    }
    std::vector<std::string> a = split(rest, 1, rest);
    // The zone is one word and the whole remainder is the name, so a player name may contain
    // blanks. Neither may be missing.
    if (a.empty() || rest.empty() || !parseZone(a[0], zone)) return "usage: player <zone> <name>";
    players_->set(utf8ToGbk(rest), zone);
    return "player " + rest + " in " + a[0];
  }
  if (op == "queue") {
    // queueCommand() uses queue_ without testing it again, so this check must stay ahead of the
    // call.
    if (queue_ == nullptr) return "not in queue mode (--queue)";
    return queueCommand(rest);
  }
  if (op == "keepalive") {
    if (rest != "on" && rest != "off") return "usage: keepalive on|off";
    sim_.setEchoKeepAlive(rest == "on");
    return "keepalive " + rest;
  }
  if (op == "received") {
    n = 20;
    if (!rest.empty() && !parseUInt(rest, 1000000, n)) return "usage: received [n]";
    const std::vector<Received> all = sim_.recorder().all();
    std::ostringstream o;
    // Testing the size first keeps the unsigned subtraction from wrapping: 50 commands with n = 20
    // start at index 30, while 10 commands start at 0.
    const std::size_t from = all.size() > n ? all.size() - static_cast<std::size_t>(n) : 0;
    for (std::size_t i = from; i < all.size(); ++i)
      o << "link " << all[i].conn << (all[i].compressed ? " [z] " : " ") << wire::describe(all[i].bytes) << "\n";
    o << sim_.recorder().total() << " received in all";
    return o.str();
  }
  return "unknown command '" + op + "' (help lists them)";
}

// Handles what follows the word "queue"; queue_ must not be null. add, vip and clock change the
// queue server's state, list and traffic print it, and say, left and state only send a built
// command to the links without changing the queue.
std::string SimControl::queueCommand(const std::string& line) {
  std::string rest;
  std::vector<std::string> w = split(line, 1, rest);
  const std::string op = w.empty() ? std::string() : w[0];
  std::uint32_t zone = 0;
  unsigned long long n = 0;
  if (op == "add") {
    std::vector<std::string> a = split(rest, 4, rest);
    unsigned long long accid = 0, type = 0;
    if (a.size() < 4 || !parseZone(a[0], zone) || !parseUInt(a[1], 0xFFFFFFFFull, accid) ||
        !parseUInt(a[2], 255, type))
      return "usage: queue add <zone> <accid> <type> <player> <question>";
    // The queue id and ask time stay 0, so addQuestion() assigns the next free id and the queue's
    // clock. After "queue clock 1000" a question added here counts as asked at 1000.
    QueueServer::Question q;
    q.zone = zone;
    q.accid = static_cast<std::uint32_t>(accid);
    q.type = static_cast<std::uint8_t>(type);
    q.name = utf8ToGbk(a[3]);
    q.country = "country";
    q.message = utf8ToGbk(rest);
    return "question " + std::to_string(queue_->addQuestion(q));
  }
  if (op == "say") {
    std::vector<std::string> a = split(rest, 3, rest);
    if (a.size() < 3 || !parseZone(a[0], zone)) return "usage: queue say <zone> <gm> <player> <text>";
    return queued(sim_.send(QueueServer::playerLine(zone, utf8ToGbk(a[1]), utf8ToGbk(a[2]), utf8ToGbk(rest))));
  }
  if (op == "left") {
    std::vector<std::string> a = split(rest, 3, rest);
    if (a.size() < 3 || !parseUInt(a[1], 0xFFFFFFFFull, n)) return "usage: queue left <gm> <queue id> <player>";
    // The id is sent as typed and not looked up, and a waiting question with that id stays in the
    // queue.
    return queued(sim_.send(QueueServer::playerLeft(utf8ToGbk(a[0]), static_cast<std::uint32_t>(n), utf8ToGbk(a[2]))));
  }
  if (op == "state") {
    std::vector<std::string> a = split(rest, 1, rest);
    if (a.empty()) return "usage: queue state <gm>";
    return queued(sim_.send(QueueServer::stateChanged(utf8ToGbk(a[0]))));
  }
  if (op == "vip") {
    if (!parseUInt(rest, 0xFFFFFFFFull, n)) return "usage: queue vip <accid>";
    queue_->markVip(static_cast<std::uint32_t>(n));
    return "vip " + rest;
  }
  if (op == "clock") {
    if (!parseUInt(rest, 0xFFFFFFFFull, n)) return "usage: queue clock <unix seconds|0>";
    queue_->setClock(static_cast<std::uint32_t>(n));
    // The answer reads the clock back, so setting 0 shows the real time and not 0.
    return "clock " + std::to_string(queue_->now());
  }
  if (op == "list") {
    std::ostringstream o;
    // waiting() returns a sorted copy, so printing holds no lock on the queue. The type is
    // converted to int because a stream would print a std::uint8_t as a character.
    for (const QueueServer::Question& q : queue_->waiting())
      o << "question " << q.queueId << " zone " << q.zone << " accid " << q.accid << " type " << int(q.type)
        << " asked " << q.askTime << " " << gbkToUtf8(q.name) << ": " << gbkToUtf8(q.message) << "\n";
    o << "logged on:";
    for (const std::string& name : queue_->loggedOn()) o << " " << gbkToUtf8(name);
    return o.str();
  }
  if (op == "traffic") {
    // The default when no number is typed. The closing total counts all queue commands recorded,
    // not just those printed.
    n = 20;
    if (!rest.empty() && !parseUInt(rest, 1000000, n)) return "usage: queue traffic [n]";
    const std::vector<Received> all = queue_->traffic();
    std::ostringstream o;
    const std::size_t from = all.size() > n ? all.size() - static_cast<std::size_t>(n) : 0;
    for (std::size_t i = from; i < all.size(); ++i) o << "link " << all[i].conn << " " << wire::describe(all[i].bytes) << "\n";
    o << all.size() << " queue command(s) in all";
    return o.str();
  }
  // Reached by an unknown word and also by "queue" alone, where `op` is empty.
  return "usage: queue add|say|left|state|vip|clock|list|traffic ...";
}

}  // namespace sim
