// Whole game clients (three, four for the clock) and our service in one
// process, over loopback: they share a session, walk the lobby and the
// map, and each shows the others as the values they publish say; kills,
// infections, bodies and knives reach every client, and the round clocks
// keep together.
#include <algorithm>
#include <cmath>

#include "tests/round/online_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "frontend/frontend.h"
#include "net/runtime_host.h"
#include "round/round.h"
#include "service/service.h"
#include "tests/core/scratch_dir.h"

namespace world::testing {
namespace {

class RoundOnline : public PeersTest {
 protected:
  void SetUp() override { gather({"Ann", "Bob", "Cy"}, "airlock_online"); }

  // Steps until `holds` holds on every client.
  bool on_every_client(const std::function<bool(Peer&)>& holds, int frames = 3000) {
    return until([&] { return all(holds); }, frames);
  }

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
  ASSERT_TRUE(on_every_client([&](Peer& p) { return !p.settings.empty(); }));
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

TEST_F(RoundOnline, LeaveFromTheLobbySendsTheColourBackAndLogsOut) {
  ASSERT_TRUE(until([&] { return all_mirror(); }));
  // What reaches Ann's dispatcher.
  std::vector<std::string> colours;
  auto dispatch = ann().state().frontend.p2p_send_msg;
  ann().state().frontend.p2p_send_msg = [&](eng::Runtime& rt, int id, int64_t sender,
                                            const std::vector<eng::Value>& v) {
    if (id == game::p2p_colours) {
      std::string line = std::to_string(sender);
      for (const eng::Value& a : v) line += " " + a.str();
      colours.push_back(line);
    }
    dispatch(rt, id, sender, v);
  };
  const int64_t bob_id = bob().id();
  const int walk = bob().rt.first(kinds::Player)->sprite;
  // The pause key, then a tap on Leave.
  bob().rt.input().key_down(round_key::menu);
  frame();
  bob().rt.input().key_up(round_key::menu);
  frame();
  ASSERT_EQ(controller_fields(*find_controller(bob().rt)).enable_pause_menu, 1);
  const double vw = bob().state().width;
  bob().rt.input().pointer_down(0, vw / 2, 220);
  frame();
  bob().rt.input().pointer_up(0, vw / 2, 220);
  frame();
  ASSERT_TRUE(until([&] { return !colours.empty() && ann().client().cvn_other_count() == 1; }, 300)) << "Bob gone";
  EXPECT_EQ(colours, std::vector<std::string>{std::to_string(bob_id) + " -1 " + std::to_string(walk)});
  EXPECT_EQ(bob().rt.room_name(), game::rm_main);
  EXPECT_FALSE(bob().client().cvn_info_isloggedin());
  EXPECT_EQ(bob().state().players.height(), 0);
}

// Kills online -------------------------------------------------------------------

class KillsOnline : public RoundOnline {
 protected:
  struct Member {
    const char* name;
    int team;
  };
  // Everybody on the map with the round's roster: by default Ann the
  // imposter, Bob, Cy and the absent Dee crew.
  void to_the_round(int mode = game::mode_random,
                    std::vector<Member> roster = {{"Ann", 1}, {"Bob", -1}, {"Cy", -1}, {"Dee", -1}}) {
    ASSERT_TRUE(until([&] { return all_mirror(); }));
    for (auto& p : peers) {
      game::State& s = p->state();
      s.mode = mode;
      s.players = eng::Grid(game::players_col::round_width, 0);
      for (const Member& m : roster) {
        s.players.add_row({eng::Value(m.name), 43, 0, m.team, -1, 0, 0, 0});
        if (p->name == m.name) s.team = m.team;
      }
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
  // Ann's copy of the victim stands beside her and the others' a long way
  // off, for this frame (the mirroring moves them back at the next).
  void ann_kills(Peer& victim) {
    eng::Instance* copy = ann().remote(victim);
    ASSERT_NE(copy, nullptr);
    eng::Instance& own = *ann().rt.first(kinds::Player);
    for (eng::Instance* o : ann().rt.instances(kinds::OtherPlayer)) o->x = own.x + 300;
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
  ASSERT_TRUE(on_every_client([](Peer& p) { return p.state().result == game::result_imposters_won; }))
      << "the round decided";
  EXPECT_EQ(ann().state().games_won, 1);
  EXPECT_EQ(bob().state().games_lost, 1);
  EXPECT_EQ(cy().state().games_lost, 1);
}

TEST_F(KillsOnline, EveryClientShowsTheBodyInTheVictimsColour) {
  to_the_round();
  const int body = sprite_sibling(bob().rt, bob().rt.first(kinds::Player)->sprite, "walk", "dead");
  ASSERT_GE(body, 0);
  ann_kills(bob());
  ASSERT_TRUE(on_every_client([](Peer& p) { return p.rt.count(kinds::DeadPlayer) == 1; }))
      << "the body on every client";
  eng::Instance& own = *ann().rt.first(kinds::DeadPlayer);
  for (auto& p : peers) {
    eng::Instance& b = *p->rt.first(kinds::DeadPlayer);
    EXPECT_EQ(b.sprite, body) << p->name;
    EXPECT_NEAR(b.x, own.x, 0.01) << p->name;
    EXPECT_NEAR(b.y, own.y, 0.01) << p->name;
  }
  // Bob's own client made one splatter where he stood, and only one.
  EXPECT_LE(bob().rt.count(kinds::BloodSplatter), 1);
}

// A remote player is shown between whole pixels while it glides; the
// body made where it is shown stands at one place on every client.
TEST_F(KillsOnline, ABodyMadeBetweenWholePixelsStandsAtOnePlaceEverywhere) {
  to_the_round();
  eng::Instance* copy = ann().remote(bob());
  ASSERT_NE(copy, nullptr);
  eng::Instance& own = *ann().rt.first(kinds::Player);
  for (eng::Instance* o : ann().rt.instances(kinds::OtherPlayer)) o->x = own.x + 300;
  copy->x = own.x + 10.6;
  copy->y = own.y - 0.0000001;
  const double x = own.x + 11, y = own.y;
  ASSERT_EQ(check_player(ann().rt), copy->id);
  use_player(ann().rt, *copy);
  ASSERT_TRUE(on_every_client([](Peer& p) { return p.rt.count(kinds::DeadPlayer) == 1; }))
      << "the body on every client";
  const eng::Instance& made = *ann().rt.first(kinds::DeadPlayer);
  for (auto& p : peers) {
    const eng::Instance& b = *p->rt.first(kinds::DeadPlayer);
    EXPECT_EQ(b.x, made.x) << p->name;
    EXPECT_EQ(b.y, made.y) << p->name;
  }
  EXPECT_EQ(made.x, x);
  EXPECT_EQ(made.y, y);
}

TEST_F(KillsOnline, AnInfectionReachesEveryClientAndTheLastOneDecides) {
  to_the_round(game::mode_infected, {{"Ann", 1}, {"Bob", -1}, {"Cy", -1}});
  for (auto& p : peers) {
    ControllerFields& c = controller_fields(*find_controller(p->rt));
    c.minutes = 1;
    c.seconds = 0;
  }
  ann_kills(bob());
  ASSERT_TRUE(on_every_client([&](Peer& p) { return cell(p, "Bob", game::players_col::team) == 1; }))
      << "the infection applied";
  for (auto& p : peers) {
    const ControllerFields& c = controller_fields(*find_controller(p->rt));
    EXPECT_GE(c.minutes * 60 + c.seconds, 119) << p->name;  // back to 2:00
    EXPECT_EQ(cell(*p, "Bob", game::players_col::dead), 0) << p->name;
    // The others read "Bob is infected"; Bob himself knows.
    const bool notice = p->state().players_infected.find(game::notice_col::name, eng::Value("Bob")) >= 0;
    EXPECT_EQ(notice, p->name != "Bob") << p->name;
  }
  eng::Instance* zombie = bob().rt.first(kinds::Player);
  ASSERT_NE(zombie, nullptr);  // the infected keep playing
  EXPECT_EQ(bob().client().cvn_self_name(), "Bob");
  EXPECT_EQ(bob().state().team, game::team_imposter);
  EXPECT_EQ(bob().state().media.sprite_name(zombie->sprite), "spr_zombie_walk");
  for (auto& p : peers) EXPECT_EQ(p->state().result, game::result_none) << p->name;

  controller_fields(*find_controller(ann().rt)).time_to_kill = cooldown_ready;
  ann_kills(cy());
  ASSERT_TRUE(on_every_client([](Peer& p) { return p.state().result == game::result_imposters_won; }))
      << "the last infection decides";
  EXPECT_EQ(ann().state().games_won, 1);
  EXPECT_EQ(bob().state().games_won, 1);  // infected by now, so on the winning side
  EXPECT_EQ(cy().state().games_won, 1);
}

TEST_F(KillsOnline, AKnifeRespawnsTheInfectedPlayerItHits) {
  to_the_round(game::mode_infected, {{"Ann", 1}, {"Bob", 1}, {"Cy", -1}});
  // Bob and Cy face each other across open floor of the meeting hall, Ann
  // stands out of the knife's way.
  ann().rt.first(kinds::Player)->y = 860;
  eng::Instance& bob_self = *bob().rt.first(kinds::Player);
  eng::Instance& cy_self = *cy().rt.first(kinds::Player);
  bob_self.x = 1640;
  bob_self.y = 980;
  cy_self.x = 1740;
  cy_self.y = 980;
  ASSERT_TRUE(until([&] {
    eng::Instance* b = cy().remote(bob());
    return b && std::abs(b->x - 1640) < 0.5 && std::abs(b->y - 980) < 0.5 &&
           peer_team(cy().client(), bob().id()) == game::team_imposter;
  })) << "Cy sees Bob where he stands";
  eng::Instance& target = *cy().remote(bob());
  ASSERT_EQ(check_player(cy().rt), target.id);
  use_player(cy().rt, target);
  bool hit = false;
  ASSERT_TRUE(on_every_client([&](Peer& p) {
    hit = hit || bob_self.x != 1640 || bob_self.y != 980;
    return hit && p.rt.count(kinds::DeadPlayer) == 1;
  }, 600)) << "the knife hit Bob and his body reached everyone";
  EXPECT_EQ(bob().state().team, game::team_imposter);  // respawned, still infected
  EXPECT_EQ(bob().rt.count(kinds::Knifethrow), 0);
  EXPECT_EQ(cell(ann(), "Bob", game::players_col::team), 1);
  for (auto& p : peers) EXPECT_EQ(p->state().result, game::result_none) << p->name;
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

// The round clock online ---------------------------------------------------------

class ClockOnline : public RoundOnline {
 protected:
  void SetUp() override { gather({"Ann", "Bob", "Cy", "Dee"}, "airlock_online"); }
};

// Each client's clock, watched every 60 fps frame: never more than one tick
// lower than at the frame before and never higher; and when it stopped.
struct ClockWatch {
  int last = -1;  // ticks left; -1 before the round
  int largest_jump = 0;
  bool rose = false;
  int stopped_at = -1;  // the frame
};

// The clock never shows a whole minute (1:01 is followed by 0:59), so a
// minute holds 59 ticks.
int ticks_left(const ControllerFields& c) { return static_cast<int>(c.minutes * 59 + c.seconds); }

TEST_F(ClockOnline, StaggeredStartsAndASlowClientStopTogether) {
  const int members = static_cast<int>(peers.size());
  // Each sends its clock to as many others as its session list counts.
  ASSERT_TRUE(on_every_client([&](Peer& p) {
    return p.client().cvn_session_player_count(p.client().cvn_session_current_id()) == members;
  })) << "the session lists";
  std::vector<int> reports(peers.size(), 0);
  for (size_t i = 0; i < peers.size(); ++i) {
    game::State& s = peers[i]->state();
    s.round_time = 2;
    s.players = eng::Grid(game::players_col::round_width, 0);
    for (const auto& p : peers)
      s.players.add_row({eng::Value(p->name), 43, 0, p->name == "Ann" ? 1 : -1, -1, 0, 0, 0});
    s.team = peers[i]->name == "Ann" ? game::team_imposter : game::team_crew;
    // Only the clocks are watched here: the clients draw nothing.
    peers[i]->rt.set_draw_backend(nullptr);
    s.drawing.renderer = nullptr;
    auto dispatch = s.frontend.p2p_send_msg;
    s.frontend.p2p_send_msg = [&reports, i, dispatch](eng::Runtime& rt, int id, int64_t sender,
                                                       const std::vector<eng::Value>& v) {
      reports[i] += id == game::p2p_report;
      dispatch(rt, id, sender, v);
    };
  }
  // The rounds start 0, 17, 35 and 50 frames apart; Dee steps at 30 fps.
  const int starts[] = {0, 17, 35, 50};
  Peer& slow = *peers[3];
  slow.rt.platform().measured_fps = 30;
  std::vector<ClockWatch> watch(peers.size());
  int widest = 0;  // ticks between the clocks furthest apart
  auto all_stopped = [&] {
    for (const ClockWatch& w : watch)
      if (w.stopped_at < 0) return false;
    return true;
  };
  for (int f = 0; f < 130 * 60 && !all_stopped(); ++f) {
    for (size_t i = 0; i < peers.size(); ++i) {
      Peer& p = *peers[i];
      if (f == starts[i]) p.go(rm_map1);
      if (&p == &slow && f % 2) continue;
      p.rt.step_frame();
      p.rt.platform().advance_us(&p == &slow ? 1000000 / 30 : 1000000 / 60);
    }
    usleep(500);
    for (size_t i = 0; i < peers.size(); ++i) {
      eng::Instance* ctl = peers[i]->rt.room_name() == rm_map1 ? find_controller(peers[i]->rt) : nullptr;
      ClockWatch& w = watch[i];
      if (!ctl || w.stopped_at >= 0) continue;
      const ControllerFields& c = controller_fields(*ctl);
      // Run out, or stopped by the meeting a report opened.
      if (c.minutes == -1) {
        w.stopped_at = f;
        continue;
      }
      const int now = ticks_left(c);
      if (w.last >= 0) {
        w.largest_jump = std::max(w.largest_jump, w.last - now);
        w.rose = w.rose || now > w.last;
      }
      w.last = now;
    }
    // Once every round runs and until the first stops, the clocks agree.
    int low = 1 << 30, high = -1;
    for (const ClockWatch& w : watch) {
      low = std::min(low, w.stopped_at >= 0 ? -1 : w.last);
      high = std::max(high, w.last);
    }
    if (low >= 0) widest = std::max(widest, high - low);
  }
  ASSERT_TRUE(all_stopped()) << "every clock stopped";
  // The last reports may still be on their way.
  until([&] { return std::count(reports.begin(), reports.end(), 0) == 0; }, 300);
  int first = watch[0].stopped_at, last = first;
  for (size_t i = 0; i < peers.size(); ++i) {
    EXPECT_LE(watch[i].largest_jump, 1) << peers[i]->name;
    EXPECT_FALSE(watch[i].rose) << peers[i]->name;
    first = std::min(first, watch[i].stopped_at);
    last = std::max(last, watch[i].stopped_at);
    EXPECT_GE(reports[i], 1) << peers[i]->name;
  }
  // Alone the slow client would fall a minute behind the others.
  EXPECT_LE(widest, 1) << "the clocks kept together";
  EXPECT_LE(last - first, 120) << "the clocks stopped within 2 s";
}

}  // namespace
}  // namespace world::testing

// Map objects online ----------------------------------------------------------------

namespace world::testing {
namespace {

// Ann the imposter, Bob and Cy crew, on the map; the objects by their ids.
class ObjectsOnline : public KillsOnline {
 protected:
  static constexpr eng::InstanceId door_id = 110103, other_door_id = 110104, v1_id = 110201, v2_id = 110202,
                                   c1_id = 110301, c2_id = 110302;
  eng::Instance& object(Peer& p, eng::InstanceId id) { return *p.rt.find(id); }
  double state_of(Peer& p, eng::InstanceId id) { return use_state(object(p, id)); }
  bool everywhere(eng::InstanceId id, double state) {
    for (auto& p : peers)
      if (state_of(*p, id) != state) return false;
    return true;
  }
  std::string savefile(Peer& p) {
    std::ifstream in(game::savefile_path(p.state()));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(ObjectsOnline, OnlineADoorOnePlayerClosesClosesOnEveryClient) {
  to_the_round();
  use_map_object(ann().rt, object(ann(), door_id));
  // Nothing changes before the echo, on the closer too.
  for (auto& p : peers) EXPECT_EQ(state_of(*p, door_id), use_free) << p->name;
  ASSERT_TRUE(until([&] { return everywhere(door_id, static_cast<double>(ann().id())); })) << "held";
  // Each client closes it from its own echo; the hold blocks the line
  // through the mouth everywhere.
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (object(*p, door_id).frame != 7) return false;
    return true;
  })) << "closed";
  frame();
  for (auto& p : peers) {
    const eng::Instance& d = object(*p, door_id);
    EXPECT_NE(p->rt.collision_line(d.x - 40, d.y, d.x + 40, d.y, door_kind), nullptr) << p->name;
    EXPECT_GT(door_fields(object(*p, door_id)).set_alarm, 0) << p->name;
  }
  // A crew member's door message does nothing.
  bob().client().cvn_p2p_send(game::p2p_door, game::p2p_target_session, {static_cast<double>(other_door_id)});
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_TRUE(everywhere(other_door_id, use_free));
  ASSERT_TRUE(until([&] { return everywhere(door_id, use_free); })) << "open again";
  for (auto& p : peers) EXPECT_EQ(object(*p, door_id).frame, 0) << p->name;
}

TEST_F(ObjectsOnline, OnlineAVentHopIsSeenByTheRightPlayersOnly) {
  to_the_round();
  eng::Instance& v1 = object(ann(), v1_id);
  eng::Instance& own = *ann().rt.first(kinds::Player);
  own.x = v1.x + 3;
  own.y = v1.y;
  for (int i = 0; i < 10; ++i) frame();
  use_map_object(ann().rt, v1);
  double bob_lid_open = 0;
  ASSERT_TRUE(until([&] {
    if (state_of(bob(), v1_id) != use_free) bob_lid_open = std::max(bob_lid_open, object(bob(), v1_id).frame);
    return vent_fields(v1).vent_active == -1;
  })) << "Ann went in";
  // The vent's own message to -2 frees V1 everywhere.
  ASSERT_TRUE(until([&] { return everywhere(v1_id, use_free); })) << "V1 free";
  EXPECT_EQ(bob_lid_open, 1);
  ASSERT_TRUE(until([&] {
    eng::Instance* a = bob().remote(ann());
    return a && a->alpha == 0 && cy().remote(ann())->alpha == 0;
  })) << "hidden on the others";
  EXPECT_EQ(object(bob(), v1_id).frame, 0);
  // Only Ann sees the arrow; the hop sends nothing.
  EXPECT_TRUE(hop_arrow(ann().rt, v1).has_value());
  EXPECT_FALSE(hop_arrow(bob().rt, object(bob(), v1_id)).has_value());
  vent_hop(ann().rt, v1);
  for (int i = 0; i < 60; ++i) {
    frame();
    ASSERT_TRUE(everywhere(v2_id, use_free)) << i;
    ASSERT_EQ(bob().remote(ann())->alpha, 0) << i;
  }
  EXPECT_EQ(own.x, object(ann(), v2_id).x);
  EXPECT_EQ(vent_fields(object(ann(), v2_id)).vent_active, -1);
  // Out at V2: its lid opens on the others as Ann comes out.
  use_map_object(ann().rt, object(ann(), v2_id));
  double bob_v2_lid = 0;
  ASSERT_TRUE(until([&] {
    bob_v2_lid = std::max(bob_v2_lid, object(bob(), v2_id).frame);
    return vent_fields(object(ann(), v2_id)).vent_active == 0 && bob().remote(ann())->alpha == 1;
  })) << "Ann came out";
  EXPECT_EQ(bob_v2_lid, 1);
  ASSERT_TRUE(until([&] { return everywhere(v2_id, use_free); })) << "V2 free";
  EXPECT_TRUE(is_walk_sprite(game::state(ann().rt).media.sprite_name(own.sprite)));
  EXPECT_EQ(controller_fields(*find_controller(ann().rt)).enable_joystick, 1);
}

TEST_F(ObjectsOnline, OnlineAMeetingsResetBringsAHiddenPlayerBackIntoView) {
  to_the_round();
  eng::Instance& v1 = object(ann(), v1_id);
  eng::Instance& own = *ann().rt.first(kinds::Player);
  own.x = v1.x;
  own.y = v1.y;
  use_map_object(ann().rt, v1);
  ASSERT_TRUE(until([&] {
    return vent_fields(v1).vent_active == -1 && bob().remote(ann())->alpha == 0 && everywhere(v1_id, use_free);
  }));
  // Every client resets its objects as the meeting opens.
  for (auto& p : peers) reset_objects(p->rt);
  EXPECT_EQ(own.alpha, 1);
  EXPECT_TRUE(is_walk_sprite(game::state(ann().rt).media.sprite_name(own.sprite)));
  EXPECT_EQ(vent_fields(v1).vent_active, 0);
  ASSERT_TRUE(until([&] {
    eng::Instance* a = bob().remote(ann());
    return a->alpha == 1 && is_walk_sprite(game::state(bob().rt).media.sprite_name(a->sprite));
  })) << "Bob sees Ann walking";
  EXPECT_TRUE(everywhere(v1_id, use_free));
}

TEST_F(ObjectsOnline, OnlineACoOperativeTaskNeedsTwoPlayersAtPairedConsoles) {
  to_the_round();
  namespace pc = game::players_col;
  use_map_object(bob().rt, object(bob(), c1_id));
  ASSERT_TRUE(until([&] {
    return everywhere(c1_id, static_cast<double>(bob().id())) && everywhere(c2_id, use_reserved);
  })) << "Bob uploads";
  ASSERT_TRUE(until([&] { return state_of(bob(), c1_id) == use_done && everywhere(c2_id, use_free); }))
      << "the upload finished";
  EXPECT_EQ(state_of(cy(), c1_id), bob().id());
  // The radar points the others to C2; Bob sees none.
  EXPECT_TRUE(task_radar_arrows(bob().rt).empty());
  for (Peer* p : {&ann(), &cy()}) EXPECT_EQ(task_radar_arrows(p->rt).size(), 1u) << p->name;
  use_map_object(cy().rt, object(cy(), c2_id));
  ASSERT_TRUE(until([&] { return everywhere(c2_id, static_cast<double>(cy().id())); })) << "Cy downloads";
  EXPECT_EQ(console_fields(object(cy(), c2_id)).coop_task, 1);
  ASSERT_TRUE(until([&] { return everywhere(c1_id, use_free) && everywhere(c2_id, use_free); })) << "both free";
  // The uploader's client credits the downloader; the downloader's proves
  // the uploader; nobody else learns either.
  EXPECT_EQ(cell(bob(), "Cy", pc::coop_credit), 1);
  EXPECT_EQ(cell(cy(), "Cy", pc::coop_credit), 0);
  EXPECT_EQ(cell(ann(), "Cy", pc::coop_credit), 0);
  EXPECT_EQ(cell(cy(), "Bob", pc::ally), 1);
  EXPECT_EQ(cell(bob(), "Bob", pc::ally), 0);
  EXPECT_EQ(cell(ann(), "Bob", pc::ally), 0);
  EXPECT_EQ(bob().state().coops_started, 1);
  EXPECT_EQ(cy().state().coops_completed, 1);
  EXPECT_NE(savefile(bob()).find("coops_started=1"), std::string::npos) << savefile(bob());
  EXPECT_NE(savefile(cy()).find("coops_completed=1"), std::string::npos) << savefile(cy());
}

TEST_F(ObjectsOnline, OnlineCrossingRequestsFreeThePairAndGiveTheControlsBack) {
  to_the_round();
  use_map_object(bob().rt, object(bob(), c1_id));
  use_map_object(cy().rt, object(cy(), c1_id));
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(until([&] { return everywhere(c1_id, use_free) && everywhere(c2_id, use_free); }));
  frame();
  for (Peer* p : {&bob(), &cy()}) {
    const ControllerFields& c = controller_fields(*find_controller(p->rt));
    EXPECT_EQ(c.enable_joystick, 1) << p->name;
    EXPECT_EQ(c.enable_button_1, 1) << p->name;
    EXPECT_FALSE(console_fields(object(*p, c1_id)).engaged) << p->name;
  }
}

TEST_F(ObjectsOnline, OnlineTheDownloadCancelsWhenTheUploaderLeaves) {
  to_the_round();
  for (auto& p : peers) round_routines(p->rt).players_leave = release_departed_objects;
  use_map_object(bob().rt, object(bob(), c1_id));
  ASSERT_TRUE(until([&] { return everywhere(c2_id, use_free) && state_of(bob(), c1_id) == use_done; }));
  use_map_object(cy().rt, object(cy(), c2_id));
  ASSERT_TRUE(until([&] { return console_fields(object(cy(), c2_id)).percent_completed > 10; })) << "counting";
  bob().client().cvn_logout();
  ASSERT_TRUE(until([&] { return state_of(cy(), c2_id) == use_free && state_of(ann(), c2_id) == use_free; }))
      << "the download cancelled";
  EXPECT_EQ(state_of(cy(), c1_id), use_free);
  EXPECT_EQ(cy().state().coops_completed, 0);
  EXPECT_EQ(cell(cy(), "Bob", game::players_col::ally), 0);
}

TEST_F(ObjectsOnline, OnlineAnImpostersUploadShowsTheImposterHeadAndProvesNobody) {
  to_the_round();
  use_map_object(ann().rt, object(ann(), c1_id));
  ASSERT_TRUE(until([&] { return state_of(ann(), c1_id) == use_done && everywhere(c2_id, use_free); }));
  EXPECT_EQ(ann().state().coops_sabotaged, 1);
  EXPECT_EQ(ann().state().coops_started, 0);
  use_map_object(cy().rt, object(cy(), c2_id));
  std::string face;
  ASSERT_TRUE(until([&] {
    eng::Instance& c2 = object(cy(), c2_id);
    if (console_fields(c2).screen_active == 1) face = download_face(cy().rt, c2);
    return everywhere(c1_id, use_free) && everywhere(c2_id, use_free);
  }));
  EXPECT_EQ(face, "spr_task_imposter");
  EXPECT_EQ(cell(cy(), "Ann", game::players_col::ally), 0);
  EXPECT_EQ(cy().state().coops_completed, 1);
}

TEST_F(ObjectsOnline, OnlineFootprintsArePublishedAndTheLastSevenRead) {
  to_the_round();
  eng::Instance& own = *bob().rt.first(kinds::Player);
  const double x0 = own.x;
  // Back and forth by 21 px: a footprint every frame.
  for (int i = 1; i <= 9; ++i) {
    own.x = x0 + (i % 2) * 21;
    frame();
  }
  ASSERT_TRUE(until([&] { return peer_footprints(ann().rt, bob().id()).size() == 7; }));
  const std::vector<Footprint> seen = peer_footprints(ann().rt, bob().id());
  for (const Footprint& f : seen) EXPECT_TRUE(f.x == x0 || f.x == x0 + 21) << f.x;
  EXPECT_EQ(ann().client().cvn_other_get_real(bob().id(), "steps_max"), 7);
}

TEST_F(ObjectsOnline, OnlineInfectedModePublishesNoSteps) {
  to_the_round(game::mode_infected);
  EXPECT_EQ(bob().rt.count(kinds::Perk1), 0);
  eng::Instance& own = *bob().rt.first(kinds::Player);
  const double x0 = own.x;
  for (int i = 1; i <= 9; ++i) {
    own.x = x0 + (i % 2) * 21;
    frame();
  }
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(ann().client().cvn_other_exists(bob().id(), "steps[0,0]"), 0);
  EXPECT_EQ(ann().client().cvn_other_exists(bob().id(), "steps_max"), 0);
}

}  // namespace
}  // namespace world::testing
