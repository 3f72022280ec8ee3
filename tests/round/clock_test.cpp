// The round clock on a fixture rm_map1: its count, its text and colour,
// running out, the clock sent to each other member, and the take-over of
// a peer's clock with the checks on a p2p_time.
#include "engine/base/grid.h"
#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

// The tests share one offline round on rm_map1, whose clock they set by hand and then move with
// whole frames, with sync_time or not at all. The milliseconds field counts frames: a frame that
// finds it at 0 takes a second off and sets it to 60, and other running frames lower it by one. A
// test that needs an online round switches s->online after the start.
class RoundClock : public RoundTest {
 protected:
  // The session is filled in before start because the controller reads it when it is created:
  // offline it begins at two minutes, online at round_time.
  void SetUp() override {
    s->online = 0;
    s->team = game::team_imposter;
    offline_roster(*s);
    start(rm_map1);
  }
  // With f left at 0 the next running frame is a tick, so a test need not wait out a second.
  void set_clock(double m, double sec, double f = 0) {
    fields().minutes = m;
    fields().seconds = sec;
    fields().milliseconds = f;
  }
  std::string shown() { return std::to_string(int(fields().minutes)) + ":" + std::to_string(int(fields().seconds)); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.step_frame();
  }
};

TEST_F(RoundClock, TwoMinutesShowOneFiftyNineOnTheFirstFrame) {
  set_clock(2, 0);
  rt.step_frame();
  EXPECT_EQ(shown(), "1:59");
  EXPECT_EQ(fields().milliseconds, 60);
}

// The clock skips the full minute: 1:01 goes to 0:59 and 1:00 is not shown, just as 2:00 goes
// straight to 1:59.
TEST_F(RoundClock, OneOhOneIsFollowedByFiftyNine) {
  set_clock(1, 1, 0);
  rt.step_frame();
  EXPECT_EQ(shown(), "0:59");
}

// Ticks 1 to 59 show 1:59 down to 1:01, ticks 60 to 118 show 0:59 down to 0:01, and tick 119 stops
// the clock with -1 in all three fields.
TEST_F(RoundClock, ItRunsOutOnItsHundredAndNineteenthTick) {
  set_clock(2, 0);
  int ticks = 0;
  while (fields().minutes != -1 && ticks < 200) {
    const double before = fields().seconds;
    rt.step_frame();
    if (fields().seconds != before || fields().minutes == -1) ++ticks;
  }
  EXPECT_EQ(ticks, 119);
  EXPECT_EQ(fields().seconds, -1);
  EXPECT_EQ(fields().milliseconds, -1);
  EXPECT_EQ(fields().enable_chat_window, 1);  // offline the meeting is called directly
  EXPECT_EQ(s->result, game::result_none);
  // Cleared by hand so that a second call of the meeting would show up in the frames below.
  fields().enable_chat_window = 0;
  frames(100);  // a stopped clock stays stopped
  EXPECT_EQ(fields().minutes, -1);
  EXPECT_EQ(fields().enable_chat_window, 0);
}

TEST_F(RoundClock, RunningOutInInfectedModeIsTheSurvivorsWin) {
  s->mode = game::mode_infected;
  s->team = game::team_crew;
  set_clock(0, 1, 0);
  rt.step_frame();
  EXPECT_EQ(s->result, game::result_crew_won);
  EXPECT_EQ(s->wins_as_tamsel, 1);
  EXPECT_EQ(rt.count(kinds::Fade), 1);
}

TEST_F(RoundClock, PausedByAFadeAMeetingOrTheResultOverlay) {
  set_clock(1, 30, 20);
  fields().enable_chat_window = 1;
  frames(5);
  fields().enable_chat_window = 0;
  fields().enable_vote_result = 1;
  frames(5);
  fields().enable_vote_result = 0;
  eng::Instance& fade = rt.create(kinds::Fade, 0, 0);
  frames(5);
  EXPECT_EQ(fields().milliseconds, 20);
  rt.destroy(fade);
  // The first frame with nothing in the way goes on from 20, so a pause keeps the place within the
  // second.
  rt.step_frame();
  EXPECT_EQ(fields().milliseconds, 19);
}

// A count of 60 is written as 00 and other counts without padding, so 5 gives 0:09:5. Red begins
// at 0:10. The clock blinks only while red: 0:10 is hidden at count 60, while 0:11 and 1:00 stay
// visible at the same count.
TEST_F(RoundClock, TheTextTheRedAndTheBlink) {
  struct Case {
    double m, sec, f;
    const char* text;
    bool red, shown;
  } cases[] = {
      {1, 59, 37, "1:59:37", false, true}, {0, 9, 5, "0:09:5", true, true},   {0, 9, 60, "0:09:00", true, false},
      {0, 9, 0, "0:09:0", true, false},    {0, 11, 60, "0:11:00", false, true}, {0, 10, 60, "0:10:00", true, false},
      {1, 0, 60, "1:00:00", false, true},
  };
  for (const Case& c : cases) {
    set_clock(c.m, c.sec, c.f);
    EXPECT_EQ(clock_text(fields()), c.text);
    EXPECT_EQ(clock_red(fields()), c.red) << c.text;
    EXPECT_EQ(clock_shown(fields()), c.shown) << c.text;
  }
}

TEST_F(RoundClock, OnlineEveryTickGoesToEachOtherMember) {
  s->online = 1;
  client->self_name = "Ann";
  client->self_id = 1;
  client->others = {{2, "Bob"}, {3, "Cy"}};
  client->members = 3;
  set_clock(1, 30, 0);
  rt.step_frame();
  ASSERT_EQ(client->sent.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(client->sent[i].id, game::p2p_time);
    EXPECT_EQ(client->sent[i].target, static_cast<int64_t>(i + 2));
    // Minutes, seconds after the tick, and the kind, where 1 is the round clock and 2 the vote
    // clock.
    EXPECT_EQ(client->sent[i].values, (std::vector<eng::Value>{eng::Value(1), eng::Value(29), eng::Value(1)}));
  }
  frames(60);  // nothing between ticks
  EXPECT_EQ(client->sent.size(), 2u);
  // Running out reports to the session instead.
  client->sent.clear();
  set_clock(0, 1, 0);
  rt.step_frame();
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, game::p2p_report);
  EXPECT_EQ(fields().enable_chat_window, 0);  // the meeting opens on the echo
}

// Sync ------------------------------------------------------------------------------

TEST_F(RoundClock, TheLowerWholeTimeIsTakenInPhase) {
  struct Case {
    double m, sec, f;        // own clock
    double pm, ps;           // the peer's
    // A time that is taken over sets the count to 60, as a tick does; a refused or equal one
    // leaves it at 12. Whole times are compared, so 0:59 beats 1:05 although 59 is more than 5.
    double wm, ws, wf;       // afterwards
  } cases[] = {
      {1, 30, 12, 1, 20, 1, 20, 60}, {0, 50, 12, 0, 40, 0, 40, 60}, {1, 5, 12, 0, 59, 0, 59, 60},
      {0, 59, 12, 1, 1, 0, 59, 12},  {1, 20, 12, 1, 20, 1, 20, 12}, {0, 40, 12, 2, 0, 0, 40, 12},
  };
  for (const Case& c : cases) {
    set_clock(c.m, c.sec, c.f);
    sync_time(rt, c.pm, c.ps, 1);
    EXPECT_EQ(fields().minutes, c.wm) << c.m << ":" << c.sec << " <- " << c.pm << ":" << c.ps;
    EXPECT_EQ(fields().seconds, c.ws) << c.m << ":" << c.sec << " <- " << c.pm << ":" << c.ps;
    EXPECT_EQ(fields().milliseconds, c.wf) << c.m << ":" << c.sec << " <- " << c.pm << ":" << c.ps;
  }
}

TEST_F(RoundClock, EachKindOnlyAtItsTime) {
  set_clock(1, 30, 12);
  fields().enable_chat_window = 1;
  fields().vote_seconds = 8;
  sync_time(rt, 1, 10, 1);  // a round clock during a meeting
  EXPECT_EQ(shown(), "1:30");
  sync_time(rt, 0, 5, 2);
  EXPECT_EQ(fields().vote_seconds, 5);
  EXPECT_EQ(fields().vote_milliseconds, 60);
  fields().enable_chat_window = 0;
  // 2 is lower than 5, so only the closed meeting can be what refuses it.
  sync_time(rt, 0, 2, 2);  // a vote clock outside one
  EXPECT_EQ(fields().vote_seconds, 5);
  set_clock(-1, -1, -1);
  sync_time(rt, 0, 30, 1);  // a stopped clock stays stopped
  EXPECT_EQ(fields().minutes, -1);
}

TEST_F(RoundClock, BadTimesChangeNothing) {
  struct Case {
    double m, sec;
    int kind;
  } cases[] = {{-1, -1, 1}, {0, 30, 3}, {9, 99, 1}, {0, 59.5, 1}, {1, 5, 2}, {0, 11, 2}, {0, -1, 2}};
  for (const Case& c : cases) {
    // The meeting is open just for the vote rows, so that they are not refused merely for coming
    // at the wrong time.
    fields().enable_chat_window = c.kind == 2;
    set_clock(1, 30, 12);
    fields().vote_seconds = 9;
    game::p2p_send_msg(rt, game::p2p_time, 0, {eng::Value(c.m), eng::Value(c.sec), eng::Value(c.kind)});
    sync_time(rt, c.m, c.sec, c.kind);
    EXPECT_EQ(shown(), "1:30") << c.m << " " << c.sec << " " << c.kind;
    EXPECT_EQ(fields().milliseconds, 12);
    EXPECT_EQ(fields().vote_seconds, 9) << c.m << " " << c.sec << " " << c.kind;
  }
}

TEST_F(RoundClock, NotInTheLobbyNorWithoutTheRoundColumns) {
  set_clock(1, 30, 12);
  // The room is still rm_map1 and 0:10 is lower than 1:30; the lobby-wide grid alone makes the
  // difference.
  s->players = eng::Grid(col::lobby_width, 2);
  sync_time(rt, 0, 10, 1);
  EXPECT_EQ(shown(), "1:30");
}

}  // namespace
}  // namespace world::testing
