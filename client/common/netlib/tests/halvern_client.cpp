// The network client against the real relay server, which relay_e2e.sh
// starts (and restarts on request) before it runs this program under Wine.
//   KESTRO_E2E_PORT    the relay server's GM port on 127.0.0.1
//   KESTRO_E2E_DIR     a Unix folder: the file "drop" asks the script to
//                      restart the server, which drops every GM link
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "KestroCmdex.h"
#include "Utility.h"
#include "clientfornet.h"
#include "testpeer.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A Unix path as Wine shows it.
std::string WinePath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

class LoginRecorder {
 public:
  void Add(int ret) {
    std::lock_guard<std::mutex> g(m_lock);
    m_results.push_back(ret);
  }
  std::vector<int> Results() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_results;
  }

 private:
  std::mutex m_lock;
  std::vector<int> m_results;
};

TEST(HalvernLink, LogsInAnswersKeepAliveAndLogsInAgainAfterADrop) {
  const std::string port = Env("KESTRO_E2E_PORT");
  const std::string dir = Env("KESTRO_E2E_DIR");
  ASSERT_FALSE(port.empty());
  ASSERT_FALSE(dir.empty());
  SocketInit::Instance();
  OpenFirstWindow();

  NetClient client(5);
  client.SetConnectTimeout(20000);
  client.SetReconnectDelays(200, 1000);
  LoginRecorder logins;
  client.RegisterHandler(129102, sizeof(Cmd::KestroEx::t_Damain_AuthReply_Kestro) - 1024, [&](const CmdPtr& cmd) {
    logins.Add(cmd.data()[sizeof(Cmd::t_NullCmd)]);
    return true;
  });
  auto login = [&client] {
    Cmd::KestroEx::t_Damain_Auth_Kestro auth;
    CopyTextToField(auth.userName, sizeof(auth.userName), "kestro_gm");
    CopyTextToField(auth.passwd, sizeof(auth.passwd), "kestro_pass");
    auth.gametype = 5;
    return client.SendCmd(auth);
  };
  std::atomic<int> reconnects{0};
  client.SetReconnectHandler([&] {
    ++reconnects;
    login();
  });

  ASSERT_TRUE(client.Connect("127.0.0.1", static_cast<unsigned short>(std::atoi(port.c_str()))));
  ASSERT_TRUE(login());
  ASSERT_TRUE(WaitUntil([&] { return logins.Results().size() == 1; }, 10000));
  EXPECT_EQ(logins.Results()[0], 1);
  // The server's first keep-alive comes with the link's first pass.
  EXPECT_TRUE(WaitUntil([&] { return client.GetKeepAliveEchoes() >= 1; }, 10000));
  unsigned echoes = client.GetKeepAliveEchoes();

  std::ofstream(WinePath(dir + "/drop").c_str()) << "drop\n";
  ASSERT_TRUE(WaitUntil([&] { return logins.Results().size() == 2; }, 60000));
  EXPECT_EQ(logins.Results()[1], 1);
  EXPECT_EQ(reconnects.load(), 1);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_TRUE(WaitUntil([&] { return client.GetKeepAliveEchoes() > echoes; }, 10000));
}

}  // namespace
