/*
 * Ties one game's two network clients and its managers together. Init() builds them once,
 * registers the command handlers and loads the configuration; Connect() then opens the command
 * connection (client 1) and the chat connection (client 2). Incoming commands are turned into
 * records and handed to the chat, report or blog manager. When a connection is rebuilt, the login
 * is repeated on it, and a successful answer on client 2 renews the subscriptions. Handlers
 * capture this object, so the clients are closed before it goes away.
 */
#include "GameApp.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "KestroCmdex.h"
#include "KestroCommand.h"
#include "TxtLog.h"
#include "Utility.h"

using Cmd::Kestro::t_Chat_Kestro;
using Cmd::Kestro::t_ReportBlog_Kestro;
using Cmd::Kestro::t_ReportChat_Kestro;
using Cmd::KestroEx::t_Damain_AuthReply_Kestro;
using Cmd::KestroEx::t_Return_GMSrvTime;

// What the operation log reads of its game.
class GameApp::LogContext : public LoggerContext {
 public:
  explicit LogContext(GameApp* app) : m_app(app) {}
  std::string GetGameName() const override { return m_app->GetName(); }
  std::string GetZoneName(DWORD zoneId) const override {
    // Looked up at each call instead of being stored, so a name follows the configuration loaded
    // at that moment.
    return m_app->m_configmanager->GetElementObject()->GetZoneName(zoneId);
  }
  std::string GetCountryName(int countryId) const override { return m_app->CountryName(static_cast<DWORD>(countryId)); }
  std::string GetGmName() const override { return m_app->GetGmName(); }

 private:
  GameApp* m_app;  // not owned; the application object outlives its managers
};

namespace {

// Throws logic_error on purpose of type: Init() rethrows that one to its caller, whereas other
// exceptions end there and become a false result.
template <class T>
void Require(const std::shared_ptr<T>& p, const char* member) {
  if (!p) throw std::logic_error(std::string(member) + " is not created.");
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, because an empty one matches at every position
// and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

// Only stores its arguments. The clients and managers stay null until Init(), which is why many
// methods test m_created or a pointer first.
GameApp::GameApp(int gameId, KeyCmdUi* keyUi) : m_id(gameId), m_keyUi(keyUi) {}

GameApp::~GameApp() {
  // Without a completed creation step the client pointers used below may be null.
  if (!m_created) return;
  m_quorvelmanager.reset();  // withdraws its processor while the command client exists
  m_commclient->Close();
  m_chatclient->Close();
  WaitForClients();
}

// Can be called again. After a failed load or a Disconnect(), the existing clients, managers and
// handlers are kept and only the configuration is loaded anew; while m_inited is true the path is
// not read at all.
bool GameApp::Init(const char* cfgpath) {
  if (cfgpath == nullptr) throw std::logic_error("cfg path is empty.");
  if (m_inited) return true;
  try {
    SocketInit::Instance();
    if (!m_created) {
      m_commclient = std::make_shared<NetClient>(m_id);
      Require(m_commclient, "m_commclient");
      m_chatclient = std::make_shared<NetClient>(m_id);
      Require(m_chatclient, "m_chatclient");
      m_privmanager = std::make_shared<PrivilegeManager>(m_id, this);
      Require(m_privmanager, "m_privmanager");
      m_configmanager = std::make_shared<ConfigManager>(m_id, this);
      Require(m_configmanager, "m_configmanager");
      m_chatfiltermanager = std::make_shared<ChatFilterManager>(m_id, this);
      Require(m_chatfiltermanager, "m_chatfiltermanager");
      m_chatautofiltermanager = std::make_shared<ChatAutoFilterManager>(m_id, this);
      Require(m_chatautofiltermanager, "m_chatautofiltermanager");
      m_noticemanager = std::make_shared<NoticeManager>(m_id, this);
      Require(m_noticemanager, "m_noticemanager");
      m_loggermanager = std::make_shared<LoggerManager>(m_id, std::make_shared<LogContext>(this));
      Require(m_loggermanager, "m_loggermanager");
      m_chatmanager = std::make_shared<ChatManager>(m_id, this);
      Require(m_chatmanager, "m_chatmanager");
      m_reportmanager = std::make_shared<ReportManager>(m_id, this);
      Require(m_reportmanager, "m_reportmanager");
      m_reportblogmanager = std::make_shared<ReportBlogManager>(m_id, this);
      Require(m_reportblogmanager, "m_reportblogmanager");
      m_punishmanager = std::make_shared<PunishManager>(m_id, this);
      Require(m_punishmanager, "m_punishmanager");
      m_queryinfomanager = std::make_shared<QueryInfoManager>(m_id, this);
      Require(m_queryinfomanager, "m_queryinfomanager");
      m_servermanager = std::make_shared<CServerManager>(m_id, this);
      Require(m_servermanager, "m_servermanager");
      m_quorvelmanager = std::make_shared<CQuorvelManager>(m_id, this);
      Require(m_quorvelmanager, "m_quorvelmanager");
      m_gmcmdmanager = std::make_shared<GmCmdManager>(m_id);
      Require(m_gmcmdmanager, "m_gmcmdmanager");
      m_keycmdmanager = std::make_shared<KeyCmdManager>(m_id, this, m_keyUi);
      Require(m_keycmdmanager, "m_keycmdmanager");
      // The callback holds the manager weakly, so it does not keep it alive by itself, and it
      // yields an empty name once the manager is gone.
      std::weak_ptr<PrivilegeManager> priv = m_privmanager;
      m_commclient->SetGmNameSource([priv] {
        std::shared_ptr<PrivilegeManager> p = priv.lock();
        return p ? p->GetGmName() : std::string();
      });
      // Reached only when every object above exists. A throw before this point leaves the flag
      // false, and the next Init() builds all of them again.
      m_created = true;
      RegisterHandlers();
    }
    // An exception from Load leaves m_inited false, so the caller gets the same result as for a
    // load that returns false.
    m_inited = m_configmanager->Load(cfgpath);
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& e) {
    TxtLogBase::Logf(6, "%s\n", e.what());
  } catch (...) {
  }
  return m_inited;
}

// Runs once, right after creation. The size given with each key is the minimum length of the
// command, taken from the struct that the handler reads. Chat lines, chat reports and blog reports
// are registered on the chat client, which is why only that connection needs its subscriptions
// renewed.
void GameApp::RegisterHandlers() {
  NetClient& comm = *m_commclient;
  NetClient& chat = *m_chatclient;
  // Each handler holds its manager.
  m_configmanager->RegisterHandlers(comm);
  PrivilegeManager::RegisterHandlers(m_privmanager, comm);
  std::shared_ptr<NoticeManager> notices = m_noticemanager;
  notices->RegisterHandlers(comm);
  m_gmcmdmanager->RegisterHandlers(comm);
  chat.RegisterHandler(CGmNetClient::KeyOf(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_CHAT_KESTRO), sizeof(t_Chat_Kestro),
                       [this](const CmdPtr& cmd) { return OnChat(cmd); });
  comm.RegisterHandler(CGmNetClient::KeyOf(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_RETURN_GMSRVTIME),
                       sizeof(t_Return_GMSrvTime), [this](const CmdPtr& cmd) { return OnServerTime(cmd); });
  chat.RegisterHandler(CGmNetClient::KeyOf(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_REPORTCHAT_KESTRO),
                       sizeof(t_ReportChat_Kestro), [this](const CmdPtr& cmd) { return OnReportChat(cmd); });
  chat.RegisterHandler(CGmNetClient::KeyOf(Cmd::Kestro::CMD_KESTRO, Cmd::Kestro::PARA_REPORT_BLOG_KESTRO),
                       sizeof(t_ReportBlog_Kestro), [this](const CmdPtr& cmd) { return OnReportBlog(cmd); });
  QueryInfoManager::RegisterHandlers(m_queryinfomanager, comm);
  CServerManager::RegisterHandlers(m_servermanager, comm);
  // The login answer of either connection also settles a pending re-login.
  const int authKey = CGmNetClient::KeyOf(Cmd::KestroEx::CMD_KESTRO_EX, Cmd::KestroEx::PARA_DOMAIN_AUTH_REPLY_KESTRO);
  std::shared_ptr<PrivilegeManager> priv = m_privmanager;
  // The privilege manager handles the answer first, so its state is up to date before a pending
  // re-login is settled. Its verdict, not that of OnAuthAnswer, is returned.
  comm.RegisterHandler(authKey, sizeof(t_Damain_AuthReply_Kestro), [this, priv](const CmdPtr& cmd) {
    bool handled = priv->OnAuthReply(cmd);
    OnAuthAnswer(1, cmd);
    return handled;
  });
  chat.RegisterHandler(authKey, sizeof(t_Damain_AuthReply_Kestro), [this](const CmdPtr& cmd) {
    OnAuthAnswer(2, cmd);
    return true;
  });
  m_commclient->SetReconnectHandler([this] { OnReconnected(1); });
  m_chatclient->SetReconnectHandler([this] { OnReconnected(2); });
}

void GameApp::OnReconnected(int clientId) {
  if (!m_privmanager->HasLogin()) return;
  // Raised before the request goes out, because the answer can arrive before Relogin() returns;
  // set afterwards, the flag could miss it and stay up for a later, unrelated answer. clientId is
  // 1 or 2, which gives index 0 or 1.
  m_reloginPending[clientId - 1].store(true);
  if (m_privmanager->Relogin(clientId)) return;
  m_reloginPending[clientId - 1].store(false);
  ReportLostLogin(clientId);
}

void GameApp::OnAuthAnswer(int clientId, const CmdPtr& cmd) {
  const t_Damain_AuthReply_Kestro* reply = cmd.As<t_Damain_AuthReply_Kestro>();
  // The exchange reads and clears the flag in one step, so a re-login is settled once. The answer
  // to an ordinary login finds the flag down and is ignored here.
  if (reply == nullptr || !m_reloginPending[clientId - 1].exchange(false)) return;
  // A ret of 1 means success. With ret 0 on client 1 the loss is reported; with ret 1 on client 1
  // nothing more is needed; with ret 1 on client 2 the subscriptions follow.
  if (reply->ret != 1) {
    ReportLostLogin(clientId);
  } else if (clientId == 2) {
    RestoreSubscriptions();
  }
}

void GameApp::RestoreSubscriptions() {
  const std::string gmName = m_privmanager->GetGmName();
  m_chatmanager->Resubscribe(gmName);
  m_reportmanager->Resubscribe(gmName);
  m_reportblogmanager->Resubscribe(gmName);
}

void GameApp::ReportLostLogin(int clientId) {
  TxtLogBase::Logf(1, "login of game %d lost on rebuilt connection %d.\n", m_id, clientId);
  MsgListener listener;
  {
    // The listener is copied under the lock and called after its release, so a listener that calls
    // SetMsgListener() does not deadlock. An empty listener is skipped.
    std::lock_guard<std::mutex> lock(m_listenerLock);
    listener = m_msglistener;
  }
  if (listener) listener("# [" + GetName() + "][" + std::to_string(m_id) + "] 重新登录失败, 登录已失效!");
}

bool GameApp::Connect() {
  if (!m_created) return false;
  std::pair<std::string, int> comm = m_configmanager->GetCommServer();
  // The range is checked before the cast to unsigned short, which would otherwise wrap: 65616
  // would turn into port 80.
  if (comm.first.empty() || comm.second <= 0 || comm.second > 65535) return false;
  if (!m_commclient->Connect(comm.first, static_cast<unsigned short>(comm.second))) return false;
  // The chat address is read only once the command connection stands. If this half fails, the
  // command connection is left as it is.
  std::pair<std::string, int> chat = m_configmanager->GetChatServer();
  if (chat.first.empty() || chat.second <= 0 || chat.second > 65535) return false;
  return m_chatclient->Connect(chat.first, static_cast<unsigned short>(chat.second));
}

void GameApp::Disconnect() {
  if (!m_created) return;
  if (m_inited) {
    m_commclient->Close();
    m_chatclient->Close();
    m_privmanager->ForgetLogin();
    // Lets the next Init() load the configuration again. A second Disconnect() skips this block
    // and goes straight to the wait.
    m_inited = false;
  }
  WaitForClients();
}

// Callers check m_created beforehand, since both client pointers are dereferenced here.
void GameApp::WaitForClients() {
  // Nothing of a closed client runs on once this returns.
  for (NetClient* client : {m_commclient.get(), m_chatclient.get()})
    if (IsStopSignalled() && !client->WaitForThreads())
      TxtLogBase::Logf(1, "network threads of game %d not ended.\n", m_id);
}

void GameApp::SetMsgListener(MsgListener listener) {
  // Before Init() has created the clients the listener is discarded, not remembered, so it has to
  // be set after that.
  if (!m_created) return;
  {
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_msglistener = listener;
  }
  m_chatclient->SetStateListener(listener);
  m_commclient->SetStateListener(listener);
}

// Any id other than 1 selects the chat client. The result is null before Init(), and the callers
// below turn that into false.
NetClient* GameApp::GetClient(int clientId) {
  return clientId == 1 ? m_commclient.get() : m_chatclient.get();
}

bool GameApp::RegisterHandler(int key, std::size_t minLength, CmdHandler handler, int clientId) {
  NetClient* client = GetClient(clientId);
  return client != nullptr && client->RegisterHandler(key, minLength, std::move(handler));
}

bool GameApp::AddResponse(CmdResponseInterface* response, int clientId) {
  NetClient* client = GetClient(clientId);
  return client != nullptr && client->AddResponse(response);
}

bool GameApp::RemoveResponse(CmdResponseInterface* response, int clientId) {
  NetClient* client = GetClient(clientId);
  return client != nullptr && client->RemoveResponse(response);
}

void GameApp::SetName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_nameLock);
  m_name = name;
}

std::string GameApp::GetName() const {
  // Returns a copy made under the lock, so a caller keeps no reference into a string that
  // SetName() may change from another thread.
  std::lock_guard<std::mutex> lock(m_nameLock);
  return m_name;
}

int GameApp::GetGmId() const { return m_privmanager ? m_privmanager->GetGmId() : 0; }

std::string GameApp::GetGmName() const { return m_privmanager ? m_privmanager->GetGmName() : std::string(); }

std::map<int, std::string> GameApp::GetPunishTypes() const { return PunishManager::GetPunishTypes(); }

// False stands both for a missing manager and for a punishment that the manager did not carry out.
bool GameApp::Punish(const ChatRecord& record) { return m_punishmanager && m_punishmanager->Punish(record); }

bool GameApp::PunishReport(const ChatRecord& record) {
  return m_punishmanager && m_punishmanager->PunishReport(record);
}

// Keeps the text between the last closing tag and the nearest '>' before it, then decodes the two
// escapes: "<FONT COLOR=red>a&lt;b</FONT>" gives "a<b". Anything after that closing tag is lost.
// Text without the tag, which is matched in capitals only, comes back unchanged.
std::string GameApp::StripFontMarkup(const std::string& text) {
  try {
    std::size_t close = text.rfind("</FONT>");
    // Position 0 is turned away as well, because close - 1 would wrap around and make the next
    // search cover the whole string.
    if (close == std::string::npos || close == 0) return text;
    std::size_t open = text.rfind('>', close - 1);
    if (open == std::string::npos) return text;
    std::string inner = text.substr(open + 1, close - open - 1);
    ReplaceAll(inner, "&lt;", "<");
    ReplaceAll(inner, "&gt;", ">");
    return inner;
  } catch (...) {
    return text;
  }
}

std::string GameApp::ReplaceEmotes(const std::string& text) {
  std::string out = text;
  ReplaceAll(out, "?A", "表情");
  return out;
}

std::string GameApp::CountryName(DWORD countryId) const {
  std::map<int, std::string> countries = m_configmanager->GetCountries();
  auto it = countries.find(static_cast<int>(countryId));
  return it == countries.end() ? std::string() : it->second;
}

// Compares the zone part alone, not the whole id. The first match wins, and an unknown zone gives
// an empty string.
std::string GameApp::ZoneName(GameZone_t zone) const {
  for (const ElementObject::Zone& z : m_configmanager->GetElementObject()->GetZones())
    if (z.zone.zone == zone.zone) return TextFromField(z.name, sizeof z.name);
  return std::string();
}

void GameApp::ConvertTexts(const char* user, std::size_t userSize, const char* content, std::size_t contentSize,
                           bool chatLine, ChatRecord& record) const {
  std::string userName = TextFromField(user, userSize);
  std::string text = TextFromField(content, contentSize);
  // The game id decides how the texts are treated. For a game outside the listed ids, "hello"
  // becomes "$$hello" as a chat line and stays "hello" as a report; the listed ids never get that
  // prefix.
  if (m_id == 16) {
    record.userName = userName;
    record.content = ReplaceEmotes(text);
  } else if (m_id == 14 || m_id == 10019) {
    record.userName = Utf8ToAnsi(userName);
    // The encoding is converted first, so the tag search works on the converted text.
    record.content = StripFontMarkup(Utf8ToAnsi(text));
  } else {
    record.userName = userName;
    record.content = chatLine ? "$$" + text : text;
  }
}

bool GameApp::OnChat(const CmdPtr& cmd) {
  const t_Chat_Kestro* chat = cmd.As<t_Chat_Kestro>();
  if (chat == nullptr) return false;
  ChatRecord record;
  record.zone.id = chat->zone.id;
  ConvertTexts(chat->userName, sizeof chat->userName, chat->content, sizeof chat->content, true, record);
  // For game 14 the country stays empty; for the others an id missing from the configuration gives
  // an empty name too.
  if (m_id != 14) record.country = CountryName(chat->countryID);
  record.gmName = TextFromField(chat->gmName, sizeof chat->gmName);
  // A line that names no GM is credited to the one logged in here.
  if (record.gmName.empty()) record.gmName = m_privmanager->GetGmName();
  record.channel = chat->dwType;
  record.channelName = m_configmanager->GetElementObject()->GetData().GetChannelName(chat->dwType);
  record.server = TextFromField(chat->server, sizeof chat->server);
  if (record.server.empty()) record.server = ZoneName(chat->zone);
  // The time of arrival by the local clock, unlike a report, which carries its own times.
  record.time = static_cast<DWORD>(GetNow());
  record.timeText = FormatTime(record.time);
  // Every line reaches the listeners first, filtered or not. The two filters are then asked
  // independently, so one line can be monitored twice; the flag tells a match of the automatic
  // filter (true) from one of the other (false).
  m_chatmanager->Notify(record);
  if (m_chatfiltermanager->Filter(record)) m_chatmanager->Monitor(record, false);
  if (m_chatautofiltermanager->Filter(record)) m_chatmanager->Monitor(record, true);
  return true;
}

bool GameApp::OnReportChat(const CmdPtr& cmd) {
  const t_ReportChat_Kestro* report = cmd.As<t_ReportChat_Kestro>();
  if (report == nullptr) return false;
  ChatRecord record;
  record.zone.id = report->zone.id;
  record.country = TextFromField(report->country, sizeof report->country);
  // The false argument keeps the "$$" prefix off reported texts.
  ConvertTexts(report->userName, sizeof report->userName, report->content, sizeof report->content, false, record);
  record.server = TextFromField(report->server, sizeof report->server);
  if (record.server.empty()) record.server = ZoneName(report->zone);
  record.time = report->chatTime;
  record.timeText = FormatTime(report->chatTime);
  record.informer = TextFromField(report->informer, sizeof report->informer);
  record.informTime = report->informTime;
  record.informTimeText = FormatTime(report->informTime);
  m_reportmanager->OnReport(record);
  return true;
}

bool GameApp::OnReportBlog(const CmdPtr& cmd) {
  BlogRecord record;
  if (!ReadBlogReport(m_id, cmd, record)) return false;  // byType 1 too
  m_reportblogmanager->Notify(record);
  return true;
}

bool GameApp::OnServerTime(const CmdPtr& cmd) {
  const t_Return_GMSrvTime* reply = cmd.As<t_Return_GMSrvTime>();
  if (reply == nullptr) return false;
  // Local time minus server time, so 1000 here against 940 there gives 60, and a server that is
  // ahead gives a negative value. Both sides are widened to a signed type first, since an unsigned
  // subtraction would wrap in that case.
  m_timeDiff.store(static_cast<int>(static_cast<long long>(GetNow()) - static_cast<long long>(reply->realtime)));
  return true;
}
