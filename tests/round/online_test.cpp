// Three whole game clients and our service in one process, over loopback:
// they share a session, walk the lobby and the map, and each shows the
// others as the values they publish say.
#include "tests/round/online_fixture.h"

namespace world::testing {
namespace {

class RoundOnline : public PeersTest {
 protected:
  void SetUp() override { gather({"Ann", "Bob", "Cy"}, "airlock_online"); }

  Peer& ann() { return *peers[0]; }
  Peer& bob() { return *peers[1]; }
  Peer& cy() { return *peers[2]; }
};

TEST_F(RoundOnline, PlayersShowOneAnotherInTheirColoursHatsAndTeams) {
  bob().state().hat = 105;
  bob().state().team = game::team_imposter;
  ann().state().team = game::team_imposter;
  cy().state().team = game::team_crew;
  ASSERT_TRUE(until([&] { return all_mirror(); })) << "mirroring in the lobby";
  EXPECT_EQ(ann().rt.room_name(), rm_lobby);
  // Each Player took its colour's walk sprite, and the others show it.
  EXPECT_NE(ann().rt.first(kinds::Player)->sprite, bob().rt.first(kinds::Player)->sprite);
  ASSERT_TRUE(until([&] { return peer_hat(ann().state(), ann().client(), bob().id()) == 105; }));
  EXPECT_EQ(peer_hat(cy().state(), cy().client(), bob().id()), 105);
  EXPECT_EQ(peer_hat(bob().state(), bob().client(), ann().id()), -1);  // none
  // Bob is an imposter: red to a fellow imposter, white to crew.
  ASSERT_TRUE(until([&] { return peer_team(ann().client(), bob().id()) == 1; }));
  EXPECT_EQ(name_colour(true, peer_team(ann().client(), bob().id()), ann().state().team, true), 255u);
  EXPECT_EQ(name_colour(true, peer_team(cy().client(), bob().id()), cy().state().team, true), 0xFFFFFFu);
  EXPECT_EQ(peer_team(bob().client(), cy().id()), -1);

  // Bob walks: the others see him animated, and standing again after.
  bob().rt.input().pointer_down(0, 10, 10);
  ASSERT_TRUE(until([&] { return ann().remote(bob())->anim_speed == 0.3; })) << "walking";
  EXPECT_GE(ann().remote(bob())->frame, 1);
  bob().rt.input().pointer_up(0, 10, 10);
  ASSERT_TRUE(until([&] { return ann().remote(bob())->anim_speed == 0 && cy().remote(bob())->frame == 0; }));
}

TEST_F(RoundOnline, APlayerInAnotherRoomIsParkedAndTheSpectatorSkipsIt) {
  ASSERT_TRUE(until([&] { return all_mirror(); }));
  ann().go(rm_map1);
  bob().go(rm_map1);
  ASSERT_TRUE(until([&] {
    eng::Instance* c = ann().remote(cy());
    return c && parked(*c) && mirrors(ann(), bob());
  })) << "Cy parked on Ann's map";
  // Ann dies: her camera watches Bob, and act never lands on Cy.
  ann().rt.destroy(*ann().rt.first(kinds::Player));
  for (int i = 0; i < 5; ++i) {
    ann().rt.input().key_down(round_key::act);
    frame();
    ann().rt.input().key_up(round_key::act);
    frame();
    EXPECT_EQ(ann().rt.view(0).follow, ann().remote(bob())->id);
  }
  cy().go(rm_map1);
  ASSERT_TRUE(until([&] { return !parked(*ann().remote(cy())); })) << "Cy arrives";
}

TEST_F(RoundOnline, TheHostTestAndDropsHold) {
  ASSERT_TRUE(until([&] { return all_mirror(); }));
  bob().client().cvn_p2p_send(game::p2p_setting, game::p2p_target_session, {"Move speed", 1});
  ann().client().cvn_p2p_send(game::p2p_setting, game::p2p_target_session, {"Voting time", -1});
  // A peer's unknown id and malformed messages.
  bob().client().cvn_p2p_send(99, game::p2p_target_session, {1, 2});
  bob().client().cvn_p2p_send(game::p2p_team, game::p2p_target_session, {"Ann", 7});
  bob().client().cvn_p2p_send(game::p2p_door, game::p2p_target_session, {"door"});
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (p->settings.empty()) return false;
    return true;
  }));
  for (int i = 0; i < 30; ++i) frame();
  const std::string from_ann = std::to_string(ann().id()) + " Voting time -1";
  for (auto& p : peers) {
    EXPECT_EQ(p->settings, std::vector<std::string>{from_ann}) << p->name;
    EXPECT_TRUE(p->rt.running());
    int unknown = 0, dropped = 0;
    for (const std::string& line : p->rt.platform().debug_lines()) {
      unknown += line == "Unknown p2p message with message id 99 received!";
      dropped += line.starts_with("Dropped p2p message");
    }
    EXPECT_EQ(unknown, 1) << p->name;
    EXPECT_GE(dropped, 2) << p->name;  // the bad team and the bad door
  }
  EXPECT_EQ(ann().state().set_team, 0);  // the malformed team message changed nothing
  EXPECT_TRUE(all_mirror());
}

// Kills online -------------------------------------------------------------------

class KillsOnline : public RoundOnline {
 protected:
  // Everybody on the map with the round's roster: Ann the imposter, Bob,
  // Cy and the absent Dee crew.
  void to_the_round(int mode = game::mode_random) {
    ASSERT_TRUE(until([&] { return all_mirror(); }));
    for (auto& p : peers) {
      game::State& s = p->state();
      s.mode = mode;
      s.team = p->name == "Ann" ? game::team_imposter : game::team_crew;
      s.players = eng::Grid(game::players_col::round_width, 0);
      for (const char* n : {"Ann", "Bob", "Cy", "Dee"})
        s.players.add_row({eng::Value(n), 43, 0, std::string(n) == "Ann" ? 1 : -1, -1, 0, 0, 0});
      p->go(rm_map1);
    }
    ASSERT_TRUE(until([&] {
      for (auto& p : peers)
        if (p->rt.room_name() != rm_map1) return false;
      return all_mirror();
    })) << "on the map";
  }
  double cell(Peer& p, const char* name, int col) {
    const eng::Grid& g = p.state().players;
    return g.num(col, g.find(game::players_col::name, eng::Value(name)));
  }
  // Until positions travel, Ann stands beside her copy of the victim.
  void ann_kills(Peer& victim) {
    eng::Instance* copy = ann().remote(victim);
    ASSERT_NE(copy, nullptr);
    eng::Instance& own = *ann().rt.first(kinds::Player);
    copy->x = own.x + 10;
    copy->y = own.y;
    ASSERT_EQ(check_player(ann().rt), copy->id);
    use_player(ann().rt, *copy);
  }
};

TEST_F(KillsOnline, AKillReachesEveryClientAndTheNextOneDecides) {
  to_the_round();
  ann_kills(bob());
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (cell(*p, "Bob", game::players_col::dead) != 1) return false;
    return bob().rt.first(kinds::Player) == nullptr;
  })) << "the kill applied";
  EXPECT_EQ(cell(ann(), "Bob", game::players_col::ally), 0);  // the killer's echo finds no copy
  EXPECT_EQ(cell(bob(), "Bob", game::players_col::ally), 1);
  EXPECT_EQ(cell(cy(), "Bob", game::players_col::ally), 1);
  EXPECT_EQ(ann().remote(bob()), nullptr);
  EXPECT_EQ(cy().remote(bob()), nullptr);
  EXPECT_EQ(bob().rt.view(0).follow, bob().remote(ann())->id);  // Bob watches his killer
  for (auto& p : peers) EXPECT_EQ(p->state().result, game::result_none) << p->name;
  // Ann may act again once the cooldown is over.
  controller_fields(*find_controller(ann().rt)).time_to_kill = cooldown_ready;
  ann_kills(cy());
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (p->state().result != game::result_imposters_won) return false;
    return true;
  })) << "the round decided";
  EXPECT_EQ(ann().state().games_won, 1);
  EXPECT_EQ(bob().state().games_lost, 1);
  EXPECT_EQ(cy().state().games_lost, 1);
}

TEST_F(KillsOnline, AKillFromCrewChangesNoClient) {
  to_the_round();
  bob().client().cvn_p2p_send(game::p2p_kill, game::p2p_target_session, {"Cy"});
  cy().client().cvn_p2p_send(game::p2p_time, game::p2p_target_session, {-1, -1, 1});
  for (int i = 0; i < 60; ++i) frame();
  for (auto& p : peers) {
    EXPECT_EQ(cell(*p, "Cy", game::players_col::dead), 0) << p->name;
    EXPECT_NE(controller_fields(*find_controller(p->rt)).minutes, -1) << p->name;
  }
  EXPECT_NE(cy().rt.first(kinds::Player), nullptr);
}

}  // namespace
}  // namespace world::testing
