// Whole online games in one process, through the lock-step harness: every
// client goes through the screens by its script (names typed, Host or Join,
// the mode screen, the browser) into one lobby, and each step is checked
// on every client; the same seed repeats every digest frame by frame.
#include <gtest/gtest.h>

#include <chrono>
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

// The 12-client way into the lobby, as far as the game goes, twice with one
// seed and once with another.
std::vector<Game::FrameDigest> twelve_into_the_lobby(uint64_t seed, double* seconds = nullptr) {
  const auto began = std::chrono::steady_clock::now();
  GameOptions o;
  o.seed = seed;
  Game game(o);
  Lobby lobby{game, 12, 3};
  EXPECT_EQ(lobby.fill(12), "");
  // Everyone walks the lobby as its seed says.
  for (size_t i = 0; i < game.size(); ++i) game[i].script(playtest::flows::random_walk(seed * 100 + i, 180));
  game.frame(200);
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(game.late_frames(), 0u);
  return game.digests();
}

TEST(OnlineGame, OneSeedRepeatsEveryDigestFrameByFrame) {
  double seconds = 0;
  auto first = twelve_into_the_lobby(7, &seconds);
  if (HasFatalFailure()) return;
  auto second = twelve_into_the_lobby(7);
  ASSERT_EQ(first.size(), second.size());
  for (size_t f = 0; f < first.size(); ++f) ASSERT_EQ(first[f], second[f]) << "frame " << f;
  auto other = twelve_into_the_lobby(8);
  EXPECT_NE(first, other);
  RecordProperty("twelve_clients_seconds", std::to_string(seconds));
}

}  // namespace
}  // namespace e2e
