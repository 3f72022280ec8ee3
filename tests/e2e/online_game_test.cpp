// Whole online games in one process, through the lock-step harness: every
// client goes through the screens by its script (names typed, Host or Join,
// the mode screen, the browser) into one lobby, and each step is checked
// on every client; the same seed repeats every digest frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tools/playtest/flows.h"
#include "round/round.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"

namespace e2e {
namespace {

// Four clients with one imposter, eight with two: the names typed, the
// host's mode screen, the browser's one row, the settings adopted, and a
// setting the host changes in the lobby.
class OnlineGameSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(OnlineGameSizes, TheClientsTypeTheirNamesHostAndJoinOneLobby) {
  const auto [players, imposters] = GetParam();
  Game game;
  Lobby lobby{game, players, imposters};
  ASSERT_EQ(lobby.fill(static_cast<size_t>(players)), "");
  EXPECT_EQ(game.late_frames(), 0u);
  const double before = game[0].state().light_distance;
  game[0].client().cvn_p2p_send(game::p2p_setting, 0, {"Light distance", 1});
  ASSERT_TRUE(game.until([&] {
    for (size_t i = 0; i < game.size(); ++i)
      if (game[i].state().light_distance == before || lobby.key(game[i], "lightdistance").num() == before) return false;
    return true;
  }));
  for (size_t i = 0; i < game.size(); ++i) {
    EXPECT_EQ(game[i].state().light_distance, before + 50) << names[i];
    EXPECT_EQ(lobby.key(game[i], "lightdistance").str(), std::to_string(static_cast<int>(before + 50))) << names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, OnlineGameSizes, ::testing::Values(std::pair{4, 1}, std::pair{8, 2}),
                         [](const auto& info) { return std::to_string(info.param.first) + "Clients"; });

// The instance that shows `owner` on `viewer`.
eng::Instance* shown(Client& viewer, const Client& owner) {
  for (eng::Instance* o : viewer.rt.instances(game::kinds::OtherPlayer))
    if (o->var("name").str() == owner.name) return o;
  return nullptr;
}

TEST(OnlineGame, EveryClientShowsTheWalkersWhereTheyWereLastDelivered) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  game.frame(3);  // the last joiner's room reaches the others
  // Ann walks to Bob; Cy and Dee wander meanwhile.
  Client& ann = game[0];
  const double to_x = game[1].player()->x + 30, to_y = game[1].player()->y;
  ann.steer([=](Client& c) { return walk_towards(c, to_x, to_y); });
  for (size_t i : {2u, 3u}) game[i].script(playtest::flows::random_walk(i, 150));
  // A position leaves in the frame after the move (the client publishes
  // before the round steps) and is shown the frame after that: each frame
  // every shown copy is within 1.5 steps and 1 px of where its player stood
  // two frames before.
  const double bound = 1.5 * ann.state().move_speed + 1;
  using Spot = std::pair<double, double>;
  std::vector<std::vector<Spot>> stood;  // by frame, by client
  auto spots = [&] {
    std::vector<Spot> now;
    for (size_t i = 0; i < game.size(); ++i) now.push_back({game[i].player()->x, game[i].player()->y});
    return now;
  };
  stood.push_back(spots());
  double worst = 0;
  for (int f = 0; f < 160; ++f) {
    game.frame();
    stood.push_back(spots());
    if (stood.size() < 3) continue;
    const std::vector<Spot>& delivered = stood[stood.size() - 3];
    for (size_t v = 0; v < game.size(); ++v)
      for (size_t o = 0; o < game.size(); ++o) {
        if (v == o) continue;
        eng::Instance* copy = shown(game[v], game[o]);
        ASSERT_NE(copy, nullptr) << names[v] << " shows " << names[o];
        ASSERT_TRUE(copy->visible) << names[v] << " shows " << names[o];
        worst = std::max(worst, std::hypot(copy->x - delivered[o].first, copy->y - delivered[o].second));
      }
  }
  EXPECT_LE(worst, bound);
  EXPECT_NEAR(ann.player()->x, to_x, 3);
  EXPECT_NEAR(ann.player()->y, to_y, 3);
  // 30 frames after everyone stopped, every copy is within 0.5 px.
  game.frame(30);
  for (size_t v = 0; v < game.size(); ++v)
    for (size_t o = 0; o < game.size(); ++o) {
      if (v == o) continue;
      eng::Instance* copy = shown(game[v], game[o]);
      EXPECT_NEAR(copy->x, game[o].player()->x, 0.5) << names[v] << " shows " << names[o];
      EXPECT_NEAR(copy->y, game[o].player()->y, 0.5) << names[v] << " shows " << names[o];
    }
}

world::ControllerFields* controller(Client& c) {
  eng::Instance* i = world::find_controller(c.rt);
  return i ? &world::controller_fields(*i) : nullptr;
}

TEST(OnlineGame, ARoundDealtAlikeDecidedByAVoteAndPlayedAgain) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  ASSERT_EQ(lobby.start(), "");
  // The deal: one imposter, the same on every client and its own team.
  namespace col = game::players_col;
  std::string imposter;
  for (size_t i = 0; i < game.size(); ++i) {
    const eng::Grid& g = game[i].state().players;
    int imposters = 0;
    for (int r = 0; r < g.height(); ++r)
      if (g.num(col::team, r) == game::team_imposter) {
        ++imposters;
        if (i == 0) imposter = g.get(col::name, r).str();
        EXPECT_EQ(g.get(col::name, r).str(), imposter) << names[i];
      }
    EXPECT_EQ(imposters, 1) << names[i];
    EXPECT_EQ(game[i].state().team, game[i].name == imposter ? game::team_imposter : game::team_crew) << names[i];
  }
  ASSERT_FALSE(imposter.empty());
  // A crew member's report opens the meeting everywhere; the crew vote the
  // imposter out (one vote sent twice), the imposter skips.
  Client& reporter = game[game[0].name == imposter ? 1 : 0];
  reporter.client().cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  ASSERT_TRUE(game.until([&] {
    for (size_t i = 0; i < game.size(); ++i)
      if (!controller(game[i]) || controller(game[i])->enable_chat_window != 1) return false;
    return true;
  })) << "the meeting opens everywhere";
  for (size_t i = 0; i < game.size(); ++i) {
    Client& c = game[i];
    const eng::Value vote = c.name == imposter ? eng::Value(-1) : eng::Value(imposter);
    for (int twice = 0; twice < (i == 1 ? 2 : 1); ++twice)
      c.client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {c.name, vote});
  }
  double spread = 0;
  ASSERT_TRUE(game.until([&] {
    double lo = 1e9, hi = -1e9;
    bool ended = true;
    for (size_t i = 0; i < game.size(); ++i) {
      lo = std::min(lo, controller(game[i])->vote_seconds);
      hi = std::max(hi, controller(game[i])->vote_seconds);
      ended = ended && controller(game[i])->vote_end != 0;
    }
    if (!ended) spread = std::max(spread, hi - lo);
    return ended;
  })) << "the voting ends";
  EXPECT_LE(spread, 1);
  for (size_t i = 0; i < game.size(); ++i) {
    const eng::Grid& g = game[i].state().players;
    EXPECT_EQ(g.num(col::votes_received, g.find(col::name, eng::Value(imposter))), 3) << names[i];
  }
  ASSERT_TRUE(game.until([&] { return lobby.all_in(game::rm_end, game.size()); }, 1200)) << "the end screens";
  for (size_t i = 0; i < game.size(); ++i) {
    Client& c = game[i];
    EXPECT_EQ(c.state().result, game::result_crew_won) << names[i];
    const eng::IniFile save = eng::IniFile::open(game::savefile_path(c.state()));
    const bool crew = c.name != imposter;
    EXPECT_EQ(save.read_real("stats", "games_won", 0), crew ? 1 : 0) << names[i];
    EXPECT_EQ(save.read_real("stats", "wins_as_tamsel", 0), crew ? 1 : 0) << names[i];
    EXPECT_EQ(save.read_real("stats", "games_lost", 0), crew ? 0 : 1) << names[i];
  }
  // Play again: the host reopens the lobby and the others come back.
  game[0].script("0 key_tap space\n");
  ASSERT_TRUE(game.until([&] { return game[0].room() == game::rm_lobby; })) << "the host plays again";
  for (size_t i = 1; i < game.size(); ++i) game[i].script("0 key_tap space\n");
  ASSERT_TRUE(game.until([&] {
    for (size_t i = 0; i < game.size(); ++i)
      if (game[i].room() != game::rm_lobby || game[i].client().cvn_session_current_id() != lobby.session) return false;
    return true;
  })) << "everyone back in the host's lobby";
  for (size_t i = 0; i < game.size(); ++i) EXPECT_EQ(game[i].state().result, game::result_none) << names[i];
  EXPECT_EQ(game.late_frames(), 0u);
}

// The 12-client game as far as the game goes: its digests.
std::vector<Game::FrameDigest> twelve_play(uint64_t seed) {
  GameOptions o;
  o.seed = seed;
  o.dump_digests = std::getenv("AIRLOCK_E2E_DUMP") != nullptr;
  Game game(o);
  Lobby lobby{game, 12, 3};
  EXPECT_EQ(lobby.fill(12), "");
  // Everyone walks the lobby as its seed says, then the round: the deal
  // and the walk on the map.
  for (size_t i = 0; i < game.size(); ++i) game[i].script(playtest::flows::random_walk(seed * 100 + i, 180));
  game.frame(200);
  EXPECT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) game[i].script(playtest::flows::random_walk(seed * 300 + i, 280));
  game.frame(300);
  EXPECT_EQ(game.late_frames(), 0u);
  if (o.dump_digests) {
    static std::atomic<int> run{0};
    std::ofstream out(std::string(std::getenv("AIRLOCK_E2E_DUMP")) + std::to_string(run++));
    for (const std::string& line : game.dumps()) out << line << "\n";
  }
  return game.digests();
}

// Twice with one seed and once with another. The three games share nothing,
// so they run side by side.
TEST(OnlineGame, OneSeedRepeatsEveryDigestFrameByFrame) {
  auto first = std::async(std::launch::async, twelve_play, 7);
  auto again = std::async(std::launch::async, twelve_play, 7);
  auto other = std::async(std::launch::async, twelve_play, 8);
  const auto a = first.get(), b = again.get(), c = other.get();
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f) ASSERT_EQ(a[f], b[f]) << "frame " << f;
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace e2e
