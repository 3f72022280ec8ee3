// The round's flow with whole game clients and our service in one process:
// the deal and the banner of the round start, a meeting with its votes and
// the ejection that decides the round, a member who leaves mid-vote, and
// playing again from the end screen. The lobby's part (the roster, the
// session keys, the countdown's end) is played by the tests.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/round/online_fixture.h"
#include "tests/round/pixels.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

// Runs several whole clients side by side and checks each one's own copy of the round. A test
// first calls gather_with_keys, then takes one of two ways in: countdown_end starts the Fade on
// every client, so the deal and the banner really run, while to_the_round skips both and puts
// everybody on the map with teams filled in. From there single peers send messages or press keys,
// and until steps the clients until all of them show the outcome. The first name gathered is the
// host, so the order of names matters.
class FlowOnline : public PeersTest {
 protected:
  // `drawn`: whether the clients draw their frames (only pixel checks need it).
  void gather_with_keys(std::initializer_list<const char*> names, bool drawn = false) {
    gather(names, "airlock_flow");
    if (!drawn)
      for (auto& p : peers) p->without_drawing();
    const std::string section = std::to_string(session);
    game::ClientRoutines& host = peers[0]->client();
    host.cvn_ini_game_write(section, "players", 12);
    host.cvn_ini_game_write(section, "imposters", 1);
    host.cvn_ini_game_write(section, "inprogress", 0);
    // The host flag decides who deals: the host's Fade sends the team messages and the others wait
    // for them, so exactly one peer may hold it.
    for (size_t i = 1; i < peers.size(); ++i) peers[i]->state().host = 0;
    peers[0]->state().host = 1;
    // A failed ASSERT leaves only this helper. The calling test runs on, so later failures may
    // stem from this one.
    ASSERT_TRUE(until([&] { return all_mirror(); })) << "mirroring in the lobby";
  }
  // The roster with the round's columns, the own row last, as the lobby
  // leaves it; `teams` by name (0 when dealt).
  void roster(Peer& p, const std::map<std::string, int>& teams) {
    game::State& s = p.state();
    s.players = eng::Grid(col::round_width, 0);
    // Every client gets the same order, the reverse of peers: Ann, Bob, Cy, Dee become Dee, Cy,
    // Bob, Ann. Creating the Fade then moves each client's own row to the front; to_the_round
    // creates none.
    for (auto it = peers.rbegin(); it != peers.rend(); ++it) {
      Peer& q = **it;
      const auto team = teams.find(q.name);
      s.players.add_row({eng::Value(q.name), q.state().colour, 0, team == teams.end() ? 0 : team->second, -1});
    }
  }
  // The countdown's end on every client at once.
  void countdown_end(int mode, const std::map<std::string, int>& teams = {}) {
    for (auto& p : peers) {
      p->state().mode = mode;
      roster(*p, teams);
      const auto own = teams.find(p->name);
      p->state().team = own == teams.end() ? 0 : own->second;
      // set_team counts the teams received. Starting from 0 makes the Fade hold until the count
      // reaches the number of rows.
      p->state().set_team = 0;
      // Comes last because the Fade works on the roster as soon as it is created.
      start_fade(p->rt);
    }
  }
  // Everybody on the map with `imposter` the one of team 1.
  void to_the_round(const std::string& imposter, int mode = game::mode_random) {
    std::map<std::string, int> teams;
    // With a single imposter, one ejection is enough to decide the round.
    for (auto& p : peers) teams[p->name] = p->name == imposter ? 1 : -1;
    for (auto& p : peers) {
      p->state().mode = mode;
      roster(*p, teams);
      p->state().team = teams[p->name];
      // Set as if every team message had arrived, since nobody deals on this way in.
      p->state().set_team = static_cast<int>(peers.size());
      p->state().start = game::start_begun;  // as the countdown's end leaves it
      p->go(rm_map1);
    }
    ASSERT_TRUE(until([&] { return all([](Peer& p) { return p.rt.room_name() == rm_map1; }) && all_mirror(); }))
        << "on the map";
  }
  // Needs a controller in the peer's room, so call it only after to_the_round.
  ControllerFields& fields(Peer& p) { return controller_fields(*find_controller(p.rt)); }
  // Looks the row up by name because the same player can stand in different rows on different
  // clients.
  double cell(Peer& p, const std::string& name, int column) {
    const eng::Grid& g = p.state().players;
    return g.num(column, g.find(col::name, eng::Value(name)));
  }
  // Takes two frames, one with the key down and one after its release, so a following press counts
  // as a new one.
  void press(Peer& p, int key) {
    p.rt.input().key_down(key);
    frame();
    p.rt.input().key_up(key);
    frame();
  }
  Peer& peer(const std::string& name) {
    for (auto& p : peers)
      if (p->name == name) return *p;
    // An unknown name gives the host, not a failure, so spell names as they were gathered.
    return *peers[0];
  }
};

// Round start online ---------------------------------------------------------------

using RoundStartOnline = FlowOnline;

TEST_F(RoundStartOnline, OneImposterTheSameEverywhereAndTheBannerHoldsTwoSeconds) {
  gather_with_keys({"Ann", "Bob", "Cy", "Dee"}, true);
  countdown_end(game::mode_random);
  for (auto& p : peers) EXPECT_EQ(p->state().players.get(col::name, 0).str(), p->name);  // own row first
  std::map<std::string, int> banner_frames;
  std::map<std::string, bool> lineup_checked;
  // The condition also samples the banner on its way, so the exact count checked below relies on
  // it running once per frame.
  ASSERT_TRUE(until([&] {
    for (auto& p : peers) {
      game::State& s = p->state();
      // The title's colour depends on the own team, so a client is sampled only once all four
      // teams and its own are in.
      if (p->rt.room_name() != rm_map1 || s.set_team != 4 || s.team == 0) continue;
      const int vw = s.width;
      const bool crew = s.team == game::team_crew;
      // The crew's title is blue and the imposter's red, searched in a box 120 px wide around the
      // middle of the view.
      const int title = crew ? count_near(p->frame(), vw / 2 - 60, 30, 120, 22, 0, 0, 255)
                             : count_near(p->frame(), vw / 2 - 60, 30, 120, 22, 255, 0, 0);
      if (title > 30) {
        ++banner_frames[p->name];
        if (!lineup_checked[p->name]) {
          lineup_checked[p->name] = true;
          // The own figure in front; the fourth figure only for crew.
          EXPECT_GT(mixed_pixels(p->frame(), vw / 2 - 18, 206, 36, 44), 40) << p->name;
          // lineup_place puts the fourth figure 80 px right of the first and 30 px higher; this
          // box, 64 to 96 px right of the middle, is centred on it. A lone imposter has no fourth
          // figure.
          const int fourth = mixed_pixels(p->frame(), vw / 2 + 64, 178, 32, 40);
          if (crew) {
            EXPECT_GT(fourth, 40) << p->name;
          } else {
            EXPECT_EQ(fourth, 0) << p->name;
          }
        }
      }
    }
    return all([](Peer& p) { return p.rt.room_name() == rm_map1 && !p.rt.exists_kind(kinds::Fade); });
  })) << "into the round";
  // The same deal everywhere: exactly one of team 1.
  std::vector<double> teams;
  // The host's roster is the reference. Reading by name gives vectors in one order whatever each
  // client's row order is.
  for (const char* n : {"Ann", "Bob", "Cy", "Dee"}) teams.push_back(cell(*peers[0], n, col::team));
  EXPECT_EQ(std::count(teams.begin(), teams.end(), 1.0), 1);
  EXPECT_EQ(std::count(teams.begin(), teams.end(), -1.0), 3);
  for (auto& p : peers) {
    std::vector<double> here;
    for (const char* n : {"Ann", "Bob", "Cy", "Dee"}) here.push_back(cell(*p, n, col::team));
    EXPECT_EQ(here, teams) << p->name;
    EXPECT_EQ(p->state().team, cell(*p, p->name, col::team)) << p->name;
    // The hold starts at 120 and the first frame with all teams in already takes it to 119, hence
    // two seconds less one frame.
    EXPECT_EQ(banner_frames[p->name], 119) << p->name;
    EXPECT_EQ(p->rt.count(kinds::Surface), 1) << p->name;
  }
}

TEST_F(RoundStartOnline, ChosenSidesSendNoTeams) {
  gather_with_keys({"Ann", "Bob", "Cy", "Dee"});
  int dealt = 0;
  // Replaces the handler on every client, so a team message would be counted here instead of being
  // applied.
  for (auto& p : peers)
    game::p2p_handlers(p->rt).get_team = [&](eng::Runtime&, int64_t, const std::string&, int) { ++dealt; };
  countdown_end(game::mode_chosen, {{"Ann", -1}, {"Bob", 1}, {"Cy", -1}, {"Dee", -1}});
  ASSERT_TRUE(until([&] { return all([](Peer& p) { return p.rt.room_name() == rm_map1 && !p.rt.exists_kind(kinds::Fade); }); }));
  EXPECT_EQ(dealt, 0);
  for (auto& p : peers) {
    // The count still reaches 4, or the Fade would wait for teams that nobody sends.
    EXPECT_EQ(p->state().set_team, 4);
    EXPECT_EQ(p->state().team, p->name == "Bob" ? 1 : -1);
  }
}

TEST_F(RoundStartOnline, TheHostGoneAfterTheCountdownEndsEveryRoundAsDisconnected) {
  gather_with_keys({"Ann", "Bob", "Cy", "Dee"});
  countdown_end(game::mode_random);
  // No frame has run since countdown_end, and the host would deal only in its Fade's fifth frame.
  peers[0]->client().cvn_logout();  // before its deal at full black
  // The joiners' Fades may wait up to teams_wait_limit for the deal, so the limit given here has
  // to outlast that.
  ASSERT_TRUE(until([&] {
    for (size_t i = 1; i < peers.size(); ++i) {
      EndScreenFields* e = end_screen(peers[i]->rt);
      if (!e || e->text != "Most players#disconnected") return false;
    }
    return true;
  }, 2000)) << "at the end screens";
  for (size_t i = 1; i < peers.size(); ++i) {
    EXPECT_EQ(peers[i]->state().result, game::result_disconnected);
    // A disconnected round counts as neither won nor lost.
    EXPECT_EQ(peers[i]->state().games_won + peers[i]->state().games_lost, 0);
  }
}

// Meetings online -------------------------------------------------------------------

using MeetingOnline = FlowOnline;

TEST_F(MeetingOnline, AReportOpensItEverywhereAndThreeVotesEjectTheImposter) {
  gather_with_keys({"Ann", "Bob", "Cy", "Dee"});
  to_the_round("Ann");
  // A message to the session reaches its sender too, so Bob's own meeting opens the same way as
  // the others'.
  peer("Bob").client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  ASSERT_TRUE(until([&] { return all([&](Peer& p) { return fields(p).enable_chat_window == 1; }); })) << "opened";
  // A vote under another's name counts nowhere; a doubled one once.
  peer("Cy").client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {"Bob", "Cy"});
  for (int i = 0; i < 2; ++i) peer("Bob").client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {"Bob", "Ann"});
  double spread = 0;
  auto clocks_agree = [&] {
    double lo = 99, hi = -1;
    for (auto& p : peers) {
      lo = std::min(lo, fields(*p).vote_seconds);
      hi = std::max(hi, fields(*p).vote_seconds);
    }
    spread = std::max(spread, hi - lo);
  };
  for (int i = 0; i < 60; ++i) {
    frame();
    clocks_agree();
  }
  for (auto& p : peers) {
    // A sum of 1 means only Bob's row is marked as voted. His doubled vote gives Ann 1, not 2, and
    // Cy's message gives Cy nothing.
    EXPECT_EQ(p->state().players.column_sum(col::voted), 1) << p->name;
    EXPECT_EQ(cell(*p, "Ann", col::votes_received), 1) << p->name;
    EXPECT_EQ(cell(*p, "Cy", col::votes_received), 0) << p->name;
  }
  peer("Cy").client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {"Cy", "Ann"});
  peer("Dee").client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {"Dee", "Ann"});
  // The -1 names no player. It completes the four votes, three of which are against Ann.
  peer("Ann").client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {"Ann", -1});
  ASSERT_TRUE(until([&] {
    // Clocks are compared only while the voting runs on every client; after that they need not
    // agree.
    if (all([&](Peer& p) { return fields(p).vote_end == 0; })) clocks_agree();
    return all([&](Peer& p) { return fields(p).vote_end != 0; });
  })) << "the voting ends";
  EXPECT_LE(spread, 1);
  ASSERT_TRUE(until([&] { return all([](Peer& p) { return p.state().result == game::result_crew_won; }); }))
      << "the imposter ejected";
  EXPECT_EQ(peer("Ann").state().games_lost, 1);
  for (const char* n : {"Bob", "Cy", "Dee"}) {
    EXPECT_EQ(peer(n).state().games_won, 1) << n;
    EXPECT_EQ(peer(n).state().wins_as_tamsel, 1) << n;
  }
  ASSERT_TRUE(until([&] { return all([](Peer& p) { return p.rt.room_name() == rm_end; }); }, 60));
}

TEST_F(MeetingOnline, AMemberLeavingMidVoteCountsAsDeadAndItsSelectionGoes) {
  gather_with_keys({"Ann", "Bob", "Cy", "Dee"});
  to_the_round("Ann");
  peer("Cy").client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  ASSERT_TRUE(until([&] { return all([&](Peer& p) { return fields(p).enable_chat_window == 1; }); })) << "opened";
  // Bob has Dee's row selected when Dee goes.
  ControllerFields& bob = fields(peer("Bob"));
  // Sets the selection directly instead of clicking. The index comes from Bob's own roster, as
  // vote_for refers to his rows.
  bob.vote_for = peer("Bob").state().players.find(col::name, eng::Value("Dee"));
  bob.button_vote_alpha = 1;
  peer("Dee").client().cvn_logout();
  ASSERT_TRUE(until([&] { return bob.vote_for == eng::Value(-1); })) << "the selection dropped";
  EXPECT_EQ(bob.button_vote_alpha, 0);
  // Nobody votes in this test, so the voting has to run out by itself.
  ASSERT_TRUE(until([&] { return bob.vote_end != 0; }, 1000)) << "the vote clock ends it";
  // Dee's row stays in the roster of those remaining, marked dead.
  for (const char* n : {"Ann", "Bob", "Cy"}) EXPECT_EQ(cell(peer(n), "Dee", col::dead), 1) << n;
}

// Play again online -------------------------------------------------------------------

class PlayAgainOnline : public FlowOnline {
 protected:
  // A decided round of three: everybody at the end screen, the joiners in
  // the hub.
  void decided(int mode) {
    gather_with_keys({"Ann", "Bob", "Cy"});
    to_the_round("Bob", mode);
    for (auto& p : peers) {
      // Records the result directly, without a meeting; the Fade then leads to the end screen.
      record_result(p->rt, game::result_crew_won);
      start_fade(p->rt);
    }
    // Only the joiners must have left the session. The host keeps it, which is what lets them come
    // back to the same one.
    ASSERT_TRUE(until([&] {
      return all([&](Peer& p) { return p.rt.room_name() == rm_end; }) &&
             peer("Bob").client().cvn_session_current_id() != session &&
             peer("Cy").client().cvn_session_current_id() != session;
    })) << "at the end screens";
  }
  // The room alone is not enough: the peer must also be back in the round's session.
  bool in_lobby(Peer& p) { return p.rt.room_name() == rm_lobby && p.client().cvn_session_current_id() == session; }
};

TEST_F(PlayAgainOnline, TheJoinersWaitInTheHubAndComeBackAsTheHostReopens) {
  decided(game::mode_random);
  // Bob asks before the host reopens and Cy only afterwards, which covers both ways back.
  press(peer("Bob"), eng::key::space);
  ASSERT_EQ(end_screen(peer("Bob").rt)->sub_menu, 1);  // waiting for the host
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(peer("Bob").rt.room_name(), rm_end);
  press(peer("Ann"), eng::key::space);
  EXPECT_EQ(peer("Ann").rt.room_name(), rm_lobby);
  ASSERT_TRUE(until([&] { return in_lobby(peer("Bob")); })) << "Bob back at once";
  // Cy has pressed nothing yet, so the news changes only its start state and leaves it on the end
  // screen.
  ASSERT_TRUE(until([&] { return peer("Cy").state().start == game::start_idle; })) << "Cy told";
  EXPECT_EQ(peer("Cy").rt.room_name(), rm_end);
  press(peer("Cy"), eng::key::space);
  ASSERT_TRUE(until([&] { return in_lobby(peer("Cy")); })) << "Cy rejoins at once";
  for (auto& p : peers) EXPECT_EQ(p->state().result, game::result_none) << p->name;
}

TEST_F(PlayAgainOnline, ASessionAlreadyInProgressTurnsTheJoinerAway) {
  decided(game::mode_random);
  press(peer("Ann"), eng::key::space);
  ASSERT_TRUE(until([&] { return peer("Cy").state().start == game::start_idle; })) << "Cy told";
  const std::string section = std::to_string(session);
  peer("Ann").client().cvn_ini_game_write(section, "inprogress", 1);
  // Cy must see the new value before pressing, or it could still join on the old 0.
  ASSERT_TRUE(until([&] { return peer("Cy").client().cvn_ini_game_read(section, "inprogress") == eng::Value(1); }));
  press(peer("Cy"), eng::key::space);
  ASSERT_TRUE(until([&] { return peer("Cy").rt.room_name() == game::rm_join; })) << "to the session browser";
  // A session in progress is reported with the same text as a full one.
  EXPECT_EQ(peer("Cy").state().error, game::error_text(game::error_session_full));
  ASSERT_TRUE(until([&] { return peer("Cy").client().cvn_session_current_id() != session; })) << "back in the hub";
}

TEST_F(PlayAgainOnline, ChosenSidesSendEveryoneToTheModeScreen) {
  decided(game::mode_chosen);
  for (auto& p : peers) press(*p, eng::key::space);
  // They stay there, the host too: it waits in the hub.
  for (int i = 0; i < 60; ++i) frame();
  // Unlike in random mode, the host does not reopen the session, so nobody may still be in it.
  for (auto& p : peers) {
    EXPECT_EQ(p->rt.room_name(), game::rm_team) << p->name;
    EXPECT_NE(p->client().cvn_session_current_id(), session) << p->name;
  }
}

}  // namespace
}  // namespace world::testing
