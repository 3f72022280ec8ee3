// Whole online games in one process, each step checked on every client:
// games of 4, 8 and 12 from the lobby to the end screen and into a second
// round; eight players in chosen sides; four in infected mode.
//
//   helpers       the hold of the round start
//   whole games   4, 8 and 12 clients with random roles
//   chosen sides  the sides picked on the mode screen
//   infected      infections and the infected clock
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "round/round.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"
#include "tools/playtest/flows.h"

namespace e2e {
namespace {

// Helpers ---------------------------------------------------------------------------------

// Counts, on every client, the frames of the round start's full-black hold
// on the map once every team is known (the frames the banner is held for).
std::shared_ptr<std::map<std::string, int>> count_hold(Game& game) {
  auto held = std::make_shared<std::map<std::string, int>>();
  for (size_t i = 0; i < game.size(); ++i)
    game[i].steer([held](Client& c) {
      eng::Instance* fade = world::find_fade(c.rt);
      const game::State& s = c.state();
      if (c.room() == game::rm_map1 && fade && world::fade_fields(*fade).fifths == 5 &&
          s.set_team == s.players.height())
        ++(*held)[c.name];
      return c.room() != game::rm_map1 || fade;
    });
  return held;
}

// Whole games -----------------------------------------------------------------------------

struct WholeGame {
  int players, imposters;
};

class OnlineWholeGames : public ::testing::TestWithParam<WholeGame> {};

// Each game as Play::whole_round plays it, from the deal to the decision.
TEST_P(OnlineWholeGames, FromTheLobbyToTheEndScreenAndIntoASecondRound) {
  const auto [players, imposters] = GetParam();
  GameOptions o;
  o.keep_digests = false;  // nothing here compares runs
  o.seed = static_cast<uint64_t>(players);
  Game game(o);
  Lobby lobby{game, players, imposters};
  ASSERT_EQ(lobby.fill(static_cast<size_t>(players)), "");
  Play play{game};
  const std::map<std::string, Stats> before = play.all_stats();
  auto held = count_hold(game);
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) EXPECT_EQ((*held)[game[i].name], 120) << game[i].name;
  ASSERT_EQ(play.deal(imposters), "");

  int result = 0;
  ASSERT_EQ(play.whole_round(imposters, o.seed, result), "");
  ASSERT_EQ(play.end(result, before), "");

  // In the biggest game the joiners press first and wait for the host.
  ASSERT_EQ(play.play_again(lobby.session, players == 12), "");
  ASSERT_EQ(lobby.start(), "");  // games_started now 2 on every client
  for (size_t i = 0; i < game.size(); ++i) EXPECT_EQ(Lobby::games_started(game[i]), 2) << game[i].name;
  EXPECT_EQ(play.deal(imposters), "");
  EXPECT_EQ(game.late_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, OnlineWholeGames,
                         ::testing::Values(WholeGame{4, 1}, WholeGame{8, 2}, WholeGame{12, 3}),
                         [](const auto& info) { return std::to_string(info.param.players) + "Clients"; });

// Chosen sides -----------------------------------------------------------------------------

// Eight players pick their sides on the mode screen: the host and six
// joiners the crew, the last joiner the imposter. Start waits for the
// imposter; the round keeps the sides chosen, and the others, who know the
// imposter, vote it out after its kill.
TEST(OnlineGame, EightInChosenSidesPlayTheSidesTheyPickedAndVoteTheImposterOut) {
  GameOptions o;
  o.keep_digests = false;  // nothing here compares runs
  o.seed = 21;
  Game game(o);
  Lobby lobby{game, 8, 1};
  lobby.sides = "ddddddds";
  // With the six crew among the others and no imposter yet, the host's
  // Start stays off; the imposter joining turns it on.
  ASSERT_EQ(lobby.fill(7), "");
  game.frame(30);
  EXPECT_FALSE(lobby.start_enabled(game[0]));
  ASSERT_EQ(lobby.join_one(7), "");
  EXPECT_TRUE(game.until([&] { return lobby.start_enabled(game[0]); }, 30));
  for (size_t i = 0; i < game.size(); ++i) {
    EXPECT_EQ(game[i].state().mode, game::mode_chosen) << names[i];
    EXPECT_EQ(game[i].state().team, i == 7 ? game::team_imposter : game::team_crew) << names[i];
  }
  Play play{game};
  const std::map<std::string, Stats> before = play.all_stats();
  auto held = count_hold(game);
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) EXPECT_EQ((*held)[game[i].name], 120) << game[i].name;
  std::map<std::string, int> chosen;
  for (size_t i = 0; i < game.size(); ++i) chosen[names[i]] = i == 7 ? game::team_imposter : game::team_crew;
  ASSERT_EQ(play.deal(1, chosen), "");

  const std::string imposter = names[7];
  const std::string victim = play.nearest_crew(imposter, {});
  const std::string reporter = play.nearest_crew(victim, {victim});
  play.bystanders_walk({imposter, victim, reporter}, 2100, 300);
  ASSERT_EQ(play.kill({{imposter, victim}}), "");
  ASSERT_EQ(play.report(reporter), "");
  ASSERT_EQ(play.vote(play.votes_against(imposter, {imposter}), imposter), "");
  ASSERT_EQ(play.end(game::result_crew_won, before), "");
  // Play again in chosen sides: everyone back to the mode screen, where
  // they pick their sides again, and a new session for the next round.
  for (size_t i = 0; i < game.size(); ++i) game[i].script("0 key_tap space\n");
  ASSERT_TRUE(game.until([&] { return lobby.all_in(game::rm_team, game.size()); })) << "everyone on the mode screen";
  const int64_t first = lobby.session;
  lobby.sides = "dsdddddd";  // Bob plays the imposter this time
  ASSERT_EQ(lobby.regather(), "");
  EXPECT_NE(lobby.session, first);
  ASSERT_TRUE(game.until([&] { return lobby.start_enabled(game[0]); }, 120));
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) {
    EXPECT_EQ(Lobby::games_started(game[i]), 2) << game[i].name;
    chosen[names[i]] = i == 1 ? game::team_imposter : game::team_crew;
  }
  EXPECT_EQ(play.deal(1, chosen), "");
  EXPECT_EQ(game.late_frames(), 0u);
}

// Infected mode -------------------------------------------------------------------------------

// Four in infected mode: the one infected dealt infects a survivor, who
// infects another; every infection sets every clock back to 2:00, and the
// clock running out ends the round for the survivors whatever the deal.
TEST(OnlineGame, FourInInfectedModeSpreadTheInfectionUntilTheClockEndsTheRound) {
  GameOptions o;
  o.keep_digests = false;  // nothing here compares runs
  o.seed = 31;
  Game game(o);
  Lobby lobby{game, 4, 1};
  lobby.sides = "ffff";
  ASSERT_EQ(lobby.fill(4), "");
  // The host taps Start once it lights up (the service's member count
  // reaches the host a few frames after the last joiner).
  ASSERT_TRUE(game.until([&] { return lobby.start_enabled(game[0]); }, 120));
  Play play{game};
  const std::map<std::string, Stats> before = play.all_stats();
  auto held = count_hold(game);
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) {
    EXPECT_EQ(game[i].state().mode, game::mode_infected) << names[i];
    EXPECT_EQ((*held)[game[i].name], 120) << game[i].name;
  }
  ASSERT_EQ(play.deal(1), "");

  std::string infected = play.named(game::team_imposter)[0];
  for (int spread = 0; spread < 2; ++spread) {
    const std::string victim = play.nearest_crew(infected, {});
    play.bystanders_walk({infected, victim}, 3100 + static_cast<uint64_t>(spread) * 10, 200);
    ASSERT_EQ(play.kill({{infected, victim}}, true), "") << "infection " << spread;
    for (size_t i = 0; i < game.size(); ++i) {
      world::ControllerFields* c = Play::controller(game[i]);
      EXPECT_GE(c->minutes * 60 + c->seconds, 118) << game[i].name << " after infection " << spread;
      // "is infected" on every other client.
      EXPECT_EQ(game[i].state().players_infected.find(0, eng::Value(victim)) >= 0, game[i].name != victim)
          << game[i].name;
    }
    EXPECT_EQ(play.by(victim).player()->sprite, world::round_media(play.by(victim).rt).sprite_number("spr_zombie_walk"));
    infected = victim;  // the newly infected infects next
  }
  EXPECT_EQ(play.named(game::team_imposter).size(), 3u);
  // Nobody else is infected: the clock runs out (2:00 of 61-frame seconds).
  ASSERT_EQ(play.end(game::result_crew_won, before, 7500), "");
  ASSERT_EQ(play.play_again(lobby.session), "");
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) EXPECT_EQ(Lobby::games_started(game[i]), 2) << game[i].name;
  EXPECT_EQ(play.deal(1), "");
  EXPECT_EQ(game.late_frames(), 0u);
}

}  // namespace
}  // namespace e2e
