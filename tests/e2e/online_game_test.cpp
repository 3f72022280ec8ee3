// Whole online games in one process, through the lock-step harness: every
// client goes through the screens by its script (names typed, Host or Join,
// the mode screen, the browser) into one lobby, and each step is checked
// on every client; the same seed repeats every digest frame by frame.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tools/playtest/flows.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"

namespace e2e {
namespace {

TEST(OnlineGame, FourClientsTypeTheirNamesHostAndJoinOneLobby) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  EXPECT_EQ(game.late_frames(), 0u);
  // A setting the host changes in the lobby reaches every client.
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

// The 12-client way into the lobby, as far as the game goes: its digests.
std::vector<Game::FrameDigest> twelve_into_the_lobby(uint64_t seed) {
  GameOptions o;
  o.seed = seed;
  Game game(o);
  Lobby lobby{game, 12, 3};
  EXPECT_EQ(lobby.fill(12), "");
  // Everyone walks the lobby as its seed says.
  for (size_t i = 0; i < game.size(); ++i) game[i].script(playtest::flows::random_walk(seed * 100 + i, 180));
  game.frame(200);
  EXPECT_EQ(game.late_frames(), 0u);
  return game.digests();
}

// Twice with one seed and once with another. The three games share nothing,
// so they run side by side.
TEST(OnlineGame, OneSeedRepeatsEveryDigestFrameByFrame) {
  auto first = std::async(std::launch::async, twelve_into_the_lobby, 7);
  auto again = std::async(std::launch::async, twelve_into_the_lobby, 7);
  auto other = std::async(std::launch::async, twelve_into_the_lobby, 8);
  const auto a = first.get(), b = again.get(), c = other.get();
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f) ASSERT_EQ(a[f], b[f]) << "frame " << f;
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace e2e
