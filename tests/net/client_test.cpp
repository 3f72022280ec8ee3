// The client's state, guards, usage errors, login and its result codes,
// variables, P2P sending and the transport's failure handling, against the
// fakes.
#include <gtest/gtest.h>

#include "engine/base/text.h"
#include "tests/net/fakes.h"

namespace nettest {
namespace {

using Status = FakeTransport::Mode;

// The whole line must match, and the search covers everything written so far. A test that needs to
// know when a line appeared checks for its absence first, as the one with two failing waiting
// ports does.
bool has_line(const FakeHost& h, const std::string& line) {
  const auto& l = h.plat.debug_lines();
  return std::find(l.begin(), l.end(), line) != l.end();
}

// -- Usage errors and guards ---------------------------------------------------

TEST(Guards, UsageErrorsShowTheirExactTextsUntilTheGameSilencesThem) {
  Rig r;
  // Initialised by hand and not through set_up, which would install a P2P routine. The fourth text
  // below appears only while that slot is empty.
  r.client.cvn_init(controller_kind);
  r.client.cvn_settings(1, 131, player_kind, other_player_kind);
  r.client.cvn_optimize_variables("1", 0);
  r.client.cvn_message_reporting("255");
  // The two calls above report at once, while queued actions are handled inside cvn_step. That is
  // why the unknown id and the P2P text come last in the expected order.
  r.client.queue_action(net::Action{77, 0, {}, {}});
  // The arguments of a P2P action are the message id, the number of values and then the values.
  // {6, 0} is message 6 with none, and the 9 before them is the sending player.
  r.client.queue_action(net::Action{net::action_p2p, 9, {6, 0}, {"", ""}});
  r.client.cvn_step();
  EXPECT_EQ(r.host.errors,
            (std::vector<std::string>{
                "server_optimize_variables: Expected all arguments to be reals, but found one or more strings.",
                "server_message_reporting: Expected the first argument to be a real, but found a string",
                "Unknown action ID: 77",
                "Received a P2P message, but no script is set to handle P2P messages. cvn_script_set_p2p(script) "
                "should be called before any P2P messages are received."}));

  // Emptied so that the last check sees only what is reported after the errors were hidden. The
  // same wrong calls are then made again.
  r.host.errors.clear();
  r.client.cvn_debug_hide_errors();
  r.client.cvn_optimize_variables("1", 0);
  r.client.XServer_error("anything");
  r.client.queue_action(net::Action{77, 0, {}, {}});
  r.client.cvn_step();
  EXPECT_TRUE(r.host.errors.empty());
}

// A null routine is reported but must not overwrite the slot. The three actions queued afterwards
// still reach the routines set_up installed, which the entries in the log prove.
TEST(Guards, ASetterGivenNoRoutineKeepsItsSlot) {
  Rig r;
  r.set_up(/*hide_errors=*/false);
  r.client.cvn_script_set_p2p(nullptr);
  r.client.cvn_script_set_session_change(nullptr);
  r.client.cvn_script_set_kick(nullptr);
  const std::string text =
      "server_script_*: The script provided does not exist. Please make sure you haven't got a resource with the "
      "same name as the script";
  EXPECT_EQ(r.host.errors, (std::vector<std::string>{text, text, text}));
  r.client.queue_action(net::Action{net::action_p2p, 9, {6, 1, "Bob"}, {"", "", ""}});
  // No session list has arrived here, so the routine is told -1 for both the type and the number
  // of players of session 300.
  r.client.queue_action(net::Action{net::action_session_changed, 300, {}, {}});
  r.client.queue_action(net::Action{net::action_kicked, 0, {"bye"}, {""}});
  r.client.cvn_step();
  EXPECT_EQ(r.log, (std::vector<std::string>{"p2p 6 from 9: 'Bob'", "session 300 type -1 players -1", "kick bye"}));
}

// This report does not obey cvn_debug_hide_errors: both calls made before cvn_settings leave their
// text although errors were hidden first. Neither call throws.
TEST(Guards, TheSetUpCheckShowsWhateverTheErrorFlag) {
  Rig r;
  r.client.cvn_init(controller_kind);
  r.client.cvn_debug_hide_errors();
  r.client.cvn_self_set("a", 1);
  r.client.cvn_p2p_send(7, 0);
  const std::string text = "cvn_settings wasn't called before calling an other script!";
  EXPECT_EQ(r.host.errors, (std::vector<std::string>{text, text}));
  // Before the set-up the step only ticks the toolkit.
  r.client.cvn_step();
  // The toolkit is stepped once even without the set-up, but no port is tried, so a step in this
  // state does not open a connection.
  EXPECT_EQ(r.toolkit.steps, 1);
  EXPECT_TRUE(r.transport.ports_tried.empty());
}

TEST(Guards, ConnectionAndLoginRequirements) {
  Rig r;
  r.client.cvn_init(controller_kind);
  r.client.cvn_settings(1, 131, player_kind, other_player_kind);
  const std::string tail =
      ". Please verify you haven't been kicked by the server, and you aren't executing any scripts that should "
      "not be executed!";
  // While errors are shown, a missing requirement ends the game by throwing. FAIL() records the
  // failure and returns from the test, so it is reached only if nothing was thrown.
  try {
    r.client.XServer_require_connection();
    FAIL();
  } catch (const eng::FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Corvane Server - Update 2.14: The script called requires the game to be connected to the server" +
                  tail);
  }
  try {
    r.client.XServer_require_login();
    FAIL();
  } catch (const eng::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Corvane Server - Update 2.14: The script called requires you to be logged in" + tail);
  }
  // With errors hidden the same two checks return 0 and do not throw, so in that mode a caller has
  // to look at the result to learn that the requirement is not met.
  r.client.cvn_debug_hide_errors();
  EXPECT_EQ(r.client.XServer_require_connection(), 0);
  EXPECT_EQ(r.client.XServer_require_login(), 0);
}

// The persistence check runs inside cvn_init itself, so a wrong controller kind stops the game
// before cvn_settings or a connection is reached.
TEST(Guards, TheControllerMustBePersistent) {
  Rig r;
  try {
    r.client.cvn_init(player_kind);
    FAIL();
  } catch (const eng::FatalError& e) {
    EXPECT_STREQ(e.what(), "cvn_init(): The Corvane Server-object should be persistent.");
  }
}

TEST(Guards, ValueTests) {
  // An empty name passes this test, so a caller that needs a name has to check for emptiness
  // itself. "Bob-7" fails on its hyphen, while the underscore in "Bob_7" is accepted.
  EXPECT_EQ(net::Client::XServer_validate_name(""), 1);
  EXPECT_EQ(net::Client::XServer_validate_name("Bob_7"), 1);
  EXPECT_EQ(net::Client::XServer_validate_name("Bob-7"), 0);
  EXPECT_EQ(net::Client::XServer_validate_mail("a.b@c"), 0);
  EXPECT_EQ(net::Client::XServer_validate_mail("a@b.c"), 1);
  // A boolean counts as a real. A text of digits does not, because the type is judged and not the
  // content, and an absent value gives 0 as well.
  EXPECT_EQ(net::Client::XServer_is_real(eng::Value(true)), 1);
  EXPECT_EQ(net::Client::XServer_is_real(eng::Value("12")), 0);
  EXPECT_EQ(net::Client::XServer_is_real(std::nullopt), 0);
  Rig r;
  r.client.cvn_init(controller_kind);
  EXPECT_EQ(r.client.cvn_status(), 1);
  EXPECT_EQ(r.client.cvn_version(), 2.14);
}

TEST(Actions, AtMostTenThousandPerStepAndNamesStayApartFromValues) {
  Rig r;
  r.set_up(/*hide_errors=*/false);
  int calls = 0;
  r.client.cvn_script_set_p2p([&](int, net::PlayerId, const std::vector<eng::Value>&) { ++calls; });
  // One more than a step handles. The first step runs 10000 actions, reports the hang and leaves
  // the last one queued, and the second step runs that one, which makes 10001 calls.
  for (int i = 0; i < 10001; ++i) r.client.queue_action(net::Action{net::action_p2p, 1, {6, 0}, {"", ""}});
  r.client.cvn_step();
  EXPECT_EQ(calls, 10000);
  EXPECT_EQ(r.host.errors, std::vector<std::string>{"Aplication hung on retrieving DLL action-info."});
  r.client.cvn_step();
  EXPECT_EQ(calls, 10001);

  // Twenty named arguments: every name and every value stays readable.
  net::Action a{net::action_none, 3, {}, {}};
  // Argument i carries the value i * 10 under the name "v" and i, so v2 is 20. A mix-up of names
  // with values, or of neighbouring positions, would show in the loop below.
  for (int i = 0; i < 20; ++i) {
    a.args.emplace_back(i * 10);
    a.names.push_back("v" + std::to_string(i));
  }
  r.client.queue_action(a);
  // No step has run since the action was queued: the getters read it in place at the front of the
  // queue.
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(r.client.cvn_action_get_argument_name(i), "v" + std::to_string(i));
    EXPECT_EQ(r.client.cvn_action_get_argument_real(i).num(), static_cast<double>(i * 10));
  }
  EXPECT_EQ(r.client.cvn_action_get_argument_string(2), "20");
  // Moving on from the last action gives 0, and the action id then reads 0 too, so reading past
  // the end is defined.
  EXPECT_EQ(r.client.cvn_action_goto_next(), 0u);
  EXPECT_EQ(r.client.cvn_action_get_id(), 0);
}

// The action has to leave the queue before its routine runs. If it were removed afterwards, the
// exception would skip the removal and message 99 would come again in the next step, giving 99, 99
// instead of 99, 5.
TEST(Actions, ACallbackThatEndsTheGameLeavesTheQueueWorking) {
  Rig r;
  r.set_up();
  std::vector<int> ids;
  r.client.cvn_script_set_p2p([&](int id, net::PlayerId, const std::vector<eng::Value>&) {
    ids.push_back(id);
    // The fatal error travels out through cvn_step to the caller, so nothing after the routine
    // call in that step can be relied on to run.
    if (id == 99) r.host.plat.fatal("Unknown p2p message with message id 99 received!");
  });
  r.client.queue_action(net::Action{net::action_p2p, 1, {99, 0}, {"", ""}});
  EXPECT_THROW(r.client.cvn_step(), eng::FatalError);
  r.client.queue_action(net::Action{net::action_p2p, 1, {5, 0}, {"", ""}});
  r.client.cvn_step();
  EXPECT_EQ(ids, (std::vector<int>{99, 5}));
}

// -- Login ---------------------------------------------------------------------

TEST(ClientLogin, ResultCodesAndTheirTexts) {
  Rig r;
  r.set_up();
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, "Server is not responding to login request. Please try again."},
      {1, "A password is required when logging in to an account!"},
      {2, "You can't login with a password when the account doesn't exists. Please register first!"},
      {3, "Wrong password!"},
      {4, "Server full: there's too many people playing!"},
      {5, "You can't login twice with the same name!"},
      {6, "You're already logged in! (Please contact the developer)"},
      {7, "You have been banned from this game! (contact admin/developer for more info)"},
      {8, "You've been banned from Corvane Server (For more info, see https://airlock.invalid)"},
      {9, "Unknown errorcode 9"},
      {11, "Username contains invalid characters"},
      {12, "The username has already been used in the highscores"},
      {13, "Could not connect to server"},
      {24, "Unknown errorcode 24"},
      {-1, "Unknown errorcode -1"},
  };
  // The code is printed with a failure because the rows share one line of the test. Codes without
  // a text of their own, such as 9, 24 and -1, fall through to the "Unknown errorcode" form with
  // the number in it.
  for (const auto& c : cases) EXPECT_EQ(r.client.cvn_login_error_tostring(c.code), c.text) << c.code;

  const Case reg[] = {
      {1, "Registration succesful"},
      {2, "The passwords aren't the same"},
      {3, "E-Mail is not valid"},
      {4, "Username has already been taken"},
      {5, "E-Mail has already been taken"},
      {6, "Username needs to be at least 4 characters"},
      {7, "Password needs to be at least 6 characters"},
      {8, "Username contains invalid characters"},
      {9, "You cannot register more than 5 accounts on the same IP-address"},
      {0, "Registration is not offered on this server"},
      {10, "Unknown errorcode 10"},
      {-2, "Unknown errorcode -2"},
  };
  for (const auto& c : reg) EXPECT_EQ(r.client.cvn_register_error_tostring(c.code), c.text) << c.code;
  // No registration was started, and the stored code already reads as pending, so this value alone
  // does not show that a request is under way.
  EXPECT_EQ(r.client.cvn_register_errorcode(), net::register_pending);
}

TEST(ClientLogin, TheCallbackGetsTheServiceCodeAndTwentyFourWithoutAConnection) {
  Rig r;
  r.set_up();
  // Before any connection the stored login code is the not-connected one, so a game that polls it
  // without a routine still gets an answer.
  EXPECT_EQ(r.client.cvn_login_errorcode(), net::login_not_connected);
  r.connect();
  std::vector<int> codes;
  r.client.cvn_login_set_username("Bob");
  r.client.cvn_login_execute([&](int code) { codes.push_back(code); });
  r.client.cvn_step();
  // The first value of a login result tells its kind: 0 is a refusal and carries a code, 1 is
  // success. The refusal code used here is 5.
  r.peer.login_result(0, net::login_name_in_use);
  r.serve();
  r.peer.login_result(2);  // a save code: the last code stays
  r.serve();
  r.peer.login_result(1);
  r.serve();
  // Three results make three calls of the routine. The refusal gives 5, the save result repeats
  // the stored 5, and the success gives 0.
  EXPECT_EQ(codes, (std::vector<int>{5, 5, 0}));
  EXPECT_EQ(r.client.cvn_info_isloggedin(), 1);
}

TEST(ClientLogin, ByNameSendsModeZeroAndTheNameAtOnce) {
  Rig r;
  r.set_up();
  r.connect();
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_execute([](int) {});
  // The own name changes as soon as the login is executed, before the step has sent it and before
  // the service has answered.
  EXPECT_EQ(r.client.cvn_self_name(), "Ann");
  r.client.cvn_step();
  auto out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, wire::c2s_login);
  // Mode 0, then the name as a wire string: a length in two bytes, low byte first, so 3 is written
  // 3, 0, followed by the three letters.
  EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{0, 3, 0, 'A', 'n', 'n'}));
}

// The service decides what an empty name gets; the game's callback hears it.
TEST(ClientLogin, AnEmptyNameWhileConnectedIsSentAndAnswered) {
  Rig r;
  r.set_up();
  r.connect();
  r.client.cvn_login_execute([&r](int code) { r.log.push_back("login result " + std::to_string(code)); });
  r.client.cvn_step();
  auto out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, wire::c2s_login);
  EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{0, 0, 0}));  // mode 0, a name of no bytes
  r.peer.login_result(0, net::login_invalid_name);
  r.serve();
  EXPECT_EQ(r.log, std::vector<std::string>{"login result 11"});
}

// Executing a login while not connected only marks it as wanted. Two calls before the connection
// therefore give one login message, which leaves after the service has accepted the client.
TEST(ClientLogin, ADeferredLoginIsQueuedOnceAndSentOnceWithTheStoredName) {
  Rig r;
  r.set_up();
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_execute([](int) {});
  r.client.cvn_login_execute([](int) {});
  // This step flushes the connection request and the version. The login must stay behind, since it
  // may not go out before the acceptance.
  r.client.cvn_step();  // the request leaves; nobody has answered yet
  auto out = r.sent();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, wire::c2s_connect);
  EXPECT_EQ(out[1].id, wire::c2s_game_version);
  r.peer.accepted();
  r.serve();
  r.client.cvn_step();
  out = r.sent();
  // The payloads are gathered and not merely counted, so that a single check covers both the
  // number of logins and the name in them.
  std::vector<std::vector<uint8_t>> logins;
  for (const auto& m : out)
    if (m.id == wire::c2s_login) logins.push_back(m.payload);
  EXPECT_EQ(logins, (std::vector<std::vector<uint8_t>>{{0, 3, 0, 'A', 'n', 'n'}}));
}

// This differs from the connected case above, where an empty name is sent. A deferred login is
// dropped if no name is stored by the time the connection is accepted.
TEST(ClientLogin, ADeferredLoginWithoutANameSendsNothing) {
  Rig r;
  r.set_up();
  r.client.cvn_login_execute([](int) {});
  r.client.cvn_step();
  r.sent();
  r.peer.accepted();
  r.serve();
  r.client.cvn_step();
  for (const auto& m : r.sent()) EXPECT_NE(m.id, wire::c2s_login);
}

TEST(ClientLogin, RegistrationReachesItsCallbackOrTheWindow) {
  Rig r;
  r.set_up();
  r.connect();
  std::vector<int> codes;
  r.client.cvn_register("Ann", "pw", "pw", "a@b.c", [&](int code) { codes.push_back(code); });
  r.client.cvn_step();
  auto out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, wire::c2s_register);
  r.peer.begin().write_u8(4);
  r.peer.send(wire::s2c_register_result);
  r.serve();
  EXPECT_EQ(codes, std::vector<int>{4});
  EXPECT_EQ(r.client.cvn_register_errorcode(), 4);
  // The second registration names the toolkit's window as its receiver. The number of codes
  // staying at 1 below shows that the routine of the first one is not called again.
  r.client.cvn_register_window("Ann", "pw", "pw", "a@b.c");
  r.peer.begin().write_u8(1);
  r.peer.send(wire::s2c_register_result);
  r.serve();
  EXPECT_EQ(codes.size(), 1u);
  EXPECT_EQ(r.toolkit.register_results, std::vector<int>{1});
}

// The answers are -1 while unknown, 0 for no account and 1 for an account. A stored 0 must become
// 1 after a successful registration, or the client would go on denying an account it has just
// created.
TEST(ClientLogin, ASuccessfulRegistrationMarksTheNameAsAnAccount) {
  Rig r;
  r.set_up();
  r.connect();
  // Asked before: no account.
  EXPECT_EQ(r.client.cvn_login_player_has_account("Eve"), -1);
  wire::write_wire_string(r.peer.begin(), "Eve");
  // Written behind the name into the same message. The zero is the answer that the name has no
  // account.
  r.peer.w.build().write_s32(0);
  r.peer.send(wire::s2c_has_account);
  r.serve();
  EXPECT_EQ(r.client.cvn_login_player_has_account("Eve"), 0);
  const struct {
    const char* name;
    uint8_t code;
    int after;
  } rows[] = {{"Eve", 4, 0}, {"Eve", 1, 1}};
  // The order of the rows matters because they share one client. The refusal, code 4, must leave
  // the stored 0 alone, and only then may the success, code 1, raise it. Swapped, the refusal
  // would find a 1 already there.
  for (const auto& row : rows) {
    r.client.cvn_register_window(row.name, "pw", "pw", "e@x.test");
    r.peer.begin().write_u8(row.code);
    r.peer.send(wire::s2c_register_result);
    r.serve();
    EXPECT_EQ(r.client.cvn_login_player_has_account(row.name), row.after) << int(row.code);
  }
}

TEST(ClientLogin, PasswordAndTokenModes) {
  Rig r;
  r.set_up(/*hide_errors=*/false);
  r.connect();
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_set_password("secret");
  r.client.cvn_login_execute_window();
  r.client.cvn_step();
  // Mode 1, the name, digest A, the length in characters, digest B: that
  // the digests are the ones the service checks is shown end to end, by a
  // registration and a login against the service itself.
  auto out = r.sent();
  // Asserted and not merely expected, because the reader below uses the first message and must not
  // touch an empty list.
  ASSERT_EQ(out.size(), 1u);
  eng::Reader login(out[0].payload);
  EXPECT_EQ(login.u8(), 1);
  EXPECT_EQ(wire::read_wire_string(login), "Ann");
  auto digest_a = wire::read_wire_string(login);
  EXPECT_EQ(login.u8(), 6);
  auto digest_b = wire::read_wire_string(login);
  // The reader must end exactly at the last byte, so a field added to or missing from the message
  // fails here even if the fields before it read well.
  EXPECT_TRUE(login.ok() && login.at_end());
  ASSERT_TRUE(digest_a && digest_b);
  // Each digest is 128 bytes long, and the password must not appear in it as plain text. The two
  // must also differ, so one cannot stand in for the other.
  for (const std::string* d : {&*digest_a, &*digest_b}) {
    EXPECT_EQ(d->size(), 128u);
    EXPECT_EQ(d->find("secret"), std::string::npos);
  }
  EXPECT_NE(*digest_a, *digest_b);

  // The window's marker: its handler gets the code.
  r.peer.login_result(0, 3);
  r.serve();
  EXPECT_EQ(r.toolkit.login_results, std::vector<int>{3});

  // Token and password both set: the token wins and both are forgotten.
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_set_password("pw");
  r.client.cvn_login_set_token("tok");
  r.client.cvn_login_execute([](int) {});
  r.client.cvn_step();
  out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  // Mode 2 with the name and then the token, both behind two-byte lengths. No digest follows, so
  // the password set just before has no part in this login.
  EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{2, 3, 0, 'A', 'n', 'n', 3, 0, 't', 'o', 'k'}));

  // The length byte counts characters: 255 of them in 510 bytes go out,
  // 256 are refused here.
  std::string longest;
  // Each of these characters takes two bytes in UTF-8. A length counted in bytes would give 510,
  // which is past the limit of 255.
  for (int i = 0; i < 255; ++i) longest += "\xc3\xa9";  // é
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_set_password(longest);
  r.client.cvn_login_execute([](int) {});
  r.client.cvn_step();
  out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload[0], 1);
  // The mode takes 1 byte, the name 2 + 3 = 5 and digest A 2 + 128 = 130, so the character count
  // sits at index 136.
  EXPECT_EQ(out[0].payload[1 + 5 + 130], 255);  // after mode, name and digest A
  r.client.cvn_login_set_username("Ann");
  // One more character makes 256, which a single byte cannot hold. The client refuses the login
  // with an error and sends nothing.
  r.client.cvn_login_set_password(longest + "p");
  r.client.cvn_login_execute([](int) {});
  r.client.cvn_step();
  EXPECT_TRUE(r.sent().empty());
  EXPECT_EQ(r.host.errors.back(), "server_login_execute: The password is longer than 255 characters.");
}

TEST(ClientLogin, EachNameIsAskedOnceForAnAccount) {
  Rig r;
  r.set_up();
  r.connect();
  // The empty name is answered with 0 on the spot and costs no question. The two calls for "Ann"
  // both give -1 because no answer has come, yet only one message leaves.
  EXPECT_EQ(r.client.cvn_login_player_has_account(""), 0);
  EXPECT_EQ(r.client.cvn_login_player_has_account("Ann"), -1);
  EXPECT_EQ(r.client.cvn_login_player_has_account("Ann"), -1);
  r.client.cvn_step();
  auto out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, wire::c2s_has_account);
}

// Logging out forgets what belongs to the login: the session list, the other players with their
// instances, and the globals. The connection, the own name and id, and the current session id
// survive it.
TEST(ClientLogin, LogoutKeepsTheConnectionNameAndCurrentSession) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  r.peer.presence(0, 1001, "Bob");
  r.peer.session_list({{300, 17, 2, ""}});
  r.peer.session_changed(300);
  r.peer.global("round", 2);
  r.serve();
  // Drains the messages sent so far, so that the check at the end sees only what the logout itself
  // sends.
  r.sent();
  r.client.cvn_logout();
  EXPECT_EQ(r.client.cvn_info_isconnected(), 1);
  EXPECT_EQ(r.client.cvn_info_isloggedin(), 0);
  EXPECT_EQ(r.client.cvn_self_name(), "Ann");
  EXPECT_EQ(r.client.cvn_self_playerid(), 5000);
  EXPECT_EQ(r.client.cvn_session_current_id(), 300);
  EXPECT_EQ(r.client.cvn_session_count(), 0);
  EXPECT_EQ(r.client.cvn_other_count(), 0);
  EXPECT_EQ(r.client.cvn_global_exists("round"), 0);
  EXPECT_TRUE(r.host.instances_of(other_player_kind).empty());
  auto out = r.sent();
  ASSERT_EQ(out.size(), 1u);  // flushed at once
  EXPECT_EQ(out[0].id, wire::c2s_logout);
}

// -- Variables -------------------------------------------------------------------

TEST(Variables, OnlyChangedOwnValuesAreSentAndPositionsAreNotVariables) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  r.sent();
  // Takes the messages sent since the last call and returns the own variables among them as
  // name=value. Because each call empties the record, an empty result means that nothing new was
  // sent. A record that cannot be read shows as "?".
  auto own_variables = [&] {
    std::vector<std::string> names;
    for (const auto& m : r.sent()) {
      if (m.id != wire::c2s_own_variable) continue;
      eng::Reader rd(m.payload);
      auto rec = wire::read_variable(rd, r.peer.dec.slot(wire::Slot::own_variable));
      names.push_back(rec ? rec->name + "=" + rec->value.str() : "?");
    }
    return names;
  };
  r.client.cvn_self_set("global.team", 1);
  // The second set finds the same value and must not queue another message. The numeric x after it
  // is taken as the position and is not sent as a variable either.
  r.client.cvn_self_set("global.team", 1);
  r.client.cvn_self_set("x", 10);
  r.client.cvn_step();
  EXPECT_EQ(own_variables(), std::vector<std::string>{"global.team=1"});
  r.client.cvn_self_set("global.team", 1);
  r.client.cvn_step();
  EXPECT_TRUE(own_variables().empty());
  r.client.cvn_self_set("global.team", -1);
  r.client.cvn_self_set("x", "10");  // a text "x" is an own variable
  r.client.cvn_step();
  EXPECT_EQ(own_variables(), (std::vector<std::string>{"global.team=-1", "x=10"}));
  // The simple mode's room: published once until it changes.
  r.host.room = 9;
  // No call announces the new room: the step itself notices that the host's room differs from the
  // last one it published.
  r.client.cvn_step();
  EXPECT_EQ(own_variables(), std::vector<std::string>{"room=9"});
  r.client.cvn_step();
  EXPECT_TRUE(own_variables().empty());
}

// Changes made before the login are held back, and each of them gives a message afterwards. The
// message is written with the value current when it leaves, so setting 1, 2 and 3 sends 3 three
// times and not 1, 2, 3.
TEST(Variables, ChangesMadeBeforeLoginAllGoOutAfterIt) {
  Rig r;
  r.set_up();
  r.connect();
  for (int v : {1, 2, 3}) r.client.cvn_self_set("global.hat", v);
  r.client.cvn_step();
  int n = 0;
  // The comparison gives 0 or 1, so adding it up counts the matching messages.
  for (const auto& m : r.sent()) n += m.id == wire::c2s_own_variable;
  EXPECT_EQ(n, 0);
  r.peer.login_result(1);
  r.serve();
  std::vector<std::string> values;
  for (const auto& m : r.sent()) {
    if (m.id != wire::c2s_own_variable) continue;
    eng::Reader rd(m.payload);
    auto rec = wire::read_variable(rd, r.peer.dec.slot(wire::Slot::own_variable));
    if (rec && rec->name == "global.hat") values.push_back(rec->value.str());
  }
  EXPECT_EQ(values, (std::vector<std::string>{"3", "3", "3"}));
}

TEST(Variables, GlobalsChangeWhenTheirTextChanges) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  r.sent();
  // Counts the global variable messages sent since the last call, and empties the record as it
  // does so.
  auto globals_sent = [&] {
    int n = 0;
    for (const auto& m : r.sent()) n += m.id == wire::c2s_global_variable;
    return n;
  };
  r.client.cvn_global_set("g", 1.001);
  r.client.cvn_step();
  EXPECT_EQ(globals_sent(), 1);
  // A global is compared by its text, and 1.001, 1.002 and the text "1" all read the same. So
  // neither of these two sets sends anything.
  r.client.cvn_global_set("g", 1.002);
  r.client.cvn_global_set("g", "1");
  r.client.cvn_step();
  EXPECT_EQ(globals_sent(), 0);
  // The local value was still replaced, though nothing was sent: the global now holds a text.
  // Reading it as a real gives 0, since the text is not converted to a number.
  EXPECT_EQ(r.client.cvn_global_isreal("g"), 0);
  EXPECT_EQ(r.client.cvn_global_get_string("g"), "1");
  EXPECT_EQ(r.client.cvn_global_get_real("g"), 0);
  // A name that was never set reads as the real 0, so this test alone cannot tell a missing global
  // from a real one. cvn_global_exists is there for that.
  EXPECT_EQ(r.client.cvn_global_isreal("missing"), 1);
  EXPECT_EQ(r.client.cvn_global_get("missing").num(), 0);
}

// -- P2P -------------------------------------------------------------------------

TEST(P2p, TargetsValuesAndLimits) {
  Rig r;
  r.set_up(/*hide_errors=*/false);
  r.log_in("Ann", 5000);
  r.sent();
  r.client.cvn_p2p_send(7, 0);
  r.client.cvn_step();
  // Announcements are normally left out of the result. They are kept here because the entry for
  // the target must come before the message that refers to it.
  auto out = r.sent(/*keep_announcements=*/true);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, wire::c2s_player_cache_entry);
  EXPECT_EQ(out[1].id, wire::c2s_p2p);
  // Three bytes: the target's place in the player cache, which is the byte the announcement gave
  // it, then message id 7 and a count of 0 values.
  EXPECT_EQ(out[1].payload, (std::vector<uint8_t>{out[0].payload[0], 7, 0}));

  std::vector<eng::Value> sixteen;
  // Numbers at even places and texts at odd ones, so 0, "t1", 2, "t3" and so on. Both arms are
  // made an eng::Value because the conditional needs one common type.
  for (int i = 0; i < 16; ++i) sixteen.emplace_back(i % 2 ? eng::Value("t" + std::to_string(i)) : eng::Value(i));
  r.client.cvn_p2p_send(3, 1001, sixteen);
  r.client.cvn_step();
  out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  eng::Reader rd(out[0].payload);
  // The target travels as a cache place and not as an id. The peer's own player table turns it
  // back into 1001, so the announcement must have been taken in first.
  auto m = wire::read_p2p(rd, r.peer.dec.players);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->peer, 1001);
  EXPECT_EQ(m->values, sixteen);

  // The seventeenth value is one over the limit. The call is refused as a whole, not cut down to
  // sixteen, and only the start of the error text is checked.
  sixteen.emplace_back(99);
  r.client.cvn_p2p_send(3, 0, sixteen);
  r.client.cvn_step();
  EXPECT_TRUE(r.sent().empty());
  EXPECT_EQ(r.host.errors.back().rfind("cvn_p2p_send: ", 0), 0u);
}

TEST(P2p, SixteenValuesReachTheCallbackWhole) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  std::vector<eng::Value> got;
  r.client.cvn_script_set_p2p([&](int, net::PlayerId, const std::vector<eng::Value>& v) { got = v; });
  std::vector<eng::Value> values;
  // Halves are exact in binary, so the values can be compared for equality after their trip over
  // the wire.
  for (int i = 0; i < 16; ++i) values.emplace_back(i + 0.5);
  r.peer.p2p(5000, 4, values);
  r.serve();
  EXPECT_EQ(got, values);
}

// The type bytes as the sender chose them: small integer 1 is 193, the
// text "ab" 122, 0.5 the scaled integer 8.
TEST(P2p, DebugModeWritesEveryReceivedValueWithItsTypeByte) {
  Rig r;
  r.host.debug = true;
  r.set_up();
  r.log_in("Ann", 5000);
  r.peer.p2p(5000, 4, {1, "ab", 0.5});
  r.serve();
  std::vector<std::string> lines;
  // The connection writes to the same debug output, so the lines are filtered by their two
  // prefixes. The expected list then depends only on the received message.
  for (const auto& l : r.host.platform().debug_lines())
    if (l.starts_with("P2p from") || l.starts_with("Type ")) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"P2p from 5000, 3arguments", "Type 193 => 1", "Type 122 => ab",
                                              "Type 8 => 0.5"}));
}

// -- Initialisation ----------------------------------------------------------------

TEST(Init, ASecondInitClosesTheSocketAndRemovesTheOldRemotePlayers) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  r.peer.presence(0, 1001, "Bob");
  r.serve();
  ASSERT_EQ(r.host.instances_of(other_player_kind).size(), 1u);
  // Kept from before the second init, which closes this socket and leaves the client without it.
  const int old_socket = r.client.socket_id();
  // Still waiting to be sent when the init comes, so the reset happens with work pending and not
  // on an idle client.
  r.client.cvn_self_set("queued", 1);
  r.client.cvn_init(controller_kind);
  EXPECT_NE(std::find(r.transport.closed.begin(), r.transport.closed.end(), old_socket), r.transport.closed.end());
  EXPECT_TRUE(r.host.instances_of(other_player_kind).empty());
  EXPECT_EQ(r.client.cvn_info_isconnected(), 0);
  EXPECT_EQ(r.client.cvn_other_count(), 0);
  EXPECT_EQ(r.client.cvn_self_name(), "");
  EXPECT_EQ(r.toolkit.inits, 2);
  // A second init undoes the set-up too, so cvn_settings has to be called again before the other
  // scripts may be used.
  EXPECT_FALSE(r.client.is_set_up());
  // Bytes of the old connection arriving late mean nothing now.
  r.peer.presence(0, 1002, "Cid");
  // Handed straight to the client, as bytes already on their way would be. They must be dropped
  // and not kept, or they would be read as the start of the next connection's stream.
  deliver(r.client, r.peer.take());
  EXPECT_EQ(r.client.receive_buffer_size(), 0u);
}

// cvn_settings has already put the request and the version in the send buffer. The second init
// must discard them, and the step after it must not connect again, since the set-up is gone.
TEST(Init, ASecondInitBeforeAnyStepSendsNothingOfTheFirst) {
  Rig r;
  r.client.cvn_init(controller_kind);
  r.client.cvn_settings(1, 131, player_kind, other_player_kind);
  r.client.cvn_init(controller_kind);
  r.client.cvn_step();
  EXPECT_TRUE(r.transport.sent.empty());
}

TEST(Init, WithoutRemotePlayerObjectNoInstancesAreMade) {
  Rig r;
  r.client.cvn_init(controller_kind);
  // -1 stands for no remote player object. The login routine still hears of player 1001, so a game
  // can keep its own record of players without instances.
  r.client.cvn_settings(1, 131, player_kind, -1);
  std::vector<double> ids;
  r.client.cvn_script_set_login([&](const eng::Value& v) { ids.push_back(v.num()); });
  r.client.cvn_step();
  r.peer.accepted();
  r.peer.presence(0, 1001, "Bob");
  r.serve();
  EXPECT_EQ(ids, std::vector<double>{1001});
  EXPECT_TRUE(r.host.instances_of(other_player_kind).empty());
}

// -- Transport ---------------------------------------------------------------------

TEST(Transport, TheHostIsTriedInFourSpellingsThenEachPort) {
  Rig r;
  r.settings.host = "corvane.test";
  // The settings are handed over when a client is constructed, so the test builds its own one
  // after changing the host. It shares the rig's transport, where the attempts are recorded.
  net::Client c(r.host, r.transport, r.toolkit, r.settings);
  c.cvn_init(controller_kind);
  c.cvn_connect();
  // Each spelling is asked in this order as long as none has an address. Without an address no
  // port is tried, and the client stays unconnected.
  EXPECT_EQ(r.transport.asked, (std::vector<std::string>{"corvane.test", "http://corvane.test", "www.corvane.test",
                                                          "http://www.corvane.test"}));
  EXPECT_EQ(c.cvn_info_isconnected(), 0);
  EXPECT_TRUE(r.transport.ports_tried.empty());

  // Only the third spelling resolves, and only the second port is open. The attempt on 25500 fails
  // and its socket is closed before 110 is tried, so one closed socket is expected.
  r.transport.names["www.corvane.test"] = "10.1.1.1";
  r.transport.open_ports = {110};
  c.cvn_connect();
  EXPECT_EQ(r.transport.ports_tried, (std::vector<int>{25500, 110}));
  EXPECT_EQ(r.transport.closed.size(), 1u);  // the socket that failed on 25500
  EXPECT_TRUE(has_line(r.host, "Sending connection request"));
  c.cvn_connect();  // connecting: nothing more
  EXPECT_EQ(r.transport.ports_tried.size(), 2u);
}

TEST(Transport, TheConnectionRequestAndTheVersionLeaveAtTheFirstFlush) {
  Rig r;
  r.settings.game_id = 77;
  net::Client c(r.host, r.transport, r.toolkit, r.settings);
  c.cvn_init(controller_kind);
  c.cvn_settings(1, 131, player_kind, other_player_kind);
  EXPECT_TRUE(r.transport.sent.empty());  // nothing leaves before the step's flush
  c.cvn_step();
  // The first message alone fills 52 bytes: two for the length, one for the id and 49 of payload.
  // The length field counts the id with the payload, hence the 50 below.
  ASSERT_GE(r.transport.sent.size(), 52u);
  EXPECT_EQ(r.transport.sent[0], 50);  // u16 payload + 1, then the id
  EXPECT_EQ(r.transport.sent[1], 0);
  EXPECT_EQ(r.transport.sent[2], wire::c2s_connect);
  auto out = r.sent();
  ASSERT_EQ(out.size(), 2u);
  eng::Reader req(out[0].payload);
  auto cr = wire::read_connect_request(req);
  ASSERT_TRUE(cr);
  EXPECT_EQ(cr->version, 2.14);
  // The first handshake number is the game id from the settings, which shows that the request is
  // built from them and not from a fixed value.
  EXPECT_EQ(cr->handshake[0], 77);
  EXPECT_EQ(out[1].id, wire::c2s_game_version);
  eng::Reader ver(out[1].payload);
  EXPECT_EQ(ver.f64(), 131);
}

TEST(Transport, BothPortsRefusingIsReportedOnTheDebugOutput) {
  Rig r;
  // Closed before set_up because the connection is attempted there, not in the first step. The
  // failure line is already present when set_up returns.
  r.transport.open_ports.clear();
  r.set_up();
  EXPECT_TRUE(has_line(r.host, "Socket failed to connect to server!"));
  r.client.cvn_step();
  EXPECT_TRUE(r.transport.sent.empty());  // not connected: the flush discards
  // The send count shows that the transport was not even called. An empty byte record alone would
  // also fit a call that took nothing.
  EXPECT_EQ(r.transport.sends, 0);
}

// A connect that waits: frames step on, the request and the login wait in
// the send buffer, and the socket event of a later frame decides: the next
// port after a failure, the flush after success.
TEST(Transport, AWaitingConnectHoldsTheRequestUntilItsEventAndTriesTheNextPort) {
  Rig r;
  r.transport.waiting_ports = {25500, 110};
  r.set_up();
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_execute([&r](int code) { r.log.push_back("login result " + std::to_string(code)); });
  // Five steps without a socket event. The client must neither block, nor move on to the next
  // port, nor flush what is waiting.
  for (int i = 0; i < 5; ++i) r.client.cvn_step();
  EXPECT_EQ(r.transport.ports_tried, std::vector<int>{25500});
  EXPECT_EQ(r.transport.sends, 0);
  EXPECT_EQ(r.client.socket_connecting(), 1);
  EXPECT_EQ(r.client.cvn_info_isconnected(), 0);
  r.client.cvn_connect();  // under way: nothing more
  EXPECT_EQ(r.transport.ports_tried.size(), 1u);

  const int first = r.client.socket_id();
  // The last field tells whether the connect succeeded. A failure closes this socket and starts
  // the next port within the same call, while the waiting messages stay in the buffer.
  r.client.cvn_network(eng::SocketEvent{first, eng::SocketEvent::Kind::connect, {}, false});
  EXPECT_EQ(r.transport.ports_tried, (std::vector<int>{25500, 110}));
  EXPECT_EQ(r.transport.closed, std::vector<int>{first});
  r.client.cvn_step();
  EXPECT_EQ(r.transport.sends, 0);

  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::connect, {}, true});
  std::vector<uint8_t> ids;
  // Ids are gathered over three frames, with the acceptance arriving in the second. The order is
  // what counts here: request and version go out first, and the login must not pass them.
  for (int frame = 0; frame < 3; ++frame) {
    if (frame == 1) r.peer.accepted();
    r.serve();
    for (const auto& m : r.sent()) ids.push_back(m.id);
  }
  EXPECT_EQ(ids, (std::vector<uint8_t>{wire::c2s_connect, wire::c2s_game_version, wire::c2s_login}));
}

TEST(Transport, EveryWaitingPortFailingLeavesTheClientIdle) {
  Rig r;
  r.transport.waiting_ports = {25500, 110};
  r.set_up();
  r.client.cvn_p2p_send(7, 0);
  // The first failure only moves the client on to port 110, so the failure line must not be
  // written yet. It belongs to the last port.
  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::connect, {}, false});
  EXPECT_FALSE(has_line(r.host, "Socket failed to connect to server!"));
  // The socket id is asked again because the attempt on the second port has a socket of its own.
  // The id of the first one would no longer match.
  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::connect, {}, false});
  EXPECT_TRUE(has_line(r.host, "Socket failed to connect to server!"));
  EXPECT_EQ(r.client.socket_connecting(), 0);
  // The queued P2P message goes with the failed attempt, so it cannot turn up in a later
  // connection ahead of that connection's request.
  EXPECT_EQ(r.client.send_buffer_size(), 0u);
  r.client.cvn_step();
  EXPECT_EQ(r.transport.sends, 0);
  // A stray event of the old connect changes nothing; a later call tries again.
  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::connect, {}, true});
  EXPECT_EQ(r.client.socket_connecting(), 0);
  r.client.cvn_connect();
  // Two ports from the failed round and one from the new call. The fresh attempt starts over and
  // again waits on its first port.
  EXPECT_EQ(r.transport.ports_tried.size(), 3u);
  EXPECT_EQ(r.client.socket_connecting(), 1);
}

TEST(Transport, AFailedSendIsOneLostConnection) {
  Rig r;
  r.set_up();
  r.connect();
  const int old_socket = r.client.socket_id();
  // Taken before the failure so that the check below can show exactly one further send. The steps
  // after the loss must not call the transport again.
  const int sends_before = r.transport.sends;
  r.transport.mode = Status::fail;
  r.client.cvn_p2p_send(7, 0);
  r.client.cvn_step();
  EXPECT_EQ(r.client.cvn_info_isconnected(), 0);
  EXPECT_EQ(r.client.send_buffer_size(), 0u);
  EXPECT_NE(std::find(r.transport.closed.begin(), r.transport.closed.end(), old_socket), r.transport.closed.end());
  // Sent after the connection is gone. It must neither reach the transport nor cause a second loss
  // report.
  r.client.cvn_p2p_send(7, 0);
  r.client.cvn_step();
  r.client.cvn_step();
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "lost Disconnect"), 1);
  EXPECT_EQ(r.transport.sends, sends_before + 1);

  // A new connection starts clean: its request first, and the player id of
  // the target announced again for the new connection's caches.
  r.transport.mode = Status::take;
  r.transport.sent.clear();
  // The decoder's caches belong to one connection, so a new connection needs a new peer. The bytes
  // recorded for the old connection are cleared for the same reason.
  r.peer = ScriptedPeer{};
  r.client.cvn_connect();
  r.client.cvn_p2p_send(7, 0);
  r.client.cvn_step();
  auto out = r.sent(/*keep_announcements=*/true);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0].id, wire::c2s_connect);
  EXPECT_EQ(out[1].id, wire::c2s_player_cache_entry);
  EXPECT_EQ(out[2].id, wire::c2s_p2p);
}

TEST(Transport, TheServiceClosingTheConnectionIsALostConnection) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::disconnect, {}});
  // The close is reported twice on purpose. The second event must find the client already
  // disconnected, so that the game hears of a single loss.
  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::disconnect, {}});
  r.client.cvn_step();
  EXPECT_EQ(r.client.cvn_info_isconnected(), 0);
  EXPECT_EQ(r.client.cvn_info_isloggedin(), 0);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "lost Disconnect"), 1);
  EXPECT_EQ(r.client.cvn_login_errorcode(), net::login_not_connected);
}

// What the service told a lost connection (who is present, the sessions)
// is not carried into the next one: a login there must not list the old
// session's players as present.
TEST(Transport, ANewConnectionAfterALostOneKnowsNothingOfTheOld) {
  Rig r;
  r.set_up();
  r.log_in("Ann", 5000);
  r.peer.presence(0, 1001, "Bob");
  r.peer.session_list({{300, 17, 2, ""}});
  r.peer.session_changed(300);
  r.serve();
  // Asserts that a player and a session are really known before the loss. Without this the zeros
  // at the end would prove nothing.
  ASSERT_EQ(r.client.cvn_other_count(), 1);
  ASSERT_EQ(r.client.cvn_session_count(), 1);
  r.log_in_again("Ann", 5002);
  EXPECT_EQ(r.client.cvn_info_isloggedin(), 1);
  EXPECT_EQ(r.client.cvn_other_count(), 0);
  EXPECT_EQ(r.client.cvn_other_find_by_name("Bob"), -1);
  EXPECT_EQ(r.client.cvn_session_count(), 0);
  EXPECT_EQ(r.client.cvn_self_playerid(), 5002);
}

TEST(Transport, ASendThatWouldBlockKeepsTheRestForTheNextFlush) {
  Rig r;
  r.set_up();
  r.connect();
  r.transport.mode = Status::partial;
  r.client.cvn_p2p_send(7, 1001, {"a long enough text"});
  r.client.cvn_step();
  // In this mode the fake takes three bytes and then would block. This must not count as a
  // failure: the client stays connected and keeps the rest in its buffer.
  EXPECT_EQ(r.transport.sent.size(), 3u);
  EXPECT_GT(r.client.send_buffer_size(), 0u);
  EXPECT_EQ(r.client.cvn_info_isconnected(), 1);
  r.transport.mode = Status::take;
  r.client.cvn_step();
  EXPECT_EQ(r.client.send_buffer_size(), 0u);
  auto out = r.sent();
  // The message reads whole only if the next flush goes on exactly after the third byte. A byte
  // repeated or skipped there would break the framing of what follows.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, wire::c2s_p2p);
}

}  // namespace
}  // namespace nettest
