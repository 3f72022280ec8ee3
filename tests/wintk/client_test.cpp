// The real network client with the real toolkit: its notices open the
// message window, one after another, never within two seconds of a login
// request, and a new set-up during a slide leaves the toolkit working.
#include "fixture.h"
#include "tests/net/fakes.h"

namespace wintk {
namespace {

// tk is constructed from runtime and renderer, so it has to stay declared after them.
struct RealToolkit {
  eng::Runtime runtime;
  eng::Renderer renderer;
  Toolkit tk{runtime, renderer, test_options()};
  RealToolkit() { enter_room(runtime, 480, 320); }
};

// The order of the bases matters: RealToolkit is built first, so tk exists when ClientRig receives
// it as the sink for the client's notices.
struct ClientWithToolkit : RealToolkit, nettest::ClientRig {
  ClientWithToolkit() : ClientRig(tk) {}
};

struct WintkClient : ::testing::Test {
  ClientWithToolkit r;
  int open() { return r.tk.cvn_show_isopen(wt_message); }
  // Reads the title element's current text in the message window's tree, so it follows each notice
  // as the window is refilled.
  std::string showing() {
    return r.tk.wle_get(r.tk.wle_find(r.tk.globals().windows[wt_message].root, "message.title"), "text").str();
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) r.client.cvn_step();
  }
  void logged_in_and_settled() {
    r.set_up();
    r.log_in("Me", 5000);
    steps(130);  // past the two seconds after the login request
  }
};

TEST_F(WintkClient, ThreeLoginsInOneFrameShowOneAfterAnother) {
  logged_in_and_settled();
  r.peer.presence(0, 1001, "Ann");
  r.peer.presence(0, 1002, "Bob");
  r.peer.presence(0, 1003, "Cid");
  // All three logins are served in one go; the first opens the window and the others have to wait
  // in the queue.
  r.serve();
  ASSERT_EQ(open(), 1);
  std::vector<std::string> seen{showing()};
  int frames = 0;
  // The cap keeps a window that never closes from hanging the test.
  while (open() && frames < 5000) {
    r.client.cvn_step();
    ++frames;
    // open() is asked again because the step just taken may have closed the window. A title is
    // recorded only when it changes, so each notice counts once.
    if (open() && showing() != seen.back()) seen.push_back(showing());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Ann logged in", "Bob logged in", "Cid logged in"}));
  // Each notice takes about 330 frames, 990 for three; 6 frames of slack cover the handovers.
  EXPECT_NEAR(frames, 3 * 300 + 3 * 30, 6);
}

TEST_F(WintkClient, NoNoticeWithinTwoSecondsOfALoginRequest) {
  r.set_up();
  r.log_in("Me", 5000);
  r.peer.presence(0, 1001, "Ann");
  r.serve();
  EXPECT_EQ(open(), 0);
  // The notice must be dropped and not just delayed: a queued one would open the window later.
  EXPECT_TRUE(r.tk.globals().xmessage_queue.empty());
}

TEST_F(WintkClient, ASetUpDuringASlideLeavesTheToolkitWorking) {
  logged_in_and_settled();
  r.peer.presence(0, 1001, "Ann");
  r.serve();
  steps(310);  // sliding out
  ASSERT_EQ(open(), 1);
  r.client.cvn_init(nettest::controller_kind);
  EXPECT_EQ(open(), 0);
  // Long past the rest of the interrupted slide, so anything left over from it would have shown up
  // by now.
  steps(1000);
  EXPECT_EQ(open(), 0);
  r.tk.cvn_show_message("Registration Complete");
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(showing(), "Registration Complete");
  // One notice lasts about 330 steps, so the new one must have run its full course and closed.
  steps(340);
  EXPECT_EQ(open(), 0);
}

TEST_F(WintkClient, The33rdWaitingNoticeDropsTheOldest) {
  logged_in_and_settled();
  // P0 goes straight into the window and the other 33 queue up. The queue holds 32, so P1 is
  // pushed out and P2 becomes the front.
  for (int i = 0; i < 34; ++i) r.peer.presence(0, 1001 + i, "P" + std::to_string(i));
  r.serve();
  EXPECT_EQ(showing(), "P0 logged in");
  const auto& q = r.tk.globals().xmessage_queue;
  ASSERT_EQ(q.size(), 32u);
  EXPECT_EQ(q.front(), "P2 logged in");
  EXPECT_EQ(q.back(), "P33 logged in");
}

TEST_F(WintkClient, WithTheMaskAt0OnlyRegistrationCompleteOpensTheWindow) {
  logged_in_and_settled();
  r.client.cvn_message_reporting(0);
  r.peer.presence(0, 1001, "Ann");
  r.serve();
  steps(5);
  EXPECT_EQ(open(), 0);
  r.tk.cvn_show_register();
  // This message does not pass through the client's mask, which is why it appears although the
  // login notice did not.
  r.tk.XHandler_register_callback(1);
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(showing(), "Registration Complete");
}

// The chat box over the real client's chat state.
struct ChatLink : ClientLink {
  // Everything to do with chat is passed on to the client held here by reference. package_chat
  // returns the address of the client's own state, so lines it receives and lines typed into the
  // toolkit land in the same lists.
  net::Client& c;
  explicit ChatLink(net::Client& client) : c(client) {}
  int cvn_login_player_has_account(const std::string& n) override { return c.cvn_login_player_has_account(n); }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  net::PackageChat* package_chat() override { return &c.package_chat(); }
  void XServer_chat_send_message(const std::string& t, uint32_t col) override { c.XServer_chat_send_message(t, col); }
  void XServer_chat_set_mode(bool on) override { c.XServer_chat_set_mode(on); }
  std::string cvn_self_name() override { return c.cvn_self_name(); }
  int64_t cvn_self_playerid() override { return c.cvn_self_playerid(); }
};

TEST_F(WintkClient, ReceivedAndOwnChatLinesShareTheClientsLists) {
  logged_in_and_settled();
  ChatLink link(r.client);
  r.tk.bind_client(&link);
  r.peer.presence(0, 1001, "Ann");
  r.peer.variable(1001, "name", "Ann");
  // The message is built by hand in the order the client reads it: the sender, the colour, then
  // the text.
  eng::Buffer& line = r.peer.begin();
  r.peer.player_index(1001);
  line.write_s32(255);
  wire::write_wire_string(line, "hi Me");
  r.peer.send(wire::s2c_chat);
  r.serve();
  r.sent();
  r.tk.cvn_chat("hello Ann", 65280);
  r.tk.cvn_chat_team_only_set(1);
  r.client.cvn_step();
  const auto out = r.sent();
  // Other messages may go out in the same step, so just the two chat kinds are kept; their order
  // shows that the line left before the mode change.
  std::vector<uint8_t> ids;
  for (const auto& m : out)
    if (m.id == wire::c2s_chat || m.id == wire::c2s_chat_mode) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint8_t>{wire::c2s_chat, wire::c2s_chat_mode}));
  ASSERT_EQ(r.tk.cvn_chat_num(), 2);
  EXPECT_EQ(r.tk.cvn_chat_get_sendername(0), eng::Value("Ann"));
  EXPECT_EQ(r.tk.cvn_chat_get_text(0), eng::Value("hi Me"));
  EXPECT_EQ(r.tk.cvn_chat_get_sender(1), eng::Value(5000));
  EXPECT_EQ(r.tk.cvn_chat_get_sendername(1), eng::Value("Me"));
  EXPECT_EQ(r.client.chat_highlight(), 1);  // set by the received line
  // A new set-up empties the lists and puts the box back to its defaults.
  r.client.cvn_init(nettest::controller_kind);
  EXPECT_EQ(r.tk.cvn_chat_num(), 0);
  EXPECT_EQ(r.tk.cvn_chat_team_only_get(), 0);
}

}  // namespace
}  // namespace wintk
