// The session browser with whole clients and our service: a host's session
// listed and filtered on two browsers, keys changed under a built list and
// refused by the re-checks, an invitation's private listing, and a refresh
// that sends nothing.
#include <string>
#include <vector>

#include "net/net.h"
#include "net/runtime_host.h"
#include "tests/frontend/online_fixture.h"

namespace game::testing {
namespace {

// The client seam with a count of everything the game asked it to send.
class CountingClient : public ClientRoutines {
 public:
  // The wrapper owns the client it forwards to. Calls that send add one to sends before they are
  // passed on, and reads go through uncounted.
  explicit CountingClient(std::unique_ptr<ClientRoutines> inner) : in_(std::move(inner)) {}
  int sends = 0;
  std::string cvn_self_name() const override { return in_->cvn_self_name(); }
  int64_t cvn_self_playerid() const override { return in_->cvn_self_playerid(); }
  void cvn_self_set(const std::string& v, const eng::Value& x) override { ++sends, in_->cvn_self_set(v, x); }
  int cvn_other_count() const override { return in_->cvn_other_count(); }
  int64_t cvn_other_find(int64_t i) const override { return in_->cvn_other_find(i); }
  int64_t cvn_other_find_by_name(const std::string& n) const override { return in_->cvn_other_find_by_name(n); }
  double cvn_other_get_real(int64_t p, const std::string& v) const override { return in_->cvn_other_get_real(p, v); }
  std::string cvn_other_get_string(int64_t p, const std::string& v) const override {
    return in_->cvn_other_get_string(p, v);
  }
  void cvn_p2p_send(int id, int64_t t, const std::vector<eng::Value>& v) override { ++sends, in_->cvn_p2p_send(id, t, v); }
  int64_t cvn_session_current_id() const override { return in_->cvn_session_current_id(); }
  void cvn_session_create(int type) override { ++sends, in_->cvn_session_create(type); }
  void cvn_session_join(int64_t s) override { ++sends, in_->cvn_session_join(s); }
  int cvn_session_count() const override { return in_->cvn_session_count(); }
  int64_t cvn_session_id(int64_t p) const override { return in_->cvn_session_id(p); }
  int cvn_session_type(int64_t s) const override { return in_->cvn_session_type(s); }
  int cvn_session_player_count(int64_t s) const override { return in_->cvn_session_player_count(s); }
  // Not const, yet left out of the count, because reading a key is no send.
  eng::Value cvn_ini_game_read(const std::string& s, const std::string& k) override { return in_->cvn_ini_game_read(s, k); }
  void cvn_ini_game_write(const std::string& s, const std::string& k, const eng::Value& v) override {
    ++sends, in_->cvn_ini_game_write(s, k, v);
  }
  bool cvn_ini_game_exists(const std::string& s, const std::string& k) const override {
    return in_->cvn_ini_game_exists(s, k);
  }
  bool cvn_info_isloggedin() const override { return in_->cvn_info_isloggedin(); }
  void cvn_logout() override { ++sends, in_->cvn_logout(); }
  int cvn_info_ping() const override { return in_->cvn_info_ping(); }
  // Adding a sync variable is not counted, while the cvn_instance_sync call below is.
  int cvn_instance_sync_var_add(const std::string& n, const eng::Value& v) override {
    return in_->cvn_instance_sync_var_add(n, v);
  }
  int64_t cvn_instance_sync(int64_t instance, int kind) override { ++sends; return in_->cvn_instance_sync(instance, kind); }
  eng::Value cvn_instance_sync_variable(const std::string& n) const override { return in_->cvn_instance_sync_variable(n); }

 private:
  std::unique_ptr<ClientRoutines> in_;
};

class BrowserOnline : public FrontEndOnline {
 protected:
  // There is no null check, so the peer must already be in rm_join. Fetch the fields again after a
  // room change instead of keeping the reference.
  JoinFields& browser(Peer& p) { return *join_screen(p.rt); }
  // From the main menu through the login and mode screens (Join) into the
  // browser, with a side chosen on the mode screen (its tile key).
  void to_browser(Peer& p, int side = 'A') {
    to_mode_screen(p, eng::key::space);
    press(p, side);
    press(p, eng::key::enter);
    // A failed ASSERT leaves just this helper. The calling test runs on, so a failure here can be
    // followed by others.
    ASSERT_EQ(p.rt.room_name(), rm_join) << p.name;
  }
  // Refresh, after the cool-down, until the list shows what the test waits for.
  bool refresh_until(Peer& p, const std::function<bool()>& done) {
    // The condition is tested before a key goes out, so a list that is already right gets no
    // refresh. Space is pressed only once reset_timer has reached 0, and the second test lets a
    // list rebuilt by that press count at once.
    return until([&] {
      if (done()) return true;
      if (browser(p).reset_timer == 0) press(p, eng::key::space);
      return done();
    });
  }
  std::vector<eng::Value> row(Peer& p, int r) {
    std::vector<eng::Value> out;
    for (int c = 0; c < lobby_col::width; ++c) out.push_back(browser(p).lobby_list.get(c, r));
    return out;
  }
  void tap_row(Peer& p, int r) {
    JoinFields& j = browser(p);
    // Row r starts y_margin * r below lobby_ypos. The touch lands 10 below that edge, in the
    // middle of the view's width.
    touch(p, j.vw / 2, j.lobby_ypos + j.y_margin * r + 10);
  }
  void write_key(const char* key, const eng::Value& v) {
    // The write goes through Ann's client because she hosts the session, so the other peers get
    // the key the way they would in play.
    ann().client().cvn_ini_game_write(session_section(session), key, v);
  }
  // The written key reached both browsers' copies.
  void wait_key(const char* key, const std::string& shown) {
    // Needs three started peers. The comparison is between texts, so a key written as the number 1
    // is awaited as "1".
    ASSERT_TRUE(until([&] { return bob().key(key) == shown && peers[2]->key(key) == shown; })) << key;
  }
};

TEST_F(BrowserOnline, AHostsSessionShowsAsOneRowOnTwoBrowsersUntilAFilterDropsIt) {
  start({"Ann", "Bob", "Cy"});
  host(ann());
  Peer& cy = *peers[2];
  to_browser(bob());
  // Cy skips the menus: the online flag is set by hand and the room entered directly, so the two
  // browsers are reached by different paths.
  cy.state().online = 1;
  cy.go(rm_join);
  frame(2);
  for (Peer* p : {&bob(), &cy}) {
    ASSERT_TRUE(refresh_until(*p, [&] { return browser(*p).lobby_list.height() == 1; })) << p->name;
    // The cells follow the column order of the lobby list: the session's id, its host, the one
    // player in it, its type, then 7 players and 2 imposters.
    EXPECT_EQ(row(*p, 0), (std::vector<eng::Value>{static_cast<double>(session), "Ann", 1, session_game, 7, 2}))
        << p->name;
  }
  // The chat language, then the imposters filter, then the mode drop it on Bob's.
  const double c = bob().state().width / 2.0;
  JoinFields& j = browser(bob());
  // The cast drops a fraction of the timer, and the added frame makes up for it, so the cool-down
  // is over before the first key.
  frame(static_cast<int>(j.reset_timer) + 1);
  press(bob(), eng::key::lcontrol);
  // The language entries are 27 apart from y 50. Entry 3 begins at 50 + 81 = 131, and the touch at
  // 144 falls near its middle.
  touch(bob(), c + 99, 50 + 27 * 3 + 13);  // "portuguese"
  EXPECT_EQ(j.chat_selected, "portuguese");
  EXPECT_EQ(j.lobby_list.height(), 0);
  frame(61);
  press(bob(), eng::key::lcontrol);
  touch(bob(), c + 99, 50 + 13);  // "any"
  EXPECT_EQ(j.lobby_list.height(), 1);
  frame(61);
  // The imposter buttons are 38 apart from c - 140. Three is touched at c - 12 and two at c - 50,
  // and the session has two, so only the second choice shows it.
  touch(bob(), c - 140 + 38 * 3 + 14, 29);  // three imposters
  EXPECT_EQ(j.lobby_list.height(), 0);
  frame(61);
  touch(bob(), c - 140 + 38 * 2 + 14, 29);  // two
  EXPECT_EQ(j.lobby_list.height(), 1);
  // Infected players do not see a random-roles session.
  press(bob(), eng::key::backspace);
  // Backspace leads back to the mode screen, where F now takes the place of the A that to_browser
  // chose.
  ASSERT_EQ(bob().rt.room_name(), rm_team);
  press(bob(), 'F');
  press(bob(), eng::key::enter);
  ASSERT_EQ(bob().rt.room_name(), rm_join);
  EXPECT_EQ(browser(bob()).lobby_list.height(), 0);
  EXPECT_EQ(browser(cy).lobby_list.height(), 1);  // Cy's own list is Cy's
}

TEST_F(BrowserOnline, KeysChangedUnderABuiltListAreRefusedWithoutAJoin) {
  start({"Ann", "Bob", "Cy"});
  host(ann());
  to_browser(bob());
  ASSERT_TRUE(refresh_until(bob(), [&] { return browser(bob()).lobby_list.height() == 1; }));
  // The session Bob is in while he browses. If it still is his current one after a tap, no join
  // took place.
  const int64_t hub = bob().client().cvn_session_current_id();
  struct Case {
    const char* key;
    eng::Value value, back;
    std::string error;
  } cases[] = {
      {"private", 1, 0, "Session is no longer available."},
      {"players", 99, 7, "Session is no longer available."},
      {"inprogress", 1, 0, "Session is full or#has already started."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    frame(static_cast<int>(browser(bob()).reset_timer) + 1);
    // The row has to be listed before the key changes. A list built afterwards would leave the
    // session out, and there would be no stale row to tap.
    ASSERT_TRUE(refresh_until(bob(), [&] { return browser(bob()).lobby_list.height() == 1; }));
    write_key(k.key, k.value);
    // Without this wait the tap could be checked against the old key and pass.
    wait_key(k.key, k.value.str());
    tap_row(bob(), 0);
    EXPECT_EQ(bob().state().error, k.error);
    // A refused tap must not leave the spinner running as if a join were under way.
    EXPECT_EQ(browser(bob()).spinner.load, 0);
    EXPECT_EQ(browser(bob()).lobby_list.height(), 0);  // rebuilt from the fresh keys
    // Gives a join sent by mistake time to take effect before the session is compared.
    frame(30);
    EXPECT_EQ(bob().client().cvn_session_current_id(), hub);  // no join went out
    EXPECT_EQ(bob().rt.room_name(), rm_join);
    press(bob(), eng::key::escape);
    // The key is put back and awaited on both peers, since the next case needs the same session
    // listed again.
    write_key(k.key, k.back);
    wait_key(k.key, k.back.str());
  }
  frame(61);
  ASSERT_TRUE(refresh_until(bob(), [&] { return browser(bob()).lobby_list.height() == 1; }));
  tap_row(bob(), 0);
  // A tap that passes records the session being left, here the hub, before the room changes.
  EXPECT_EQ(bob().state().last_session, hub);
  ASSERT_TRUE(until([&] { return bob().rt.room_name() == rm_lobby; })) << "a tap that passes";
  EXPECT_EQ(bob().client().cvn_session_current_id(), session);
}

TEST_F(BrowserOnline, AnInvitationListsAPrivateSessionThatTheServiceKeepsFromOthers) {
  start({"Ann", "Bob", "Cy"});
  host(ann());
  Peer& cy = *peers[2];
  // Made private before Bob enters, so his browser has no earlier public row of it.
  write_key("private", 1);
  wait_key("private", "1");
  to_browser(bob());
  bob().state().friends.add_row({"Ann", 0, 0});
  frame(61);
  press(bob(), eng::key::space);
  EXPECT_EQ(browser(bob()).lobby_list.height(), 0);  // the public list hides it
  // Sent straight from Ann's client, without her menus. The values are the inviting name, the
  // invited name and the session's id.
  ann().client().cvn_p2p_send(p2p_invite, -1, {"Ann", "Bob", static_cast<double>(session)});
  ASSERT_TRUE(until([&] { return browser(bob()).new_invite == 1; }));
  // The arrival raises new_invite but does not rebuild the list. The row appears when right shift
  // is pressed, which also clears the flag.
  EXPECT_EQ(browser(bob()).lobby_list.height(), 0);
  frame(static_cast<int>(browser(bob()).reset_timer) + 1);
  press(bob(), eng::key::rshift);
  EXPECT_EQ(browser(bob()).new_invite, 0);
  ASSERT_EQ(browser(bob()).lobby_list.height(), 1);
  EXPECT_EQ(row(bob(), 0)[lobby_col::host], "Ann");

  // Cy reads the same session list but was not invited: the service says no.
  const int64_t cy_hub = cy.client().cvn_session_current_id();
  // Cy joins through the client and not through a browser row, so no re-check of the screen can be
  // what stops the join. His unchanged session shows the refusal came from beyond it.
  cy.client().cvn_session_join(session);
  frame(60);
  EXPECT_EQ(cy.client().cvn_session_current_id(), cy_hub);

  tap_row(bob(), 0);
  ASSERT_TRUE(until([&] { return bob().rt.room_name() == rm_lobby; })) << "invited";
  EXPECT_EQ(bob().state().invites.height(), 0);  // taken out on joining
}

TEST_F(BrowserOnline, ARefreshSendsNothing) {
  start({"Ann", "Bob", "Cy"});
  host(ann());
  to_browser(bob());
  auto counting = std::make_unique<CountingClient>(
      make_client_routines(bob().rt.get<net::RuntimeNetwork>().client));
  // The reference is taken before the pointer is moved away. The object itself stays where it is
  // on the heap, so the count can still be read at the end.
  CountingClient& seam = *counting;
  // Put in place after to_browser, because logging in and entering the hub may send and must not
  // be counted.
  set_client_routines(bob().rt, std::move(counting));
  ASSERT_TRUE(refresh_until(bob(), [&] { return browser(bob()).lobby_list.height() == 1; }));
  for (int i = 0; i < 3; ++i) {
    frame(61);
    press(bob(), eng::key::space);
  }
  // The right and left shift views are visited too, so switching between them falls under the same
  // count as the three refreshes.
  press(bob(), eng::key::rshift);
  frame(61);
  press(bob(), eng::key::lshift);
  EXPECT_EQ(seam.sends, 0);
  EXPECT_EQ(browser(bob()).lobby_list.height(), 1);
}

}  // namespace
}  // namespace game::testing
