// Departures in whole online games, each seen on every client that stays:
// a member who goes mid-round (through the pause menu's Leave, as a player
// leaves, or with its program simply gone) is dead everywhere, an ally when
// it was crew, noticed once, and frees the console it held; the last crew
// member but one going ends the round for everybody; and the host going,
// from the lobby or mid-round, hands the session to the greatest present
// name, whose Start, settings and play again then lead the next games.
//
//   ways to go        Leave, a program gone
//   playing           holding a console, a round ended by a vote, Start and
//                     play again under any host
//   departures        mid-round: the marks, the ending they cause, bodies,
//                     a co-operative task, a meeting, the round's start
//   lobby departures  two in one frame, notices that end and come again
//   endings by mode   infected mode, chosen sides
//   host handover     in the lobby, mid-round, during the countdown
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "net/runtime_host.h"
#include "round/round.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"
#include "tools/playtest/flows.h"

namespace e2e {
namespace {

namespace col = game::players_col;
namespace nc = game::notice_col;
namespace f = playtest::flows;

using Clients = std::vector<Client*>;

// Ways to go ----------------------------------------------------------------------------------

enum class Way { leave, gone };

std::string way_name(Way w) { return w == Way::leave ? "Leave" : "ProgramGone"; }

// `c` leaves: the pause menu (Escape) and its Leave, tapped as a player
// taps it; or its program ends without a word (its connections closed, and
// it runs no more). Returns once the service has been told.
void go(Game& game, Client& c, Way way) {
  if (way == Way::leave) {
    c.script("0 key_tap escape\n" + f::touch(3, f::screen_width() / 2, 223));
    ASSERT_TRUE(game.until([&] { return c.room() == game::rm_main; }, 30)) << c.name << "'s Leave";
    return;
  }
  eng::Sockets& sockets = c.rt.get<net::RuntimeNetwork>().sockets;
  for (int id = 1; sockets.count() > 0 && id < 1000; ++id) sockets.close(id);
  c.stalled = true;
}

// Playing -------------------------------------------------------------------------------------

world::ControllerFields* controller(Client& c) {
  eng::Instance* i = world::find_controller(c.rt);
  return i ? &world::controller_fields(*i) : nullptr;
}

bool all_in(const Clients& cs, const char* room) {
  return std::all_of(cs.begin(), cs.end(), [&](Client* c) { return c->room() == room; });
}

Clients all_but(Game& game, const Clients& gone) {
  Clients out;
  for (size_t i = 0; i < game.size(); ++i)
    if (std::find(gone.begin(), gone.end(), &game[i]) == gone.end()) out.push_back(&game[i]);
  return out;
}

const eng::Grid& roster(Client& c) { return c.state().players; }
int row_of(Client& c, const std::string& name) { return roster(c).find(col::name, eng::Value(name)); }

// The dealt imposter as `c` knows it ("" when none is listed).
std::string imposter_of(Client& c) {
  const eng::Grid& g = roster(c);
  for (int r = 0; r < g.height(); ++r)
    if (g.num(col::team, r) == game::team_imposter) return g.get(col::name, r).str();
  return "";
}

// The clients dealt crew, but `except`.
Clients crew_of(Game& game, const std::string& imposter, const Client* except = nullptr) {
  Clients out;
  for (size_t i = 0; i < game.size(); ++i)
    if (game[i].name != imposter && &game[i] != except) out.push_back(&game[i]);
  return out;
}

eng::Instance* object(Client& c, eng::InstanceId id) { return c.rt.find(id); }
double use_state(Client& c, eng::InstanceId id) { return world::use_state(*object(c, id)); }

// `c` walks to the nearest console it sees and uses it, as a player does
// (the use key once the console is offered). Returns the console's id once
// every client in `watchers` shows it held by `c`, 0 when that fails.
eng::InstanceId hold_console(Game& game, Client& c, const Clients& watchers) {
  eng::Instance* p = c.player();
  eng::Instance* best = nullptr;
  double best_d = 1e18;
  for (int k : world::console_kinds)
    for (eng::Instance* o : c.rt.instances(k)) {
      const double d = std::hypot(o->x - p->x, o->y - p->y);
      if (!c.rt.collision_line(p->x, p->y, o->x, o->y, world::sight_blocker_kind) && d < best_d) {
        best = o;
        best_d = d;
      }
    }
  if (!best) return 0;
  const eng::InstanceId id = best->id;
  const double x = best->x, y = best->y;
  auto offered = std::make_shared<bool>(false);
  c.steer([=](Client& me) {
    if (!*offered) return walk_towards(me, x, y, 20);
    if (me.rt.input().pointer(0).held) me.script("0 pointer_up 0 0\n");
    return false;
  });
  if (!game.until([&] { return controller(c)->nearest_object == id; }, 900)) return 0;
  *offered = true;
  game.frame(2);
  c.script("0 key_tap shift\n");
  const auto held = static_cast<double>(c.client().cvn_self_playerid());
  if (!game.until([&] {
        return std::all_of(watchers.begin(), watchers.end(), [&](Client* w) { return use_state(*w, id) == held; });
      }, 30))
    return 0;
  return id;
}

// `c` stands beside console `id` (placed there: the walk is not what these
// games are about) and uses it with the use key once it is offered. True
// once every client in `watchers` shows the console held by `c`.
bool use_console_beside(Game& game, Client& c, eng::InstanceId id, const Clients& watchers) {
  const eng::Instance& console = *object(c, id);
  const double cx = console.x, cy = console.y;
  bool offered = false;
  for (auto [dx, dy] : {std::pair{0, 40}, {0, -40}, {40, 0}, {-40, 0}, {0, 25}, {25, 0}, {-25, 0}, {0, -25}}) {
    c.player()->x = cx + dx;
    c.player()->y = cy + dy;
    game.frame(2);
    if ((offered = controller(c)->nearest_object == id)) break;
  }
  if (!offered) return false;
  c.script("0 key_tap shift\n");
  const auto held = static_cast<double>(c.client().cvn_self_playerid());
  return game.until([&] {
    return std::all_of(watchers.begin(), watchers.end(), [&](Client* w) { return use_state(*w, id) == held; });
  }, 30);
}

// A living crew member reports; everybody living votes the imposter out,
// the imposter skips. "" once every client is on the end screen.
std::string vote_out_imposter(Game& game, const Clients& cs) {
  const std::string imposter = imposter_of(*cs.front());
  if (imposter.empty()) return "an imposter is listed";
  Client* reporter = nullptr;
  for (Client* c : cs)
    if (c->name != imposter && roster(*c).num(col::dead, row_of(*c, c->name)) == 0) reporter = c;
  if (!reporter) return "a living crew member reports";
  reporter->client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  if (!game.until([&] {
        return std::all_of(cs.begin(), cs.end(), [](Client* c) { return controller(*c)->enable_chat_window == 1; });
      }))
    return "the meeting opens everywhere";
  for (Client* c : cs)
    c->client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session,
                             {c->name, c->name == imposter ? eng::Value(-1) : eng::Value(imposter)});
  if (!game.until([&] { return all_in(cs, game::rm_end); }, 2400)) return "the vote ends the round";
  for (Client* c : cs)
    if (c->state().result != game::result_crew_won) return c->name + "'s result";
  return "";
}

// `host` presses Start (the list key opens the lobby window, then a tap);
// "" once the countdown has run on every client and everyone is on the map.
std::string start_by(Game& game, Client& host, const Clients& cs) {
  host.script("0 key_tap enter\n");
  game.frame(3);
  if (controller(host)->enable_start_button != 1) return "Start is enabled on " + host.name;
  host.script(f::touch(0, f::screen_width() / 2 - 140, 272));
  std::vector<Client*> counting = cs;
  if (!game.until([&] {
        std::erase_if(counting, [](Client* c) { return c->state().start == game::start_countdown; });
        return counting.empty();
      }, 120))
    return "the countdown runs on every client";
  if (!game.until([&] {
        return std::all_of(cs.begin(), cs.end(), [](Client* c) {
          return c->room() == game::rm_map1 && !c->rt.exists_kind(world::kinds::Fade);
        });
      }, 1200))
    return "everyone on the map";
  return "";
}

// From the end screen: `host` plays again, then the others; "" once
// everyone is back in the host's lobby of `session`.
std::string play_again(Game& game, Client& host, const Clients& cs, int64_t session) {
  host.script("0 key_tap space\n");
  if (!game.until([&] { return host.room() == game::rm_lobby; })) return host.name + " plays again";
  for (Client* c : cs)
    if (c != &host) c->script("0 key_tap space\n");
  if (!game.until([&] {
        return std::all_of(cs.begin(), cs.end(), [&](Client* c) {
          return c->room() == game::rm_lobby && c->client().cvn_session_current_id() == session &&
                 c->client().cvn_other_count() == static_cast<int>(cs.size()) - 1;
        });
      }))
    return "everyone back in " + host.name + "'s lobby";
  for (Client* c : cs)
    if (c->state().host != (c == &host ? 1 : 0)) return c->name + "'s host flag after play again";
  return "";
}

// Departures ----------------------------------------------------------------------------------

int notices_of(Client& c, const std::string& name) {
  const eng::Grid& g = c.state().players_left;
  int n = 0;
  for (int r = 0; r < g.height(); ++r) n += g.get(nc::name, r).str() == name ? 1 : 0;
  return n;
}

// "" when `c` shows `name` gone mid-round: its row kept, dead, an ally when
// crew, one notice of it, and its figure gone.
std::string shows_gone(Client& c, const std::string& name, bool crew) {
  const int r = row_of(c, name);
  if (r < 0) return c.name + " keeps " + name + "'s row";
  if (roster(c).num(col::dead, r) != 1) return c.name + " shows " + name + " dead";
  if (roster(c).num(col::ally, r) != (crew ? 1 : 0)) return c.name + "'s ally mark of " + name;
  if (const int n = notices_of(c, name); n != 1) return c.name + " notes " + name + " " + std::to_string(n) + " times";
  for (eng::Instance* o : c.rt.instances(game::kinds::OtherPlayer))
    if (o->var("name").str() == name) return c.name + " still shows " + name + "'s figure";
  return "";
}

double saved_stat(Client& c, const char* key) {
  return eng::IniFile::open(game::savefile_path(c.state())).read_real("stats", key, 0);
}

class Departures : public ::testing::TestWithParam<Way> {};

// Four in a round: a crew member goes while it holds a console, then
// another crew member goes the other way, leaving one imposter and one crew
// member: the round ends with -1 on both.
TEST_P(Departures, ACrewMemberGoneMidRoundIsDeadEverywhereAndTheNextOneEndsTheRound) {
  const Way first_way = GetParam(), second_way = first_way == Way::leave ? Way::gone : Way::leave;
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  ASSERT_EQ(lobby.start(), "");
  const std::string imposter = imposter_of(game[0]);
  const Clients crew = crew_of(game, imposter, &game[0]);
  ASSERT_GE(crew.size(), 2u);
  Client& first = *crew[0];
  Client& second = *crew[1];

  const eng::InstanceId console = hold_console(game, first, all_but(game, {}));
  ASSERT_NE(console, 0) << first.name << " holds a console";
  const eng::InstanceId partner = world::console_partner(first.rt, *object(first, console))->id;
  const Clients staying = all_but(game, {&first});
  for (Client* c : staying) ASSERT_EQ(use_state(*c, partner), world::use_reserved) << c->name;

  go(game, first, first_way);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) { return notices_of(*c, first.name) > 0; });
  }, 3)) << "every client notes " << first.name << "'s departure";
  for (Client* c : staying) {
    EXPECT_EQ(shows_gone(*c, first.name, true), "");
    EXPECT_EQ(use_state(*c, console), world::use_free) << c->name << " frees the console";
    EXPECT_EQ(use_state(*c, partner), world::use_free) << c->name << " frees the reserved partner";
    EXPECT_EQ(c->state().result, game::result_none) << c->name << ": one imposter and two crew play on";
    EXPECT_EQ(c->room(), game::rm_map1) << c->name;
  }
  // The notice counts down for 180 frames and is never made again.
  for (int frame = 0; frame < 200; ++frame) {
    game.frame();
    for (Client* c : staying) ASSERT_EQ(notices_of(*c, first.name), 1) << c->name << " at frame " << frame;
  }
  for (Client* c : staying) {
    const eng::Grid& g = c->state().players_left;
    EXPECT_EQ(g.num(nc::time_left, g.find(nc::name, eng::Value(first.name))), 0) << c->name << "'s notice ends";
  }

  go(game, second, second_way);
  const Clients left = all_but(game, {&first, &second});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(left.begin(), left.end(), [](Client* c) { return c->state().result == game::result_disconnected; });
  }, 3)) << "the round ends with -1 everywhere";
  for (Client* c : left) EXPECT_EQ(shows_gone(*c, second.name, true), "");
  ASSERT_TRUE(game.until([&] { return all_in(left, game::rm_end); }, 1200)) << "the end screens";
  for (Client* c : left) {
    EXPECT_EQ(world::end_screen(c->rt)->text, game::language_text(c->state(), 44)) << c->name;
    EXPECT_EQ(saved_stat(*c, "games_won"), 0) << c->name << ": no statistics for a round nobody won";
    EXPECT_EQ(saved_stat(*c, "games_lost"), 0) << c->name;
  }
  EXPECT_EQ(game.late_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, Departures, ::testing::Values(Way::leave, Way::gone),
                         [](const auto& info) { return way_name(info.param); });

// The imposter kills a crew member and then leaves: no imposter is left, so
// the round ends with -1 on every client, the body vanishes, and the
// imposter's row is dead but no ally.
TEST(OnlineGame, TheImposterGoneEndsTheRoundAndTheBodyVanishes) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  ASSERT_EQ(lobby.start(), "");
  Client& imposter = game.by_name(imposter_of(game[0]));
  Client* victim = &game[&game[1] == &imposter ? 2 : 1];
  // The kill as the act button carries it out, wherever the two stand (the
  // walk to a victim is not what this game is about).
  eng::Instance* shown = nullptr;
  for (eng::Instance* o : imposter.rt.instances(game::kinds::OtherPlayer))
    if (o->var("name").str() == victim->name) shown = o;
  ASSERT_NE(shown, nullptr);
  world::use_player(imposter.rt, *shown);
  ASSERT_TRUE(game.until([&] {
    for (size_t i = 0; i < game.size(); ++i)
      if (game[i].rt.count(world::kinds::DeadPlayer) != 1 || roster(game[i]).num(col::dead, row_of(game[i], victim->name)) != 1)
        return false;
    return true;
  }, 10)) << "one body on every client";
  const Clients staying = all_but(game, {&imposter});
  go(game, imposter, Way::leave);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return c->state().result == game::result_disconnected; });
  }, 3)) << "the round ends with -1 everywhere";
  for (Client* c : staying) {
    EXPECT_EQ(shows_gone(*c, imposter.name, false), "");
    EXPECT_EQ(c->rt.count(world::kinds::DeadPlayer), 0) << c->name << "'s body vanishes";
  }
  ASSERT_TRUE(game.until([&] { return all_in(staying, game::rm_end); }, 1200)) << "the end screens";
}

// Two crew members at a console pair: one has finished the upload, the
// other is downloading when the uploader goes. The uploader's console is
// freed everywhere, so the download ends as cancelled, which frees the
// other console too; the downloader has its controls back and counts no
// task.
TEST(OnlineGame, AnUploaderGoneCancelsTheDownloadAndFreesThePair) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  ASSERT_EQ(lobby.start(), "");
  const std::string imposter = imposter_of(game[0]);
  const Clients crew = crew_of(game, imposter);
  Client& uploader = *crew[0];
  Client& downloader = *crew[1];
  eng::Instance* first = uploader.rt.first(world::kinds::Console);
  ASSERT_NE(first, nullptr);
  const eng::InstanceId upload = first->id, download = world::console_partner(uploader.rt, *first)->id;
  const Clients everyone = all_but(game, {});
  ASSERT_TRUE(use_console_beside(game, uploader, upload, everyone)) << uploader.name << " begins the upload";
  ASSERT_TRUE(game.until([&] {
    return use_state(uploader, upload) == world::use_done &&
           std::all_of(everyone.begin(), everyone.end(), [&](Client* c) { return use_state(*c, download) == world::use_free; });
  }, 600)) << "the upload finishes and frees the partner";
  ASSERT_TRUE(use_console_beside(game, downloader, download, everyone)) << downloader.name << " begins the download";
  ASSERT_EQ(world::console_fields(*object(downloader, download)).coop_task, 1);
  game.frame(20);
  ASSERT_GT(world::console_fields(*object(downloader, download)).percent_completed, 0) << "the download counts";

  go(game, uploader, Way::leave);
  const Clients staying = all_but(game, {&uploader});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) {
      return use_state(*c, upload) == world::use_free && use_state(*c, download) == world::use_free;
    });
  }, 120)) << "both consoles free everywhere";
  EXPECT_EQ(shows_gone(downloader, uploader.name, true), "");
  game.frame(60);
  world::ControllerFields& c = *controller(downloader);
  EXPECT_EQ(c.enable_joystick, 1) << "the downloader's controls are back";
  EXPECT_EQ(saved_stat(downloader, "coops_completed"), 0);
  for (Client* w : staying) EXPECT_EQ(w->state().result, game::result_none) << w->name;
}

// Five in a meeting; everybody votes but one crew member, whose program
// then goes. It is dead on every client from the frame its departure
// arrives, so every living player has voted: the voting ends then, not
// when the vote clock runs out, and the imposter is out.
TEST(OnlineGame, AMemberGoneDuringTheVotingCountsAsDead) {
  Game game;
  Lobby lobby{game, 5, 1};
  ASSERT_EQ(lobby.fill(5), "");
  ASSERT_EQ(lobby.start(), "");
  const std::string imposter = imposter_of(game[0]);
  const Clients crew = crew_of(game, imposter);
  Client& reporter = *crew[0];
  Client& leaver = *crew[1];
  const Clients staying = all_but(game, {&leaver});
  reporter.client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return controller(*c)->enable_chat_window == 1; });
  })) << "the meeting opens everywhere";
  for (Client* c : staying)
    c->client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session,
                             {c->name, c->name == imposter ? eng::Value(-1) : eng::Value(imposter)});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return roster(*c).column_sum(col::voted) == 4; });
  }, 10)) << "four votes counted everywhere";
  for (Client* c : staying) ASSERT_EQ(controller(*c)->vote_end, 0) << c->name << " waits for " << leaver.name;

  go(game, leaver, Way::gone);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) { return notices_of(*c, leaver.name) == 1; });
  }, 3)) << "everyone notes " << leaver.name << "'s departure";
  game.frame();
  for (Client* c : staying) {
    EXPECT_EQ(roster(*c).num(col::dead, row_of(*c, leaver.name)), 1) << c->name;
    EXPECT_NE(controller(*c)->vote_end, 0) << c->name << ": every living player has voted";
    EXPECT_EQ(roster(*c).num(col::votes_received, row_of(*c, imposter)), 3) << c->name;
  }
  ASSERT_TRUE(game.until([&] { return all_in(staying, game::rm_end); }, 1200)) << "the end screens";
  for (Client* c : staying) EXPECT_EQ(c->state().result, game::result_crew_won) << c->name;
}

// A member's program goes in the frame after the countdown ended, while the
// fade leads into the round and before the deal: the host itself, or a
// joiner. The others never wait in the dark: all of them end in one state,
// the round played (dealt alike, the departed dead) or decided with -1.
class GoneAtTheRoundStart : public ::testing::TestWithParam<size_t> {};

TEST_P(GoneAtTheRoundStart, EveryoneElseEndsInOneState) {
  Game game;
  Lobby lobby{game, 5, 1};
  ASSERT_EQ(lobby.fill(5), "");
  Client& ann = game[0];
  Client& leaver = game[GetParam()];
  const Clients staying = all_but(game, {&leaver});
  ann.script("0 key_tap enter\n" + f::touch(3, f::screen_width() / 2 - 140, 272));
  ASSERT_TRUE(game.until([&] {
    for (size_t i = 0; i < game.size(); ++i)
      if (!game[i].rt.exists_kind(world::kinds::Fade)) return false;
    return true;
  }, 600)) << "the countdown ends everywhere";
  go(game, leaver, Way::gone);
  auto settled = [](Client* c) {
    return c->room() == game::rm_end ||
           (c->room() == game::rm_map1 && !c->rt.exists_kind(world::kinds::Fade) && c->player() != nullptr);
  };
  ASSERT_TRUE(game.until([&] { return std::all_of(staying.begin(), staying.end(), settled); }, 1500))
      << "everyone reaches the map or the end screen";
  game.frame(5);
  Client& first = *staying.front();
  for (Client* c : staying) {
    EXPECT_EQ(c->room(), first.room()) << c->name;
    EXPECT_EQ(c->state().result, first.state().result) << c->name;
    EXPECT_EQ(imposter_of(*c), imposter_of(first)) << c->name;
    const int r = row_of(*c, leaver.name);
    if (first.state().result == game::result_none && r >= 0) {
      EXPECT_EQ(roster(*c).num(col::dead, r), 1) << c->name << " shows " << leaver.name << " dead";
      EXPECT_EQ(roster(*c).num(col::ally, r), roster(*c).num(col::team, r) == game::team_crew ? 1 : 0) << c->name;
    }
  }
  if (first.state().result == game::result_none) {
    EXPECT_EQ(first.state().set_team, roster(first).height()) << "every side dealt";
    EXPECT_FALSE(imposter_of(first).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, GoneAtTheRoundStart, ::testing::Values(size_t{0}, size_t{3}),
                         [](const auto& info) { return info.param == 0 ? "TheHost" : "AJoiner"; });

// Lobby departures ----------------------------------------------------------------------------

// Whether `c` marks the colour whose head sprite is `head` as worn.
bool colour_marked(Client& c, double head) {
  const int walk = world::sprite_sibling(c.rt, static_cast<int>(head), "head", "walk");
  const eng::Grid& g = c.state().colours;
  const int row = g.find(game::colours_col::sprite, eng::Value(walk));
  return row >= 0 && g.num(game::colours_col::chosen, row) == 1;
}

// Bob's and Cy's programs go in the same frame, in the lobby: each of the
// others notes both once, drops one row a frame, Bob's first as it was
// listed first, and frees exactly the two colours they wore.
TEST(OnlineGame, TwoMembersGoneFromTheLobbyInOneFrameLeaveOneRowAFrame) {
  Game game;
  Lobby lobby{game, 5, 1};
  ASSERT_EQ(lobby.fill(5), "");
  Client& bob = game[1];
  Client& cy = game[2];
  const Clients others = all_but(game, {&bob, &cy});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(others.begin(), others.end(), [](Client* c) {
      for (int r = 0; r < 5; ++r)
        if (roster(*c).height() != 5 || !colour_marked(*c, roster(*c).num(col::colour, r))) return false;
      return true;
    });
  })) << "everyone lists five, each in a colour of its own";
  const double bob_colour = bob.state().colour, cy_colour = cy.state().colour;
  go(game, bob, Way::gone);
  go(game, cy, Way::gone);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(others.begin(), others.end(), [](Client* c) { return c->client().cvn_other_count() == 2; });
  }, 5)) << "everyone sees both gone";
  for (Client* c : others) {
    EXPECT_EQ(notices_of(*c, "Bob"), 1) << c->name;
    EXPECT_EQ(notices_of(*c, "Cy"), 1) << c->name;
    EXPECT_LT(row_of(*c, "Bob"), 0) << c->name << " drops Bob's row first";
    EXPECT_GE(row_of(*c, "Cy"), 0) << c->name << " keeps Cy's row for a frame";
    EXPECT_FALSE(colour_marked(*c, bob_colour)) << c->name;
    EXPECT_TRUE(colour_marked(*c, cy_colour)) << c->name;
  }
  game.frame();
  for (Client* c : others) {
    EXPECT_LT(row_of(*c, "Cy"), 0) << c->name;
    EXPECT_FALSE(colour_marked(*c, cy_colour)) << c->name;
    EXPECT_EQ(roster(*c).height(), 3) << c->name;
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(colour_marked(*c, roster(*c).num(col::colour, r))) << c->name;
  }
}

// From the main menu into `lobby`'s session by the browser, whose one row
// for it names `host`: the name typed, or the saved one taken as it stands
// (a client coming back).
std::string join_by_browser(Game& game, Lobby& lobby, Client& c, const std::string& host, bool saved_name = false) {
  c.script(f::online());
  if (!game.until([&] { return c.room() == game::rm_login; })) return c.name + " reaches the login";
  c.script(saved_name ? std::string("0 key_tap space\n") : f::log_in(c.name, false));
  if (!game.until([&] { return c.room() == game::rm_team; })) return c.name + " logs in";
  c.script(f::join_mode());
  if (!game.until([&] { return c.room() == game::rm_join && lobby.rows_for_session(c) == 1; }))
    return c.name + " lists the session";
  c.script("0 key_tap space\n");
  game.frame(3);
  const eng::Grid& list = game::join_screen(c.rt)->lobby_list;
  if (list.height() != 1 || list.num(game::lobby_col::session, 0) != static_cast<double>(lobby.session))
    return c.name + "'s browser shows the one session";
  if (list.get(game::lobby_col::host, 0).str() != host) return "the row names " + host;
  c.script(f::first_row());
  if (!game.until([&] { return c.room() == game::rm_lobby; })) return c.name + "'s tap joins";
  if (c.client().cvn_session_current_id() != lobby.session) return c.name + " is in another session";
  return "";
}

// Dee leaves the lobby twice, coming back in between: each time every other
// client notes it once, drops Dee's row, and lets the notice go after its
// 180 frames, so that the second departure is noted again.
TEST(OnlineGame, AMemberLeavingTheLobbyIsNotedOnceEachTime) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  Client& dee = game[3];
  const Clients others = all_but(game, {&dee});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(others.begin(), others.end(), [](Client* c) { return roster(*c).height() == 4; });
  })) << "everyone lists all four";
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE("departure " + std::to_string(time + 1));
    go(game, dee, Way::leave);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(game.until([&] {
      return std::all_of(others.begin(), others.end(),
                         [&](Client* c) { return notices_of(*c, "Dee") == 1 && row_of(*c, "Dee") < 0; });
    }, 3)) << "everyone notes Dee's departure and drops the row";
    for (int frame = 0; frame < 200; ++frame) {
      game.frame();
      for (Client* c : others) ASSERT_LE(notices_of(*c, "Dee"), 1) << c->name << " at frame " << frame;
    }
    for (Client* c : others) EXPECT_EQ(c->state().players_left.height(), 0) << c->name << " drops the finished notice";
    if (time == 0) {
      ASSERT_EQ(join_by_browser(game, lobby, dee, "Ann", true), "");
      ASSERT_TRUE(game.until([&] {
        return std::all_of(others.begin(), others.end(), [&](Client* c) { return row_of(*c, "Dee") >= 0; });
      })) << "everyone lists Dee again";
    }
  }
}

// Endings by mode -----------------------------------------------------------------------------

// Four in infected mode. The departed count as infected: dead and of team
// 1 on every client. The infected one going leaves only survivors, who win
// (result 2); every survivor going leaves the infected one, who wins
// (result 1). A departure's ending writes no statistics.
class InfectedDepartures : public ::testing::TestWithParam<bool> {};

TEST_P(InfectedDepartures, TheSideLeftWins) {
  const bool infected_goes = GetParam();
  Game game;
  Lobby lobby{game, 4, 1, 0, "ffff"};
  ASSERT_EQ(lobby.fill(4), "");
  // The service's member count reaches the host a few frames after the
  // last joiner.
  ASSERT_TRUE(game.until([&] { return lobby.start_enabled(game[0]); }, 120));
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) ASSERT_EQ(game[i].state().mode, game::mode_infected) << names[i];
  Client& infected = game.by_name(imposter_of(game[0]));
  Clients going = infected_goes ? Clients{&infected} : crew_of(game, infected.name);
  Clients staying = all_but(game, going);
  for (size_t k = 0; k < going.size(); ++k) {
    go(game, *going[k], k % 2 ? Way::gone : Way::leave);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(game.until([&] {
      return std::all_of(staying.begin(), staying.end(), [&](Client* c) { return notices_of(*c, going[k]->name) == 1; });
    }, 3)) << going[k]->name << "'s departure";
    for (Client* c : staying) {
      const int r = row_of(*c, going[k]->name);
      EXPECT_EQ(roster(*c).num(col::dead, r), 1) << c->name << " shows " << going[k]->name << " dead";
      EXPECT_EQ(roster(*c).num(col::team, r), game::team_imposter) << c->name << " counts " << going[k]->name << " infected";
      if (k + 1 < going.size()) {
        EXPECT_EQ(c->state().result, game::result_none) << c->name << " plays on";
      }
    }
  }
  const int won = infected_goes ? game::result_crew_won : game::result_imposters_won;
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) { return c->state().result == won; });
  }, 3)) << "the side left wins";
  ASSERT_TRUE(game.until([&] { return all_in(staying, game::rm_end); }, 1200)) << "the end screens";
  for (Client* c : staying) {
    EXPECT_EQ(world::end_screen(c->rt)->text, game::language_text(c->state(), 42)) << c->name << " sees Victory";
    EXPECT_EQ(saved_stat(*c, "games_won"), 0) << c->name;
  }
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, InfectedDepartures, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "TheInfectedGoes" : "EverySurvivorGoes"; });

// Five in chosen sides, Eve the one imposter: her Leave ends the round with
// -1 on every client, and play again leads everyone to the mode screen.
TEST(OnlineGame, InChosenSidesTheImposterGoneEndsTheRound) {
  Game game;
  Lobby lobby{game, 5, 1, 0, "dddds"};
  ASSERT_EQ(lobby.fill(5), "");
  ASSERT_TRUE(game.until([&] { return lobby.start_enabled(game[0]); }, 120));
  ASSERT_EQ(lobby.start(), "");
  Client& eve = game[4];
  for (size_t i = 0; i < game.size(); ++i) {
    ASSERT_EQ(game[i].state().mode, game::mode_chosen) << names[i];
    ASSERT_EQ(imposter_of(game[i]), "Eve") << names[i];
  }
  const Clients staying = all_but(game, {&eve});
  go(game, eve, Way::leave);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return c->state().result == game::result_disconnected; });
  }, 3)) << "the round ends with -1 everywhere";
  for (Client* c : staying) EXPECT_EQ(shows_gone(*c, "Eve", false), "");
  ASSERT_TRUE(game.until([&] { return all_in(staying, game::rm_end); }, 1200)) << "the end screens";
  for (Client* c : staying) c->script("0 key_tap space\n");
  ASSERT_TRUE(game.until([&] { return all_in(staying, game::rm_team); })) << "play again leads to the mode screen";
}

// Host handover -------------------------------------------------------------------------------

struct Handover {
  bool mid_round;
  Way way;
};

class HostHandover : public ::testing::TestWithParam<Handover> {};

// Five in a session of six that its host made private; the host (Ann, the
// least name) goes, from the lobby or mid-round. Eve, the greatest name
// present, takes the session within 3 frames: "hostname" is hers on every
// client and the session is public again, so Fay finds it in the browser
// and joins. Eve's setting reaches everyone, her Start leads a round to
// the end screen, and her play again brings everyone back to her lobby.
TEST_P(HostHandover, TheGreatestPresentNameTakesTheSessionAndLeadsTheNextGame) {
  const Handover h = GetParam();
  Game game;
  Lobby lobby{game, 6, 1};
  ASSERT_EQ(lobby.fill(5), "");
  Client& ann = game[0];
  Client& eve = game[4];
  ann.script("0 key_tap enter\n" + f::touch(4, f::screen_width() / 2 + 140, 272) + "8 key_tap enter\n");
  ASSERT_TRUE(game.until([&] {
    if (controller(ann)->enable_lobby_window != 0) return false;
    for (size_t i = 0; i < game.size(); ++i)
      if (lobby.key(game[i], "private").num() != 1) return false;
    return true;
  }, 30)) << "Ann makes the session private";
  Clients staying = all_but(game, {&ann});
  if (h.mid_round) {
    ASSERT_EQ(lobby.start(), "");
    for (Client* c : staying) c->script(f::random_walk(c->rt.frame_count(), 60));
    game.frame(60);
  }

  go(game, ann, h.way);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return c->client().cvn_other_find_by_name("Ann") == -1; });
  }, 10)) << "everyone sees Ann gone";
  EXPECT_EQ(eve.state().host, 1) << "Eve takes the role in the frame she sees Ann gone";
  const uint64_t seen = game.frames();
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) {
      return lobby.key(*c, "hostname").str() == "Eve" && lobby.key(*c, "private").num() == 0;
    });
  }, 3)) << "Eve takes the session within 3 frames";
  EXPECT_LE(game.frames() - seen, 3u);
  for (Client* c : staying) EXPECT_EQ(c->state().host, c == &eve ? 1 : 0) << c->name;
  EXPECT_EQ(game::frontend(eve.rt).private_session, 0);

  if (h.mid_round) {
    // Ann's round goes on to its end (at once when Ann was its imposter).
    if (eve.state().result == game::result_none) {
      ASSERT_EQ(vote_out_imposter(game, staying), "");
    }
    ASSERT_TRUE(game.until([&] { return all_in(staying, game::rm_end); }, 1200));
    ASSERT_EQ(play_again(game, eve, staying, lobby.session), "");
    for (Client* c : staying) EXPECT_EQ(lobby.key(*c, "hostname").str(), "Eve") << c->name;
  }

  // Fay comes in by the browser, which lists the public session once,
  // under Eve's name.
  Client& fay = game.add("Fay");
  game.frame();  // its start-up
  ASSERT_EQ(join_by_browser(game, lobby, fay, "Eve"), "");
  staying.push_back(&fay);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) {
      return c->client().cvn_other_count() == static_cast<int>(staying.size()) - 1;
    });
  })) << "everyone sees Fay";

  // Eve's setting, Start, round and play again.
  const double before = eve.state().light_distance;
  eve.client().cvn_p2p_send(game::p2p_setting, 0, {"Light distance", 1});
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) { return c->state().light_distance == before + 50; });
  }, 10)) << "Eve's setting reaches everyone";
  std::vector<double> started;
  for (Client* c : staying) started.push_back(saved_stat(*c, "games_started"));
  ASSERT_EQ(start_by(game, eve, staying), "");
  for (size_t i = 0; i < staying.size(); ++i)
    EXPECT_EQ(saved_stat(*staying[i], "games_started"), started[i] + 1) << staying[i]->name;
  ASSERT_EQ(vote_out_imposter(game, staying), "");
  ASSERT_EQ(play_again(game, eve, staying, lobby.session), "");
  EXPECT_EQ(game.late_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, HostHandover,
                         ::testing::Values(Handover{false, Way::leave}, Handover{true, Way::gone}),
                         [](const auto& info) {
                           return std::string(info.param.mid_round ? "MidRound" : "InTheLobby") + way_name(info.param.way);
                         });

// Ann presses Start and her program goes during the countdown: it stops on
// every client, Eve takes the session and it takes joiners again ("inprogress"
// 0, which Ann's tap had made 1), and Eve's Start then runs.
TEST(OnlineGame, TheHostGoneDuringTheCountdownLeavesASessionThatTakesJoiners) {
  Game game;
  Lobby lobby{game, 6, 1};
  ASSERT_EQ(lobby.fill(5), "");
  Client& ann = game[0];
  Client& eve = game[4];
  Clients staying = all_but(game, {&ann});
  ann.script("0 key_tap enter\n" + f::touch(3, f::screen_width() / 2 - 140, 272));
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return c->state().start == game::start_countdown; });
  }, 60)) << "the countdown runs";
  for (Client* c : staying) EXPECT_EQ(lobby.key(*c, "inprogress").num(), 1) << c->name;
  game.frame(100);
  go(game, ann, Way::gone);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [](Client* c) { return c->state().start == game::start_idle; });
  }, 3)) << "the countdown stops everywhere";
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) {
      return lobby.key(*c, "hostname").str() == "Eve" && lobby.key(*c, "inprogress").num() == 0;
    });
  }, 3)) << "Eve's session takes joiners again";
  game.frame(300);
  for (Client* c : staying) {
    EXPECT_EQ(c->room(), game::rm_lobby) << c->name;
    EXPECT_FALSE(c->rt.exists_kind(world::kinds::Fade)) << c->name;
    EXPECT_EQ(saved_stat(*c, "games_started"), 0) << c->name;
  }
  Client& fay = game.add("Fay");
  game.frame();
  ASSERT_EQ(join_by_browser(game, lobby, fay, "Eve"), "");
  staying.push_back(&fay);
  ASSERT_TRUE(game.until([&] {
    return std::all_of(staying.begin(), staying.end(), [&](Client* c) {
      return c->client().cvn_other_count() == static_cast<int>(staying.size()) - 1 && roster(*c).height() == 5;
    });
  })) << "everyone lists Fay";
  ASSERT_EQ(start_by(game, eve, staying), "");
}

}  // namespace
}  // namespace e2e
