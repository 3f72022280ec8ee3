// Faults in whole online games: a connection cut at the service, the
// service stopped and started again on its database, a client that stops
// reading until the service drops it. The faulty client reaches the main
// menu with error 55 and logs in again; the others go on as after a
// departure. After each, every save file reads back whole, each statistic
// counts what was decided, and no temporary file is left.
//
//   fixture      the game, its lobby, the tally of what each client saw
//   round steps  the imposter, a crew member to fail, the vote that ends
//                a round, play again with the client back, a departure as
//                the others see it, the sound save files
//   in the lobby the three faults while everyone waits to start
//   mid-round    a cut connection, a cut in a meeting, a client that
//                stops reading, a cut while the fade runs
//   end screen   the service restarted, then a second game
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/playtest/flows.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"

namespace e2e {
namespace {

namespace col = game::players_col;

// On the main menu with the error panel: the panel closed, then ONLINE,
// the name and Host or Join, as a player would.
void log_in_again(Client& c, bool host) {
  c.script("0 key_tap escape\n3 key_tap enter\n");
  c.script("8 key_tap " + std::string(host ? "shift" : "space") + "\n");
}

// What one client has been through, as its statistics must count it.
// Every round here is the crew's: the crew win it, the imposter loses it.
struct Tally {
  int started = 0;   // countdowns that ended on the map
  int won = 0, lost = 0;
};

class OnlineFaults : public ::testing::Test {
 protected:
  void lobby_of_four(GameOptions o = {}) {
    game = std::make_unique<Game>(std::move(o));
    lobby = std::make_unique<Lobby>(Lobby{*game});
    ASSERT_EQ(lobby->fill(4), "");
  }
  // The lobby's Start and countdown, counted on every client.
  void start_round() {
    ASSERT_EQ(lobby->start(), "");
    for (size_t i = 0; i < game->size(); ++i) ++tally[(*game)[i].name].started;
  }
  std::string error_55() { return game::error_text(game::error_no_connection); }
  bool others_see(size_t count, const Client& except) {
    for (size_t i = 0; i < game->size(); ++i) {
      Client& c = (*game)[i];
      if (&c == &except) continue;
      if (c.client().cvn_other_count() != static_cast<int>(count)) return false;
    }
    return true;
  }
  std::vector<Client*> all_but(const Client* except) {
    std::vector<Client*> out;
    for (size_t i = 0; i < game->size(); ++i)
      if (&(*game)[i] != except) out.push_back(&(*game)[i]);
    return out;
  }

  // The round's imposter as the host's deal has it (the deal is alike).
  std::string imposter() {
    const eng::Grid& g = (*game)[0].state().players;
    for (int r = 0; r < g.height(); ++r)
      if (g.num(col::team, r) == game::team_imposter) return g.get(col::name, r).str();
    return "";
  }
  // A crew member who does not host: its leaving neither ends a round of
  // four nor hands the host role on.
  Client& crew_joiner() {
    const std::string bad = imposter();
    for (size_t i = 1; i < game->size(); ++i)
      if ((*game)[i].name != bad) return (*game)[i];
    return (*game)[1];
  }

  // A living crew member reports and every living player votes the
  // imposter out (the imposter skips). "" once the votes are sent, else
  // what did not come.
  std::string open_vote(const std::vector<Client*>& in_round) {
    const std::string bad = imposter();
    Client* reporter = nullptr;
    for (Client* c : in_round)
      if (c->name != bad) reporter = reporter ? reporter : c;
    if (!reporter) return "no crew member to report";
    reporter->client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
    if (!game->until([&] {
          for (Client* c : in_round) {
            eng::Instance* i = world::find_controller(c->rt);
            if (!i || world::controller_fields(*i).enable_chat_window != 1) return false;
          }
          return true;
        }))
      return "the meeting opens for everyone in the round";
    for (Client* c : in_round)
      c->client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session,
                               {c->name, c->name == bad ? eng::Value(-1) : eng::Value(bad)});
    return "";
  }
  // The vote, then everyone in `in_round` reaches the end screen with the
  // crew's win. "" when it came so, else what did not.
  std::string vote_out(const std::vector<Client*>& in_round) {
    const std::string bad = imposter();
    if (std::string why = open_vote(in_round); !why.empty()) return why;
    if (!game->until([&] { return std::all_of(in_round.begin(), in_round.end(), [](Client* c) {
          return c->room() == game::rm_end;
        }); }, 2400))
      return "everyone in the round reaches the end screen";
    for (Client* c : in_round) {
      if (c->state().result != game::result_crew_won) return c->name + "'s result";
      Tally& t = tally[c->name];
      if (c->name == bad) ++t.lost;
      else ++t.won;
    }
    return "";
  }

  // From the end screen the host plays again and the others follow it;
  // `back`, logged in again on the mode screen, joins them through the
  // browser, until the host's list counts everyone. "" when all came so.
  std::string play_again_with(Client& back) {
    namespace f = playtest::flows;
    Client& host = (*game)[0];
    host.script("0 key_tap space\n");
    if (!game->until([&] { return host.room() == game::rm_lobby; })) return "the host plays again";
    for (Client* c : all_but(&back))
      if (c != &host) c->script("0 key_tap space\n");
    if (!game->until([&] {
          for (Client* c : all_but(&back))
            if (c->room() != game::rm_lobby) return false;
          return true;
        }))
      return "the others follow the host";
    back.script(f::join_mode());
    if (!game->until([&] { return back.room() == game::rm_join; })) return back.name + " reaches the browser";
    if (!game->until([&] { return lobby->rows_for_session(back) == 1; })) return back.name + " lists the session";
    back.script(f::first_row());
    if (!game->until([&] { return back.room() == game::rm_lobby; })) return back.name + "'s tap joins";
    const int n = static_cast<int>(game->size());
    if (!game->until([&] {
          for (size_t i = 0; i < game->size(); ++i)
            if ((*game)[i].client().cvn_other_count() != n - 1) return false;
          return host.client().cvn_session_player_count(lobby->session) == n;
        }))
      return "everyone sees everyone again";
    // Its published values reach the others as on a first login.
    game->frame(30);
    const eng::Grid& own = back.state().players;
    const double colour = own.num(col::colour, own.find(col::name, eng::Value(back.name)));
    for (Client* c : all_but(&back)) {
      const eng::Grid& g = c->state().players;
      const int row = g.find(col::name, eng::Value(back.name));
      if (row < 0 || g.num(col::colour, row) != colour) return c->name + " shows " + back.name + "'s colour";
    }
    return "";
  }

  // The players `c` lists as present who are in another session than its
  // own (a lost connection's session), by name; "" when there are none.
  std::string listed_elsewhere(Client& c) {
    std::string found;
    for (int i = 0; i < c.client().cvn_other_count(); ++i) {
      const std::string name = c.client().cvn_other_get_string(c.client().cvn_other_find(i), "name");
      if (game->by_name(name).client().cvn_session_current_id() != c.client().cvn_session_current_id())
        found += name + " ";
    }
    return found;
  }

  // `gone` as the others see a departure in a round: dead, an ally (it was
  // crew), one "left the game" notice, everyone else still alive.
  void departed_everywhere(const Client& gone) {
    const std::vector<Client*> others = all_but(&gone);
    ASSERT_TRUE(game->until([&] {
      for (Client* c : others) {
        const eng::Grid& g = c->state().players;
        if (g.num(col::dead, g.find(col::name, eng::Value(gone.name))) != 1) return false;
      }
      return true;
    }, 60)) << gone.name << " is dead on every other client";
    for (Client* c : others) {
      const game::State& s = c->state();
      EXPECT_EQ(c->room(), game::rm_map1) << c->name << " plays on";
      EXPECT_EQ(s.result, game::result_none) << c->name;
      const int row = s.players.find(col::name, eng::Value(gone.name));
      EXPECT_EQ(s.players.num(col::ally, row), 1) << c->name << " marks " << gone.name << " an ally";
      int notices = 0;
      for (int r = 0; r < s.players_left.height(); ++r) notices += s.players_left.get(0, r).str() == gone.name;
      EXPECT_EQ(notices, 1) << c->name << " says once that " << gone.name << " left";
      for (Client* o : others)
        EXPECT_EQ(s.players.num(col::dead, s.players.find(col::name, eng::Value(o->name))), 0)
            << c->name << " still sees " << o->name << " alive";
    }
  }

  // Every save file reads back whole (each line of it read), its
  // statistics are what the client went through, and no temporary file is
  // left in any data folder.
  void save_files_sound() {
    for (size_t i = 0; i < game->size(); ++i) {
      Client& c = (*game)[i];
      std::ifstream in(game::savefile_path(c.state()), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const eng::IniFile save = eng::IniFile::parse(text.str());
      EXPECT_EQ(save.text(), text.str()) << c.name << "'s save file reads back line for line";
      EXPECT_EQ(save.read_string("settings", "username", ""), c.name);
      const Tally& t = tally[c.name];
      EXPECT_EQ(save.read_real("stats", "games_started", 0), t.started) << c.name;
      EXPECT_EQ(save.read_real("stats", "games_won", 0), t.won) << c.name;
      EXPECT_EQ(save.read_real("stats", "wins_as_tamsel", 0), t.won) << c.name;
      EXPECT_EQ(save.read_real("stats", "wins_as_rogue", 0), 0) << c.name;
      EXPECT_EQ(save.read_real("stats", "games_lost", 0), t.lost) << c.name;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(game->dir()))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }

  std::unique_ptr<Game> game;
  std::unique_ptr<Lobby> lobby;
  std::map<std::string, Tally> tally;
};

// In the lobby ---------------------------------------------------------------------

TEST_F(OnlineFaults, ACutConnectionInTheLobbyLeadsToTheMainMenuWithError55AndLogsInAgain) {
  lobby_of_four();
  if (HasFatalFailure()) return;
  Client& bob = (*game)[1];
  bob.state().players_left.add_row({"Zed", 180});
  game->cut(bob);
  game->frame();
  EXPECT_EQ(bob.room(), game::rm_main);
  EXPECT_EQ(bob.state().error, error_55());
  EXPECT_EQ(bob.state().players_left.height(), 0) << "the session grids are cleared";
  ASSERT_TRUE(game->until([&] { return others_see(2, bob); })) << "the others see Bob leave";
  for (size_t i : {0u, 2u, 3u}) EXPECT_EQ((*game)[i].room(), game::rm_lobby) << names[i];

  log_in_again(bob, false);
  ASSERT_TRUE(game->until([&] { return bob.room() == game::rm_team; })) << "Bob logs in again";
  EXPECT_EQ(bob.client().cvn_self_name(), "Bob");
  EXPECT_EQ(bob.state().error, "");
  EXPECT_EQ(game->late_frames(), 0u);
  save_files_sound();
}

TEST_F(OnlineFaults, AServiceStoppedInTheLobbyTimesTheLoginOutAndARestartedOneTakesItAgain) {
  GameOptions o;
  o.db_in_folder = true;
  lobby_of_four(o);
  if (HasFatalFailure()) return;
  game->stop_service();
  game->frame();
  for (size_t i = 0; i < game->size(); ++i) {
    EXPECT_EQ((*game)[i].room(), game::rm_main) << names[i];
    EXPECT_EQ((*game)[i].state().error, error_55()) << names[i];
  }
  // While the service is away the login's spinner gives up after 5 s.
  Client& ann = (*game)[0];
  log_in_again(ann, true);
  ASSERT_TRUE(game->until([&] { return ann.room() == game::rm_login; }));
  const uint64_t asked = game->frames();
  ASSERT_TRUE(game->until([&] { return !ann.state().error.empty(); }, 400));
  EXPECT_NEAR(static_cast<double>(game->frames() - asked), 300 + 10, 12);
  EXPECT_EQ(ann.state().error, error_55());
  EXPECT_EQ(ann.room(), game::rm_login);

  game->restart_service();
  ann.script("0 key_tap escape\n3 key_tap shift\n");
  ASSERT_TRUE(game->until([&] { return ann.room() == game::rm_team; })) << "Ann logs in after the restart";
  for (size_t i = 1; i < game->size(); ++i) log_in_again((*game)[i], false);
  ASSERT_TRUE(game->until([&] {
    for (size_t i = 1; i < game->size(); ++i)
      if ((*game)[i].room() != game::rm_team) return false;
    return true;
  })) << "everyone logs in after the restart";
  save_files_sound();
}

TEST_F(OnlineFaults, AClientThatStopsReadingInTheLobbyIsDroppedWhileTheOthersGetEveryMessage) {
  GameOptions o;
  o.service.silence_timeout_ms = 5000;
  lobby_of_four(o);
  if (HasFatalFailure()) return;
  Client& cy = (*game)[2];
  cy.stalled = true;
  // The others walk meanwhile; each frame's messages reach them by the next.
  for (size_t i : {0u, 1u, 3u}) (*game)[i].script(playtest::flows::random_walk(i, 300));
  ASSERT_TRUE(game->until([&] { return others_see(2, cy); }, 400)) << "the service drops Cy";
  EXPECT_TRUE(game->service().logged("(Cy): nothing heard"));
  EXPECT_EQ(game->late_frames(), 0u);
  cy.stalled = false;
  ASSERT_TRUE(game->until([&] { return cy.room() == game::rm_main; }, 60));
  EXPECT_EQ(cy.state().error, error_55());
  log_in_again(cy, false);
  ASSERT_TRUE(game->until([&] { return cy.room() == game::rm_team; })) << "Cy logs in again";
  save_files_sound();
}

// Mid-round --------------------------------------------------------------------------

TEST_F(OnlineFaults, AConnectionCutMidRoundIsADepartureForTheOthersAndALoginAgainForItsClient) {
  lobby_of_four();
  if (HasFatalFailure()) return;
  start_round();
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < game->size(); ++i) (*game)[i].script(playtest::flows::random_walk(i + 10, 120));
  game->frame(60);
  Client& gone = crew_joiner();
  game->cut(gone);
  game->frame();
  EXPECT_EQ(gone.room(), game::rm_main);
  EXPECT_EQ(gone.state().error, error_55());
  EXPECT_EQ(gone.state().players.height(), 0) << "the session grids are cleared";
  EXPECT_EQ(gone.rt.count(world::kinds::Controller), 0) << "nothing of the round is left";
  departed_everywhere(gone);
  if (HasFatalFailure()) return;

  // The others decide the round without it; it logs in again meanwhile.
  log_in_again(gone, false);
  EXPECT_EQ(vote_out(all_but(&gone)), "");
  ASSERT_TRUE(game->until([&] { return gone.room() == game::rm_team; })) << gone.name << " logs in again";
  EXPECT_EQ(gone.client().cvn_self_name(), gone.name);
  EXPECT_EQ(gone.state().error, "");
  EXPECT_EQ(listed_elsewhere(gone), "") << "listed as present with " << gone.name;
  save_files_sound();

  // Everybody plays the next round together.
  ASSERT_EQ(play_again_with(gone), "");
  start_round();
  if (HasFatalFailure()) return;
  ASSERT_EQ(vote_out(all_but(nullptr)), "");
  EXPECT_EQ(game->late_frames(), 0u);
  save_files_sound();
}

// Cut in a meeting before it voted: the living who are left decide the
// vote without waiting for its clock.
TEST_F(OnlineFaults, AConnectionCutInAMeetingLeavesTheVoteToThoseLeft) {
  lobby_of_four();
  if (HasFatalFailure()) return;
  start_round();
  if (HasFatalFailure()) return;
  Client& gone = crew_joiner();
  const std::vector<Client*> others = all_but(&gone);
  Client& reporter = *others[others[0]->name == imposter() ? 1 : 0];
  reporter.client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  ASSERT_TRUE(game->until([&] {
    eng::Instance* i = world::find_controller(gone.rt);
    return i && world::controller_fields(*i).enable_chat_window == 1;
  }));
  game->cut(gone);
  game->frame();
  EXPECT_EQ(gone.room(), game::rm_main);
  const uint64_t cut_at = game->frames();
  EXPECT_EQ(vote_out(others), "");
  EXPECT_LT(game->frames() - cut_at, 1200u) << "decided well before the voting time ran out";
  save_files_sound();
}

TEST_F(OnlineFaults, AClientThatStopsReadingMidRoundIsDroppedWhileTheOthersGetEveryMessage) {
  GameOptions o;
  o.service.silence_timeout_ms = 5000;
  lobby_of_four(o);
  if (HasFatalFailure()) return;
  start_round();
  if (HasFatalFailure()) return;
  Client& stuck = crew_joiner();
  stuck.stalled = true;
  const std::vector<Client*> others = all_but(&stuck);
  // The others walk and chat while it stalls: each line, sent to everyone
  // the sender knows (the stalled client too), is on every other chat log
  // by the frame after the one that carried it.
  for (size_t i = 0; i < others.size(); ++i) others[i]->script(playtest::flows::random_walk(i + 20, 400));
  int lines = 0;
  for (int f = 0; f < 400 && !others_see(2, stuck); f += 2, ++lines) {
    Client& from = *others[static_cast<size_t>(lines) % others.size()];
    const std::string text = from.name + " line " + std::to_string(lines);
    game::send_chat_line(from.rt, text);
    game->frame(2);
    for (Client* c : others) {
      const eng::Grid& log = c->state().chat_log;
      int newest = 0;
      for (int r = 1; r < log.height(); ++r)
        if (log.num(game::chat_log_col::line_order, r) > log.num(game::chat_log_col::line_order, newest)) newest = r;
      ASSERT_GT(log.height(), 0) << c->name;
      ASSERT_EQ(log.get(game::chat_log_col::text, newest).str(), text) << c->name << " by the next frame";
    }
  }
  ASSERT_TRUE(others_see(2, stuck)) << "the service drops " << stuck.name;
  EXPECT_GT(lines, 100);
  EXPECT_TRUE(game->service().logged("(" + stuck.name + "): nothing heard"));
  EXPECT_EQ(game->late_frames(), 0u);
  departed_everywhere(stuck);
  if (HasFatalFailure()) return;

  // Running again, it finds its connection gone.
  stuck.stalled = false;
  ASSERT_TRUE(game->until([&] { return stuck.room() == game::rm_main; }, 60));
  EXPECT_EQ(stuck.state().error, error_55());
  log_in_again(stuck, false);
  EXPECT_EQ(vote_out(others), "");
  ASSERT_TRUE(game->until([&] { return stuck.room() == game::rm_team; })) << stuck.name << " logs in again";
  EXPECT_EQ(stuck.client().cvn_self_name(), stuck.name);
  EXPECT_EQ(listed_elsewhere(stuck), "") << "listed as present with " << stuck.name;
  save_files_sound();

  ASSERT_EQ(play_again_with(stuck), "");
  start_round();
  if (HasFatalFailure()) return;
  ASSERT_EQ(vote_out(all_but(nullptr)), "");
  save_files_sound();
}

// The fade that carries a client into a round and out of it outlives rooms:
// a connection lost while it runs must end it with the session, or it
// holds the main menu black and carries the next screen somewhere else.
TEST_F(OnlineFaults, AConnectionCutWhileTheFadeRunsLeavesNoFadeBehind) {
  struct Moment {
    const char* name;
    bool decided;  // the round voted out first
    bool (*at)(Client&);
  };
  // Kinds of the round, the lobby and the end screen (the map's objects,
  // the controller, the fade, the lighting's surface) on a screen that
  // has none of them.
  auto round_kinds = [](Client& c) {
    std::string found;
    for (eng::Instance* i : c.rt.instances(eng::all_kinds))
      if (i->kind >= world::kinds::ObjectsParent) found += c.rt.kind(i->kind)->name + " ";
    return found;
  };
  static const Moment moments[] = {
      {"the countdown's end", false,
       [](Client& c) { return c.room() == game::rm_lobby && c.rt.exists_kind(world::kinds::Fade); }},
      {"the banner", false,
       [](Client& c) { return c.room() == game::rm_map1 && c.rt.exists_kind(world::kinds::Fade); }},
      {"the way to the end screen", true,
       [](Client& c) { return c.room() == game::rm_map1 && c.rt.exists_kind(world::kinds::Fade); }},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    tally.clear();
    lobby_of_four();
    if (HasFatalFailure()) return;
    Client& gone = (*game)[1];
    if (m.decided) {
      start_round();
      if (HasFatalFailure()) return;
      ASSERT_EQ(open_vote(all_but(nullptr)), "");
    } else {
      Client& host = (*game)[0];
      host.script("0 key_tap enter\n");
      game->frame(3);
      host.script(playtest::flows::touch(0, playtest::flows::screen_width() / 2 - 140, 272));
    }
    ASSERT_TRUE(game->until([&] { return m.at(gone); }, 1200));
    game->cut(gone);
    game->frame();
    EXPECT_EQ(gone.room(), game::rm_main);
    EXPECT_EQ(gone.state().error, error_55());
    game->frame(400);
    EXPECT_EQ(gone.room(), game::rm_main) << "the main menu stays";
    EXPECT_EQ(round_kinds(gone), "") << "nothing of the round is left over the main menu";
    log_in_again(gone, false);
    ASSERT_TRUE(game->until([&] { return gone.room() == game::rm_team; })) << gone.name << " logs in again";
    game->frame(200);
    EXPECT_EQ(gone.room(), game::rm_team) << "the mode screen stays";
    EXPECT_EQ(round_kinds(gone), "");
  }
}

// On the end screen -----------------------------------------------------------------

TEST_F(OnlineFaults, AServiceRestartedOnTheEndScreenLetsEverybodyPlayASecondGame) {
  GameOptions o;
  o.db_in_folder = true;
  lobby_of_four(o);
  if (HasFatalFailure()) return;
  start_round();
  if (HasFatalFailure()) return;
  ASSERT_EQ(vote_out(all_but(nullptr)), "");
  // A game-wide key, kept by the database across the restart.
  (*game)[0].client().cvn_ini_game_write("settings", "restart_probe", 7);
  game->frame(30);

  game->stop_service();
  // Stopped, the service has closed its database: only the file is left.
  for (const auto& e : std::filesystem::directory_iterator(game->dir())) {
    if (!e.is_directory()) {
      EXPECT_EQ(e.path().filename(), "service.db");
    }
  }
  game->frame();
  for (size_t i = 0; i < game->size(); ++i) {
    EXPECT_EQ((*game)[i].room(), game::rm_main) << names[i];
    EXPECT_EQ((*game)[i].state().error, error_55()) << names[i];
  }
  game->restart_service();
  for (size_t i = 0; i < game->size(); ++i) log_in_again((*game)[i], i == 0);
  ASSERT_TRUE(game->until([&] { return lobby->all_in(game::rm_team, game->size()); }))
      << "everyone logs in after the restart";
  for (size_t i = 0; i < game->size(); ++i) {
    EXPECT_EQ((*game)[i].state().error, "") << names[i];
    EXPECT_EQ(listed_elsewhere((*game)[i]), "") << "listed as present with " << names[i];
  }
  // A player who was not there before the restart comes too: it knows
  // only what the restarted service tells it.
  Client& eve = game->add(names[4]);
  game->frame();
  eve.script(playtest::flows::online());
  ASSERT_TRUE(game->until([&] { return eve.room() == game::rm_login; }));
  eve.script(playtest::flows::log_in(eve.name, false));
  ASSERT_TRUE(game->until([&] { return eve.room() == game::rm_team; })) << "Eve logs in";
  EXPECT_EQ(eve.client().cvn_ini_game_read("settings", "restart_probe").str(), "7") << "the same database";

  // The second game, of five: host, joins, Start, the round to its end.
  lobby->players = 5;
  ASSERT_EQ(lobby->regather(), "");
  // The host's session list counts each member within 250 ms.
  ASSERT_TRUE(game->until([&] { return (*game)[0].client().cvn_session_player_count(lobby->session) == 5; }));
  start_round();
  if (HasFatalFailure()) return;
  ASSERT_EQ(vote_out(all_but(nullptr)), "");
  EXPECT_EQ(game->late_frames(), 0u);
  save_files_sound();
}

}  // namespace
}  // namespace e2e
