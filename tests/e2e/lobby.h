// The way every online game begins: a host and its joiners from the main
// menu through the screens into one lobby, each step checked on every
// client.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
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
  // The tile each client takes on the mode screen, by client (the host
  // first): 'a' random roles, 's' imposter side, 'd' crew side, 'f'
  // infected; a client past the end takes 'a'.
  std::string sides = "";
  char side(size_t i) const { return i < sides.size() ? sides[i] : 'a'; }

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
    host.script(side(0) == 'a' ? f::host_mode(players, imposters)
                               : std::string("0 key_tap ") + side(0) + "\n" + f::at(2, f::host_mode(players, imposters)));
    if (!game.until([&] { return host.room() == game::rm_lobby; })) return "the host's Start hosts";
    session = host.client().cvn_session_current_id();
    if (key(host, "players").str() != std::to_string(players)) return "the session's players key";
    if (key(host, "imposters").str() != std::to_string(imposters)) return "the session's imposters key";
    if (key(host, "hostname").str() != names[0]) return "the session's hostname key";
    for (size_t i = 1; i < n; ++i) game[i].script(f::join_mode(side(i)));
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
  // One more joiner, client `i` (names[i]), from the start-up through the
  // screens into the lobby that fill made: "" when it came in and everyone
  // sees it, else the step that failed.
  std::string join_one(size_t i) {
    namespace f = playtest::flows;
    Client& j = game.add(names[i]);
    game.frame();
    if (j.room() != game::rm_main) return names[i] + "'s start-up ends on the main menu";
    j.script(f::online());
    if (!game.until([&] { return j.room() == game::rm_login; })) return names[i] + "'s ONLINE";
    j.script(f::log_in(names[i], false));
    if (!game.until([&] { return j.room() == game::rm_team; })) return names[i] + " logs in";
    return join_from_mode_screen(i);
  }
  // Everyone on the mode screen again (after a chosen-sides round): the
  // host takes its tile and hosts a new session, the others take theirs
  // and join it through the browser.
  std::string regather() {
    namespace f = playtest::flows;
    Client& host = game[0];
    host.script(std::string("0 key_tap ") + side(0) + "\n" + f::at(2, f::host_mode(players, imposters)));
    if (!game.until([&] { return host.room() == game::rm_lobby; })) return "the host hosts again";
    session = host.client().cvn_session_current_id();
    for (size_t i = 1; i < game.size(); ++i)
      if (std::string failed = join_from_mode_screen(i); !failed.empty()) return failed;
    return "";
  }
  // Client `i` on the mode screen takes its tile and joins the session.
  std::string join_from_mode_screen(size_t i) {
    namespace f = playtest::flows;
    Client& j = game[i];
    j.script(f::join_mode(side(i)));
    if (!game.until([&] { return j.room() == game::rm_join && rows_for_session(j) == 1; }))
      return names[i] + " lists the session once";
    j.script(f::first_row());
    if (!game.until([&] {
          for (size_t k = 0; k <= i; ++k)
            if (game[k].client().cvn_other_count() != static_cast<int>(i)) return false;
          return j.room() == game::rm_lobby;
        }))
      return names[i] + " joins and everyone sees it";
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

// Walking the map as a player does, around the walls: a grid of places
// where the own player fits (each tested once, when a route first needs
// it, with the doors as they stand then), searched breadth first; the
// route keeps only the places where it turns. A walker that comes no
// nearer to its next place edges to either side of the way, then looks
// for a route from where it stands.
class Walker {
 public:
  static constexpr double cell = 5;
  struct Spot {
    double x, y;
  };
  // The route from `c`'s player to (x, y); empty when there is none.
  std::vector<Spot> route(Client& c, double x, double y) {
    eng::Instance* p = c.player();
    if (!p) return {};
    if (free_.empty()) {
      cols_ = static_cast<int>(c.rt.room_width() / cell) + 1;
      rows_ = static_cast<int>(c.rt.room_height() / cell) + 1;
      free_.assign(static_cast<size_t>(cols_ * rows_), -1);
    }
    // The lighting keeps only the pieces in view active; the route needs
    // them all, and leaves them as it found them.
    const int hidden_kinds[] = {world::kinds::WallParent, world::kinds::LightParent, world::kinds::EnvironmentParent};
    std::vector<eng::InstanceId> active;
    for (int k : hidden_kinds)
      for (eng::Instance* i : c.rt.instances(k)) active.push_back(i->id);
    for (int k : hidden_kinds) c.rt.activate_kind(k);
    std::vector<Spot> out = search(c, p->x, p->y, x, y);
    std::sort(active.begin(), active.end());
    for (int k : hidden_kinds)
      for (eng::Instance* i : c.rt.instances(k))
        if (!std::binary_search(active.begin(), active.end(), i->id)) c.rt.deactivate_instance(*i);
    return out;
  }

  // A walk under way: `stop` set ends it, `done` once it has ended.
  struct Walk {
    bool stop = false, done = false;
  };
  // Steers `c` along the route to (x, y): the mouse held 60 px from its
  // player towards each next place, let go within `near` px of the end or
  // once the walk is stopped. Null when there is no route.
  std::shared_ptr<Walk> go(Client& c, double x, double y, double near = 2) {
    auto way = std::make_shared<std::vector<Spot>>(route(c, x, y));
    if (way->empty()) return nullptr;
    auto walk = std::make_shared<Walk>();
    struct Progress {
      size_t next = 0, tried_for = 0;
      double best = 1e18;  // the nearest it came to the next place
      int still = 0, tries = 0, replans = 0;
    };
    auto at = std::make_shared<Progress>();
    c.steer([this, way, at, walk, x, y, near](Client& self) {
      eng::Instance* p = self.player();
      if (!p || walk->stop) {
        if (self.rt.input().pointer(0).held) self.script("0 pointer_up 0 0\n");
        walk->done = true;
        return false;
      }
      const double speed = self.state().move_speed;
      while (at->next + 1 < way->size() &&
             std::hypot((*way)[at->next].x - p->x, (*way)[at->next].y - p->y) <= speed + 1)
        ++at->next;
      if (at->next != at->tried_for) at->tries = 0, at->tried_for = at->next, at->best = 1e18;
      const Spot& s = (*way)[at->next];
      // Held up: no nearer to the next place for a few frames (standing,
      // or pushed back where it stepped).
      const double d = std::hypot(s.x - p->x, s.y - p->y);
      at->still = d < at->best - 0.5 ? 0 : at->still + 1;
      at->best = std::min(at->best, d);
      if (at->still >= 3) {
        // Held up on an edge: a frame at a time to either side of the way,
        // then a route from where it stands.
        constexpr int turns[] = {50, -50, 90, -90, 130, -130, 25, -25};
        constexpr int frames_each = 5, all = 8 * frames_each;
        if (at->tries < all) {
          const double a = std::atan2(s.y - p->y, s.x - p->x) + turns[at->tries++ / frames_each] * 3.14159265358979 / 180;
          return walk_towards(self, p->x + 60 * std::cos(a), p->y + 60 * std::sin(a), 0) || true;
        }
        if (at->replans < 20) {
          std::vector<Spot> again = route(self, x, y);
          if (!again.empty()) *way = again;
          at->next = at->tried_for = 0;
          at->tries = at->still = 0;
          at->best = 1e18;
          ++at->replans;
        }
      }
      if (at->next + 1 == way->size()) return (walk->done = !walk_towards(self, s.x, s.y, near)) == false;
      return walk_towards(self, s.x, s.y, 0) || true;
    });
    return walk;
  }

 private:
  std::vector<Spot> search(Client& c, double from_x, double from_y, double x, double y) {
    const int from = nearest_free(c, from_x, from_y), to = nearest_free(c, x, y);
    if (from < 0 || to < 0) return {};
    std::vector<int> came(free_.size(), -2);
    std::vector<int> queue{from};
    came[static_cast<size_t>(from)] = -1;
    for (size_t q = 0; q < queue.size() && came[static_cast<size_t>(to)] == -2; ++q) {
      const int at = queue[q], ax = at % cols_, ay = at / cols_;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = ax + dx, ny = ay + dy;
          if ((dx == 0 && dy == 0) || !fits(c, nx, ny) || came[static_cast<size_t>(ny * cols_ + nx)] != -2) continue;
          if (dx != 0 && dy != 0 && (!fits(c, ax + dx, ay) || !fits(c, ax, ay + dy))) continue;
          came[static_cast<size_t>(ny * cols_ + nx)] = at;
          queue.push_back(ny * cols_ + nx);
        }
    }
    if (came[static_cast<size_t>(to)] == -2) return {};
    std::vector<int> cells;
    for (int at = to; at >= 0; at = came[static_cast<size_t>(at)]) cells.push_back(at);
    std::reverse(cells.begin(), cells.end());
    std::vector<Spot> out;
    for (size_t i = 1; i + 1 < cells.size(); ++i) {
      const int a = cells[i - 1], b = cells[i], n = cells[i + 1];
      if (b - a != n - b) out.push_back(centre(b));  // a turn
    }
    out.push_back({x, y});
    return out;
  }

  std::vector<int8_t> free_;  // by cell: -1 not tested yet, 0 blocked, 1 free
  int cols_ = 0, rows_ = 0;

  Spot centre(int cellno) const { return {(cellno % cols_ + 0.5) * cell, (cellno / cols_ + 0.5) * cell}; }
  // The player fits at the cell's centre.
  bool fits(Client& c, int cx, int cy) {
    if (cx < 0 || cy < 0 || cx >= cols_ || cy >= rows_) return false;
    int8_t& f = free_[static_cast<size_t>(cy * cols_ + cx)];
    if (f < 0) {
      const Spot s = centre(cy * cols_ + cx);
      const eng::Instance& p = *c.player();
      f = world::blocked_at(c.rt, p, s.x, s.y) ? 0 : 1;
    }
    return f == 1;
  }
  int nearest_free(Client& c, double x, double y) {
    const int cx = static_cast<int>(x / cell), cy = static_cast<int>(y / cell);
    for (int r = 0; r < 12; ++r)
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (std::max(std::abs(dx), std::abs(dy)) == r && fits(c, cx + dx, cy + dy)) return (cy + dy) * cols_ + cx + dx;
    return -1;
  }
};

// The save file's statistics.
struct Stats {
  double won = 0, lost = 0, as_rogue = 0, as_tamsel = 0;
  bool operator==(const Stats&) const = default;
};
inline Stats stats(Client& c) {
  const eng::IniFile f = eng::IniFile::open(game::savefile_path(c.state()));
  return {f.read_real("stats", "games_won", 0), f.read_real("stats", "games_lost", 0),
          f.read_real("stats", "wins_as_rogue", 0), f.read_real("stats", "wins_as_tamsel", 0)};
}

// A round played through, each step checked on every client as Lobby
// checks its steps: "" when all came as they must, else the first that
// did not.
struct Play {
  Game& game;
  Walker walker{};
  std::map<std::string, int> teams{};  // by name, as the deal (and infections) gave them

  Client& by(const std::string& name) { return game.by_name(name); }
  static world::ControllerFields* controller(Client& c) {
    eng::Instance* i = world::find_controller(c.rt);
    return i ? &world::controller_fields(*i) : nullptr;
  }
  // The instance that shows `owner` on `viewer`.
  static eng::Instance* shown(Client& viewer, const std::string& owner) {
    for (eng::Instance* o : viewer.rt.instances(game::kinds::OtherPlayer))
      if (o->var("name").str() == owner) return o;
    return nullptr;
  }
  std::vector<std::string> named(int team, bool living_only = true) {
    std::vector<std::string> out;
    for (size_t i = 0; i < game.size(); ++i) {
      const std::string& n = game[i].name;
      if (teams[n] == team && (!living_only || !dead(game[0], n))) out.push_back(n);
    }
    return out;
  }
  static bool dead(Client& c, const std::string& name) {
    const eng::Grid& g = c.state().players;
    const int r = g.find(game::players_col::name, eng::Value(name));
    return r >= 0 && g.width() > game::players_col::dead && g.num(game::players_col::dead, r) == 1;
  }

  // The deal: exactly `quota` rows of team 1, the same rows on every
  // client, each client's own team its row's; in chosen sides the sides
  // `chosen` gives by name.
  std::string deal(int quota, const std::map<std::string, int>& chosen = {}) {
    namespace col = game::players_col;
    teams.clear();
    for (size_t i = 0; i < game.size(); ++i) {
      Client& c = game[i];
      const eng::Grid& g = c.state().players;
      if (g.height() != static_cast<int>(game.size())) return c.name + " lists every member once";
      if (g.get(col::name, 0).str() != c.name) return c.name + "'s own row comes first";
      int imposters = 0;
      for (int r = 0; r < g.height(); ++r) {
        const std::string n = g.get(col::name, r).str();
        const int team = static_cast<int>(g.num(col::team, r));
        if (team != game::team_imposter && team != game::team_crew) return c.name + " knows " + n + "'s team";
        if (i == 0) teams[n] = team;
        else if (teams[n] != team) return c.name + " has " + n + " on another team";
        imposters += team == game::team_imposter;
      }
      if (imposters != quota) return c.name + " counts " + std::to_string(imposters) + " imposters";
      if (c.state().team != teams[c.name]) return c.name + "'s own team";
    }
    for (const auto& [n, t] : chosen)
      if (teams[n] != t) return n + " plays the side it chose";
    return "";
  }

  // Kills (or infections): each killer walks to its victim, which stands,
  // and acts once the cooldown allows and the victim is its act target.
  // Then on every client each victim is dead (or infected), with one body
  // at one place per victim, and a killed victim spectates.
  std::string kill(const std::vector<std::pair<std::string, std::string>>& pairs, bool infected = false, int most = 2400) {
    namespace col = game::players_col;
    for (const auto& [killer, victim] : pairs) {
      Client& k = by(killer);
      Client& v = by(victim);
      if (!k.player() || !v.player()) return killer + " and " + victim + " are on the map";
      if (v.rt.input().pointer(0).held) v.script("0 pointer_up 0 0\n");
      // A victim still on its way when picked is followed where it goes.
      auto walk = std::make_shared<std::shared_ptr<Walker::Walk>>(walker.go(k, v.player()->x, v.player()->y));
      if (!*walk) return killer + " finds a way to " + victim;
      k.steer([this, victim, walk](Client& self) {
        world::ControllerFields* c = controller(self);
        eng::Instance* copy = shown(self, victim);
        eng::Instance* p = self.player();
        if (c && copy && c->nearest_player == copy->id && c->time_to_kill == world::cooldown_ready) {
          self.script("0 key_tap control\n");
          (*walk)->stop = true;
          return false;
        }
        if ((*walk)->done && copy && p && std::hypot(copy->x - p->x, copy->y - p->y) > 6)
          if (auto again = walker.go(self, copy->x, copy->y)) *walk = again;
        return true;
      });
    }
    const int before = static_cast<int>(game[0].rt.instances(world::kinds::DeadPlayer).size());
    auto done = [&] {
      for (size_t i = 0; i < game.size(); ++i)
        for (const auto& [killer, victim] : pairs) {
          const eng::Grid& g = game[i].state().players;
          const int r = g.find(col::name, eng::Value(victim));
          if (r < 0) return false;
          if (infected ? g.num(col::team, r) != game::team_imposter : g.num(col::dead, r) != 1) return false;
        }
      return true;
    };
    if (!game.until(done, most)) return "every victim is " + std::string(infected ? "infected" : "dead") + " everywhere";
    game.frame(3);  // the bodies' syncs
    if (infected)
      for (const auto& [killer, victim] : pairs) teams[victim] = game::team_imposter;
    // A kill that decides the round takes the bodies away and ends the
    // spectating: the end checks what follows.
    for (size_t i = 0; i < game.size(); ++i)
      if (game[i].state().result != game::result_none) return "";
    for (const auto& [killer, victim] : pairs) {
      if (infected) {
        if (by(victim).state().team != game::team_imposter) return victim + " knows it is infected";
        eng::Instance* p = by(victim).player();
        if (!p) return victim + " plays on";
        bool respawned = false;
        for (const world::SpawnPoint& at : world::spawn_points) respawned = respawned || (p->x == at.x && p->y == at.y);
        if (!respawned) return victim + " starts again at a spawn point";
        continue;
      }
      if (by(victim).player()) return victim + " has no player of its own";
      const eng::View& v = by(victim).rt.view(0);
      eng::Instance* followed = by(victim).rt.find(v.follow);
      if (!followed || followed->kind != game::kinds::OtherPlayer) return victim + " watches another player";
      for (size_t i = 0; i < game.size(); ++i)
        if (shown(game[i], victim)) return game[i].name + " shows no living " + victim;
    }
    if (!infected) {
      const auto& bodies0 = game[0].rt.instances(world::kinds::DeadPlayer);
      if (static_cast<int>(bodies0.size()) != before + static_cast<int>(pairs.size())) return "one body per victim";
      for (size_t i = 1; i < game.size(); ++i) {
        const auto& bodies = game[i].rt.instances(world::kinds::DeadPlayer);
        if (bodies.size() != bodies0.size()) return game[i].name + " shows every body once";
        for (eng::Instance* b : bodies) {
          bool alike = false;
          for (eng::Instance* b0 : bodies0) alike = alike || std::hypot(b->x - b0->x, b->y - b0->y) <= 1;
          if (!alike) return game[i].name + " shows a body where " + game[0].name + " shows none";
        }
      }
    }
    return "";
  }

  // A report: `reporter` walks to the nearest body and acts on the first
  // body that is its act target; the meeting opens on every client.
  std::string report(const std::string& reporter, int most = 2400) {
    Client& r = by(reporter);
    eng::Instance* p = r.player();
    if (!p) return reporter + " is on the map";
    eng::Instance* body = r.rt.nearest(p->x, p->y, world::kinds::DeadPlayer);
    if (!body) return reporter + " sees a body";
    std::shared_ptr<Walker::Walk> walk = walker.go(r, body->x, body->y, 20);
    if (!walk) return reporter + " finds a way to the body";
    r.steer([walk](Client& self) {
      world::ControllerFields* c = controller(self);
      eng::Instance* target = c ? self.rt.find(c->nearest_player) : nullptr;
      if (target && target->kind == world::kinds::DeadPlayer) {
        self.script("0 key_tap control\n");
        walk->stop = true;
        return false;
      }
      return true;
    });
    if (!game.until([&] { return meeting_everywhere(); }, most)) return "the meeting opens everywhere";
    return "";
  }
  bool meeting_everywhere() {
    for (size_t i = 0; i < game.size(); ++i)
      if (!controller(game[i]) || controller(game[i])->enable_chat_window != 1) return false;
    return true;
  }

  // Votes by taps on the meeting window: each voter taps the row of the
  // one it votes for ("" taps the skip button), then the confirm button.
  // The voting ends everywhere with each vote counted once, the outcome
  // runs, and an ejected player is dead everywhere. `ejected` "" for none.
  std::string vote(const std::map<std::string, std::string>& votes, const std::string& ejected, int most = 2400) {
    namespace col = game::players_col;
    namespace f = playtest::flows;
    if (!game.until([&] { return meeting_everywhere(); }, most)) return "the meeting opens everywhere";
    game.frame(2);
    std::map<std::string, int> counted;
    for (const auto& [voter, voted] : votes) {
      Client& c = by(voter);
      world::ControllerFields* ctl = controller(c);
      const double vw = ctl->vw;
      if (voted.empty()) {
        c.script(f::touch(0, vw / 2 - 140, 272) + f::touch(4, vw / 2 - 110 + 52, 260 + 14));
        continue;
      }
      ++counted[voted];
      const int row = c.state().players.find(col::name, eng::Value(voted));
      if (row < 0) return voter + " lists " + voted;
      const world::MeetingRowPlace at = world::meeting_row_place(c.rt, vw, row);
      const double line = world::meeting_row_place(c.rt, vw, row + 2).y - at.y;
      c.script(f::touch(0, at.x, at.y + line / 2) + f::touch(4, at.x + 52, at.y + 14));
    }
    // While every client votes, the vote clocks agree within 1 s.
    double spread = 0;
    auto voting = [&] {
      double lo = 1e9, hi = -1e9;
      bool ended = true;
      for (size_t i = 0; i < game.size(); ++i) {
        world::ControllerFields* c = controller(game[i]);
        lo = std::min(lo, c->vote_seconds);
        hi = std::max(hi, c->vote_seconds);
        ended = ended && c->vote_end != 0;
      }
      if (!ended) spread = std::max(spread, hi - lo);
      return ended;
    };
    for (int f = 0; f < 8; ++f) voting(), game.frame();
    for (const auto& [voter, voted] : votes)
      if (controller(by(voter))->vote_committed == 0) return voter + " votes for " + (voted.empty() ? "a skip" : voted);
    if (!game.until(voting, most)) return "the voting ends everywhere";
    if (spread > 1) return "the vote clocks agree within 1 s";
    for (size_t i = 0; i < game.size(); ++i) {
      const eng::Grid& g = game[i].state().players;
      int voted = 0;
      for (int r = 0; r < g.height(); ++r) voted += g.num(col::voted, r) == 1;
      if (voted != static_cast<int>(votes.size()))
        return game[i].name + " counts " + std::to_string(voted) + " votes of " + std::to_string(votes.size());
      for (const auto& [name, n] : counted)
        if (g.num(col::votes_received, g.find(col::name, eng::Value(name))) != n)
          return game[i].name + " counts the votes for " + name;
    }
    // The outcome carried out: back to play, or on the way to the end.
    if (!game.until([&] {
          for (size_t i = 0; i < game.size(); ++i) {
            Client& c = game[i];
            if (c.room() == game::rm_end || c.state().result != game::result_none) continue;
            world::ControllerFields* ctl = controller(c);
            if (!ctl || ctl->enable_vote_result || ctl->enable_chat_window) return false;
          }
          return true;
        }, most))
      return "the outcome is carried out everywhere";
    if (!ejected.empty()) {
      for (size_t i = 0; i < game.size(); ++i)
        if (game[i].room() != game::rm_end && !dead(game[i], ejected)) return game[i].name + " has " + ejected + " ejected";
      if (by(ejected).room() != game::rm_end && by(ejected).player()) return ejected + " spectates";
    }
    return "";
  }

  // The end: every client on the end screen with result `result`; each
  // wrote its own side's statistics once against `before` (none with
  // result -1); the end screen's text by its side, the roster's teams as
  // played.
  std::string end(int result, const std::map<std::string, Stats>& before, int most = 2400) {
    namespace col = game::players_col;
    if (!game.until([&] {
          for (size_t i = 0; i < game.size(); ++i)
            if (game[i].room() != game::rm_end || game[i].rt.exists_kind(world::kinds::Fade)) return false;
          return true;
        }, most))
      return "everyone on the end screen";
    game.frame(30);
    for (size_t i = 0; i < game.size(); ++i) {
      Client& c = game[i];
      if (c.state().result != result) return c.name + "'s result " + std::to_string(c.state().result);
      const int team = teams[c.name];
      const bool won = (result == game::result_imposters_won && team == game::team_imposter) ||
                       (result == game::result_crew_won && team != game::team_imposter);
      Stats want = before.at(c.name);
      if (result != game::result_disconnected) {
        if (won) {
          ++want.won;
          ++(result == game::result_imposters_won ? want.as_rogue : want.as_tamsel);
        } else {
          ++want.lost;
        }
      }
      if (!(stats(c) == want)) return c.name + " writes its side's statistics once";
      world::EndScreenFields* e = world::end_screen(c.rt);
      if (!e) return c.name + " shows the end screen";
      const std::string& shown = e->text;
      if (result == game::result_disconnected ? shown != e->result[2] : shown != e->result[won ? 0 : 1])
        return c.name + "'s end screen reads " + shown;
      const eng::Grid& g = c.state().players;
      if (g.get(col::name, 0).str() != c.name) return c.name + " heads its own lineup rows";
      for (int r = 0; r < g.height(); ++r)
        if (g.num(col::team, r) != teams[g.get(col::name, r).str()]) return c.name + "'s end screen sides";
    }
    return "";
  }
  std::map<std::string, Stats> all_stats() {
    std::map<std::string, Stats> out;
    for (size_t i = 0; i < game.size(); ++i) out[game[i].name] = stats(game[i]);
    return out;
  }
  // The living crew member nearest to `from` on the map, not in `taken`.
  std::string nearest_crew(const std::string& from, const std::vector<std::string>& taken) {
    eng::Instance* p = by(from).player();
    std::string best;
    double best_d = 1e18;
    for (const std::string& n : named(game::team_crew)) {
      eng::Instance* q = by(n).player();
      if (!q || std::find(taken.begin(), taken.end(), n) != taken.end()) continue;
      const double d = std::hypot(q->x - p->x, q->y - p->y);
      if (d < best_d) best_d = d, best = n;
    }
    return best;
  }
  // Everyone on the map not in `busy` walks at random for about `frames`.
  void bystanders_walk(const std::vector<std::string>& busy, uint64_t seed, int frames) {
    for (size_t i = 0; i < game.size(); ++i) {
      Client& c = game[i];
      if (std::find(busy.begin(), busy.end(), c.name) == busy.end() && c.player())
        c.script(playtest::flows::random_walk(seed + i, frames));
    }
  }
  // The living members' votes: for `against` from everyone but `skipping`
  // and `against` itself, who skip.
  std::map<std::string, std::string> votes_against(const std::string& against, const std::vector<std::string>& skipping) {
    std::map<std::string, std::string> votes;
    for (size_t i = 0; i < game.size(); ++i) {
      const std::string& n = game[i].name;
      if (dead(game[0], n)) continue;
      const bool skips = std::find(skipping.begin(), skipping.end(), n) != skipping.end();
      votes[n] = skips || n == against ? "" : against;
    }
    return votes;
  }
  // In an open meeting: `sender` sends a vote under `as`'s name, which no
  // client counts.
  std::string forged_vote(const std::string& sender, const std::string& as, const std::string& against) {
    if (!game.until([&] { return meeting_everywhere(); })) return "the meeting opens everywhere";
    by(sender).client().cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {eng::Value(as), eng::Value(against)});
    game.frame(3);
    for (size_t i = 0; i < game.size(); ++i) {
      const eng::Grid& g = game[i].state().players;
      for (int r = 0; r < g.height(); ++r)
        if (g.num(game::players_col::voted, r) != 0 || g.num(game::players_col::votes_received, r) != 0)
          return game[i].name + " counts a vote " + sender + " sent as " + as;
    }
    return "";
  }

  // A whole round from the deal to its decision, by the number of
  // imposters dealt; `result` the result it must end with.
  // One: a kill, the report, the crew vote the imposter out (crew win).
  // Two: a kill, the report ejects one imposter, and the meeting the round
  // clock calls 15 s later the other (crew win). Three: a kill by each, the
  // report ejects a crew member, two more kills (imposters win). In each
  // first meeting a vote under another's name counts nowhere.
  std::string whole_round(int imposters, uint64_t seed, int& result) {
    std::string failed;
    const std::vector<std::string> imps = named(game::team_imposter);
    if (static_cast<int>(imps.size()) != imposters) return "the deal's imposters";
    std::vector<std::pair<std::string, std::string>> kills;
    std::vector<std::string> busy = imps;
    for (size_t k = 0; k < (imposters == 3 ? imps.size() : 1); ++k) {
      kills.push_back({imps[k], nearest_crew(imps[k], busy)});
      busy.push_back(kills.back().second);
    }
    const std::string reporter = nearest_crew(kills[0].second, busy);
    busy.push_back(reporter);
    bystanders_walk(busy, seed * 100, 300);
    if (!(failed = kill(kills)).empty() || !(failed = report(reporter)).empty() ||
        !(failed = forged_vote(reporter, imps[0], reporter)).empty())
      return failed;
    result = game::result_crew_won;
    if (imposters == 1) return vote(votes_against(imps[0], imps), imps[0]);
    if (imposters == 2) {
      if (!(failed = vote(votes_against(imps[0], imps), imps[0])).empty()) return failed;
      for (size_t i = 0; i < game.size(); ++i)
        if (controller(game[i])->seconds != 15) return game[i].name + "'s round clock restarts at 0:15";
      return vote(votes_against(imps[1], {imps[1]}), imps[1]);
    }
    // Everyone votes a crew member out (" was not an imposter."); then,
    // since the meeting put everyone in one place, the crew scatter.
    const std::string crew = named(game::team_crew).back();
    if (!(failed = vote(votes_against(crew, {}), crew)).empty()) return failed;
    bystanders_walk(imps, seed * 200, 200);
    game.frame(220);
    std::vector<std::pair<std::string, std::string>> more;
    std::vector<std::string> taken;
    for (size_t k = 0; k < 2; ++k) {
      more.push_back({imps[k], nearest_crew(imps[k], taken)});
      taken.push_back(more.back().second);
    }
    result = game::result_imposters_won;
    return kill(more);
  }

  // Play again in random roles or infected: the host reopens the lobby,
  // the others come back into its session, and the host's Start is
  // enabled again (once the session's member count has reached it).
  // With `joiners_first` they press first and wait for the host's call
  // on the waiting panel.
  std::string play_again(int64_t session, bool joiners_first = false) {
    if (joiners_first) {
      for (size_t i = 1; i < game.size(); ++i) game[i].script("0 key_tap space\n");
      if (!game.until([&] {
            for (size_t i = 1; i < game.size(); ++i)
              if (!world::end_screen(game[i].rt) || world::end_screen(game[i].rt)->sub_menu != 1) return false;
            return true;
          }))
        return "the joiners wait for the host";
    }
    game[0].script("0 key_tap space\n");
    if (!game.until([&] { return game[0].room() == game::rm_lobby; })) return "the host plays again";
    if (!joiners_first)
      for (size_t i = 1; i < game.size(); ++i) game[i].script("0 key_tap space\n");
    if (!game.until([&] {
          for (size_t i = 0; i < game.size(); ++i)
            if (game[i].room() != game::rm_lobby || game[i].client().cvn_session_current_id() != session ||
                game[i].client().cvn_other_count() != static_cast<int>(game.size()) - 1)
              return false;
          world::ControllerFields* host = controller(game[0]);
          return host && host->enable_start_button == 1;
        }))
      return "everyone back in the host's lobby";
    for (size_t i = 0; i < game.size(); ++i)
      if (game[i].state().result != game::result_none) return game[i].name + "'s result is reset";
    return "";
  }
};


}  // namespace e2e
