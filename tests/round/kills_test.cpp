// Targets, kills and the win checks on fixture rooms: the act target's
// ranges, walk and clear line; the practice kills with their cooldown,
// the result and its statistics; the kill handler's checks online.
#include <fstream>
#include <sstream>

#include "engine/base/grid.h"
#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

// The tests build on practice() or online(), which fill in the state and roster and then start
// rm_map1. Instances are placed around the own player at (500, 500), so most distances can be read
// off the coordinates. Settings such as kill_cooldown or light_distance are assigned before the
// round starts, controller fields after it.
class KillsTest : public RoundTest {
 protected:
  // A practice round on rm_map1: the offline roster, the own Player at
  // (500, 500), team 1.
  void practice(int mode = game::mode_random) {
    s->online = 0;
    s->mode = mode;
    s->team = game::team_imposter;
    // The offline roster puts the own row first, so Dummy1 is row 1. Mode, team and roster are all
    // in place before the room starts.
    offline_roster(*s);
    start(rm_map1);
  }
  eng::Instance& dummy(int n, double x, double y) {
    eng::Instance& d = rt.create(kinds::DummyPlayer, x, y);
    // The username ties the instance to its roster row: a kill of this dummy shows up in the row
    // that cell() finds under the same name.
    d.set_var("username", "Dummy" + std::to_string(n));
    return d;
  }
  // An online round: own "Ann" (id 1), the rows given, remote copies of
  // every other row.
  struct Row {
    const char* name;
    int team;
    int dead = 0;
  };
  // May be called again within one test, as the table tests do, so it first clears what an earlier
  // call left. Peer ids follow the row order after the own id 1: with Ann, Bob and Cy, Bob gets 2
  // with a copy at x = 1000 and Cy gets 3 at x = 1050, far out of reach until a test moves them.
  void online(std::vector<Row> rows, int own_team, int mode = game::mode_random) {
    s->online = 1;
    s->mode = mode;
    s->team = own_team;
    client->self_name = "Ann";
    client->self_id = 1;
    s->players = eng::Grid(col::round_width, 0);
    s->players_infected = eng::Grid(game::notice_col::width, 0);
    client->others.clear();
    client->values.clear();
    for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) rt.destroy(*o);
    // The old own player goes before start(), so that a repeated call does not leave two of them.
    for (eng::Instance* p : rt.instances(kinds::Player)) rt.destroy(*p);
    start(rm_map1);
    int64_t id = 1;
    for (const Row& r : rows) {
      // Team is the fourth column and dead the sixth, so a row written as {"Cy", 1, 1} is a dead
      // imposter.
      s->players.add_row({eng::Value(r.name), 43, 0, r.team, -1, r.dead, 0, 0});
      // The own row gets no peer entry and no remote copy, and it uses up no id.
      if (std::string(r.name) == "Ann") continue;
      ++id;
      client->others.push_back({id, r.name});
      // The team is also published as the peer's own value, equal to the one in the row, so both
      // sources agree at the start.
      client->values[{id, "global.team"}] = r.team;
      eng::Instance& o = rt.create(kinds::OtherPlayer, 900 + 50.0 * static_cast<double>(id), 900);
      o.set_var("name", r.name);
      o.set_var("player_id", static_cast<double>(id));
    }
  }
  int64_t id_of(const std::string& name) { return client->cvn_other_find_by_name(name); }
  // Returns null once a kill has removed the copy. A test that dereferences the result relies on
  // that player still having one.
  eng::Instance* copy_of(const std::string& name) {
    for (eng::Instance* o : rt.instances(kinds::OtherPlayer))
      if (o->var("name").str() == name) return o;
    return nullptr;
  }
  // A console pair beside the player: the first at 30 px, its partner far.
  std::pair<eng::Instance*, eng::Instance*> consoles(double own, double other) {
    eng::Instance& a = rt.create(kinds::Console, 530, 500);
    eng::Instance& b = rt.create(kinds::Console2, 1500, 500);
    // The pair is linked both ways by instance id. The partner stands 1000 px away, so only the
    // first console can be in reach, while the partner's use_object still affects whether it is
    // offered.
    a.set_var("nearest_console", static_cast<double>(b.id));
    b.set_var("nearest_console", static_cast<double>(a.id));
    a.set_var("use_object", own);
    b.set_var("use_object", other);
    return {&a, &b};
  }
  // A finished console far out of reach and without a partner: it matters only for the number of
  // consoles already done.
  eng::Instance& done_console() {
    eng::Instance& d = rt.create(kinds::Console3, 2500, 1500);
    d.set_var("use_object", use_done);
    return d;
  }
  // The name must be in the roster, since the row found is used without a check.
  double cell(const std::string& name, int c) { return s->players.num(c, s->players.find(col::name, eng::Value(name))); }
  // Gives an empty string when the file cannot be opened, so a search for an expected key then
  // fails the test.
  std::string savefile() {
    std::ifstream in(game::savefile_path(*s));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// Targets ----------------------------------------------------------------------------

class Targets : public KillsTest {};

// The limit is exclusive: with a kill distance of 60, a dummy 60 px away is out and one 59 px away
// is in. The last case shows that distance 0 counts as in reach.
TEST_F(Targets, AnImposterReachesJustInsideTheKillDistance) {
  struct Case {
    double kill_distance, dx;
    bool target;
  } cases[] = {{60, 60, false}, {60, 59, true}, {120, 120, false}, {120, 119, true}, {30, 0, true}};
  practice();
  for (const Case& c : cases) {
    // Leaves one candidate per case; otherwise the dummy of an earlier case could be the one
    // returned.
    for (eng::Instance* d : rt.instances(kinds::DummyPlayer)) rt.destroy(*d);
    fields().kill_distance = c.kill_distance;
    eng::Instance& d = dummy(1, 500 + c.dx, 500);
    EXPECT_EQ(check_player(rt), c.target ? d.id : no_target) << c.kill_distance << " " << c.dx;
  }
}

// Dummy1 at x = 530 and Dummy2 at x = 470 are both 30 px away, so the later one must be strictly
// nearer to take over. The dummy at 40 px is created before them, which shows that a nearer
// candidate does replace an earlier one.
TEST_F(Targets, OfTwoAtOneDistanceTheFirstStays) {
  practice();
  eng::Instance& far = dummy(3, 500, 540);
  eng::Instance& a = dummy(1, 530, 500);
  dummy(2, 470, 500);
  EXPECT_EQ(check_player(rt), a.id);
  (void)far;
}

TEST_F(Targets, TheFurthestIsTakenWhenNobodyIsNearer) {
  practice();
  eng::Instance& d = dummy(1, 540, 500);
  EXPECT_EQ(check_player(rt), d.id);
  // Only the roster row changes; the dummy stays in place at 40 px. The target check therefore has
  // to look at the row's current team and not just at the instance.
  s->players.set(col::team, 1, game::team_imposter);  // Dummy1 infected
  EXPECT_EQ(check_player(rt), no_target);
}

TEST_F(Targets, APublishedImposterIsNeverAnImpostersTarget) {
  online({{"Ann", 1}, {"Bob", 1}, {"Cy", -1}}, game::team_imposter);
  // Bob stands exactly on the player and would win on distance alone, so the choice of Cy at 30 px
  // shows that teams are filtered before distances are compared.
  copy_of("Bob")->x = 500;
  copy_of("Bob")->y = 500;
  copy_of("Cy")->x = 530;
  copy_of("Cy")->y = 500;
  EXPECT_EQ(check_player(rt), copy_of("Cy")->id);
  copy_of("Cy")->x = 2000;
  EXPECT_EQ(check_player(rt), no_target);  // Bob at distance 0 stays out
}

TEST_F(Targets, ASurvivorThrowsAtTheInfectedWithinHalfTheLight) {
  // Half of 220 is 110, again exclusive: Bob at x = 610 is 110 px away and out, at x = 609 he is
  // 109 px away and in. Cy is only 5 px away but is a survivor too, so is passed over.
  s->light_distance = 220;
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", -1}}, game::team_crew, game::mode_infected);
  copy_of("Cy")->x = 505;
  copy_of("Cy")->y = 500;
  eng::Instance& bob = *copy_of("Bob");
  bob.y = 500;
  bob.x = 610;
  EXPECT_EQ(check_player(rt), no_target);
  bob.x = 609;
  EXPECT_EQ(check_player(rt), bob.id);
}

// A body at 60 px is out of reach and one at 59 px is in. The last check leaves the body in reach
// and switches off enable_button_2, which alone is enough to take the target away.
TEST_F(Targets, CrewReportTheNearestBodyWithinSixty) {
  online({{"Ann", -1}, {"Bob", 1}}, game::team_crew);
  EXPECT_EQ(check_player(rt), no_target);
  eng::Instance& body = rt.create(kinds::DeadPlayer, 560, 500);
  EXPECT_EQ(check_player(rt), no_target);
  body.x = 559;
  EXPECT_EQ(check_player(rt), body.id);
  fields().enable_button_2 = 0;
  EXPECT_EQ(check_player(rt), no_target);
}

TEST_F(Targets, OnlyADoorWithAMaskHidesTheTarget) {
  practice();
  eng::Instance& d = dummy(1, 550, 500);
  // The door is halfway along the 50 px line from the player to the dummy. Neither of them moves
  // between the two checks, so the door's mask alone decides the answer.
  eng::Instance& door = rt.create(kinds::Doors, 525, 500);
  door.mask = spr::nomask;  // open: no mask
  EXPECT_EQ(check_player(rt), d.id);
  door.mask = -1;  // closing, closed or reopening: the door's own mask
  EXPECT_EQ(check_player(rt), no_target);
}

TEST_F(Targets, ASightBlockingPieceHidesTheTarget) {
  practice();
  dummy(1, 550, 500);
  // The piece has to cover part of the line at y = 500 between the two; the dummy is otherwise
  // well within reach.
  rt.create(kinds::Light, 505, 480);
  EXPECT_EQ(check_player(rt), no_target);
}

// Two separate conditions, each tested with a dummy only 20 px away: first an imposter without a
// Player instance, then a Player instance whose team is none.
TEST_F(Targets, NoneInTheLobbyOrWithoutAPlayer) {
  practice();
  dummy(1, 520, 500);
  rt.destroy(*player());
  EXPECT_EQ(check_player(rt), no_target);
  s->team = game::team_none;
  rt.create(kinds::Player, 500, 500);
  EXPECT_EQ(check_player(rt), no_target);
}

// Kills in practice ----------------------------------------------------------------

class Kills : public KillsTest {};

TEST_F(Kills, TheActWaitsForTheCooldownOfTenSeconds) {
  s->kill_cooldown = 10;
  practice();
  dummy(1, 520, 500);
  // Far enough away that the first act can only take Dummy1, and needed alive for the second half
  // of the test.
  dummy(2, 2000, 1500);
  int frames = 0;
  // The bound of 1000 frames turns a cooldown that does not run out into a failed assertion
  // instead of an endless loop.
  while (fields().time_to_kill != cooldown_ready && frames < 1000) {
    rt.step_frame();
    ++frames;
  }
  release(round_key::act);
  ASSERT_EQ(rt.count(kinds::DummyPlayer), 1);
  // Ten seconds at 60 frames each make 600.
  EXPECT_EQ(fields().time_to_kill, 600);
  // Dummy2 beside the player again: the act fails on every frame before 540.
  rt.instances(kinds::DummyPlayer)[0]->x = player()->x + 20;
  rt.instances(kinds::DummyPlayer)[0]->y = player()->y;
  // The loop covers frames 1 to 539, and the single step after it is frame 540. The key let go at
  // the end of the last pass is first seen by that step.
  int counted = 1;
  for (; counted < 540; ++counted) {
    rt.input().key_down(round_key::act);
    rt.step_frame();
    rt.input().key_up(round_key::act);
    ASSERT_EQ(rt.count(kinds::DummyPlayer), 1) << "frame " << counted;
  }
  rt.step_frame();
  EXPECT_EQ(rt.count(kinds::DummyPlayer), 0);
}

TEST_F(Kills, ADummyKillLeavesABodyAndASplatterAndMarksTheRow) {
  practice();
  eng::Instance& d = dummy(2, 520, 500);
  // The id is copied first because the kill destroys the dummy, and the reference must not be used
  // after that.
  const eng::InstanceId id = d.id;
  use_player(rt, d);
  EXPECT_FALSE(rt.exists(id));
  EXPECT_EQ(rt.count(kinds::DeadPlayer), 1);
  EXPECT_EQ(rt.first(kinds::DeadPlayer)->sprite, spr::red_dead);
  EXPECT_EQ(rt.count(kinds::BloodSplatter), 1);
  // The killer is moved from x = 500 onto the victim's position, so later distances must be taken
  // from the player and not from (500, 500).
  EXPECT_EQ(player()->x, 520);
  EXPECT_EQ(cell("Dummy2", col::dead), 1);
  EXPECT_EQ(s->result, game::result_none);
}

TEST_F(Kills, TheFourthDummyKillWinsAndRaisesTheRank) {
  // Starting from nine makes this the tenth win, the one that raises the rank.
  s->games_won = 9;
  practice();
  for (int n = 1; n <= 4; ++n) {
    // No frame passes between these kills, so the cooldown set by one is still running at the
    // next. use_player() does not check it; that is up to its caller.
    use_player(rt, dummy(n, 520, 500));
    EXPECT_EQ(s->result, n < 4 ? game::result_none : game::result_imposters_won) << n;
  }
  EXPECT_EQ(s->games_won, 10);
  EXPECT_EQ(s->wins_as_rogue, 1);
  EXPECT_EQ(s->rank, 1);
  EXPECT_EQ(rt.count(kinds::DeadPlayer), 0);  // the deciding kill clears the bodies
  const std::string file = savefile();
  EXPECT_NE(file.find("games_won"), std::string::npos);
  EXPECT_NE(file.find("rank"), std::string::npos);
  // The save holds the statistics this win touched, and a lost game is not among them.
  EXPECT_EQ(file.find("games_lost"), std::string::npos);
  EXPECT_EQ(rt.count(kinds::Fade), 1);  // the way to the end screen
}

TEST_F(Kills, OnlyTheFirstDecisionCounts) {
  s->games_won = 10;
  s->rank = 1;
  practice();
  record_result(rt, game::result_imposters_won);
  // The own team is imposter, so a crew win would have counted as a loss. games_lost staying at 0
  // shows that the second call stops before the statistics too.
  record_result(rt, game::result_crew_won);
  EXPECT_EQ(s->result, game::result_imposters_won);
  EXPECT_EQ(s->games_won, 11);
  EXPECT_EQ(s->rank, 1);  // the 11th win gives no star
  EXPECT_EQ(s->games_lost, 0);
}

TEST_F(Kills, InfectedPracticeResetsTheClockAndFiveInfectedWin) {
  practice(game::mode_infected);
  for (int n = 1; n <= 5; ++n) {
    // The clock is put back to 0:30 on each pass, so every infection has to prove its own reset to
    // 2:00.
    fields().minutes = 0;
    fields().seconds = 30;
    eng::Instance& d = dummy(n, 520, 500);
    use_player(rt, d);
    // An infection keeps the instance and changes its sprite and team, so unlike after a kill the
    // reference is still valid here.
    EXPECT_TRUE(rt.exists(d.id));
    EXPECT_EQ(d.sprite, spr::zombie_walk);
    EXPECT_EQ(cell("Dummy" + std::to_string(n), col::team), game::team_imposter);
    EXPECT_EQ(fields().minutes, 2);
    EXPECT_EQ(fields().seconds, 0);
    EXPECT_EQ(fields().time_to_kill, 180);
    EXPECT_EQ(s->result, n < 5 ? game::result_none : game::result_imposters_won) << n;
  }
}

// The body disappears locally at once, and the message carries no values: the peers learn only
// that a report was made and who sent it.
TEST_F(Kills, ReportingABodyRemovesItAndSendsTheReport) {
  online({{"Ann", -1}, {"Bob", 1}}, game::team_crew);
  eng::Instance& body = rt.create(kinds::DeadPlayer, 520, 500);
  use_player(rt, body);
  EXPECT_EQ(rt.count(kinds::DeadPlayer), 0);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, game::p2p_report);
  EXPECT_TRUE(client->sent[0].values.empty());
}

// The kill handler online ------------------------------------------------------------

TEST_F(Kills, AnOnlineKillActsOnTheEcho) {
  // One imposter against three crew: Bob's death leaves two crew, so the round stays undecided and
  // the echo can be tested.
  online({{"Ann", 1}, {"Bob", -1}, {"Cy", -1}, {"Di", -1}}, game::team_imposter);
  eng::Instance& bob = *copy_of("Bob");
  use_player(rt, bob);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, game::p2p_kill);
  // Only the victim's name travels. The receiver knows the killer from the sender's id, which the
  // handler is given separately.
  EXPECT_EQ(client->sent[0].values, std::vector<eng::Value>{eng::Value("Bob")});
  // The row and the splatter are already there before the message comes back, so the killer's own
  // screen does not wait for the network.
  EXPECT_EQ(cell("Bob", col::dead), 1);
  EXPECT_EQ(rt.count(kinds::BloodSplatter), 1);
  // The body goes out as a full sync carrying its sprite; the fake client
  // announces nothing, so this copy took the sprite itself.
  ASSERT_EQ(client->synced.size(), 1u);
  EXPECT_EQ(client->synced[0].kind, game::is_full);
  EXPECT_EQ(client->synced[0].variables,
            (std::vector<std::pair<std::string, eng::Value>>{{"colour", eng::Value(spr::red_dead)}}));
  ASSERT_EQ(rt.count(kinds::DeadPlayer), 1);
  EXPECT_EQ(client->synced[0].instance, rt.first(kinds::DeadPlayer)->id);
  EXPECT_EQ(rt.first(kinds::DeadPlayer)->sprite, spr::red_dead);
  // The echo finds no copy: no second splatter, no ally mark.
  game::p2p_send_msg(rt, game::p2p_kill, 1, {eng::Value("Bob")});
  EXPECT_EQ(rt.count(kinds::BloodSplatter), 1);
  // On a crew client the same message does set the ally mark, as the next test shows; on this
  // imposter's client it stays 0.
  EXPECT_EQ(cell("Bob", col::ally), 0);
  EXPECT_EQ(s->result, game::result_none);
}

TEST_F(Kills, AnotherClientAppliesTheKillAndTheVictimWatchesItsKiller) {
  // Four crew and one imposter, so that two kills can follow each other without deciding the
  // round.
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", -1}, {"Di", -1}, {"Ed", -1}}, game::team_crew);
  game::p2p_send_msg(rt, game::p2p_kill, id_of("Bob"), {eng::Value("Cy")});
  EXPECT_EQ(cell("Cy", col::dead), 1);
  EXPECT_EQ(cell("Cy", col::ally), 1);
  EXPECT_EQ(copy_of("Cy"), nullptr);
  game::p2p_send_msg(rt, game::p2p_kill, id_of("Bob"), {eng::Value("Ann")});
  EXPECT_EQ(player(), nullptr);
  EXPECT_EQ(cell("Ann", col::dead), 1);
  EXPECT_EQ(cell("Ann", col::ally), 1);
  // The own player is gone, so the view moves to the killer's copy, and the act button is switched
  // off along with it.
  EXPECT_EQ(rt.view(0).follow, copy_of("Bob")->id);
  EXPECT_EQ(fields().enable_button_2, 0);
  EXPECT_EQ(rt.count(kinds::BloodSplatter), 2);
  EXPECT_EQ(s->result, game::result_none);  // 2 living crew against 1 imposter
}

TEST_F(Kills, TwoImpostersAndThreeCrewTheNextKillDecides) {
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", 1}, {"Di", -1}, {"Ed", -1}}, game::team_crew);
  // Di's death leaves two crew against two imposters. Equal numbers are enough for the imposters
  // to win, which is a lost game for Ann.
  game::p2p_send_msg(rt, game::p2p_kill, id_of("Bob"), {eng::Value("Di")});
  EXPECT_EQ(s->result, game::result_imposters_won);
  EXPECT_EQ(s->games_lost, 1);
  EXPECT_EQ(s->games_won, 0);
  EXPECT_EQ(rt.view(0).follow, eng::no_instance);
}

TEST_F(Kills, AnInfectionAddsTheNoticeAndResetsTheClock) {
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", -1}}, game::team_crew, game::mode_infected);
  fields().minutes = 0;
  fields().seconds = 12;
  game::p2p_send_msg(rt, game::p2p_kill, id_of("Bob"), {eng::Value("Cy")});
  EXPECT_EQ(cell("Cy", col::team), game::team_imposter);
  // An infected player keeps playing, so the copy stays, where a kill in the other mode removes
  // it.
  EXPECT_NE(copy_of("Cy"), nullptr);
  ASSERT_EQ(s->players_infected.height(), 1);
  EXPECT_EQ(s->players_infected.get(game::notice_col::name, 0), eng::Value("Cy"));
  // Three seconds at 60 frames each.
  EXPECT_EQ(s->players_infected.num(game::notice_col::time_left, 0), 180);
  EXPECT_EQ(fields().minutes, 2);
  EXPECT_EQ(fields().seconds, 0);
  // The last survivor is the own player: it turns and the round is decided.
  game::p2p_send_msg(rt, game::p2p_kill, id_of("Cy"), {eng::Value("Ann")});
  EXPECT_EQ(s->team, game::team_imposter);
  ASSERT_NE(player(), nullptr);
  EXPECT_EQ(player()->sprite, spr::zombie_walk);
  EXPECT_EQ(fields().time_to_kill, 180);
  EXPECT_EQ(s->result, game::result_imposters_won);
  // The own player changed sides before the result was recorded, so the imposters' win counts as a
  // win here and not as a loss.
  EXPECT_EQ(s->games_won, 1);
}

// A peer's clock that left before the infection reached that peer arrives
// after the reset here: it does not undo the reset; a lower clock a clock
// second later is taken again.
TEST_F(Kills, AnInfectionsClockResetOutlastsAPeerClockSentBeforeIt) {
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", -1}}, game::team_crew, game::mode_infected);
  fields().minutes = 1;
  fields().seconds = 57;
  game::p2p_send_msg(rt, game::p2p_kill, id_of("Bob"), {eng::Value("Cy")});
  // This late clock of 1:57 is lower than the fresh 2:00 and would pull it back to 117 seconds if
  // it were taken.
  game::p2p_send_msg(rt, game::p2p_time, id_of("Cy"), {eng::Value(1), eng::Value(57), eng::Value(1)});
  EXPECT_EQ(fields().minutes * 60 + fields().seconds, 120);
  // Once the grace has run out, a peer's lower clock counts again. The own clock has barely moved
  // by then, so 90 can only come from the message.
  for (int i = 0; i < clock_reset_grace; ++i) rt.step_frame();
  game::p2p_send_msg(rt, game::p2p_time, id_of("Cy"), {eng::Value(1), eng::Value(30), eng::Value(1)});
  EXPECT_EQ(fields().minutes * 60 + fields().seconds, 90);
}

// Each message breaks one condition: the sender must be a living imposter, and the victim must be
// a known player who is not an imposter. A refused message must leave no partial change, so the
// roster, copies, splatters, notices, clock and result are all compared.
TEST_F(Kills, AKillThatCouldNotHaveHappenedChangesNothing) {
  struct Case {
    const char* what;
    int mode;
    const char* sender;
    const char* victim;
  } cases[] = {
      {"from crew", game::mode_random, "Di", "Ed"},
      {"from a dead imposter", game::mode_random, "Cy", "Ed"},
      {"of an imposter", game::mode_random, "Bob", "Fay"},
      {"of an unknown name", game::mode_random, "Bob", "Zed"},
      {"of one already infected", game::mode_infected, "Bob", "Fay"},
  };
  for (const Case& c : cases) {
    online({{"Ann", -1}, {"Bob", 1}, {"Cy", 1, 1}, {"Di", -1}, {"Ed", -1}, {"Fay", 1}}, game::team_crew, c.mode);
    // Any value but 2 would do: an unwanted clock reset would set the minutes to 2 and show up
    // below.
    fields().minutes = 1;
    const eng::Grid before = s->players;
    const int copies = rt.count(kinds::OtherPlayer);
    game::p2p_send_msg(rt, game::p2p_kill, id_of(c.sender), {eng::Value(c.victim)});
    // Comparing every cell also catches a mark on the wrong row or in an unexpected column.
    for (int r = 0; r < before.height(); ++r)
      for (int k = 0; k < before.width(); ++k) EXPECT_EQ(s->players.get(k, r), before.get(k, r)) << c.what;
    EXPECT_EQ(rt.count(kinds::OtherPlayer), copies) << c.what;
    EXPECT_EQ(rt.count(kinds::BloodSplatter), 0) << c.what;
    EXPECT_EQ(s->players_infected.height(), 0) << c.what;
    EXPECT_EQ(fields().minutes, 1) << c.what;
    EXPECT_EQ(s->result, game::result_none) << c.what;
  }
}

TEST_F(Kills, AKillArrivingInTheLobbyWritesNothing) {
  s->online = 1;
  client->self_name = "Ann";
  client->self_id = 1;
  client->others.push_back({2, "Bob"});
  s->players = eng::Grid(col::lobby_width, 0);
  s->players.add_row({eng::Value("Ann"), 43, 0, -1, -1});
  // Bob already has the imposter team, so the refusal cannot come from the sender's side; it has
  // to come from being in the lobby.
  s->players.add_row({eng::Value("Bob"), 44, 0, 1, -1});
  start(rm_lobby);
  game::p2p_send_msg(rt, game::p2p_kill, 2, {eng::Value("Ann")});
  // Lobby rows have five columns and no dead column, so marking a death would have to write
  // outside them.
  EXPECT_EQ(s->players.width(), col::lobby_width);
  EXPECT_NE(player(), nullptr);
  EXPECT_EQ(s->result, game::result_none);
}

// Use targets ------------------------------------------------------------------------

TEST_F(Targets, ACrewMemberStartsAPairOnlyWhileEnoughCrewAreLeft) {
  // The limit is the number of other living crew, here Cy and Di. With one console done a new pair
  // may be started; with two done it may not.
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", -1}, {"Di", -1}}, game::team_crew);
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) o->x = 2900;
  auto [a, b] = consoles(use_free, use_free);
  done_console();
  EXPECT_EQ(check_object(rt), a->id);  // 2 other crew, 1 done
  done_console();
  EXPECT_EQ(check_object(rt), no_target);  // 2 done
}

TEST_F(Targets, JoiningAStartedPairDependsOnItsHolder) {
  online({{"Ann", -1}, {"Bob", 1}, {"Cy", -1}}, game::team_crew);
  // A console in use holds the id of its player, so the partner is marked here as held by Cy.
  auto [a, b] = consoles(use_free, static_cast<double>(id_of("Cy")));
  EXPECT_EQ(check_object(rt), a->id);
  s->players.set(col::ally, 2, 1);  // Cy is a spectating ally
  EXPECT_EQ(check_object(rt), no_target);
  b->set_var("use_object", use_done);
  EXPECT_EQ(check_object(rt), no_target);
  // An imposter joins only a pair that crew started.
  s->team = game::team_imposter;
  b->set_var("use_object", static_cast<double>(id_of("Cy")));
  EXPECT_EQ(check_object(rt), a->id);
  b->set_var("use_object", static_cast<double>(id_of("Bob")));
  EXPECT_EQ(check_object(rt), no_target);
}

TEST_F(Targets, DoorsAndVentsForImpostersOutsideInfectedMode) {
  struct Case {
    int team, mode;
    bool offered;
  } cases[] = {{1, game::mode_random, true}, {-1, game::mode_random, false}, {1, game::mode_infected, false}};
  for (const Case& c : cases) {
    online({{"Ann", c.team}, {"Bob", -c.team}}, c.team, c.mode);
    // Clears the doors already in the room, so that the one placed at 40 px is the only door that
    // could be offered.
    for (eng::Instance* d : rt.instances(kinds::Doors)) rt.destroy(*d);
    eng::Instance& door = rt.create(kinds::Doors, 540, 500);
    door.mask = spr::nomask;
    EXPECT_EQ(check_object(rt), c.offered ? door.id : no_target) << c.team << " " << c.mode;
    rt.destroy(door);
  }
}

TEST_F(Targets, ReachIsStrictAndOfflineUseChangesTheState) {
  practice();
  auto [a, b] = consoles(use_free, use_free);
  // The same exclusive reach of 60 px as for bodies: 560 is out, 559 is in.
  a->x = 560;
  EXPECT_EQ(check_object(rt), no_target);
  a->x = 559;
  EXPECT_EQ(check_object(rt), a->id);
  // Without peers to agree with, the use takes effect in the call itself and covers both ends: the
  // console used is marked and its far partner reserved.
  use_map_object(rt, *a);
  EXPECT_EQ(a->var("use_object"), eng::Value(use_offline));
  EXPECT_EQ(b->var("use_object"), eng::Value(use_reserved));
}

TEST_F(Targets, OnlineUseOnlySendsAndAKillFreesTheVictimsConsoles) {
  online({{"Ann", 1}, {"Bob", -1}, {"Cy", -1}, {"Di", -1}}, game::team_imposter);
  auto [a, b] = consoles(use_free, use_free);
  use_map_object(rt, *a);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, game::p2p_console);
  // Online the request alone changes nothing here, so the console stays free after the message has
  // gone out.
  EXPECT_EQ(a->var("use_object"), eng::Value(use_free));
  a->set_var("use_object", static_cast<double>(id_of("Bob")));
  // The partner is only reserved and does not hold Bob's id, yet it must be freed with the console
  // Bob held, or the pair would stay blocked after his death.
  b->set_var("use_object", use_reserved);
  use_player(rt, *copy_of("Bob"));
  EXPECT_EQ(a->var("use_object"), eng::Value(use_free));
  EXPECT_EQ(b->var("use_object"), eng::Value(use_free));
}

}  // namespace
}  // namespace world::testing

namespace world::testing {
namespace {

// Knives -------------------------------------------------------------------------------

class Knives : public RoundTest {
 protected:
  // Knives belong to survivors in infected mode, so the round starts with the own player on the
  // crew team.
  void SetUp() override {
    s->online = 0;
    s->mode = game::mode_infected;
    s->team = game::team_crew;
    offline_roster(*s);
    start(rm_map1);
  }
  // A copy as the client makes it from a peer's announcement: user event
  // 12 reads the announced values.
  eng::Instance& knife(const eng::Value& px, const eng::Value& py, const eng::Value& angle) {
    eng::Instance& k = rt.create(kinds::Knifethrow, 200, 200);
    // The announced values are present only while the event runs and are cleared afterwards, so a
    // knife made later does not pick them up. player_x and player_y are the point the knife flies
    // toward, not where it starts. With bad values the event destroys the knife, so callers ask
    // for it by id.
    client->sync_variables = {{"player_x", px}, {"player_y", py}, {"angle", angle}};
    rt.event_user(k, 12);
    client->sync_variables.clear();
    return k;
  }
};

TEST_F(Knives, AThrowFliesTowardTheTargetAndStopsOnAWall) {
  eng::Instance& target = rt.create(kinds::OtherPlayer, 600, 500);
  throw_knife(rt, target);
  ASSERT_EQ(rt.count(kinds::Knifethrow), 1);
  eng::Instance& k = *rt.first(kinds::Knifethrow);
  EXPECT_EQ(k.speed(), 10);
  // The target is straight to the right, which is direction 0. The drawn angle points the opposite
  // way, so the two must not be swapped.
  EXPECT_EQ(k.direction(), 0);
  EXPECT_EQ(k.angle, 180);  // from the target to the thrower
  EXPECT_EQ(fields().time_to_kill, 180);
  rt.create(kinds::Wall, 700, 490);
  // The knife is looked up by id from here on, since it may be destroyed during any step.
  const eng::InstanceId id = k.id;
  int frames = 0;
  // A nonzero destroyme marks the knife as stopped. The wall is about 200 px away, some 20 frames
  // at speed 10, so 100 frames are ample.
  while (rt.exists(id) && rt.find(id)->var("destroyme").num() == 0 && frames < 100) {
    rt.step_frame();
    ++frames;
  }
  ASSERT_TRUE(rt.exists(id));
  EXPECT_EQ(rt.find(id)->speed(), 0);
  // The stopped knife remains for about a second: it is still there after 59 more frames and gone
  // by the 62nd.
  for (int i = 0; i < 59; ++i) rt.step_frame();
  EXPECT_TRUE(rt.exists(id));
  for (int i = 0; i < 3; ++i) rt.step_frame();
  EXPECT_FALSE(rt.exists(id));
}

TEST_F(Knives, OnlineTheThrowGoesOutAsAnExtendedSync) {
  s->online = 1;
  eng::Instance& target = rt.create(kinds::OtherPlayer, 600, 500);
  throw_knife(rt, target);
  ASSERT_EQ(client->synced.size(), 1u);
  EXPECT_EQ(client->synced[0].kind, game::is_extended);
  // These are the values that knife() feeds to user event 12 on the receiving side. The position
  // is the target's, (600, 500), although the thrower stands at x = 500.
  EXPECT_EQ(client->synced[0].variables, (std::vector<std::pair<std::string, eng::Value>>{
                                             {"player_x", eng::Value(600)},
                                             {"player_y", eng::Value(500)},
                                             {"angle", eng::Value(180)}}));
  // Nothing was announced, so the thrower's copy flies all the same.
  EXPECT_EQ(rt.first(kinds::Knifethrow)->speed(), 10);
}

TEST_F(Knives, ACopyWithBadValuesDestroysItself) {
  // In order: text instead of a number, a NaN, an infinite angle, a negative position and one
  // beyond the room. The check after the loop uses good values, to show that the knife does not
  // vanish for some other reason.
  struct Case {
    eng::Value px, py, angle;
  } cases[] = {{eng::Value("x"), 10, 0}, {10, std::nan(""), 0}, {10, 10, INFINITY}, {-5, 10, 0}, {10, 5000, 0}};
  for (const Case& c : cases) {
    eng::Instance& k = knife(c.px, c.py, c.angle);
    EXPECT_FALSE(rt.exists(k.id));
  }
  EXPECT_TRUE(rt.exists(knife(300, 200, 180).id));
}

TEST_F(Knives, AKnifeLeavingTheRoomIsGone) {
  eng::Instance& k = knife(210, 200, 180);
  // At 10 px a frame to the right, three frames take it from 2990 to 3020, past the edge of the
  // room.
  k.x = 2990;
  k.y = 10;
  k.set_motion(0, 10);
  const eng::InstanceId id = k.id;
  for (int i = 0; i < 3; ++i) rt.step_frame();
  EXPECT_FALSE(rt.exists(id));
}

TEST_F(Knives, AnInfectedPlayerHitRespawnsAndLeavesABody) {
  s->team = game::team_imposter;
  // The knife starts at x = 200 and flies right, so it covers the 30 px to the player in about
  // three of the five frames.
  player()->x = 230;
  player()->y = 200;
  knife(400, 200, 180);
  for (int i = 0; i < 5; ++i) rt.step_frame();
  EXPECT_EQ(rt.count(kinds::Knifethrow), 0);
  EXPECT_EQ(rt.count(kinds::DeadPlayer), 1);
  // A hit is not a death for the infected: the player instance still exists, only elsewhere, and
  // keeps its team.
  EXPECT_NE(player()->x, 230);
  EXPECT_EQ(s->team, game::team_imposter);
}

}  // namespace
}  // namespace world::testing
