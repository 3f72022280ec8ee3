// Colour claims and chat between four whole game clients and our service
// in one process: claims of one colour in one frame, a member joining
// while a claim is in flight, lobby lines, the dead's lines in a round,
// the hub's chat, and what peers send that is no claim or line.
#include <algorithm>
#include <set>

#include "online_fixture.h"
#include "round/round.h"

namespace game::testing {
namespace {

class TalkOnline : public FrontEndOnline {
 protected:
  // Every peer logged in on the mode screen, in the hub.
  void log_in_all(const std::vector<std::string>& names) {
    for (const auto& n : names) peers.push_back(std::make_unique<Peer>(n, service.port()));
    frame();
    for (auto& p : peers) p->log_in();
    ASSERT_TRUE(until([&] {
      for (auto& p : peers)
        if (!p->client().cvn_info_isloggedin()) return false;
      return true;
    }));
  }
  // Ann creates the game session; it lands her in the lobby.
  void host_session() {
    ann().go(rm_team);
    frame(2);
    ann().state().host = 1;
    frontend(ann().rt).imposters = 1;
    frontend(ann().rt).max_players = 12;
    ann().client().cvn_session_create(session_game);
    ASSERT_TRUE(until([&] { return ann().rt.room_name() == rm_lobby; })) << "hosting";
    session = ann().client().cvn_session_current_id();
    for (auto& q : peers) q->session = session;
  }
  // As the browser joins: once the session's keys have reached the
  // client, with the hub to fall back to.
  void join(Peer& p) {
    p.go(rm_join);
    frame(2);
    ASSERT_TRUE(until([&] { return p.key("language") == "'english'"; })) << p.name << " sees the keys";
    p.state().last_session = static_cast<double>(p.client().cvn_session_current_id());
    p.client().cvn_session_join(session);
  }
  bool all_in_lobby() { return lobby().size() == peers.size(); }
  // The row of the colour each lobby member wears on its own client.
  int worn(Peer& p) {
    eng::Instance* self = p.rt.first(kinds::Player);
    return self ? colour_row(p.state(), self->sprite) : -1;
  }
  std::vector<double> chosen(Peer& p) {
    std::vector<double> out;
    for (int r = 0; r < 13; ++r) out.push_back(p.state().colours.num(colours_col::chosen, r));
    return out;
  }
  // At rest: every member in a colour of its own, marked on every client,
  // and every client's flags alike.
  bool at_rest() {
    std::set<int> rows;
    for (Peer* p : lobby()) {
      const int r = worn(*p);
      if (r < 0 || !rows.insert(r).second) return false;
    }
    const std::vector<double> flags = chosen(ann());
    for (Peer* p : lobby())
      if (chosen(*p) != flags) return false;
    for (int r : rows)
      if (flags[static_cast<size_t>(r)] != 1) return false;
    return true;
  }
  std::string describe() {
    std::string out;
    for (auto& p : peers) {
      out += p->name + " in " + p->rt.room_name() + " wears " + std::to_string(worn(*p)) + ", flags";
      for (double f : chosen(*p)) out += " " + std::to_string(static_cast<int>(f));
      out += "\n";
    }
    return out;
  }
  bool settled(int frames = 2000) {
    if (!until([&] { return at_rest(); }, frames)) return false;
    frame(2 * heal_after_frames);  // nothing still on its way changes it
    return at_rest();
  }
  // A tap on the Colour tab's icon of a row, on several peers in one frame.
  void tap_icon(const std::vector<Peer*>& who, int row) {
    for (Peer* p : who) {
      world::ControllerFields& c = world::controller_fields(*world::find_controller(p->rt));
      c.enable_customise_menu = c.enable_colours_menu = 1;
      const auto it = std::find(c.icons.begin(), c.icons.end(), colour_icon_sprites[row]);
      const int i = static_cast<int>(it - c.icons.begin());
      icon_x = c.colours_xpos + (i % 4) * c.colours_xmargin + 5;
      icon_y = c.colours_ypos + (i / 4) * c.colours_ymargin + 5;
      p->rt.input().pointer_down(0, icon_x, icon_y);
    }
    frame();
    for (Peer* p : who) p->rt.input().pointer_up(0, icon_x, icon_y);
    frame();
  }
  double saved_colour(Peer& p) {
    return eng::IniFile::open(savefile_path(p.state())).read_real("settings", "colour", -1);
  }
  int chat_lines(Peer& p, const std::string& text) {
    int n = 0;
    for (int r = 0; r < p.state().chat_log.height(); ++r)
      if (p.state().chat_log.get(chat_log_col::text, r).str() == text) ++n;
    return n;
  }
  double icon_x = 0, icon_y = 0;
};

class ColourClaimsOnline : public TalkOnline {};
class ChatOnline : public TalkOnline {};

int first_free_row(const std::vector<double>& flags) {
  for (int r = 0; r < 13; ++r)
    if (flags[static_cast<size_t>(r)] != 1) return r;
  return -1;
}

TEST_F(ColourClaimsOnline, TwoTapsOfOneFreeColourInOneFrameEndApart) {
  log_in_all({"Ann", "Bob", "Cy", "Dee"});
  host_session();
  for (size_t i = 1; i < peers.size(); ++i) join(*peers[i]);
  ASSERT_TRUE(until([&] { return all_in_lobby(); }));
  ASSERT_TRUE(settled()) << "every member in a colour of its own\n" << describe();

  const std::vector<double> before = chosen(ann());
  const int a = worn(ann()), b = worn(bob());
  const int z = first_free_row(before);
  ASSERT_GE(z, 0);
  tap_icon({&ann(), &bob()}, z);
  ASSERT_TRUE(settled()) << "the two taps resolved";
  const bool ann_first = worn(ann()) == z;
  ASSERT_TRUE(ann_first || worn(bob()) == z);
  Peer& second = ann_first ? bob() : ann();
  // On the second one's client both old colours were free for its retry.
  std::vector<double> at_retry = before;
  at_retry[static_cast<size_t>(a)] = at_retry[static_cast<size_t>(b)] = 0;
  at_retry[static_cast<size_t>(z)] = 1;
  EXPECT_EQ(worn(second), first_free_row(at_retry));
  for (auto& p : peers) {
    SCOPED_TRACE(p->name);
    EXPECT_EQ(saved_colour(*p), p->state().colour);
    EXPECT_EQ(colour_sprite(p->rt, p->rt.first(kinds::Player)->sprite, "walk", "head"), p->state().colour);
    EXPECT_EQ(world::controller_fields(*world::find_controller(p->rt)).colour_selected, 0);
  }
}

TEST_F(ColourClaimsOnline, AMemberJoiningWhileAClaimIsInFlightEndsApart) {
  log_in_all({"Ann", "Bob", "Cy", "Dee"});
  host_session();
  for (Peer* p : {&bob(), peers[2].get()}) join(*p);
  ASSERT_TRUE(until([&] { return lobby().size() == 3; }));
  ASSERT_TRUE(settled());
  // Dee has saved the colour Ann is about to claim, and joins as she taps.
  const int z = first_free_row(chosen(ann()));
  Peer& dee = *peers[3];
  dee.state().colour = 42 + z;
  dee.go(rm_join);
  frame(2);
  ASSERT_TRUE(until([&] { return dee.key("language") == "'english'"; }));
  dee.state().last_session = static_cast<double>(dee.client().cvn_session_current_id());
  tap_icon({&ann()}, z);
  dee.client().cvn_session_join(session);
  ASSERT_TRUE(until([&] { return all_in_lobby(); }));
  ASSERT_TRUE(settled()) << "no two members in one colour\n" << describe();
}

TEST_F(ColourClaimsOnline, ClaimsNamingNoColourChangeNothing) {
  log_in_all({"Ann", "Bob", "Cy"});
  host_session();
  for (size_t i = 1; i < peers.size(); ++i) join(*peers[i]);
  ASSERT_TRUE(until([&] { return all_in_lobby(); }));
  ASSERT_TRUE(settled());
  const std::vector<double> flags = chosen(ann());
  const int cy_worn = worn(*peers[2]);
  for (std::pair<int, int> bad : {std::pair{0, 0}, {999, 0}, {43, 0}, {-1, 999}, {-1, 0}, {-1, 44}})
    peers[2]->client().cvn_p2p_send(p2p_colours, 0, {bad.first, bad.second});
  // A flood of moves to a free colour and back: the sender ends where it was.
  const int f = first_free_row(flags);
  for (int i = 0; i < 100; ++i) {
    peers[2]->client().cvn_p2p_send(p2p_colours, 0, {colour_walk_sprites[f], colour_walk_sprites[cy_worn]});
    peers[2]->client().cvn_p2p_send(p2p_colours, 0, {colour_walk_sprites[cy_worn], colour_walk_sprites[f]});
  }
  frame(120);
  ASSERT_TRUE(settled());
  EXPECT_EQ(chosen(ann()), flags);
  EXPECT_EQ(worn(*peers[2]), cy_worn);
}

// Chat ----------------------------------------------------------------------------------------

TEST_F(ChatOnline, LobbyLinesReachEachOtherMemberOnceNeverTheSender) {
  log_in_all({"Ann", "Bob", "Cy", "Dee"});
  host_session();
  for (size_t i = 1; i < peers.size(); ++i) join(*peers[i]);
  ASSERT_TRUE(until([&] { return all_in_lobby(); }));
  frame(10);
  // Bob types his line as a player does, on the chat panel's field.
  Peer& b = bob();
  world::controller_fields(*world::find_controller(b.rt)).enable_chat_log = 1;
  touch(b, b.state().width / 2.0, 235);
  ASSERT_TRUE(b.rt.exists_kind(kinds::Keyboard));
  b.rt.input().type_text("hello all");
  frame();
  press(b, eng::key::enter);
  EXPECT_EQ(chat_lines(b, "hello all"), 1);
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (chat_lines(*p, "hello all") != 1) return false;
    return true;
  }));
  frame(60);
  for (auto& p : peers) {
    SCOPED_TRACE(p->name);
    EXPECT_EQ(chat_lines(*p, "hello all"), 1);
    if (p.get() != &b) {
      EXPECT_EQ(world::controller_fields(*world::find_controller(p->rt)).chat_new, 1);
    }
  }
  EXPECT_EQ(frontend(b.rt).message, "");

  // What peers send that is no line of theirs changes nothing.
  const int before = ann().state().chat_log.height();
  Peer& cy = *peers[2];
  cy.client().cvn_p2p_send(p2p_chat, ann().id(), {"forged", "Bob", 43});
  cy.client().cvn_p2p_send(p2p_chat, ann().id(), {std::string(101, 'x'), "Cy", 43});
  cy.client().cvn_p2p_send(p2p_chat, ann().id(), {"seven", "Cy", 7});
  ASSERT_TRUE(until([&] { return chat_lines(ann(), "seven") == 1; }));
  frame(30);
  EXPECT_EQ(ann().state().chat_log.height(), before + 1);
  EXPECT_EQ(chat_lines(ann(), "forged"), 0);
}

TEST_F(ChatOnline, InAMeetingTheDeadHearOnlyEachOther) {
  log_in_all({"Ann", "Bob", "Cy", "Dee"});
  host_session();
  for (size_t i = 1; i < peers.size(); ++i) join(*peers[i]);
  ASSERT_TRUE(until([&] { return all_in_lobby(); }));
  for (auto& p : peers) {
    p->state().players = eng::Grid(players_col::round_width, 0);
    for (const char* name : {"Ann", "Bob", "Cy", "Dee"}) {
      const bool dead = std::string(name) == "Cy" || std::string(name) == "Dee";
      p->state().players.add_row({name, 43, 0, team_crew, -1, dead ? 1 : 0});
    }
    p->go(rm_map1);
  }
  frame(5);
  send_chat_line(peers[2]->rt, "from the dead");
  send_chat_line(bob().rt, "from the living");
  ASSERT_TRUE(until([&] { return chat_lines(*peers[3], "from the dead") == 1 && chat_lines(ann(), "from the living") == 1; }));
  ASSERT_TRUE(until([&] { return chat_lines(*peers[2], "from the living") == 1 && chat_lines(*peers[3], "from the living") == 1; }));
  frame(60);
  EXPECT_EQ(chat_lines(ann(), "from the dead"), 0);
  EXPECT_EQ(chat_lines(bob(), "from the dead"), 0);
}

TEST_F(ChatOnline, BrowsersInTheHubChatWithoutHeads) {
  log_in_all({"Ann", "Bob", "Cy"});
  for (auto& p : peers) p->go(rm_join);
  frame(5);
  send_chat_line(ann().rt, "anyone?");
  ASSERT_TRUE(until([&] { return chat_lines(bob(), "anyone?") == 1 && chat_lines(*peers[2], "anyone?") == 1; }));
  EXPECT_EQ(bob().state().chat_log.num(chat_log_col::colour, 0), -1);
  EXPECT_EQ(chat_lines(ann(), "anyone?"), 1);
  // The player list of a browser: the others, each once.
  JoinFields* j = join_screen(bob().rt);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(j->panels.players_list.height(), 2);
  std::set<std::string> names = {j->panels.players_list.get(0, 0).str(), j->panels.players_list.get(0, 1).str()};
  EXPECT_EQ(names, (std::set<std::string>{"Ann", "Cy"}));
}

}  // namespace
}  // namespace game::testing
