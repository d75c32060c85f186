// Rights enforced by the relay: each command that changes the game or its
// players goes out (or is stored) only for a session whose rights hold one of
// the keys that the client checks before sending it; without one it is
// refused and logged. One row per command of the table, against the real
// Halvern, an information-server simulator and the test MariaDB.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "GmClient.h"
#include "HalvernProcess.h"
#include "InfoServerSim.h"
#include "RelaySuite.h"
#include "WireCommands.h"

using namespace halverntest;
using sim::Bytes;
using sim::GmClient;

namespace {

using sim::kWait;
const std::uint32_t kZone = sim::wire::zoneId(5, 1);
const std::uint32_t kUid = 1100;  // the GM whose rights each row sets

std::string gbk(const char* utf8) { return sim::utf8ToGbk(utf8); }

// One command of the table: how it is built, the key granted to let it
// through (not always the first one: any key of the row allows it), and
// whether it took effect (forwarded or stored).
struct Row {
  int cmd;
  int para;
  const char* key;
  std::function<Bytes(std::uint32_t id)> build;
  std::function<bool(std::uint32_t id)> tookEffect;
};

class HalvernRights : public RelaySuite<HalvernRights> {
 protected:
  static void SetUpTestSuite() {
    RelayOptions o("hrig");
    o.extraConfig = "<checkGMOnline>0</checkGMOnline>\n<shutdown_delay>1</shutdown_delay>\n";
    // rights_gm / kestro_pass, game 5, no rights yet; every key of the table.
    o.beforeStart = [](ServerDatabases& d) {
      ASSERT_EQ(d.priv().exec("INSERT INTO gm_account (gm_user_name, gm_password, regtime, lastupdtime) VALUES "
                              "('rights_gm', '30498e112290d18e84741cf45906147d', now(), now())"),
                "");
      ASSERT_EQ(d.priv().exec("INSERT INTO gm_user (gm_user_id, gm_user_name, gm_user_realname, game_type) VALUES (" +
                              std::to_string(kUid) + ", 'rights_gm', 'rights', 5)"),
                "");
      ASSERT_EQ(d.priv().exec("INSERT INTO gm_tool_auth (gm_auth_id, gm_auth_name) VALUES (101, 'mailsystem'), "
                              "(102, 'startautopunish'), (103, 'player_report'), (104, 'fullscreennotice'), "
                              "(105, 'serverstopnotice'), (106, 'querypunish'), (107, 'redeemmail')"),
                "");
    };
    startRelay(o);
  }

  // The GM holds exactly this right (none for an empty key), from its next login.
  static void grant(const std::string& key) {
    ASSERT_EQ(db->priv().exec("DELETE FROM gm_user_auth WHERE gm_user_id = " + std::to_string(kUid)), "");
    if (key.empty()) return;
    ASSERT_EQ(db->priv().exec("INSERT INTO gm_user_auth (gm_user_id, gm_auth_id) SELECT " + std::to_string(kUid) +
                              ", gm_auth_id FROM gm_tool_auth WHERE gm_auth_name = '" + key + "'"),
              "");
  }

  // Every command sent before has been handled: a forwarded one sent after
  // them has reached the simulator.
  static void drain(GmClient& c) {
    const std::size_t n = infoSim->recorder().count(128, 8) + 1;
    ASSERT_TRUE(c.send(sim::wire::command(128, 8, 15)));
    ASSERT_TRUE(infoSim->waitForCount(128, 8, n, kWait));
  }

  static bool forwardedWithId(int cmd, int para, std::size_t at, std::uint32_t id) {
    for (const auto& r : infoSim->recorder().matching(cmd, para))
      if (sim::getU32(r.bytes, at) == id) return true;
    return false;
  }
  static bool stored(std::uint32_t id) {
    return !db->gm().value("SELECT id FROM BroadCastRule WHERE id = " + std::to_string(id)).empty();
  }
  static std::string refusal(int cmd, int para) {
    return gbk("拒绝指令(") + std::to_string(cmd) + ", " + std::to_string(para) + ")";
  }
};

// A command of size bytes with the number id at offset at.
Bytes withId(int cmd, int para, std::size_t size, std::size_t at, std::uint32_t id) {
  Bytes b = sim::wire::command(static_cast<std::uint8_t>(cmd), static_cast<std::uint8_t>(para), size);
  sim::putU32(b, 6, kZone);
  sim::putU32(b, at, id);
  return b;
}

Bytes notice(int para, std::size_t size, std::uint32_t id) {
  Bytes b = withId(128, para, size, 310, id);
  sim::putText(b, 14, 256, "rights");
  sim::putText(b, 278, 32, "rights");
  return b;
}

}  // namespace

TEST_F(HalvernRights, EachCommandThatChangesTheGameNeedsOneOfItsKeys) {
  ASSERT_TRUE(infoSim->waitForConnections(1, Millis(20000)));
  ASSERT_TRUE(infoSim->waitForCount(128, 16, 1, kWait));
  // 128/15 carries its id in the command text, the punishments in userName.
  const std::vector<Row> rows = {
      {128, 15, "mailsystem",
       [](std::uint32_t id) { return sim::wire::execCommand(kZone, "rights", "cmd " + std::to_string(id)); },
       [](std::uint32_t id) {
         for (const auto& r : infoSim->recorder().matching(128, 15))
           if (sim::getText(r.bytes, 42, 256) == "cmd " + std::to_string(id)) return true;
         return false;
       }},
      {128, 4, "startautopunish", [](std::uint32_t id) { return withId(128, 4, 286, 10, id); },
       [](std::uint32_t id) { return forwardedWithId(128, 4, 10, id); }},
      {128, 31, "player_report", [](std::uint32_t id) { return withId(128, 31, 582, 10, id); },
       [](std::uint32_t id) { return forwardedWithId(128, 31, 10, id); }},
      {128, 43, "redeemmail", [](std::uint32_t id) { return withId(128, 43, 1066, 42, id); },
       [](std::uint32_t id) { return forwardedWithId(128, 43, 42, id); }},
      {128, 5, "fullscreennotice", [](std::uint32_t id) { return notice(5, 326, id); }, stored},
      {128, 21, "serverstopnotice", [](std::uint32_t id) { return notice(21, 327, id); }, stored},
  };
  std::uint32_t id = 7700;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.cmd) + "/" + std::to_string(row.para));
    // No right: refused and logged.
    grant("querypunish");
    {
      auto c = proc->loggedInGm("rights_gm", "kestro_pass");
      ++id;
      ASSERT_TRUE(c->send(row.build(id)));
      drain(*c);
      EXPECT_FALSE(row.tookEffect(id));
      EXPECT_TRUE(waitUntil([&] { return proc->outputHas(refusal(row.cmd, row.para)); }, kWait));
    }
    // One of the row's keys: through.
    grant(row.key);
    {
      auto c = proc->loggedInGm("rights_gm", "kestro_pass");
      ++id;
      ASSERT_TRUE(c->send(row.build(id)));
      drain(*c);
      EXPECT_TRUE(waitUntil([&] { return row.tookEffect(id); }, kWait));
    }
  }
}

TEST_F(HalvernRights, ReadOnlyCommandsNeedNoRight) {
  grant("");
  auto c = proc->loggedInGm("rights_gm", "kestro_pass");
  // The online query of a player (128/11) is forwarded for a GM without rights.
  const std::size_t before = infoSim->recorder().count(128, 11);
  Bytes q = sim::wire::command(128, 11, 75);
  sim::putText(q, 10, 32, "someone");
  ASSERT_TRUE(c->send(q));
  drain(*c);
  EXPECT_EQ(infoSim->recorder().count(128, 11), before + 1);
}
