// The way every online game begins: a host and its joiners from the main
// menu through the screens into one lobby, each step checked on every
// client.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ini.h"
#include "tools/playtest/flows.h"
#include "tests/e2e/harness.h"

namespace e2e {

inline const std::vector<std::string> names = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay",
                                               "Gus", "Hal", "Ivy", "Jo",  "Kim", "Lu"};

// A host and `n - 1` joiners from the main menu into one lobby.
struct Lobby {
  Game& game;
  int players = 4, imposters = 1;
  int64_t session = 0;

  // Every check on the way in (a fatal failure when a step did not come).
  void fill(size_t n) {
    for (size_t i = 0; i < n; ++i) game.add(names[i]);
    game.frame();  // the start-up, on every client
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(game[i].room(), game::rm_main) << names[i];
    for (size_t i = 0; i < n; ++i) game[i].script(playtest::flows::online());
    ASSERT_TRUE(game.until([&] { return all_in(game::rm_login, n); }));
    for (size_t i = 0; i < n; ++i) game[i].script(playtest::flows::log_in(names[i], i == 0));
    ASSERT_TRUE(game.until([&] { return all_in(game::rm_team, n); })) << "every name logged in";
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(game[i].client().cvn_self_name(), names[i]);
      EXPECT_EQ(game[i].state().host, i == 0 ? 1 : 0) << names[i];
      EXPECT_EQ(eng::IniFile::open(game::savefile_path(game[i].state())).read_string("settings", "username", ""),
                names[i]);
    }
    Client& host = game[0];
    host.script(playtest::flows::host_mode(players, imposters));
    ASSERT_TRUE(game.until([&] { return host.room() == game::rm_lobby; })) << "hosting";
    session = host.client().cvn_session_current_id();
    EXPECT_EQ(key(host, "players").str(), std::to_string(players));
    EXPECT_EQ(key(host, "imposters").str(), std::to_string(imposters));
    EXPECT_EQ(key(host, "hostname").str(), names[0]);
    for (size_t i = 1; i < n; ++i) game[i].script(playtest::flows::join_mode());
    ASSERT_TRUE(game.until([&] { return all_in(game::rm_join, n, 1); })) << "every joiner in the browser";
    for (size_t i = 1; i < n; ++i) {
      Client& j = game[i];
      ASSERT_TRUE(game.until([&] { return rows_for_session(j) == 1; })) << names[i] << " lists the session";
      j.script(playtest::flows::first_row());
      ASSERT_TRUE(game.until([&] { return j.room() == game::rm_lobby; })) << names[i] << " joins";
    }
    ASSERT_TRUE(game.until([&] {
      for (size_t i = 0; i < n; ++i)
        if (game[i].client().cvn_other_count() != static_cast<int>(n) - 1) return false;
      return true;
    })) << "everyone sees everyone";
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(game[i].client().cvn_session_current_id(), session) << names[i];
      EXPECT_EQ(game[i].state().kill_cooldown, host.state().kill_cooldown) << names[i];
      EXPECT_EQ(game[i].state().light_distance, host.state().light_distance) << names[i];
    }
  }
  bool all_in(const char* room, size_t n, size_t from = 0) {
    for (size_t i = from; i < n; ++i)
      if (game[i].room() != room) return false;
    return true;
  }
  int rows_for_session(Client& c) {
    int rows = 0;
    for (int i = 0; i < c.client().cvn_session_count(); ++i)
      if (c.client().cvn_session_id(i) == session && c.client().cvn_session_type(session) == game::session_game) ++rows;
    return rows;
  }
  eng::Value key(Client& c, const char* k) { return c.client().cvn_ini_game_read(game::session_section(session), k); }
};

}  // namespace e2e
