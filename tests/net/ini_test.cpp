// The game ini and player ini copies: change tests, guards, what the
// service pushes, and what logout keeps.
#include <gtest/gtest.h>

#include "tests/net/fakes.h"

namespace nettest {
namespace {

// A comparison adds 0 or 1, so an id that was not sent gives 0. Calls to r.sent() hand over what
// went out since the last such call, so a count covers just the steps in between.
int count(const std::vector<Sent>& out, uint8_t id) {
  int n = 0;
  for (const auto& m : out) n += m.id == id;
  return n;
}

// Tests start with Ann logged in and the login's own messages already taken out, so later counts
// hold only what the test itself causes.
class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    r.set_up();
    r.log_in("Ann", 5000);
    r.sent();
  }
  Rig r;
};

TEST_F(Ini, OnlyNewOrChangedValuesAreSent) {
  auto& c = r.client;
  // Both calls return 1 although the second changes nothing: the result says the write was
  // accepted, not that a message will go out.
  EXPECT_EQ(c.cvn_ini_game_write("300", "players", 5), 1);
  EXPECT_EQ(c.cvn_ini_game_write("300", "players", 5), 1);
  c.cvn_step();
  EXPECT_EQ(count(r.sent(), wire::c2s_game_ini_write), 1);
  // The number 5 and the text "5" are different values to the change test, so this write goes out
  // although both would print alike.
  c.cvn_ini_game_write("300", "players", "5");  // the kind changed
  c.cvn_step();
  auto out = r.sent();
  ASSERT_EQ(count(out, wire::c2s_game_ini_write), 1);
  // The write is decoded from out[0], so it has to be the first message of this step. Section and
  // key travel as one name joined by ">".
  eng::Reader rd(out[0].payload);
  auto rec = wire::read_variable(rd, r.peer.dec.slot(wire::Slot::game_ini));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->name, "300>players");
  EXPECT_EQ(rec->value, eng::Value("5"));
  EXPECT_EQ(*c.cvn_ini_game_read("300", "players"), eng::Value("5"));
  EXPECT_EQ(*c.cvn_ini_game_read("300", "missing"), eng::Value(""));

  // Deletes have no change test: the second finds no key left and still costs a message, hence
  // two.
  c.cvn_ini_game_delete("300", "players");
  c.cvn_ini_game_delete("300", "players");  // always sent
  c.cvn_step();
  EXPECT_EQ(count(r.sent(), wire::c2s_game_ini_delete), 2);
  EXPECT_EQ(c.cvn_ini_game_exists("300", "players"), 0);
}

TEST_F(Ini, KeysMustBeTextsExceptForExists) {
  auto& c = r.client;
  // Numbers are turned into texts here, so 1 and 2 find the key written as "1" and "2" once it
  // exists.
  EXPECT_EQ(c.cvn_ini_game_exists(1, 2), 0);
  c.cvn_ini_game_write("1", "2", 9);
  EXPECT_EQ(c.cvn_ini_game_exists(1, 2), 1);
  // A second rig shows its errors so they can be compared. One number among the two keys is enough
  // to refuse a call, and the three refused calls leave three equal texts.
  Rig loud;
  loud.set_up(/*hide_errors=*/false);
  loud.log_in("Bob", 5001);
  EXPECT_EQ(loud.client.cvn_ini_game_read(1, 2), std::nullopt);
  EXPECT_EQ(loud.client.cvn_ini_game_write("a", 2, 1), 0);
  loud.client.cvn_ini_player_write(1, "b", 1);
  const std::string text = "GameINI: section & key should be string, but found one or more reals.";
  EXPECT_EQ(loud.host.errors, (std::vector<std::string>{text, text, text}));
}

TEST_F(Ini, WithoutAConnectionTheGameIniAnswersZeroAndKeepsItsCopy) {
  r.client.cvn_ini_game_write("settings", "version", 131);
  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::disconnect, {}});
  // Offline, the read gives 0 instead of the stored 131, while exists still looks in the copy. A 0
  // therefore does not mean that the key is missing.
  EXPECT_EQ(r.client.cvn_ini_game_write("settings", "version", 140), 0);
  EXPECT_EQ(*r.client.cvn_ini_game_read("settings", "version"), eng::Value(0));
  EXPECT_EQ(r.client.cvn_ini_game_exists("settings", "version"), 1);
  EXPECT_EQ(r.client.cvn_ini_game_delete("settings", "version"), 0);
  EXPECT_EQ(r.client.cvn_ini_game_exists("settings", "version"), 1);
}

// A new connection may reach a service that was restarted and knows none of
// the old copy's keys: the copy starts again from what this one pushes, so
// a value written before is written to it again.
TEST_F(Ini, ANewConnectionStartsTheGameIniCopyAgain) {
  r.client.cvn_ini_game_write("256", "imposters", 1);
  r.client.cvn_step();
  r.log_in_again("Ann", 5002);
  r.sent();
  EXPECT_EQ(r.client.cvn_ini_game_exists("256", "imposters"), 0) << "the old service's key is gone";
  r.peer.ini_value(true, "settings>version", 131);
  r.serve();
  EXPECT_EQ(*r.client.cvn_ini_game_read("settings", "version"), eng::Value(131));
  EXPECT_EQ(r.client.cvn_ini_game_write("256", "imposters", 1), 1);
  r.client.cvn_step();
  EXPECT_EQ(count(r.sent(), wire::c2s_game_ini_write), 1);
}

TEST_F(Ini, TheServicePushesValuesDeletionsAndLimits) {
  auto& p = r.peer;
  // The flag picks the copy: true is the game ini, false the player ini.
  p.ini_value(true, "settings>version", 131);
  p.ini_value(true, "300>hostname", "Bob");
  p.ini_value(false, "stats>wins", 4);
  p.ini_value(true, "300>hostname", "Cid");
  wire::write_wire_string(p.begin(), "settings>version");
  p.send(wire::s2c_game_ini_delete);
  // The limits are read by position: game ini size, player ini size, then the login count. begin()
  // opens the payload and w.build() appends to it.
  p.begin().write_s32(1000);
  p.w.build().write_s32(200);
  p.w.build().write_u32(3);
  p.send(wire::s2c_limits);
  r.serve();
  auto& c = r.client;
  EXPECT_EQ(*c.cvn_ini_game_read("300", "hostname"), eng::Value("Cid"));
  EXPECT_EQ(c.cvn_ini_game_exists("settings", "version"), 0);
  EXPECT_EQ(*c.cvn_ini_player_read("stats", "wins"), eng::Value(4));
  EXPECT_EQ(c.cvn_ini_game_size_limit(), 1000);
  EXPECT_EQ(c.cvn_ini_player_size_limit(), 200);
  EXPECT_EQ(c.cvn_info_login_count(), 3u);
  // The deleted version key no longer counts, and neither does "Bob", which "Cid" replaced.
  EXPECT_EQ(c.cvn_ini_game_size(), 12 + 3);  // "300>hostname" and "Cid"

  // Logging out empties the player copy but leaves the game copy, which belongs to the connection.
  c.cvn_logout();
  EXPECT_EQ(*c.cvn_ini_game_read("300", "hostname"), eng::Value("Cid"));
  EXPECT_EQ(c.cvn_ini_player_exists("stats", "wins"), 0);

  // "Ñandú" counts 5 although it takes 7 bytes in UTF-8. With "Cid" replaced, the sum is 12 + 5 +
  // 11 + 8 = 36.
  p.ini_value(true, "300>hostname", "Ñandú");  // counted in characters, not bytes
  p.ini_value(true, "300>players", 8);          // a number counts 8
  r.serve();
  EXPECT_EQ(c.cvn_ini_game_size(), 12 + 5 + 11 + 8);
}

}  // namespace
}  // namespace nettest
