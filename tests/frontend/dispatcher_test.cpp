// The P2P dispatcher: every message id with good and bad arguments and
// senders, the host test as "hostname" changes, unknown ids, empty handler
// slots, and the real client handing its messages over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "fake_client.h"
#include "frontend/frontend.h"
#include "tests/net/fakes.h"

namespace game {
namespace {

using V = std::vector<eng::Value>;
// Fed into number arguments to show that non-finite values are refused. Which reason comes back
// depends on the argument's kind: "not a whole number" for ids and counts, "not a finite number"
// for the time's first argument, "not -1 or 1" for the team.
constexpr double na_n = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Own player Ann (7); Bob (8) and Cid (9) present; Bob hosts session 256.
constexpr int64_t ann = 7, kBob = 8, cid = 9, kStranger = 4242;

// The overloads of shown() turn one handler argument into text for the recorded call. Texts get
// quotes, so a text '60' and a number 60 cannot pass for each other in a comparison.
std::string shown(int64_t v) { return std::to_string(v); }
// Needed beside the int64_t and double overloads: a plain int converts equally well to both, and
// the call would be ambiguous without an exact match.
std::string shown(int v) { return std::to_string(v); }
std::string shown(double v) { return eng::Value(v).str(); }
std::string shown(const std::string& v) { return "'" + v + "'"; }
// For arguments that may be a name or a number, such as the vote's target: a vote for Bob is
// recorded as 'Bob' in quotes, an abstaining one as a bare -1.
std::string shown(const eng::Value& v) { return v.is_text() ? shown(v.text()) : v.str(); }

// Fixture that dispatches messages against a fake client and records which handler slot was called
// with what. A test changes members, session or ini values through `client`, calls send() and
// compares the recorded text. Slots replaced by a test no longer write to `calls`.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<testing::FakeClient>();
    // The plain pointer is taken before the move below, because `fake` is null once the seam has
    // been handed to the runtime. It lets the tests go on changing the client behind the
    // dispatcher's checks.
    client = fake.get();
    client->self_name = "Ann";
    client->self_id = ann;
    client->others = {{kBob, "Bob"}, {cid, "Cid"}};
    client->session = 256;
    // The key is the session number, a '>' and the value's name, so it has to agree with `session`
    // above for Bob to count as host.
    client->ini["256>hostname"] = "Bob";
    set_client_routines(rt, std::move(fake));
    record_every_slot();
  }

  // Every slot writes its name and what it was given.
  void record_every_slot() {
    P2pHandlers& h = p2p_handlers(rt);
    auto rec = [this](std::string name) {
      // One generic recorder fits each slot because it accepts any number and types of arguments
      // after the runtime. `name` is captured by copy, since the parameter of rec() is gone by the
      // time a message arrives.
      return [this, name](eng::Runtime&, auto... args) {
        std::string s = name + "(";
        // The fold runs left to right over the arguments, and `first` keeps the separator away
        // from the first one. For get_team with 8, "Cid" and -1, the text grows from "get_team(8"
        // to "get_team(8, 'Cid'" to "get_team(8, 'Cid', -1", and the bracket is closed below.
        bool first = true;
        ((s += (first ? "" : ", ") + shown(args), first = false), ...);
        calls.push_back(s + ")");
      };
    };
    h.get_start = rec("get_start");
    h.get_host = rec("get_host");
    h.get_chat = rec("get_chat");
    h.get_invite = rec("get_invite");
    h.get_vote = rec("get_vote");
    h.get_kill = rec("get_kill");
    h.get_report = rec("get_report");
    h.get_result = rec("get_result");
    h.get_team = rec("get_team");
    h.get_setting = rec("get_setting");
    h.kick_player = rec("kick_player");
    h.sync_time = rec("sync_time");
    h.use_door = rec("use_door");
    h.use_vent = rec("use_vent");
    h.use_console = rec("use_console");
    h.use_colours = rec("use_colours");
    h.get_notification = rec("get_notification");
  }

  // Dispatches one message; what the handlers were called with, and the
  // debug line it wrote ("" for none).
  std::vector<std::string> send(int id, int64_t sender, const V& values, std::string* line = nullptr) {
    // Cleared for each message, so the result holds only what this one caused. It is returned as a
    // copy, which lets a test compare the results of two send() calls in a single expression.
    calls.clear();
    size_t lines = rt.platform().debug_lines().size();
    p2p_send_msg(rt, id, sender, values);
    const auto& all = rt.platform().debug_lines();
    // The line counts only if the list grew during this dispatch; otherwise an older message's
    // line would be taken for this one's. If several were added, just the last is given.
    if (line) *line = all.size() > lines ? all.back() : "";
    return calls;
  }

  eng::Runtime rt;
  testing::FakeClient* client = nullptr;
  std::vector<std::string> calls;
};

// A bad variant of a message and the reason its debug line gives.
struct Bad {
  // Names the variant in a failure's trace. `reason` is the exact end of the debug line, after
  // what prefix() builds.
  const char* what;
  V values;
  const char* reason;
};

// One message id with arguments that are accepted and the call they must lead to. The bad variants
// are sent by the same `sender`, so a refusal can only come from the arguments.
struct Case {
  int id;
  int64_t sender;  // a sender whose message is taken
  V good;
  const char* call;
  std::vector<Bad> bad;
};

// One character over the limits of 100 for a chat text and 20 for a name.
const std::string k101(101, 'x'), k21(21, 'n');

// The rows must stay in the order of p2p_table(), since tests below find ids 1 to 16 at index id -
// 1; 88 sits at index 16 and cannot be found that way. Host messages come from Bob, and the chat
// row carries "bob" to show that the name check ignores case. The list is built on the first call,
// from within a test, when k101 and k21 already exist.
const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {p2p_start, kBob, {}, "get_start(8)", {}},
      {p2p_host, kStranger, {300}, "get_host(4242, 300)",
       {{"short", {}, "argument 1 is missing"},
        {"wrong type", {"300"}, "argument 1 is not a number"},
        {"non-finite", {inf}, "argument 1 is not a whole number"},
        {"fractional", {300.5}, "argument 1 is not a whole number"}}},
      {p2p_chat, kBob, {"hello", "bob", 45}, "get_chat(8, 'hello', 'bob', 45)",
       {{"short", {"hello", "Bob"}, "argument 3 is missing"},
        {"wrong type", {7, "Bob", 45}, "argument 1 is not a text"},
        {"non-finite", {"hello", "Bob", na_n}, "argument 3 is not a whole number"},
        {"long text", {k101, "Bob", 45}, "argument 1 is longer than 100 characters"},
        {"long name", {"hello", k21, 45}, "argument 2 is longer than 20 characters"}}},
      {p2p_invite, kStranger, {"Dee", "Ann", 300}, "get_invite(4242, 'Dee', 'Ann', 300)",
       {{"short", {"Dee", "Ann"}, "argument 3 is missing"},
        {"wrong type", {"Dee", 1, 300}, "argument 2 is not a text"},
        {"non-finite", {"Dee", "Ann", -inf}, "argument 3 is not a whole number"}}},
      {p2p_vote, cid, {"Cid", "Bob"}, "get_vote(9, 'Cid', 'Bob')",
       {{"short", {"Cid"}, "argument 2 is missing"},
        {"wrong type", {-1, "Bob"}, "argument 1 is not a text"},
        {"outside the set", {"Cid", 3}, "argument 2 is neither a name nor -1"},
        {"long name", {"Cid", k21}, "argument 2 is longer than 20 characters"}}},
      {p2p_kill, kBob, {"Cid"}, "get_kill(8, 'Cid')",
       {{"short", {}, "argument 1 is missing"}, {"wrong type", {9}, "argument 1 is not a text"}}},
      {p2p_report, cid, {}, "get_report(9)", {}},
      {p2p_result, ann, {}, "get_result(7)", {}},
      {p2p_team, kBob, {"Cid", -1}, "get_team(8, 'Cid', -1)",
       {{"short", {"Cid"}, "argument 2 is missing"},
        {"wrong type", {"Cid", "-1"}, "argument 2 is not -1 or 1"},
        {"non-finite", {"Cid", na_n}, "argument 2 is not -1 or 1"},
        {"outside the set", {"Cid", 0}, "argument 2 is not -1 or 1"}}},
      {p2p_setting, kBob, {"Move speed", 1}, "get_setting(8, 'Move speed', 1)",
       {{"short", {"Move speed"}, "argument 2 is missing"},
        {"wrong type", {4, 1}, "argument 1 is not a text"},
        {"outside the set", {"Move speed", 2}, "argument 2 is not -1 or 1"}}},
      {p2p_kick, kBob, {60}, "kick_player(8, 60)",
       {{"short", {}, "argument 1 is missing"},
        {"wrong type", {"60"}, "argument 1 is not a number"},
        {"fractional", {60.5}, "argument 1 is not a whole number"}}},
      {p2p_time, cid, {1, 30.5, 1}, "sync_time(9, 1, 30.5, 1)",
       {{"short", {1, 30}, "argument 3 is missing"},
        {"wrong type", {1, "30", 1}, "argument 2 is not a number"},
        {"non-finite", {na_n, 30, 1}, "argument 1 is not a finite number"},
        {"outside the set", {1, 30, 4}, "argument 3 is not 1, 2 or 3"},
        {"outside the set", {1, 30, 0}, "argument 3 is not 1, 2 or 3"}}},
      {p2p_door, kBob, {100020}, "use_door(8, 100020)",
       {{"short", {}, "argument 1 is missing"},
        {"wrong type", {"100020"}, "argument 1 is not a number"},
        {"fractional", {3.5}, "argument 1 is not a whole number"}}},
      {p2p_vent, kBob, {100030}, "use_vent(8, 100030)",
       {{"short", {}, "argument 1 is missing"}, {"non-finite", {inf, 0}, "argument 1 is not a whole number"}}},
      {p2p_console, ann, {100040}, "use_console(7, 100040)",
       {{"short", {}, "argument 1 is missing"}, {"wrong type", {"a"}, "argument 1 is not a number"}}},
      {p2p_colours, cid, {6, 1}, "use_colours(9, 6, 1)",
       {{"short", {6}, "argument 2 is missing"},
        {"wrong type", {"spr_red_walk", 1}, "argument 1 is not a number"},
        {"non-finite", {6, na_n}, "argument 2 is not a whole number"}}},
      {p2p_notification, kBob, {1, 10, 2}, "get_notification(8, 1, 10, 2)",
       {{"short", {1, 10}, "argument 3 is missing"},
        {"fractional", {1, 10, 2.5}, "argument 3 is not a whole number"}}},
  };
  return c;
}

// Start of the debug line for a dropped message. The id must be in the table, because the row is
// used without a null check; unknown ids get a different line.
std::string prefix(int id, int64_t sender) {
  const P2pRow* row = p2p_row(id);
  return "Dropped p2p message " + std::to_string(id) + " (" + row->name + ") from " + std::to_string(sender) + ": ";
}

TEST_F(Dispatcher, TheTableHoldsEveryMessageOnce) {
  std::vector<int> ids;
  for (const P2pRow& row : p2p_table()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 88}));
  // Asserted rather than expected, because the loop below indexes cases() with the positions of
  // `ids`.
  ASSERT_EQ(cases().size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(cases()[i].id, ids[i]);
}

TEST_F(Dispatcher, EveryMessageGoodAndBad) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(p2p_row(c.id)->name);
    std::string line;
    // Comparing the whole list also catches a message that reaches a second handler or the same
    // one twice.
    EXPECT_EQ(send(c.id, c.sender, c.good, &line), std::vector<std::string>{c.call});
    EXPECT_EQ(line, "");
    for (const Bad& b : c.bad) {
      SCOPED_TRACE(b.what);
      EXPECT_TRUE(send(c.id, c.sender, b.values, &line).empty());
      EXPECT_EQ(line, prefix(c.id, c.sender) + b.reason);
    }
  }
}

// Who else may send each message: a stranger (no member of the session),
// the own echo and a member who is not the host.
TEST_F(Dispatcher, EveryMessageFromEachKindOfSender) {
  for (const Case& c : cases()) {
    const P2pRow& row = *p2p_row(c.id);
    SCOPED_TRACE(row.name);
    std::string line;
    // The arguments are the good ones, so only the sender can be the ground for dropping the
    // message.
    bool taken = !send(c.id, kStranger, c.good, &line).empty();
    switch (row.senders) {
      case P2pSenders::anyone: EXPECT_TRUE(taken); break;
      case P2pSenders::host:
        EXPECT_FALSE(taken);
        EXPECT_EQ(line, "");  // the host's messages from others go without a word
        break;
      default:
        EXPECT_FALSE(taken);
        EXPECT_EQ(line, prefix(c.id, kStranger) + "the sender is not a member of the session");
    }
  }
  // Host messages from a member that is not the host, and from the own echo.
  for (int id : {p2p_start, p2p_team, p2p_setting, p2p_kick}) {
    // Works for these ids because they lie between 1 and 16, where the list has no gaps.
    const Case& c = cases()[static_cast<size_t>(id - 1)];
    std::string line;
    EXPECT_TRUE(send(id, cid, c.good, &line).empty()) << id;
    EXPECT_EQ(line, "");
    // Ann is a member, but the hostname key says Bob, so her own echo does not count as the
    // host's.
    EXPECT_TRUE(send(id, ann, c.good).empty()) << id;
  }
  // The other members' messages come back as the own echo too.
  for (int id : {p2p_kill, p2p_report, p2p_door, p2p_vent, p2p_colours, p2p_time}) {
    // Chat and vote are left out of this list: their good arguments carry another member's name,
    // and Ann's echo would be dropped for that. The result and console rows already have Ann as
    // their sender.
    const Case& c = cases()[static_cast<size_t>(id - 1)];
    EXPECT_EQ(send(id, ann, c.good).size(), 1u) << id;
  }
}

TEST_F(Dispatcher, ChatAndVoteCarryTheSendersOwnName) {
  std::string line;
  // Cid is a real member, so the name is refused for not being Bob's, not for being unknown.
  EXPECT_TRUE(send(p2p_chat, kBob, {"hi", "Cid", 45}, &line).empty());
  EXPECT_EQ(line, prefix(p2p_chat, kBob) + "the name it carries is not the sender's");
  EXPECT_TRUE(send(p2p_vote, cid, {"Bob", "Ann"}, &line).empty());
  EXPECT_EQ(line, prefix(p2p_vote, cid) + "the name it carries is not the sender's");
  // The own vote's echo carries the own name, in any case.
  EXPECT_EQ(send(p2p_vote, ann, {"ANN", -1}), std::vector<std::string>{"get_vote(7, 'ANN', -1)"});
  EXPECT_TRUE(send(p2p_vote, kStranger, {"Dee", -1}, &line).empty());
  EXPECT_EQ(line, prefix(p2p_vote, kStranger) + "the sender is not a member of the session");
}

TEST_F(Dispatcher, TheHostTestFollowsTheHostnameKey) {
  const V setting = {"Voting time", -1};
  EXPECT_EQ(send(p2p_setting, kBob, setting).size(), 1u);
  // Ann runs this client, yet that gives her no host rights while the key names Bob.
  EXPECT_TRUE(send(p2p_setting, ann, setting).empty());

  // The handover: Ann's own name reaches the key, in another case.
  client->ini["256>hostname"] = "ANN";
  EXPECT_EQ(send(p2p_setting, ann, setting), std::vector<std::string>{"get_setting(7, 'Voting time', -1)"});
  EXPECT_TRUE(send(p2p_setting, kBob, setting).empty());  // the old host from now on

  client->ini["256>hostname"] = "Cid";
  EXPECT_EQ(send(p2p_start, cid, {}).size(), 1u);
  EXPECT_TRUE(send(p2p_start, ann, {}).empty());

  // A host who has left, a key of the wrong kind, no key, another session.
  for (eng::Value hostname : {eng::Value("Dee"), eng::Value(8), eng::Value("")}) {
    client->ini["256>hostname"] = hostname;
    // The number 8 is Bob's id, but the key must hold a name, so even Bob is refused then. With
    // "Dee" no present member matches, and nobody counts as host.
    for (int64_t sender : {ann, kBob, cid}) EXPECT_TRUE(send(p2p_kick, sender, {60}).empty());
  }
  // Case is ignored beyond ASCII too.
  client->others.push_back({10, "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"});            // Иван
  client->ini["256>hostname"] = "\xD0\xB8\xD0\x92\xD0\x90\xD0\x9D";              // иВАН
  // The key has each letter in the opposite case from the member's name, so a comparison that
  // folded only ASCII would find no host here.
  EXPECT_EQ(session_host_id(*client), 10);
  EXPECT_EQ(send(p2p_kick, 10, {60}).size(), 1u);
  EXPECT_TRUE(send(p2p_kick, kBob, {60}).empty());

  client->ini["256>hostname"] = "Bob";
  EXPECT_EQ(session_host_id(*client), kBob);
  // The key for session 256 still names Bob, but the test now looks for "300>hostname". Until that
  // key is set below, Bob's host messages are dropped.
  client->session = 300;
  EXPECT_TRUE(send(p2p_team, kBob, {"Cid", 1}).empty());
  client->ini["300>hostname"] = "Bob";
  EXPECT_EQ(send(p2p_team, kBob, {"Cid", 1}).size(), 1u);
}

TEST_F(Dispatcher, UnknownIdsAreReportedAndDropped) {
  // 17 and 87 are the edges of the gap between the table's 16 and 88; 0 lies just below its first
  // id.
  for (int id : {0, 17, 87, 99, 255}) {
    std::string line;
    EXPECT_TRUE(send(id, kBob, {1, "x"}, &line).empty());
    EXPECT_EQ(line, "Unknown p2p message with message id " + std::to_string(id) + " received!");
  }
  // The lookup has to answer null for ids outside 0 to 255 too, not only for gaps within the
  // range.
  EXPECT_EQ(p2p_row(-1), nullptr);
  EXPECT_EQ(p2p_row(256), nullptr);
}

TEST_F(Dispatcher, TheVentsOwnZeroAndOtherExtraArgumentsAreIgnored) {
  EXPECT_EQ(send(p2p_vent, kBob, {100030, 0}), send(p2p_vent, kBob, {100030}));
  EXPECT_EQ(send(p2p_vent, kBob, {100030, 0}), std::vector<std::string>{"use_vent(8, 100030)"});
  // The start message takes no arguments, so neither the text nor the NaN is checked.
  EXPECT_EQ(send(p2p_start, kBob, {"extra", na_n}).size(), 1u);
  EXPECT_EQ(send(p2p_door, kBob, {5, "x", "y", "z"}), std::vector<std::string>{"use_door(8, 5)"});
}

TEST_F(Dispatcher, TextLimitsCountCharactersNotBytes) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "ж";  // 200 bytes
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "ё";
  // The sender must bear the very name the chat carries, or the message would be dropped before
  // the limits show. At 20 letters and 40 bytes, the name tests its own limit as well.
  client->others.push_back({10, twenty});
  EXPECT_EQ(send(p2p_chat, 10, {hundred, twenty, -1}).size(), 1u);
  std::string line;
  // The 101st letter is the first to break the limit; a count of bytes would already have refused
  // the message above.
  EXPECT_TRUE(send(p2p_chat, 10, {hundred + "ж", twenty, -1}, &line).empty());
  EXPECT_EQ(line, prefix(p2p_chat, 10) + "argument 1 is longer than 100 characters");
}

TEST_F(Dispatcher, HandlersKeepTheirCopiesAndEmptySlotsAreReported) {
  std::string kept;
  // The handler gets a reference, so it copies the text. The block below destroys the message's
  // values before the copy is looked at.
  p2p_handlers(rt).get_kill = [&](eng::Runtime&, int64_t, const std::string& victim) { kept = victim; };
  {
    V values = {"Cid"};
    p2p_send_msg(rt, p2p_kill, kBob, values);
  }
  EXPECT_EQ(kept, "Cid");

  // An empty slot must cost only a debug line naming it, although sender and arguments are good.
  p2p_handlers(rt).use_door = nullptr;
  std::string line;
  EXPECT_TRUE(send(p2p_door, kBob, {100020}, &line).empty());
  EXPECT_EQ(line, prefix(p2p_door, kBob) + "no handler use_door yet");
}

TEST_F(Dispatcher, WithoutAClientOnlyMessagesFromAnyoneAreTaken) {
  set_client_routines(rt, nullptr);
  std::string line;
  EXPECT_TRUE(send(p2p_kill, kBob, {"Cid"}, &line).empty());
  EXPECT_EQ(line, prefix(p2p_kill, kBob) + "the sender is not a member of the session");
  // With no client there is no host to compare with, so Bob's start is dropped as well.
  EXPECT_TRUE(send(p2p_start, kBob, {}).empty());
  EXPECT_EQ(send(p2p_invite, kBob, {"Bob", "Ann", 300}).size(), 1u);
}

// The real client hands its received messages to the dispatcher the front
// end installs, through the core's seam, with the real client's members and
// game ini behind the checks.
TEST_F(Dispatcher, TheRealClientHandsItsMessagesOver) {
  eng::Runtime rt;  // a runtime of its own, without the fake seam
  State& s = rt.emplace<State>();
  nettest::Rig r;
  // The state gets only a plain pointer to this object, so `network` has to stay alive for as long
  // as messages are served.
  auto network = make_client_network(rt, r.client);
  s.network = network.get();
  set_client_routines(rt, make_client_routines(r.client));
  install_frontend(rt);
  std::vector<std::string> got;
  // Set after install_frontend, so that this recorder is the last thing written to the slot.
  p2p_handlers(rt).get_setting = [&](eng::Runtime&, int64_t sender, const std::string& name, int step) {
    got.push_back(std::to_string(sender) + " " + name + " " + std::to_string(step));
  };

  r.client.cvn_init(nettest::controller_kind);
  network->cvn_settings(1, 131, nettest::player_kind, nettest::other_player_kind);
  network->cvn_script_set_p2p();
  r.connect();
  r.client.cvn_login_set_username("Ann");
  r.client.cvn_login_execute([](int) {});
  r.client.cvn_step();
  r.sent();
  // Brings the real client to the same position as the fake in SetUp: Ann is 7, the session is
  // 256, and Bob is present and named as host.
  r.peer.player_id(ann);
  r.peer.login_result(1);
  r.peer.session_changed(256);
  r.peer.presence(0, kBob, "Bob");
  r.peer.ini_value(true, "256>hostname", "Bob");
  r.serve();

  r.peer.p2p(kBob, p2p_setting, {"Kill cooldown", 1});
  r.peer.p2p(ann, p2p_setting, {"Kill cooldown", -1});  // not the host
  r.peer.p2p(kBob, 99, {});
  r.peer.p2p(kBob, p2p_setting, {"Kill cooldown"});
  r.serve();
  // Of the four messages only the first gets through. Ann's is dropped for not being the host's,
  // 99 is no known id, and the last lacks its step.
  EXPECT_EQ(got, std::vector<std::string>{"8 Kill cooldown 1"});
  const auto& lines = rt.platform().debug_lines();
  // Searched for in the whole list, since one serve() handles the four messages and neither line
  // need be the last.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unknown p2p message with message id 99 received!"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), prefix(p2p_setting, kBob) + "argument 2 is missing"), lines.end());
}

}  // namespace
}  // namespace game
