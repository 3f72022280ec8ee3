// The lobby's start rules and countdown, and the roster every client keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/frontend/lobby_fixture.h"

namespace game::testing {
namespace {

namespace pc = players_col;
namespace spr = world::testing::spr;

// LobbyStart ---------------------------------------------------------------------------

struct StartCase {
  const char* what;
  int mode;
  std::vector<double> others;  // each other member's published side
  eng::Value imposters;        // the session key; "" absent
  int members;                 // the service's count; 0: the others and the host
  // The state of the Start button expected after one lobby frame.
  bool enabled;
};

class LobbyStart : public LobbyTest {
 protected:
  void SetUp() override {
    start(rm_lobby);
    s->host = 1;
  }
  // Bob in the roster, a colour chosen, a chat line, and the countdown
  // just started by the echo of p2p_start.
  void begin_countdown() {
    // Not the host, so the frames that follow test the countdown without the host's key writes; a
    // test that needs the host sets it again afterwards.
    s->host = 0;
    member(2, "Bob", 0, spr::green_head);
    players_get(rt);
    // This and the chat line give the countdown's end something to clear.
    s->colours.set(colours_col::chosen, 1, 1);
    s->chat_log.add_row({"hello", "Bob", 44, 0});
    s->start = start_countdown;
    fields().start_timer = start_countdown_frames;
  }
  // Lobby frames until the fade exists; -1 when it never came.
  int frames_to_fade(int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      handle_lobby(rt);
      if (fade()) return i;
    }
    return -1;
  }
};

TEST_F(LobbyStart, TheStartRulesByModeSidesAndMembers) {
  // A published side is -1 for crew, 1 for imposter and 0 for not known. These two helpers build
  // such lists: with(crew(3), 1, 1) gives -1, -1, -1, 1.
  auto crew = [](int n) { return std::vector<double>(static_cast<size_t>(n), -1.0); };
  auto with = [](std::vector<double> v, int n, double side) {
    v.insert(v.end(), static_cast<size_t>(n), side);
    return v;
  };
  // The table sits on the edges of the rules. In the chosen mode it counts the others' sides: 3
  // crew to 1 imposter is enough and 2 to 1 is not, 9 to 3 is enough and 8 to 3 is not. In the
  // dealt modes it counts all members, host included: 4 for one imposter, 7 for two, 9 for three.
  // A key that is absent, text or out of range keeps Start off.
  const StartCase cases[] = {
      {"chosen 3 crew + 1", mode_chosen, with(crew(3), 1, 1), "", 0, true},
      {"chosen 2 crew + 1", mode_chosen, with(crew(2), 1, 1), "", 0, false},
      {"chosen 12 crew + 1", mode_chosen, with(crew(12), 1, 1), "", 0, false},
      {"chosen 11 crew + 2", mode_chosen, with(crew(11), 2, 1), "", 0, false},
      {"chosen 7 crew + 2", mode_chosen, with(crew(7), 2, 1), "", 0, true},
      {"chosen 9 crew + 3", mode_chosen, with(crew(9), 3, 1), "", 0, true},
      {"chosen 8 crew + 3", mode_chosen, with(crew(8), 3, 1), "", 0, false},
      {"chosen, a side not yet known counts nowhere", mode_chosen, with(with(crew(2), 1, 0), 1, 1), "", 0, false},
      {"random 1 of 4", mode_random, std::vector<double>(3, 0.0), 1, 0, true},
      {"random 1 of 3", mode_random, std::vector<double>(2, 0.0), 1, 0, false},
      {"random 2 of 6", mode_random, std::vector<double>(5, 0.0), 2, 0, false},
      {"random 2 of 7", mode_random, std::vector<double>(6, 0.0), 2, 0, true},
      {"infected 3 of 8", mode_infected, std::vector<double>(7, 0.0), 3, 0, false},
      {"infected 3 of 9", mode_infected, std::vector<double>(8, 0.0), 3, 0, true},
      {"random, no imposters key", mode_random, std::vector<double>(6, 0.0), "", 0, false},
      {"random, imposters as text", mode_random, std::vector<double>(6, 0.0), "1", 0, false},
      {"random, imposters 4", mode_random, std::vector<double>(11, 0.0), 4, 0, false},
      {"random, member count unknown", mode_random, std::vector<double>(6, 0.0), 1, -1, false},
  };
  for (const StartCase& c : cases) {
    client->others.clear();
    client->values.clear();
    // The ids start at 2000, well clear of the own id 1000.
    for (size_t i = 0; i < c.others.size(); ++i) member(static_cast<int64_t>(2000 + i), "M" + std::to_string(i), c.others[i]);
    // Comes after the members are added, because member() sets the count itself; -1 stands for a
    // count not yet known.
    if (c.members != 0) client->members = c.members;
    client->ini.clear();
    // An empty text means that the key is left out altogether; the text "1" is stored as text and
    // must be refused.
    if (!(c.imposters.is_text() && c.imposters.text().empty())) key("imposters", c.imposters);
    s->mode = c.mode;
    // The host's own side never counts.
    s->team = team_imposter;
    // The button starts in the opposite state, so a handler that left it alone would fail the
    // case.
    fields().enable_start_button = c.enabled ? 0 : 1;
    handle_lobby(rt);
    EXPECT_EQ(fields().enable_start_button, c.enabled ? 1 : 0) << c.what;
  }
}

// Bob and Cy give two crew and Dee one imposter. Eve's 0 counts nowhere, and the host's own crew
// side must not make the two a three.
TEST_F(LobbyStart, TheHostWritesTheSideCountsOfTheOthers) {
  member(2, "Bob", -1);
  member(3, "Cy", -1);
  member(4, "Dee", 1);
  member(5, "Eve", 0);
  s->team = team_crew;
  handle_lobby(rt);
  EXPECT_EQ(key("tamselcount").num(), 2);
  EXPECT_EQ(key("roguecount").num(), 1);
  // Not the host: nothing is written and Start is left alone.
  s->host = 0;
  client->writes.clear();
  fields().enable_start_button = 0;
  // Fay would raise the imposter count to 2, so a write by this client would show.
  member(6, "Fay", 1);
  handle_lobby(rt);
  EXPECT_TRUE(client->writes.empty());
}

TEST_F(LobbyStart, EndsOnTheFirstFrameThatBeginsAtZeroOrBelow) {
  begin_countdown();
  // The frame the echo arrives in counts down too: 300 more frames, at 30
  // frames a second 1.5 a frame.
  EXPECT_EQ(frames_to_fade(), 301);
  // The timer rests at -1 when no countdown is running.
  EXPECT_EQ(fields().start_timer, -1);
  EXPECT_EQ(s->start, start_begun);
  s->start = start_countdown;
  fields().start_timer = start_countdown_frames;
  // The old fade has to go first, or frames_to_fade would return 1 at once.
  rt.destroy(*rt.first(wk::Fade));
  rt.platform().measured_fps = 30;
  // At 1.5 a frame the timer reaches 0 after 200 frames, and the next one ends it.
  EXPECT_EQ(frames_to_fade(), 201);
}

TEST_F(LobbyStart, TheEndPreparesTheGridsForTheRound) {
  begin_countdown();
  const double started = s->games_started;
  ASSERT_GT(frames_to_fade(), 0);
  EXPECT_EQ(s->players.width(), pc::round_width);
  EXPECT_EQ(s->players.height(), 2);
  // The columns that the widening adds must hold 0 in Bob's row, ready for the round.
  for (int c = pc::dead; c <= pc::coop_credit; ++c) EXPECT_EQ(s->players.num(c, 1), 0);
  for (int row = 0; row < s->colours.height(); ++row) EXPECT_EQ(s->colours.num(colours_col::chosen, row), 0);
  EXPECT_EQ(s->chat_log.height(), 0);
  // The chat log loses its rows but keeps its columns, so new lines still fit.
  EXPECT_EQ(s->chat_log.width(), chat_log_col::width);
  EXPECT_EQ(s->games_started, started + 1);
  // The file is opened again, which shows that the new count was saved and not only kept in
  // memory.
  auto ini = eng::IniFile::open(game::savefile_path(*s));
  EXPECT_EQ(ini.read_real("stats", "games_started", -1), started + 1);
  EXPECT_EQ(rt.count(wk::Fade), 1);
}

TEST_F(LobbyStart, AMemberLeavingAbortsAndTheHostReopens) {
  begin_countdown();
  // begin_countdown has made this client a plain member; here it must be the host, who reopens the
  // session.
  s->host = 1;
  // The timer stands at 200, so the departure falls in the middle of the countdown.
  for (int i = 0; i < 100; ++i) handle_lobby(rt);
  leave("Bob");
  handle_lobby(rt);
  EXPECT_EQ(s->start, start_idle);
  EXPECT_EQ(fields().start_timer, -1);
  EXPECT_EQ(fields().enable_start_button, 0);
  // The host writes 0 so that the session can be joined again.
  EXPECT_EQ(key("inprogress").num(), 0);
  EXPECT_FALSE(fade());
  // A member who is not host only stops its own countdown.
  member(2, "Bob");
  s->host = 0;
  s->start = start_countdown;
  fields().start_timer = 50;
  client->writes.clear();
  leave("Bob");
  handle_lobby(rt);
  EXPECT_EQ(s->start, start_idle);
  // The session's keys belong to the host, so a plain member writes none when it aborts.
  EXPECT_TRUE(client->writes.empty());
}

TEST_F(LobbyStart, NoDepartureCheckOnOrAfterTheEndFrameAndAJoinerDoesNotStopIt) {
  begin_countdown();
  for (int i = 0; i < 150; ++i) handle_lobby(rt);
  // Cy comes in halfway: a joiner raises the count, and only a departure may stop the countdown.
  member(3, "Cy");
  players_get(rt);
  for (int i = 0; i < 150; ++i) handle_lobby(rt);
  EXPECT_EQ(s->start, start_countdown);
  // Twice 150 frames bring the timer to exactly 0 with the countdown still on; the next frame is
  // the end frame.
  EXPECT_EQ(fields().start_timer, 0);
  leave("Bob");  // gone just as the countdown ends
  handle_lobby(rt);
  EXPECT_TRUE(fade());
  EXPECT_EQ(s->start, start_begun);
  // One more frame with Bob still gone: once the start has begun, the missing member no longer
  // aborts it.
  handle_lobby(rt);
  EXPECT_EQ(s->start, start_begun);
}

TEST_F(LobbyStart, LobbyEntryResetsTheRoundButKeepsAChosenSide) {
  // Each field gets a value that the lobby's entry has to change, so a forgotten reset shows.
  s->result = result_crew_won;
  s->set_team = 4;
  s->error = "x";
  frontend(rt).message = "half a line";
  s->team = team_imposter;
  s->mode = mode_chosen;
  lobby_init(rt);
  EXPECT_EQ(s->start, start_idle);
  EXPECT_EQ(frontend(rt).message, "");
  EXPECT_EQ(s->result, result_none);
  EXPECT_EQ(s->set_team, 0);
  EXPECT_EQ(s->error, "");
  EXPECT_EQ(s->team, team_imposter);
  // In the other modes sides are dealt later, so an old one must not survive the entry.
  s->mode = mode_random;
  lobby_init(rt);
  EXPECT_EQ(s->team, team_none);
}

// Roster -----------------------------------------------------------------------------------

class Roster : public LobbyTest {
 protected:
  void SetUp() override { start(rm_lobby); }
  // A missing row gives -999, which no test expects, so it can't pass for a real 0 or -1.
  double cell(const std::string& name, int column) {
    const int row = s->players.find(pc::name, name);
    return row < 0 ? -999 : s->players.num(column, row);
  }
};

TEST_F(Roster, AloneTheOwnRowAndTheOwnValuesPublished) {
  s->rank = 3;
  s->hat = spr::hat;
  s->team = team_crew;
  client->members = -1;  // not yet known: the own row still kept
  players_get(rt);
  ASSERT_EQ(roster(), std::vector<std::string>{"Ann"});
  EXPECT_EQ(cell("Ann", pc::colour), spr::red_head);
  EXPECT_EQ(cell("Ann", pc::rank), 3);
  EXPECT_EQ(cell("Ann", pc::team), -1);
  EXPECT_EQ(cell("Ann", pc::hat), spr::hat);
  // The same call that keeps the own row also publishes these four values for the other members to
  // read.
  EXPECT_EQ(client->own["global.colour"].num(), spr::red_head);
  EXPECT_EQ(client->own["global.rank"].num(), 3);
  EXPECT_EQ(client->own["global.team"].num(), -1);
  EXPECT_EQ(client->own["global.hat"].num(), spr::hat);
  // Whatever the client reports, the own row stays.
  client->self_name = "Ann";
  // Repeated calls must find the own row and not add a second one.
  for (int i = 0; i < 3; ++i) players_get(rt);
  EXPECT_EQ(roster(), std::vector<std::string>{"Ann"});
}

TEST_F(Roster, AMemberIsAddedOnceItsNameIsKnownAndUpdatedNextFrame) {
  // A member whose name has not arrived gets no row, because rows are found by name.
  member(2, "");
  players_get(rt);
  EXPECT_EQ(roster(), std::vector<std::string>{"Ann"});
  client->others[0].second = "Bob";
  players_get(rt);
  EXPECT_EQ(roster(), (std::vector<std::string>{"Ann", "Bob"}));
  // The row exists by now, so these values reach it through the update of a known member.
  client->values[{2, "global.colour"}] = spr::green_head;
  client->values[{2, "global.hat"}] = spr::hat;
  client->values[{2, "global.rank"}] = 2;
  client->values[{2, "global.team"}] = 1;
  players_get(rt);
  EXPECT_EQ(cell("Bob", pc::colour), spr::green_head);
  EXPECT_EQ(cell("Bob", pc::hat), spr::hat);
  EXPECT_EQ(cell("Bob", pc::rank), 2);
  EXPECT_EQ(cell("Bob", pc::team), 1);
}

TEST_F(Roster, BadPublishedValuesAreCheckedFirst) {
  struct Case {
    const char* variable;
    double sent, kept;
    int column;
  };
  // A value is checked before it enters the roster. A colour must be a head sprite or becomes 0,
  // and an unknown hat becomes -1. A rank is held to 0 to 4, so 9 gives 4 and -3 gives 0, but NaN
  // and infinity give 0. A side must be exactly -1, 0 or 1, or becomes 0.
  const Case cases[] = {
      {"global.colour", spr::green_head, spr::green_head, pc::colour},
      {"global.colour", 300, 0, pc::colour},           // no colour's head
      {"global.colour", spr::red_walk, 0, pc::colour}, // a walk sprite is no head
      {"global.hat", 999, -1, pc::hat},
      {"global.hat", spr::hat, spr::hat, pc::hat},
      {"global.rank", 9, 4, pc::rank},
      {"global.rank", -3, 0, pc::rank},
      {"global.rank", std::nan(""), 0, pc::rank},
      {"global.rank", std::numeric_limits<double>::infinity(), 0, pc::rank},
      {"global.team", 5, 0, pc::team},
      {"global.team", -1, -1, pc::team},
      {"global.team", 0.5, 0, pc::team},
  };
  member(2, "Bob");
  // The cases share one row, so a bad value must replace the good one before it: after green, 300
  // has to give 0 and not leave green.
  for (const Case& c : cases) {
    client->values[{2, c.variable}] = c.sent;
    players_get(rt);
    EXPECT_EQ(cell("Bob", c.column), c.kept) << c.variable << " " << c.sent;
  }
}

TEST_F(Roster, TwoLeaveInOneFrameOneRowAFrameEachFreeingOnlyItsColour) {
  // With red on Ann as well, Bob's leaving could not be expected to free it.
  s->colour = 0;  // the own colour not yet claimed
  member(2, "Bob", 0, spr::red_head);
  member(3, "Cy");
  member(4, "Dee", 0, spr::green_head);
  players_get(rt);
  ASSERT_EQ(roster(), (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));
  // All colours are marked as taken, so each one that is freed shows up as a 0.
  for (int row = 0; row < s->colours.height(); ++row) s->colours.set(colours_col::chosen, row, 1);
  leave("Bob");
  leave("Dee");
  // One call drops one row: Bob goes now, and Dee stays until the next call with her colour still
  // taken.
  players_get(rt);
  EXPECT_EQ(roster(), (std::vector<std::string>{"Ann", "Cy", "Dee"}));
  EXPECT_EQ(s->colours.num(colours_col::chosen, 1), 0);  // red
  EXPECT_EQ(s->colours.num(colours_col::chosen, 2), 1);  // green still worn
  players_get(rt);
  EXPECT_EQ(roster(), (std::vector<std::string>{"Ann", "Cy"}));
  EXPECT_EQ(s->colours.num(colours_col::chosen, 2), 0);
  // The colours nobody here wore must stay marked, so freeing touches just the one row.
  for (int row = 3; row < s->colours.height(); ++row) EXPECT_EQ(s->colours.num(colours_col::chosen, row), 1);
  // Cy's colour was never known: its leaving frees nothing.
  leave("Cy");
  players_get(rt);
  EXPECT_EQ(roster(), std::vector<std::string>{"Ann"});
  // An unknown colour is 0, and it must not be taken for the colour in row 0.
  EXPECT_EQ(s->colours.num(colours_col::chosen, 0), 1);
}

TEST_F(Roster, FriendsInTheSessionComeFirstWithTheirCurrentRank) {
  for (const char* f : {"Zed", "Bob", "Yan", "Cy"}) s->friends.add_row({f, 1, 0});
  // Cy's published rank 4 is to replace the 1 stored in the friends list.
  member(3, "Cy", 0, 0, 4);
  players_get(rt);
  // Joins each name with its in-session flag, so "Cy1" is a friend who is here and "Zed0" one who
  // is not.
  auto order = [&] {
    std::vector<std::string> out;
    for (int r = 0; r < s->friends.height(); ++r)
      out.push_back(s->friends.get(0, r).str() + s->friends.get(friends_col::in_session, r).str());
    return out;
  };
  // Cy moves to the front and the others keep their order among themselves.
  EXPECT_EQ(order(), (std::vector<std::string>{"Cy1", "Zed0", "Bob0", "Yan0"}));
  EXPECT_EQ(s->friends.num(friends_col::rank, 0), 4);
  member(2, "Bob");
  players_get(rt);
  // Bob, third until now, moves up behind Cy, who was already ahead of him.
  EXPECT_EQ(order(), (std::vector<std::string>{"Cy1", "Bob1", "Zed0", "Yan0"}));
  leave("Cy");
  players_get(rt);
  // Cy falls behind Bob but stays ahead of Zed and Yan, as he was: the order within each group is
  // kept.
  EXPECT_EQ(order(), (std::vector<std::string>{"Bob1", "Cy0", "Zed0", "Yan0"}));
}

TEST_F(Roster, ARosterWidenedForTheRoundIsLeftToTheRound) {
  member(2, "Bob", -1);
  member(3, "Cy", -1);
  players_get(rt);
  // The round's width is what tells players_get that the roster is no longer the lobby's to
  // change.
  s->players.resize(pc::round_width, s->players.height());
  s->players.set(pc::team, 1, 1);  // dealt while Bob still publishes his old side
  leave("Cy");
  s->team = team_imposter;
  players_get(rt);
  // Cy's row stays although he has left, and Bob keeps his dealt side although he still publishes
  // -1.
  EXPECT_EQ(roster(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  EXPECT_EQ(s->players.num(pc::team, 1), 1);
  EXPECT_EQ(client->own["global.team"].num(), 1) << "the own values are still published";
}

TEST_F(Roster, ADepartedMemberInTheMiddleGoesAndTheOrderStays) {
  // Four members in joining order, so the one who goes has rows on both sides of him.
  for (auto [id, name] : {std::pair{2, "Bob"}, {3, "Cy"}, {4, "Dee"}, {5, "Eve"}}) member(id, name);
  players_get(rt);
  leave("Cy");
  players_get(rt);
  // Only Cy's row goes; the rows after it move up without changing places.
  EXPECT_EQ(roster(), (std::vector<std::string>{"Ann", "Bob", "Dee", "Eve"}));
}

}  // namespace
}  // namespace game::testing
