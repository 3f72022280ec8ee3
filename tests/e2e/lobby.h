// The way every online game begins: a host and its joiners from the main
// menu through the screens into one lobby, each step checked on every
// client.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/ini.h"
#include "round/round.h"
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

  // Every step on the way in, checked on every client: "" when all came
  // as they must, else the first that did not.
  std::string fill(size_t n) {
    namespace f = playtest::flows;
    for (size_t i = 0; i < n; ++i) game.add(names[i]);
    game.frame();  // the start-up, on every client
    if (!all_in(game::rm_main, n)) return "the start-up ends on the main menu";
    for (size_t i = 0; i < n; ++i) game[i].script(f::online());
    if (!game.until([&] { return all_in(game::rm_login, n); })) return "ONLINE leads to the login screen";
    for (size_t i = 0; i < n; ++i) game[i].script(f::log_in(names[i], i == 0));
    if (!game.until([&] { return all_in(game::rm_team, n); })) return "every typed name logs in";
    for (size_t i = 0; i < n; ++i) {
      Client& c = game[i];
      if (c.client().cvn_self_name() != names[i]) return names[i] + " is known as " + c.client().cvn_self_name();
      if (c.state().host != (i == 0 ? 1 : 0)) return names[i] + "'s host flag";
      if (eng::IniFile::open(game::savefile_path(c.state())).read_string("settings", "username", "") != names[i])
        return names[i] + "'s saved username";
    }
    Client& host = game[0];
    host.script(f::host_mode(players, imposters));
    if (!game.until([&] { return host.room() == game::rm_lobby; })) return "the host's Start hosts";
    session = host.client().cvn_session_current_id();
    if (key(host, "players").str() != std::to_string(players)) return "the session's players key";
    if (key(host, "imposters").str() != std::to_string(imposters)) return "the session's imposters key";
    if (key(host, "hostname").str() != names[0]) return "the session's hostname key";
    for (size_t i = 1; i < n; ++i) game[i].script(f::join_mode());
    if (!game.until([&] { return all_in(game::rm_join, n, 1); })) return "every joiner reaches the browser";
    for (size_t i = 1; i < n; ++i) {
      Client& j = game[i];
      if (!game.until([&] { return rows_for_session(j) == 1; })) return names[i] + " lists the session once";
      j.script(f::first_row());
      if (!game.until([&] { return j.room() == game::rm_lobby; })) return names[i] + "'s tap joins";
    }
    if (!game.until([&] {
          for (size_t i = 0; i < n; ++i)
            if (game[i].client().cvn_other_count() != static_cast<int>(n) - 1) return false;
          return true;
        }))
      return "everyone sees everyone";
    for (size_t i = 0; i < n; ++i) {
      Client& c = game[i];
      if (c.client().cvn_session_current_id() != session) return names[i] + " is in another session";
      if (c.state().kill_cooldown != host.state().kill_cooldown || c.state().light_distance != host.state().light_distance)
        return names[i] + " adopts the host's settings";
    }
    return "";
  }
  // Everyone logged in again and on the mode screen (the host first) into
  // one new lobby: the host's mode screen hosts, each joiner's browser
  // lists the session once and its tap joins, until the host's session
  // list counts every member (it comes at most every 250 ms). "" when all
  // came so, else the first step that did not.
  std::string gather() {
    namespace f = playtest::flows;
    const size_t n = game.size();
    Client& host = game[0];
    host.script(f::host_mode(players, imposters));
    if (!game.until([&] { return host.room() == game::rm_lobby; })) return "the host's Start hosts again";
    session = host.client().cvn_session_current_id();
    for (const char* k : {"players", "imposters", "inprogress", "hostname"})
      if (key(host, k).str().empty()) return std::string("the new session's ") + k + " key";
    for (size_t i = 1; i < n; ++i) game[i].script(f::join_mode());
    if (!game.until([&] { return all_in(game::rm_join, n, 1); })) return "every joiner reaches the browser again";
    for (size_t i = 1; i < n; ++i) {
      Client& j = game[i];
      if (!game.until([&] { return rows_for_session(j) == 1; })) return names[i] + " lists the new session once";
      j.script(f::first_row());
      if (!game.until([&] { return j.room() == game::rm_lobby; })) return names[i] + "'s tap joins again";
    }
    if (!game.until([&] {
          for (size_t i = 0; i < n; ++i)
            if (game[i].client().cvn_other_count() != static_cast<int>(n) - 1 ||
                game[i].client().cvn_session_current_id() != session)
              return false;
          return host.client().cvn_session_player_count(session) == static_cast<int>(n);
        }))
      return "everyone sees everyone in the new lobby";
    return "";
  }
  // The host's Start, as a player presses it: the list key opens the
  // lobby window, then a tap on Start. "" when Start was enabled on the
  // host, the countdown ran on every client from its echo and everyone
  // is on the map with the Fade gone, each having counted one more
  // `games_started`; else the first step that failed.
  std::string start(int most = 1200) {
    namespace f = playtest::flows;
    Client& host = game[0];
    std::vector<double> started;
    for (size_t i = 0; i < game.size(); ++i) started.push_back(games_started(game[i]));
    host.script("0 key_tap enter\n");
    game.frame(3);
    if (!start_enabled(host)) return "Start is enabled on the host";
    host.script(f::touch(0, f::screen_width() / 2 - 140, 272));
    std::vector<bool> counted(game.size(), false);
    if (!game.until([&] {
          for (size_t i = 0; i < game.size(); ++i)
            if (game[i].state().start == game::start_countdown) counted[i] = true;
          return std::all_of(counted.begin(), counted.end(), [](bool b) { return b; });
        }, 120))
      return "the countdown runs on every client";
    if (!game.until([&] {
          for (size_t i = 0; i < game.size(); ++i)
            if (game[i].room() != game::rm_map1 || game[i].rt.exists_kind(world::kinds::Fade)) return false;
          return true;
        }, most))
      return "everyone on the map";
    for (size_t i = 0; i < game.size(); ++i)
      if (games_started(game[i]) != started[i] + 1) return names[i] + "'s games_started goes up by one";
    return "";
  }
  bool start_enabled(Client& c) {
    eng::Instance* i = world::find_controller(c.rt);
    return i && world::controller_fields(*i).enable_start_button == 1;
  }
  static double games_started(Client& c) {
    return eng::IniFile::open(game::savefile_path(c.state())).read_real("stats", "games_started", 0);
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
