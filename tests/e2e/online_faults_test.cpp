// Faults in whole online games: a connection cut at the service, the
// service stopped and started again on its database, a client that stops
// reading until the service drops it. The faulty client reaches the main
// menu with error 55 and logs in again; the others go on as after a
// departure.
#include <gtest/gtest.h>

#include <string>

#include "tools/playtest/flows.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"

namespace e2e {
namespace {


// On the main menu with the error panel: the panel closed, then ONLINE,
// the name and Host or Join, as a player would.
void log_in_again(Client& c, bool host) {
  c.script("0 key_tap escape\n3 key_tap enter\n");
  c.script("8 key_tap " + std::string(host ? "shift" : "space") + "\n");
}

class OnlineFaults : public ::testing::Test {
 protected:
  void lobby_of_four(GameOptions o = {}) {
    game = std::make_unique<Game>(std::move(o));
    lobby = std::make_unique<Lobby>(Lobby{*game});
    ASSERT_EQ(lobby->fill(4), "");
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

  // Every save file reads back whole, and no temporary file is left.
  void save_files_sound() {
    for (size_t i = 0; i < game->size(); ++i) {
      Client& c = (*game)[i];
      EXPECT_EQ(eng::IniFile::open(game::savefile_path(c.state())).read_string("settings", "username", ""), c.name);
      for (const auto& e : std::filesystem::directory_iterator(c.dir))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
  }

  std::unique_ptr<Game> game;
  std::unique_ptr<Lobby> lobby;
};

TEST_F(OnlineFaults, ACutConnectionLeadsToTheMainMenuWithError55AndLogsInAgain) {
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

TEST_F(OnlineFaults, AStoppedServiceTimesTheLoginOutAndARestartedOneTakesItAgain) {
  GameOptions o;
  o.db = (std::filesystem::temp_directory_path() / ("airlock_e2e_restart_" + std::to_string(::getpid()) + ".db")).string();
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
  game.reset();  // the service's database closed
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(o.db + end);
}

TEST_F(OnlineFaults, AClientThatStopsReadingIsDroppedWhileTheOthersGetEveryMessage) {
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

}  // namespace
}  // namespace e2e
