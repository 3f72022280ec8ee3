// Meetings on a fixture rm_map1: the practice meeting from the round clock
// and by a vote, the reveal and the typed outcome, ejections up to the win,
// the outcome rule as a table, and the votes and reports that change
// nothing.
#include <functional>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

// Runs whole meetings offline on the fixture's rm_map1, from a report or the round clock through
// the vote and the typed result to the next round phase or the end screen. The tests set up the
// roster, open the meeting with get_report, vote by tapping the window or by calling get_vote,
// then step frames until a field of the round changes. Sound names are collected as they are
// played, so a test can also check what was heard. The online tests below reuse these helpers with
// a roster of their own.
class Meeting : public RoundTest {
 protected:
  void SetUp() override {
    add_end_rooms();
    // Keeps only the name of each sound. The hook captures this fixture, so the list it fills must
    // live as long as the runtime plays sounds.
    round_media(rt).play_sound = [this](std::string_view name, int, bool, double) { sounds.emplace_back(name); };
    s->online = 0;
    s->team = game::team_imposter;
    offline_roster(*s);
    s->set_team = 6;
    start(rm_map1);
    spawnpoint(rt);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.step_frame();
  }
  // Frames stepped until `done` holds (-1 after `limit`).
  int frames_until(const std::function<bool()>& done, int limit = 20000) {
    // The condition is checked before each step, so a condition that already holds gives 0 and the
    // result is the exact number of frames stepped. Callers compare with 0 or more to catch the -1
    // of a timeout.
    for (int n = 0; n < limit; ++n) {
      if (done()) return n;
      rt.step_frame();
    }
    return -1;
  }
  // Press and release each get a frame of their own, so the round sees the pointer down in one
  // frame and up in the next.
  void tap(double x, double y) {
    rt.input().pointer_down(0, x, y);
    rt.step_frame();
    rt.input().pointer_up(0, x, y);
    rt.step_frame();
  }
  // Selects the row on the meeting window and confirms.
  void vote_for_row(int row) {
    const MeetingRowPlace at = meeting_row_place(rt, fields().vw, row);
    tap(at.x, at.y + 2);
    // The confirm button shows only once a row is selected. A failed assertion here leaves this
    // helper, not the calling test.
    ASSERT_EQ(fields().button_vote_alpha, 1);
    tap(fields().button_vote_xpos + 45, fields().button_vote_ypos + 7);
  }
  int count(const char* sound) {
    int n = 0;
    for (const std::string& s2 : sounds) n += s2 == sound;
    return n;
  }
  bool dummy_here(const std::string& name) {
    for (eng::Instance* d : rt.instances(kinds::DummyPlayer))
      if (d->var("username").str() == name) return true;
    return false;
  }
  std::vector<std::string> sounds;
};

TEST_F(Meeting, TheClockCallsItAndWithNoVoteItIsTiedAndTheNextFollows) {
  EXPECT_EQ(frames_until([&] { return fields().enable_chat_window == 1; }), 7199);
  EXPECT_EQ(count("snd_vote_alarm"), 1);
  // An open meeting widens the roster by nine columns. They must be gone again when it closes,
  // which the check for round_width further down proves.
  EXPECT_EQ(s->players.width(), col::round_width + 3 + 6);
  // A second of this clock lasts 61 frames, so 610 frames are 10 seconds of voting. The 5 * 61 and
  // the 915 (15 * 61) below follow the same count.
  EXPECT_EQ(frames_until([&] { return fields().vote_end == 1; }), 610);
  // One empty pulse, no result sound.
  EXPECT_EQ(frames_until([&] { return fields().vote_end == -1; }), 9);
  EXPECT_EQ(count("snd_vote_result"), 0);
  EXPECT_EQ(frames_until([&] { return fields().enable_vote_result == 1; }), 5 * 61);
  ASSERT_GE(frames_until([&] { return fields().pretext == "Vote was tied."; }), 0);
  ASSERT_GE(frames_until([&] { return fields().enable_vote_result == 0; }), 0);
  EXPECT_EQ(fields().minutes, 0);
  EXPECT_EQ(fields().seconds, 15);
  EXPECT_EQ(s->players.width(), col::round_width);
  EXPECT_EQ(rt.count(kinds::DummyPlayer), 5);
  EXPECT_EQ(frames_until([&] { return fields().enable_chat_window == 1; }), 915);
}

TEST_F(Meeting, AVoteForADummyEjectsItOneCharacterAtATime) {
  // A known value on the kill timer before the meeting, to be compared with the full cooldown of
  // kill_cooldown * 60 after it.
  fields().time_to_kill = 120;
  get_report(rt);
  const double start_x = player()->xstart;
  EXPECT_EQ(player()->x, start_x);  // back where it was created
  vote_for_row(2);                  // Dummy2
  EXPECT_EQ(s->players.num(col::votes_received, 2), 1);
  // The cell holds the voter's colour, not a row number or a count; 43 is that of the own player.
  EXPECT_EQ(s->players.num(col::voter_colours, 2), 43);
  EXPECT_EQ(fields().vote_end, 1);  // offline the own vote ends the voting
  ASSERT_GE(frames_until([&] { return fields().vote_end == -1; }), 0);
  EXPECT_EQ(count("snd_vote_result"), 1);
  ASSERT_GE(frames_until([&] { return fields().a == 1; }), 0);
  EXPECT_EQ(fields().pretext, "Dummy2 was not an imposter.");
  // One code point every 6 frames once the first has come.
  ASSERT_GE(frames_until([&] { return !fields().text.empty(); }), 0);
  while (fields().text != fields().pretext) {
    // Progress is measured in code points, not bytes, because the text is typed one code point at
    // a time.
    const size_t before = eng::utf8_length(fields().text);
    EXPECT_EQ(frames_until([&] { return eng::utf8_length(fields().text) != before; }, 100), 6) << fields().text;
  }
  EXPECT_TRUE(dummy_here("Dummy2"));
  EXPECT_EQ(frames_until([&] { return !dummy_here("Dummy2"); }), 60);
  // The row is looked up by name again, since working out the outcome sorts the roster and Dummy2
  // need not be in row 2 any more.
  EXPECT_EQ(s->players.num(col::dead, s->players.find(col::name, eng::Value("Dummy2"))), 1);
  ASSERT_GE(frames_until([&] { return fields().enable_vote_result == 0; }), 0);
  EXPECT_EQ(s->players.width(), col::round_width);
  EXPECT_EQ(fields().time_to_kill, s->kill_cooldown * 60);
  EXPECT_EQ(fields().enable_button_2, 1);
  EXPECT_EQ(s->result, game::result_none);
}

TEST_F(Meeting, TheFourthEjectionWinsAndSpaceLeadsBack) {
  s->games_won = 3;
  for (int n = 1; n <= 4; ++n) {
    get_report(rt);
    get_vote(rt, "Player", eng::Value("Dummy" + std::to_string(n)));
    // The wait ends in two ways: the first three meetings close both of their windows and leave
    // the round undecided, while the fourth sets the result. With four of the five dummies out,
    // one is left against the imposter.
    ASSERT_GE(frames_until([&] {
                return s->result != 0 || (!fields().enable_chat_window && !fields().enable_vote_result);
              }, 3000), 0) << n;
    EXPECT_EQ(s->result, n < 4 ? game::result_none : game::result_imposters_won) << n;
  }
  EXPECT_EQ(s->games_won, 4);
  EXPECT_EQ(s->wins_as_rogue, 1);
  ASSERT_GE(frames_until([&] { return rt.room_name() == rm_end; }, 20), 0);
  rt.step_frame();
  ASSERT_NE(end_screen(rt), nullptr);
  EXPECT_EQ(end_screen(rt)->text, "Victory");
  release(eng::key::space);
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), "rm_team");
}

// (M, S, K): the most votes, the second most and the skips.
TEST_F(Meeting, TheOutcomeOfTheCountedVotes) {
  struct Case {
    int most, second, skips;
    Outcome outcome;
  };
  // Skips win only when they outnumber the leader: 2 votes against 3 skips is skipped, 2 against 2
  // is tied, 3 against 2 ejects. A leader level with the second is tied even without skips, and so
  // is a meeting with no votes at all.
  const Case cases[] = {{3, 0, 2, Outcome::ejected}, {2, 2, 0, Outcome::tied}, {2, 0, 2, Outcome::tied},
                        {0, 0, 0, Outcome::tied},    {2, 0, 3, Outcome::skipped}, {1, 0, 0, Outcome::ejected}};
  for (const Case& c : cases) {
    // A fresh grid for each case, so no vote carries over. It has eight rows and room for eight
    // voter colours behind the fixed columns.
    s->players = eng::Grid(col::voter_colours + 8, 8);
    // The row with the most votes is not the first: the rule sorts.
    s->players.set(col::name, 3, "Top");
    s->players.set(col::votes_received, 3, c.most);
    s->players.set(col::votes_received, 5, c.second);
    for (int k = 0; k < c.skips; ++k) s->players.set(col::voted_skip, k, 1);
    EXPECT_EQ(meeting_outcome(*s), c.outcome) << c.most << c.second << c.skips;
    if (c.outcome == Outcome::ejected) {
      // Besides returning the outcome, the rule leaves the ejected player in row 0.
      EXPECT_EQ(s->players.get(col::name, 0).str(), "Top");
    }
  }
}

TEST_F(Meeting, ARowOfTeamZeroIsCarriedOutAsCrew) {
  // Set before the report, so the whole meeting runs with team 0 in that row and must still give
  // the text and the removal of a crew member.
  s->players.set(col::team, 3, 0);
  get_report(rt);
  get_vote(rt, "Player", eng::Value("Dummy3"));
  ASSERT_GE(frames_until([&] { return fields().a == 1; }), 0);
  EXPECT_EQ(fields().pretext, "Dummy3 was not an imposter.");
  ASSERT_GE(frames_until([&] { return fields().enable_vote_result == 0; }), 0);
  EXPECT_FALSE(dummy_here("Dummy3"));
  EXPECT_EQ(s->result, game::result_none);  // four crew left against one
}

TEST_F(Meeting, ASkipIsSkipped) {
  get_report(rt);
  tap(fields().vw / 2 - 150, 270);  // the skip button
  // A skip is selected like a row, with -1 in place of a name, and goes through the same confirm
  // button.
  ASSERT_EQ(fields().vote_for, eng::Value(-1));
  tap(fields().button_vote_xpos + 45, fields().button_vote_ypos + 7);
  EXPECT_EQ(s->players.num(col::voted_skip, 0), 1);
  ASSERT_GE(frames_until([&] { return fields().a == 1; }), 0);
  EXPECT_EQ(fields().pretext, "Vote was skipped.");
}

TEST_F(Meeting, TheOwnRowAndDeadRowsCannotBeSelected) {
  s->players.set(col::dead, 4, 1);  // Dummy4 dead
  get_report(rt);
  // Looked up after the report, so the tap lands on Dummy4 wherever its row now stands.
  const int dead_row = s->players.find(col::name, eng::Value("Dummy4"));
  for (int row : {0, dead_row}) {
    const MeetingRowPlace at = meeting_row_place(rt, fields().vw, row);
    tap(at.x, at.y + 2);
    EXPECT_EQ(fields().button_vote_alpha, 0) << row;
  }
}

// Online, with three present members and one gone: the votes that count
// nowhere.
class MeetingVotes : public Meeting {
 protected:
  // Replaces the offline SetUp instead of extending it, so no sounds are recorded here. Ann, Bob
  // and Cy are the three living voters. Eve is in the roster but not among the client's members,
  // and the report that opens the meeting marks her dead.
  void SetUp() override {
    add_end_rooms();
    s->online = 1;
    s->team = game::team_crew;
    client->self_name = "Ann";
    client->self_id = 1;
    client->others = {{2, "Bob"}, {3, "Cy"}};
    client->members = 3;
    s->players = eng::Grid(col::round_width, 0);
    int head = 43;
    // Colours count up from 43 in row order: Ann 43, Bob 44, Cy 45. The voter colour checks rely
    // on this.
    for (const char* n : {"Ann", "Bob", "Cy", "Dee", "Eve"}) s->players.add_row({n, head++, 0, -1, -1});
    s->players.set(col::team, 2, game::team_imposter);
    s->players.set(col::dead, 3, 1);  // Dee dead; Eve gone
    start(rm_map1);
    get_report(rt);
  }
  // Sums the column over all rows, so a refused vote shows up even if it was counted for the wrong
  // player.
  double total(int column) { return s->players.column_sum(column); }
};

TEST_F(MeetingVotes, OnlyLivingRowsVoteOnceForASkipOrALivingRow) {
  EXPECT_EQ(s->players.num(col::dead, s->players.find(col::name, eng::Value("Eve"))), 1);
  struct Bad {
    const char* what;
    std::string voter;
    eng::Value voted;
  };
  // Only -1 means skip and only a living player's name is a target; -2 and the plain number 2,
  // which would be a valid row index, are both refused.
  const Bad bad[] = {{"a dead row votes", "Dee", eng::Value("Bob")},   {"a gone row votes", "Eve", eng::Value(-1)},
                     {"an unknown voter", "Zed", eng::Value("Bob")},   {"for -2", "Bob", eng::Value(-2)},
                     {"for a dead row", "Bob", eng::Value("Dee")},     {"for an unknown name", "Bob", eng::Value("Zed")},
                     {"for a whole number", "Bob", eng::Value(2)}};
  for (const Bad& b : bad) {
    get_vote(rt, b.voter, b.voted);
    EXPECT_EQ(total(col::voted), 0) << b.what;
    EXPECT_EQ(total(col::votes_received), 0) << b.what;
  }
  get_vote(rt, "Bob", eng::Value("Cy"));
  get_vote(rt, "Bob", eng::Value("Ann"));  // a second vote
  EXPECT_EQ(total(col::voted), 1);
  EXPECT_EQ(total(col::votes_received), 1);
  EXPECT_EQ(fields().vote_end, 0);
  get_vote(rt, "Cy", eng::Value(-1));
  EXPECT_EQ(fields().vote_end, 0);
  get_vote(rt, "Ann", eng::Value("Cy"));  // the third living vote ends it
  EXPECT_EQ(fields().vote_end, 1);
  get_vote(rt, "Dee", eng::Value("Cy"));  // during the reveal
  EXPECT_EQ(total(col::voted), 3);
  // Voter colours are filled in the order the votes came: Bob's 44 first, then Ann's 43. Cy's own
  // vote was a skip and leaves no colour here.
  EXPECT_EQ(s->players.num(col::voter_colours, s->players.find(col::name, eng::Value("Cy"))), 44);
  EXPECT_EQ(s->players.num(col::voter_colours + 1, s->players.find(col::name, eng::Value("Cy"))), 43);
}

TEST_F(MeetingVotes, TheOwnClockEndsTheVotingAndTellsThePresentOthers) {
  client->sent.clear();
  // One frame short of the 610 that end the voting, so the step further down is the one that
  // closes it.
  for (int i = 0; i < 609; ++i) rt.step_frame();
  EXPECT_EQ(fields().vote_end, 0);
  // Every frame of the voting the vote clock goes to each other present
  // member by id.
  int times = 0;
  for (const auto& m : client->sent) times += m.id == game::p2p_time && m.values[2] == eng::Value(2);
  // Two other members, one message each per frame.
  EXPECT_EQ(times, 2 * 609);
  client->sent.clear();
  client->others = {{2, "Bob"}};  // Cy leaves on the last frame
  rt.step_frame();
  EXPECT_EQ(fields().vote_end, 1);
  // The closing frame sends the result alone, with no clock message, and nothing to Cy, who has
  // just left and is marked dead.
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, game::p2p_result);
  EXPECT_EQ(client->sent[0].target, 2);
  EXPECT_EQ(s->players.num(col::dead, s->players.find(col::name, eng::Value("Cy"))), 1);
}

TEST_F(MeetingVotes, AReportOrAVoteWhereNoMeetingCanBeChangesNothing) {
  // A report while one is open: not even the alarm.
  std::vector<std::string> heard;
  round_media(rt).play_sound = [&](std::string_view name, int, bool, double) { heard.emplace_back(name); };
  get_report(rt);
  EXPECT_TRUE(heard.empty());
  // A decided round: no meeting, no vote.
  s->result = game::result_crew_won;
  get_vote(rt, "Bob", eng::Value("Cy"));
  get_result(rt);
  EXPECT_EQ(total(col::voted), 0);
  EXPECT_EQ(fields().vote_end, 0);
  // Closes the meeting by hand, window and extra columns both, so that the next report is refused
  // because of the decided round and not because a meeting is still open.
  fields().enable_chat_window = 0;
  s->players.resize(col::round_width, s->players.height());
  get_report(rt);
  EXPECT_EQ(fields().enable_chat_window, 0);
  // In the lobby, a late report starts nothing.
  s->result = game::result_none;
  // The room changes during the next frame, so the step must come before the report.
  rt.goto_room(rt.room_index(rm_lobby));
  rt.step_frame();
  get_report(rt);
  EXPECT_EQ(fields().enable_chat_window, 0);
  EXPECT_EQ(s->players.width(), col::round_width);
  EXPECT_FALSE(rt.exists_kind(kinds::Fade));
}

TEST_F(MeetingVotes, InInfectedModeAReportIsTheSurvivorsWinWithoutStatistics) {
  // SetUp has already opened a meeting. It is closed first, so the report is judged by the mode
  // alone.
  fields().enable_chat_window = 0;
  s->mode = game::mode_infected;
  get_report(rt);
  EXPECT_EQ(fields().enable_chat_window, 0);
  EXPECT_EQ(s->result, game::result_crew_won);
  EXPECT_EQ(s->games_won + s->games_lost, 0);
  EXPECT_EQ(rt.count(kinds::Fade), 1);
}

}  // namespace
}  // namespace world::testing
