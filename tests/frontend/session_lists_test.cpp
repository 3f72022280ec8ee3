// The browser's two lists: which candidate each skips and why, in the
// skips' order, with a missing key kept apart from 0; the sort; removing an
// invitation.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace game::testing {
namespace {

// Checks the browser in two layers: first the skip functions on one candidate at a time, then the
// lists that find_public and find_private build into a JoinFields. put_session and set_key fill
// the fake client's session list and keys, and the list functions read them from there. The public
// list draws its candidates from the client's sessions, the private one from the invitations in
// the game's state. Both replace the rows of the same lobby_list, so a test can rebuild one
// JoinFields several times.
constexpr int64_t listed_session = 300;

class SessionLists : public BrowserTest {
 protected:
  JoinFields fresh() {
    JoinFields j;
    j.lobby_ypos = 40;  // a rebuild scrolls back to the top
    return j;
  }
  std::vector<int64_t> ids(const JoinFields& j) {
    std::vector<int64_t> out;
    for (int r = 0; r < j.lobby_list.height(); ++r)
      out.push_back(static_cast<int64_t>(j.lobby_list.num(lobby_col::session, r)));
    return out;
  }
};

using Key = std::optional<eng::Value>;
// Stands for a key that isn't there at all, as opposed to a stored empty text, which the table
// below also tries.
const Key absent = std::nullopt;

// One made session judged by both lists under the same filters. The two expected results stand
// side by side because the lists share most skips but differ on the imposters filter, the private
// key and the host.
struct Case {
  const char* name;
  std::vector<std::pair<const char*, Key>> keys;  // over the made session's
  int count;
  ListFilters filters;
  ListSkip public_skip, private_skip;
};

// The defaults are a player who filters nothing, plays random roles and has no side, so a case
// names only what it is about. Arguments are positional: reaching the team means giving the three
// before it.
ListFilters filters(const char* chat = "any", int imposters = imposters_all, int mode = mode_random,
                    int team = team_none) {
  return {chat, imposters, mode, team};
}

// Unless a case changes them, the session has 10 players, 2 imposters and the host Ann. The order
// shows where two skips apply at once: language goes before mode, mode before private, private
// before inprogress, and inprogress before full. Imposters missing under a filter gives
// imposters_filter in public but sizes in private, so the filter also comes before the sizes. A
// session is full once its count reaches players: 9 of 10 is listed, 10 of 10 isn't. A new skip
// has to take its place in this order, or some reasons below change.
const Case cases[] = {
    {"a session a host made", {}, 3, filters(), ListSkip::none, ListSkip::none},
    // The chat-language filter.
    {"another language", {{"language", "spanish"}}, 3, filters("english"), ListSkip::language, ListSkip::language},
    {"no language under a filter", {{"language", absent}}, 3, filters("english"), ListSkip::language,
     ListSkip::language},
    {"no language, no filter", {{"language", absent}}, 3, filters(), ListSkip::none, ListSkip::none},
    {"the filtered language", {}, 3, filters("english"), ListSkip::none, ListSkip::none},
    // The mode.
    {"chosen sides for a random player", {{"gamemode", 1}}, 3, filters(), ListSkip::mode, ListSkip::mode},
    {"chosen sides for a chooser", {{"gamemode", 1}}, 3, filters("any", imposters_all, mode_chosen),
     ListSkip::none, ListSkip::none},
    {"infected for a random player", {{"gamemode", 2}}, 3, filters(), ListSkip::mode, ListSkip::mode},
    {"random for an infected player", {{"gamemode", -1}}, 3, filters("any", imposters_all, mode_infected),
     ListSkip::mode, ListSkip::mode},
    {"no mode passes", {{"gamemode", absent}}, 3, filters("any", imposters_all, mode_infected), ListSkip::none,
     ListSkip::none},
    {"an unknown mode passes", {{"gamemode", 5}}, 3, filters(), ListSkip::none, ListSkip::none},
    // The imposters filter: the private list never applies it.
    {"the filtered imposters", {}, 3, filters("any", 2), ListSkip::none, ListSkip::none},
    {"other imposters", {}, 3, filters("any", 3), ListSkip::imposters_filter, ListSkip::none},
    {"no imposters under a filter", {{"imposters", absent}}, 3, filters("any", 1), ListSkip::imposters_filter,
     ListSkip::sizes},
    // "private": missing or "" is not 0; the private list lists it anyway.
    {"private", {{"private", 1}}, 3, filters(), ListSkip::is_private, ListSkip::none},
    {"no private key", {{"private", absent}}, 3, filters(), ListSkip::is_private, ListSkip::none},
    {"a stored empty private key", {{"private", ""}}, 3, filters(), ListSkip::is_private, ListSkip::none},
    // The host: only the host's own invitation lists the session.
    {"another host", {{"hostname", "Bob"}}, 3, filters(), ListSkip::none, ListSkip::not_the_host},
    {"the host's name in other case", {{"hostname", "ANN"}}, 3, filters(), ListSkip::none, ListSkip::none},
    {"no host", {{"hostname", absent}}, 3, filters(), ListSkip::none, ListSkip::not_the_host},
    // "inprogress".
    {"started", {{"inprogress", 1}}, 3, filters(), ListSkip::inprogress, ListSkip::inprogress},
    {"no inprogress key", {{"inprogress", absent}}, 3, filters(), ListSkip::inprogress, ListSkip::inprogress},
    // Sizes the mode screen cannot make: missing, 0, out of range, fractions, texts.
    {"no players key", {{"players", absent}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"players 0", {{"players", 0}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"players 3", {{"players", 3}}, 1, filters(), ListSkip::sizes, ListSkip::sizes},
    {"players 99", {{"players", 99}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"players 10.5", {{"players", 10.5}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"players as a text", {{"players", "10"}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"players set, imposters missing", {{"imposters", absent}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"imposters 4", {{"imposters", 4}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    {"imposters 1.5", {{"imposters", 1.5}}, 3, filters(), ListSkip::sizes, ListSkip::sizes},
    // The own side: 10 players with 2 imposters leave 8 crew.
    {"crew full for crew", {{"tamselcount", 8}}, 3, filters("any", imposters_all, mode_random, team_crew),
     ListSkip::side_full, ListSkip::side_full},
    {"crew full for an imposter", {{"tamselcount", 8}}, 3,
     filters("any", imposters_all, mode_random, team_imposter), ListSkip::none, ListSkip::none},
    {"crew full for no side", {{"tamselcount", 8}}, 3, filters(), ListSkip::none, ListSkip::none},
    {"imposters full for an imposter", {{"roguecount", 2}}, 3,
     filters("any", imposters_all, mode_random, team_imposter), ListSkip::side_full, ListSkip::side_full},
    {"imposters full for crew", {{"roguecount", 2}}, 3, filters("any", imposters_all, mode_random, team_crew),
     ListSkip::none, ListSkip::none},
    {"imposters full for no side", {{"roguecount", 2}}, 3, filters(), ListSkip::none, ListSkip::none},
    {"no crew count for crew", {{"tamselcount", absent}}, 3, filters("any", imposters_all, mode_random, team_crew),
     ListSkip::none, ListSkip::none},
    // The count.
    {"one place left", {}, 9, filters(), ListSkip::none, ListSkip::none},
    {"full", {}, 10, filters(), ListSkip::full, ListSkip::full},
    {"12 players, 11 in", {{"players", 12}}, 11, filters(), ListSkip::none, ListSkip::none},
    {"12 players, 12 in", {{"players", 12}}, 12, filters(), ListSkip::full, ListSkip::full},
    // The order: the first skip that applies names the reason.
    {"private and started", {{"private", 1}, {"inprogress", 1}}, 3, filters(), ListSkip::is_private,
     ListSkip::inprogress},
    {"started and full", {{"inprogress", 1}}, 10, filters(), ListSkip::inprogress, ListSkip::inprogress},
    {"another language in another mode", {{"language", "russian"}, {"gamemode", 2}}, 3, filters("english"),
     ListSkip::language, ListSkip::language},
    {"another mode and private", {{"gamemode", 2}, {"private", 1}}, 3, filters(), ListSkip::mode, ListSkip::mode},
};

TEST_F(SessionLists, EachCandidateIsListedOrSkippedByTheFirstSkipThatApplies) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the same session number, so the last one's entry and changed keys have to
    // go first.
    client->sessions.clear();
    client->ini.clear();
    put_session(listed_session, c.count);
    // Applied after put_session, which writes the full set of keys, so that a case can replace or
    // remove one of them.
    for (const auto& [k, v] : c.keys) set_key(listed_session, k, v);
    EXPECT_EQ(public_skip(*client, listed_session, c.filters), c.public_skip);
    // "Ann" is the name on the invitation. It is compared with the session's hostname without
    // regard to case, so "ANN" matches.
    EXPECT_EQ(private_skip(*client, listed_session, c.filters, "Ann"), c.private_skip);
  }
}

// Neither session has any keys. A missing language passes without a filter and a missing mode
// passes too, so the missing private key is what stops them. If it were read as 0, the hub could
// get past that check.
TEST_F(SessionLists, TheHubAndSessionsWithoutKeysAreNeverPublic) {
  client->sessions.push_back({1, session_hub, 40});
  client->sessions.push_back({257, session_game, 1});  // its host has written nothing yet
  EXPECT_EQ(public_skip(*client, 1, filters()), ListSkip::is_private);
  EXPECT_EQ(public_skip(*client, 257, filters()), ListSkip::is_private);
  JoinFields j = fresh();
  find_public(rt, j);
  EXPECT_EQ(j.lobby_list.height(), 0);
  // The scroll position goes from 40 back to the top even when the rebuild finds no rows.
  EXPECT_EQ(j.lobby_ypos, j.lobby_ytop);
  find_private(rt, j);  // no invitations
  EXPECT_EQ(j.lobby_list.height(), 0);
}

// The counts 5 and 2 each occur twice, so the expected order holds only if the sort is stable: 301
// stays ahead of 304, and 300 ahead of 302.
TEST_F(SessionLists, RowsComeSortedByCountLargestFirstEqualCountsInCandidateOrder) {
  put_session(300, 2, "Ann");
  put_session(301, 5, "Guest_Bob");
  put_session(302, 2, "Cy");
  put_session(303, 7, "Dee");
  put_session(304, 5, "Eve");
  // Differs from the usual 2, so the last column of the first row must come from this session's
  // own key.
  set_key(303, "imposters", 3);
  JoinFields j = fresh();
  find_public(rt, j);
  EXPECT_EQ(ids(j), (std::vector<int64_t>{303, 301, 304, 300, 302}));
  EXPECT_EQ(j.lobby_ypos, j.lobby_ytop);
  // The six columns of the first row.
  EXPECT_EQ(j.lobby_list.width(), 6);
  // In column order: session, host, count, type, players and imposters.
  const std::vector<eng::Value> first = {303, "Dee", 7, session_game, 10, 3};
  for (int col = 0; col < 6; ++col) EXPECT_EQ(j.lobby_list.get(col, 0), first[static_cast<size_t>(col)]) << col;
  EXPECT_EQ(j.lobby_list.get(lobby_col::host, 1), "Guest_Bob");  // kept whole; only drawing cuts it
}

// Session 302 is hosted by Cy but its invitation names Dee, so the private list drops it. The
// other two come out by count, 301 with 6 before 300 with 2, though they were invited the other
// way round.
TEST_F(SessionLists, ThePrivateListTakesTheInvitationsInOrderAndSortsThem) {
  put_session(300, 2, "Ann");
  put_session(301, 6, "Bob");
  put_session(302, 4, "Cy");
  set_key(301, "private", 1);
  s().invites.add_row({"Ann", 300});
  s().invites.add_row({"Bob", 301});
  s().invites.add_row({"Dee", 302});  // Dee is no longer (or never was) its host
  JoinFields j = fresh();
  j.imposters_selected = 3;  // not the private list's business
  find_private(rt, j);
  EXPECT_EQ(ids(j), (std::vector<int64_t>{301, 300}));
  // The public list hides the private session and applies the filter.
  find_public(rt, j);
  // Empty for two reasons: 301 is private, and the other two have 2 imposters where the filter
  // asks for 3.
  EXPECT_EQ(ids(j), (std::vector<int64_t>{}));
  // With the filter lifted, 302 appears with its count of 4 ahead of 300 with 2. The public list
  // asks for no invitation, so the wrong name on the one for 302 doesn't matter here.
  j.imposters_selected = imposters_all;
  find_public(rt, j);
  EXPECT_EQ(ids(j), (std::vector<int64_t>{302, 300}));
}

// Tries removal on an empty grid, with a session number that isn't there, on the only row, and
// from the middle of four rows.
TEST_F(SessionLists, DeletePrivateTakesOutOnlyThatSessionsInvitation) {
  delete_private(s(), 300);  // none
  EXPECT_EQ(s().invites.height(), 0);
  s().invites.add_row({"Ann", 300});
  delete_private(s(), 301);
  EXPECT_EQ(s().invites.height(), 1);
  delete_private(s(), 300);  // one
  EXPECT_EQ(s().invites.height(), 0);
  for (auto [who, id] : {std::pair{"Ann", 300}, {"Bob", 301}, {"Cy", 302}, {"Dee", 303}})
    s().invites.add_row({who, static_cast<double>(id)});
  delete_private(s(), 302);  // several
  ASSERT_EQ(s().invites.height(), 3);
  std::vector<double> left;
  for (int r = 0; r < 3; ++r) left.push_back(s().invites.num(invites_col::session_id, r));
  // Sorted before comparing, so the test fixes which invitations remain but not the order their
  // rows are left in.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<double>{300, 301, 303}));
}

// Rebuilding a list must have no effect on the network. put_session fills the fake's own
// containers, so a recorded write, join, create or message could come only from the list
// functions.
TEST_F(SessionLists, ARebuildReadsOnlyTheClientsCopiesAndSendsNothing) {
  put_session(300, 2);
  s().invites.add_row({"Ann", 300});
  JoinFields j = fresh();
  find_public(rt, j);
  find_private(rt, j);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_TRUE(client->joins.empty());
  EXPECT_TRUE(client->writes.empty());
  EXPECT_TRUE(client->creates.empty());
}

// A long list in which bad entries must drop out one by one without disturbing their neighbours.
// Each of the five remainders of i covers 51 of the 255 sessions, and three of them get a bad
// size.
TEST_F(SessionLists, AListOf255SessionsWithForgedKeysListsOnlyTheSoundOnes) {
  for (int i = 0; i < 255; ++i) {
    const int64_t id = 256 + i;
    // The count runs from 0 to 8, below the 10 players, so no session is skipped as full. The
    // 300-character host name is no reason to skip one either.
    put_session(id, i % 9, std::string(300, 'x'));
    // The three ways a size can be wrong: a text, a number out of range and a fraction. Remainders
    // 0 and 4 keep the keys put_session wrote.
    switch (i % 5) {
      case 1: set_key(id, "players", "ten"); break;
      case 2: set_key(id, "players", 99); break;
      case 3: set_key(id, "imposters", 0.5); break;
      default: break;
    }
  }
  JoinFields j = fresh();
  find_public(rt, j);
  // Cases 0 and 4 of every five are sound: 102 rows, counts below 10.
  EXPECT_EQ(j.lobby_list.height(), 102);
  // Compares neighbouring rows only, which is enough to show that the whole list runs from the
  // largest count down. Equal counts are common here, so the check allows them.
  for (int r = 1; r < j.lobby_list.height(); ++r)
    EXPECT_GE(j.lobby_list.num(lobby_col::count, r - 1), j.lobby_list.num(lobby_col::count, r));
}

}  // namespace
}  // namespace game::testing
