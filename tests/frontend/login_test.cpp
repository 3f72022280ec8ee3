// The login screen over frames: the name, Host and Join, the text entry's
// login rule, the error panel, and every login result, late ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace game::testing {
namespace {

// Drives the login screen frame by frame and checks the room, the session's fields, the save file
// and the recorded network calls after each step. enter() opens the screen with a chosen saved
// name and empties the call list, so logins() lists what the test itself caused. A key tap starts
// a login, but its result comes only when the test calls get_login() by hand, which lets it arrive
// at once, after the time-out or on another screen. After such a result a frame is run before a
// room change is checked.
constexpr const char* placeholder = "Enter your name";

class LoginScreen : public ScreenTest {
 protected:
  // The first call in a test starts the game in the login room and later calls go back to it, so a
  // loop can reuse one runtime. An empty name skips the save and leaves the file as the test
  // prepared it.
  void enter(const std::string& saved_name = "Ann") {
    if (!saved_name.empty()) save_setting(s(), "username", saved_name);
    if (rt.frame_count() == 0) {
      start_in(rm_login);
      frames(1);
    } else {
      go(rm_login);
    }
    net.calls.clear();
  }
  LoginFields& fields() { return rt.first(screen_kinds::LoginScreen)->data_as<LoginFields>(); }
  // The prefix keeps both login calls, the one that sets the name and the one that executes, in
  // the order made. It leaves out cvn_logout, which differs from it after "cvn_log".
  std::vector<std::string> logins() const {
    std::vector<std::string> out;
    for (const auto& c : net.calls)
      if (c.rfind("cvn_login", 0) == 0) out.push_back(c);
    return out;
  }
};

TEST_F(LoginScreen, ThePlaceholderLogsNobodyIn) {
  enter(placeholder);
  EXPECT_EQ(s().username, placeholder);  // 15 characters, yet shown as it is
  for (int key : {eng::key::shift, eng::key::space}) tap(key);
  EXPECT_EQ(fields().spinner.load, 0);
  EXPECT_EQ(s().error, "");
  EXPECT_TRUE(logins().empty());
}

// Eleven is one past the ten letters the text entry keeps; a saved name of that length is replaced
// on entry.
TEST_F(LoginScreen, ASavedNameOfElevenLettersShowsThePlaceholder) {
  enter("Abcdefghijk");
  EXPECT_EQ(s().username, placeholder);
}

TEST_F(LoginScreen, HostAndJoinLogInAndTellHostApart) {
  struct Case {
    int key, host;
  } cases[] = {{eng::key::shift, 1}, {eng::key::space, 0}};
  for (const Case& c : cases) {
    enter("Ann");
    // Starts from the opposite value, so a key that left host untouched would fail.
    s().host = 1 - c.host;
    tap(c.key);
    EXPECT_EQ(s().host, c.host);
    EXPECT_EQ(fields().spinner.load, 1);
    EXPECT_EQ(logins(), (std::vector<std::string>{"cvn_login_set_username Ann", "cvn_login_execute"}));
  }
}

TEST_F(LoginScreen, WithoutANetworkThePanelOpensAtOnce) {
  enter("Ann");
  rt.platform().network_present = false;
  frames(2, eng::InputScript().key_tap(0, eng::key::shift));  // error 55 and the panel in the release frame
  EXPECT_EQ(s().error, "No connection found.");
  EXPECT_EQ(fields().sub_menu, 1);
  EXPECT_EQ(fields().spinner.load, 0);
  EXPECT_TRUE(logins().empty());
}

TEST_F(LoginScreen, TheTextEntryKeepsLettersAndSavesOnEnter) {
  enter("Ann");
  tap(eng::key::tab);
  EXPECT_EQ(rt.count(kinds::Keyboard), 1);
  EXPECT_EQ(s().username, "");
  // The space, the 7, the hyphen and the ë drop out. B, o, b, Z, o and then a to e make ten, so f
  // to j are cut.
  frames(1, eng::InputScript().at(0, [](eng::Input& in) { in.type_text("Bo b7-Zoëabcdefghij"); }));
  EXPECT_EQ(s().username, "BobZoabcde");  // letters only, the first 10
  // While typing, Host does nothing and no panel opens.
  s().error = "x";
  tap(eng::key::shift);
  EXPECT_EQ(fields().spinner.load, 0);
  EXPECT_EQ(fields().sub_menu, 0);
  // Cleared before the keyboard closes, as an error still set could open the panel once typing has
  // ended.
  s().error = "";
  tap(eng::key::enter);
  EXPECT_EQ(rt.count(kinds::Keyboard), 0);
  EXPECT_EQ(savefile().read_string("settings", "username", ""), "BobZoabcde");
}

TEST_F(LoginScreen, ClosingWithNothingTypedBringsThePlaceholderBack) {
  for (bool by_mouse : {false, true}) {
    // Saves Ann again, because the first pass left the placeholder in the file and the second
    // would otherwise pass without any write.
    enter("Ann");
    tap(eng::key::tab);
    if (by_mouse) touch(10, 300);
    else tap(eng::key::enter);
    EXPECT_EQ(rt.count(kinds::Keyboard), 0) << by_mouse;
    EXPECT_EQ(s().username, placeholder);
    EXPECT_EQ(savefile().read_string("settings", "username", ""), placeholder);
  }
}

TEST_F(LoginScreen, ThePanelBlocksEveryControlButEscape) {
  enter("Ann");
  s().error = "Session is no longer available.";
  frames(1);
  ASSERT_EQ(fields().sub_menu, 1);
  for (int key : {eng::key::shift, eng::key::space, eng::key::tab, eng::key::alt}) tap(key);
  EXPECT_EQ(room(), rm_login);
  EXPECT_EQ(rt.count(kinds::Keyboard), 0);
  EXPECT_TRUE(logins().empty());
  tap(eng::key::escape);
  EXPECT_EQ(fields().sub_menu, 0);
  EXPECT_EQ(s().error, "");
  // The same key that did nothing under the panel now leaves the screen, which shows that the
  // panel was what held it.
  tap(eng::key::alt);
  EXPECT_EQ(room(), rm_main);
}

TEST_F(LoginScreen, WhileLoggingInEveryControlWaits) {
  enter("Ann");
  tap(eng::key::shift);
  // Drops the calls of the first login, so any call found below would be a second one.
  net.calls.clear();
  for (int key : {eng::key::space, eng::key::tab, eng::key::alt, eng::key::escape}) tap(key);
  EXPECT_EQ(room(), rm_login);
  EXPECT_EQ(rt.count(kinds::Keyboard), 0);
  EXPECT_TRUE(logins().empty());
  EXPECT_EQ(fields().spinner.load, 1);
}

TEST_F(LoginScreen, SuccessAndAlreadyLoggedInLeadToTheModeScreen) {
  for (int code : {0, 6}) {
    enter("Ann");
    tap(eng::key::shift);
    get_login(rt, code);
    frames(1);
    EXPECT_EQ(room(), rm_team) << code;
    EXPECT_FALSE(debug_said("login error " + std::to_string(code)));
  }
}

// Both codes append a 1 and send the two login calls again, straight from get_login() without a
// frame between.
TEST_F(LoginScreen, ATakenNameLogsInAgainRenamedButKeepsTheSavedName) {
  for (int code : {1, 5}) {
    enter("Ann");
    tap(eng::key::shift);
    net.calls.clear();
    get_login(rt, code);
    EXPECT_EQ(s().username, "Ann1");
    EXPECT_EQ(logins(), (std::vector<std::string>{"cvn_login_set_username Ann1", "cvn_login_execute"}));
    EXPECT_TRUE(debug_said("login error " + std::to_string(code)));
    EXPECT_EQ(savefile().read_string("settings", "username", ""), "Ann");
    // Coming back shows the saved name, not the retry's.
    go(rm_main);
    go(rm_login);
    EXPECT_EQ(s().username, "Ann");
  }
}

TEST_F(LoginScreen, AnyOtherCodeWaitsForTheTimeOutFromThePress) {
  enter("Ann");
  frames(2, eng::InputScript().key_tap(0, eng::key::shift));  // the spinner's first frame is the release's
  get_login(rt, 7);
  EXPECT_TRUE(debug_said("login error 7"));
  EXPECT_EQ(s().error, "");
  // The release frame counted as 1, so these bring the spinner to 299 and the next frame is the
  // 300th, which sets the error. The panel opens one frame later. Code 7 neither ends nor restarts
  // the count.
  frames(298);
  EXPECT_EQ(s().error, "");
  frames(1);
  EXPECT_EQ(s().error, "No connection found.");
  frames(1);
  EXPECT_EQ(fields().sub_menu, 1);
  EXPECT_EQ(fields().spinner.load, 0);
}

TEST_F(LoginScreen, ANameOfTenGetsNoRetry) {
  save_setting(s(), "username", "Ann10");
  // Writes no name, so the screen reads the Ann10 saved just above.
  enter("");
  tap(eng::key::shift);
  net.calls.clear();
  get_login(rt, 5);
  EXPECT_EQ(s().username, "Ann10");
  EXPECT_TRUE(logins().empty());
  frames(300);
  EXPECT_EQ(s().error, "No connection found.");
}

TEST_F(LoginScreen, ALateSuccessGoesOnHereAndIsLoggedOutElsewhere) {
  enter("Ann");
  tap(eng::key::shift);
  // Runs past the 300-frame wait, so the success below arrives when the login has already been
  // given up.
  frames(305);
  ASSERT_EQ(s().error, "No connection found.");
  get_login(rt, 0);
  frames(1);
  EXPECT_EQ(room(), rm_team);

  for (const char* elsewhere : {rm_main, rm_team}) {
    go(elsewhere);
    net.calls.clear();
    get_login(rt, 0);
    get_login(rt, 5);
    frames(1);
    EXPECT_EQ(room(), elsewhere);
    // One logout answers the success; code 5 adds no call, so the list must hold exactly this
    // entry.
    EXPECT_EQ(net.calls, (std::vector<std::string>{"cvn_logout"})) << elsewhere;  // no retry either
    EXPECT_TRUE(debug_said("login error 5"));
  }
}

TEST_F(LoginScreen, NoMenuScreenShowsAPlayer) {
  enter("Ann");
  for (const char* screen : {rm_login, rm_team, rm_join}) {
    go(screen);
    rt.create(kinds::OtherPlayer, 10, 10);
    rt.create(kinds::Player, 10, 10);
    frames(1);
    EXPECT_EQ(rt.count(kinds::OtherPlayer) + rt.count(kinds::Player), 0) << screen;
  }
}

}  // namespace
}  // namespace game::testing
