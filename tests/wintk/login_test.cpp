// The login and register windows with a fake client: the account test's
// guest and account modes, the login attempt and its guard, the error
// display, the registration's results and the login that follows one.
#include "fixture.h"

namespace wintk {
namespace {

// What the windows ask of the client, answered from a table; every request
// is recorded.
struct WindowClient : ClientLink {
  std::map<std::string, int> accounts;  // missing: not answered yet (-1)
  std::vector<std::string> requests;
  // Answers -1 for a name missing from the table, which the windows take as still waiting. A test
  // lets the service answer simply by adding an entry later.
  int cvn_login_player_has_account(const std::string& name) override {
    auto it = accounts.find(name);
    return it == accounts.end() ? -1 : it->second;
  }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  // The setters and the login itself go into the same list, so a test can check their order and
  // also that nothing was sent.
  void cvn_login_set_username(const std::string& n) override { requests.push_back("user " + n); }
  void cvn_login_set_password(const std::string& p) override { requests.push_back("password " + p); }
  void cvn_login_execute_window() override { requests.push_back("login"); }
  std::string cvn_login_error_tostring(int code) override { return "refused " + std::to_string(code); }
  void cvn_register_window(const std::string& u, const std::string& p, const std::string& a,
                           const std::string& m) override {
    requests.push_back("register " + u + " " + p + " " + a + " " + m);
  }
  std::string cvn_register_error_tostring(int code) override { return "no " + std::to_string(code); }
};

struct WintkLogin : DrivenFixture {
  WindowClient client;
  // The client is bound here, before a test opens its first window.
  WintkLogin() : DrivenFixture(60, 800, 600) { tk.bind_client(&client); }
  int login() const { return tk.globals().windows[wt_login].root; }
  int reg() const { return tk.globals().windows[wt_register].root; }
  int el(int root, const char* name) { return tk.wle_find(root, name); }
  double alpha(int root, const char* name) { return tk.num(el(root, name), slot::alpha); }
  // Types the name into the focused box, as the keyboard would.
  void type(const std::string& text) {
    // The text goes wherever the focus is and is added to what the box holds, so a window must be
    // open with the right box focused.
    eng::run_frames(runtime, 1, eng::InputScript().at(0, [text](eng::Input& in) { in.type_text(text); }));
  }
  void press(int root, const char* name) {
    // The box is read at the moment of the press, so the window should have stopped moving; that
    // is why tests run 40 frames before pressing.
    const auto b = box(tk, el(root, name));
    eng::run_frames(runtime, 2, eng::InputScript().tap(0, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2));
  }
};

TEST_F(WintkLogin, TheAccountTestSwitchesModesOnceTheServiceAnswers) {
  tk.cvn_show_login();
  // Alphas are compared with exactly 0 and 1 below, so the opening animation has to be over first.
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.globals().focus_item, el(login(), "login.username"));
  EXPECT_EQ(alpha(login(), "login.guest"), 1);
  EXPECT_EQ(alpha(login(), "login.password"), 0);
  type("ann");
  eng::run_frames(runtime, 5);  // no answer yet: nothing moves
  // The name stays here while its answer is outstanding and is cleared once the answer has been
  // used.
  EXPECT_EQ(tk.globals().xls_username_get, "ann");
  EXPECT_EQ(alpha(login(), "login.password"), 0);
  client.accounts["ann"] = 1;
  // Nothing is typed in between: the toolkit asks again by itself during these frames, so an
  // answer that comes late still switches the window to account mode.
  eng::run_frames(runtime, 40);
  EXPECT_EQ(alpha(login(), "login.guest"), 0);
  EXPECT_EQ(alpha(login(), "login.password"), 1);
  EXPECT_EQ(tk.globals().xls_username_get, "");
  // A name without an account brings guest mode back.
  client.accounts["annx"] = 0;
  // Makes the name "annx", which starts a new account test.
  type("x");
  eng::run_frames(runtime, 40);
  EXPECT_EQ(alpha(login(), "login.guest"), 1);
}

TEST_F(WintkLogin, PressingLoginBeforeTheAnswerSendsNothing) {
  tk.cvn_show_login();
  eng::run_frames(runtime, 40);
  type("bob");
  // There is no answer for "bob" yet. The press sends nothing, not even the name, but it sets the
  // guard against a second attempt.
  press(login(), "login.login");
  EXPECT_TRUE(client.requests.empty());
  client.accounts["bob"] = 0;
  eng::run_frames(runtime, 40);  // the account test answers and clears the guard
  press(login(), "login.login");
  // A guest login sends the name and no password.
  EXPECT_EQ(client.requests, (std::vector<std::string>{"user bob", "login"}));
}

TEST_F(WintkLogin, WithoutGuestsANameWithoutAnAccountIsRefused) {
  // Switched off before the window opens, so that a name without an account cannot go on as a
  // guest.
  tk.cvn_show_set_allowguest(0);
  client.accounts["cid"] = 0;
  tk.cvn_show_login();
  eng::run_frames(runtime, 40);
  type("cid");
  eng::run_frames(runtime, 40);
  press(login(), "login.login");
  EXPECT_EQ(tk.wle_get(el(login(), "login.error"), "text").str(), "You must login with an account.");
  EXPECT_EQ(tk.globals().focus_item, el(login(), "login.password"));
  // The name was already handed to the client when the refusal came, but no login request followed
  // it.
  EXPECT_EQ(client.requests, (std::vector<std::string>{"user cid"}));
  press(login(), "login.login");  // the guard holds until the name changes
  EXPECT_EQ(client.requests.size(), 1u);
}

TEST_F(WintkLogin, AWrongPasswordShowsTheErrorUntilTheNextTyping) {
  client.accounts["dan"] = 1;
  tk.cvn_show_login();
  eng::run_frames(runtime, 40);
  type("dan");
  eng::run_frames(runtime, 40);
  // The result is handed in directly, in place of the client's reply, so no login has to be sent
  // first.
  tk.XHandler_login_callback(3);
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.wle_get(el(login(), "login.error"), "text").str(), "refused 3");
  EXPECT_EQ(alpha(login(), "login.error"), 1);
  EXPECT_EQ(tk.globals().focus_item, el(login(), "login.password"));
  // The refusal moved the focus to the password box, so this lands there; typing anything is
  // enough to fade the error out.
  type("x");
  eng::run_frames(runtime, 40);
  EXPECT_EQ(alpha(login(), "login.error"), 0);
  // Code 0 closes the window.
  tk.XHandler_login_callback(0);
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 0);
}

TEST_F(WintkLogin, EveryRefusalIsShownAsAnErrorAndTheWindowStays) {
  tk.cvn_show_login();
  eng::run_frames(runtime, 40);
  // Codes 0 and 3 have their own checks in the test above. The window stays open from one pass to
  // the next, so each code must replace the text of the one before.
  for (int code : {1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 24}) {
    tk.XHandler_login_callback(code);
    eng::run_frames(runtime, 40);
    EXPECT_EQ(tk.wle_get(el(login(), "login.error"), "text").str(), "refused " + std::to_string(code));
    EXPECT_EQ(alpha(login(), "login.error"), 1) << code;
    EXPECT_EQ(tk.cvn_show_isopen(wt_login), 1) << code;
  }
}

TEST_F(WintkLogin, TypingInAnotherWindowClearsTheLoginError) {
  tk.cvn_show_login();
  tk.cvn_show_register();
  eng::run_frames(runtime, 40);
  tk.XHandler_login_callback(3);
  eng::run_frames(runtime, 40);
  ASSERT_EQ(alpha(login(), "login.error"), 1);
  // The focus is moved by hand, because the refusal had put it in the login window's password box.
  tk.wle_focus(el(reg(), "register.mail"));
  type("a");
  eng::run_frames(runtime, 40);
  // Makes sure that the letter really went into the register window, so that the next check is
  // about typing elsewhere.
  EXPECT_EQ(tk.wle_get(el(reg(), "register.mail"), "text").str(), "a");
  EXPECT_EQ(alpha(login(), "login.error"), 0);
}

TEST_F(WintkLogin, ARegisterWindowOpenedOnItsOwnOnlyClosesAtItsArrow) {
  tk.cvn_show_login();
  tk.cvn_show_register();  // directly, not from the login window
  eng::run_frames(runtime, 40);
  const int window = el(login(), "window");
  // Taken once the window is at rest, to be compared exactly after the other window has closed.
  const double y = tk.num(window, slot::y1);
  press(reg(), "register.close");
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_register), 0);
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 1);
  EXPECT_EQ(tk.num(window, slot::y1), y);  // the login window did not move
  // The last animation performed is still the opening one, so the login window was not told to
  // come back from anywhere.
  EXPECT_EQ(tk.num(login(), slot::last_perform), slot::on_open);
}

TEST_F(WintkLogin, EnterInTheNameBoxLogsInInEitherMode) {
  client.accounts["fay"] = 1;
  // One name has an account and the other has none, so the two passes try Enter in account mode
  // and in guest mode.
  client.accounts["gus"] = 0;
  for (const char* name : {"fay", "gus"}) {
    client.requests.clear();
    tk.cvn_show_login();
    eng::run_frames(runtime, 40);
    // The window is still open in the second pass and holds "fay"; without clearing it the name
    // would become "faygus".
    tk.wle_set(tk.wle_find(login(), "login.username"), "text", "");
    type(name);
    eng::run_frames(runtime, 40);  // the account test has its answer
    // The mode switch or the last refusal may have moved the focus, and Enter has to be pressed in
    // the name box.
    tk.wle_focus(tk.wle_find(login(), "login.username"));
    eng::run_frames(runtime, 2, eng::InputScript().key_tap(0, eng::key::enter, 1));
    ASSERT_FALSE(client.requests.empty()) << name;
    // Only the last request is compared, since a login with an account can send a password before
    // it.
    EXPECT_EQ(client.requests.back(), "login") << name;
    tk.XHandler_login_callback(5);  // clears the guard
  }
}

TEST_F(WintkLogin, ARefusedRegistrationSelectsTheBoxItNames) {
  // Each code is paired with the box it should focus; a null box means that the code names none.
  const std::pair<int, const char*> rows[] = {{2, "register.password-again"}, {3, "register.mail"},
                                              {4, "register.username"},       {5, "register.mail"},
                                              {6, "register.username"},       {7, "register.password"},
                                              {8, nullptr},                   {9, nullptr}};
  tk.cvn_show_register();
  eng::run_frames(runtime, 40);
  for (auto [code, box] : rows) {
    // The focus is dropped before every code. Otherwise the box chosen for 7 would still be
    // selected at 8 and 9, and the -1 expected there would fail.
    tk.wle_focus(-1);
    tk.XHandler_register_callback(code);
    EXPECT_EQ(tk.wle_get(el(reg(), "register.error"), "text").str(), "no " + std::to_string(code));
    EXPECT_EQ(tk.globals().focus_item, box ? el(reg(), box) : -1) << code;
  }
}

TEST_F(WintkLogin, ARegistrationFromTheLoginWindowEndsInAPasswordLogin) {
  tk.cvn_show_login();
  eng::run_frames(runtime, 40);
  press(login(), "login.register");
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_register), 1);
  // Remembers that the register window was opened from the login window, which decides what a
  // successful registration does next.
  EXPECT_EQ(tk.globals().xrs_from_ls, 1);
  EXPECT_EQ(tk.globals().focus_item, -1);
  const char* texts[][2] = {{"register.username", "eve"}, {"register.mail", "eve@mail.test"},
                            {"register.password", "secret1"}, {"register.password-again", "secret1"}};
  // The texts are put straight into the boxes, with no focus or typing, and the register button
  // reads them from there.
  for (auto& t : texts) tk.wle_set(el(reg(), t[0]), "text", t[1]);
  press(reg(), "register.register");
  EXPECT_EQ(client.requests.back(), "register eve secret1 secret1 eve@mail.test");
  // The client marks a registered name as having an account.
  client.accounts["eve"] = 1;
  // Code 1 is success. Because the window came from the login window, the toolkit logs in at once
  // with the name and password it kept, and then wipes both.
  tk.XHandler_register_callback(1);
  EXPECT_EQ(tk.globals().xrs_password, "");
  EXPECT_EQ(tk.globals().xrs_username, "");
  // The whole list is compared before another frame runs: one registration, then name, password
  // and login in that order, all sent from within the callback.
  EXPECT_EQ(client.requests, (std::vector<std::string>{"register eve secret1 secret1 eve@mail.test", "user eve",
                                                       "password secret1", "login"}));
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_register), 0);
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 1);
  EXPECT_EQ(tk.num(el(login(), "window"), slot::y_offset), 0);  // back down
}

TEST_F(WintkLogin, ClosingTheRegisterWindowForgetsThePassword) {
  tk.cvn_show_register();
  eng::run_frames(runtime, 40);
  // All four boxes get the same text, so the two passwords agree.
  for (const char* box : {"register.username", "register.mail", "register.password", "register.password-again"})
    tk.wle_set(el(reg(), box), "text", "x1");
  press(reg(), "register.register");
  // The password is kept after the request is sent, because a login may have to follow the
  // registration.
  EXPECT_EQ(tk.globals().xrs_password, "x1");
  press(reg(), "register.close");
  // It is wiped by the press on the arrow and does not wait for the closing animation, which gets
  // its frames only afterwards.
  EXPECT_EQ(tk.globals().xrs_password, "");
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_register), 0);
  // A new set-up forgets them too.
  tk.globals().xrs_password = "kept";
  tk.wle_init();
  EXPECT_EQ(tk.globals().xrs_password, "");
}

TEST_F(WintkLogin, ARegistrationOnItsOwnSaysComplete) {
  tk.cvn_show_register();
  eng::run_frames(runtime, 40);
  // The same success code as above, but with no login window behind it: no login follows and a
  // message window opens, already counted as open before the next frame.
  tk.XHandler_register_callback(1);
  EXPECT_EQ(tk.cvn_show_isopen(wt_message), 1);
  EXPECT_EQ(tk.wle_get(tk.wle_find(tk.globals().windows[wt_message].root, "message.title"), "text").str(),
            "Registration Complete");
}

TEST_F(WintkLogin, TheCloseArrowTellsTheOpener) {
  int heard = -1;
  // The opener listens for two user events, so the test can tell which one arrived and not only
  // that something did.
  runtime.define_kind(7, "Opener").on_user(14, [&](eng::Runtime&, eng::Instance&) { heard = 14; })
      .on_user(15, [&](eng::Runtime&, eng::Instance&) { heard = 15; });
  const int64_t opener = runtime.create(7, 0, 0).id;
  // Passing the opener's id tells the window whom to notify; the close arrow then fires that
  // instance's user event 14.
  tk.cvn_show_login(opener);
  eng::run_frames(runtime, 40);
  press(login(), "login.close");
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 0);
  EXPECT_EQ(heard, 14);
}

}  // namespace
}  // namespace wintk
