// The round start as far as a practice round needs it.
//
//   roster       offline_roster
//   spawning     the spawn points, spawnpoint
//   practice     practice_start and the map's room start
#include <algorithm>
#include <utility>
#include <vector>

#include "core/core.h"
#include "round/round.h"

namespace world {

// Roster -------------------------------------------------------------------------------

namespace {

// Fills the player table for a practice round, sends the game to the map, and puts the players on
// shuffled spawn points once that room starts. practice_start writes the roster and the own team
// into the shared State, then leaves a pending flag on the runtime. practice_room_start uses up
// that flag and calls spawnpoint, which also has a branch for online play. The roster must be
// written before the spawn, because the offline branch takes its names and head sprites from those
// rows.
struct RosterRow {
  const char* name;
  int colour;  // head sprite
  int team;
};
// 43 is the default head; the dummies wear the five heads after it.
constexpr RosterRow offline_rows[] = {
    {"Player", 43, game::team_imposter}, {"Dummy1", 44, game::team_crew}, {"Dummy2", 45, game::team_crew},
    {"Dummy3", 46, game::team_crew},     {"Dummy4", 47, game::team_crew}, {"Dummy5", 48, game::team_crew},
};

}  // namespace

void offline_roster(game::State& s) {
  namespace col = game::players_col;
  // A new grid replaces the old one, so no rows of an earlier round survive. The own player has to
  // stay in row 0, where practice_start reads its team, and keep the name "Player", by which
  // spawn_offline knows it.
  s.players = eng::Grid(col::round_width, static_cast<int>(std::size(offline_rows)));
  int row = 0;
  for (const RosterRow& r : offline_rows) {
    s.players.set(col::name, row, r.name);
    s.players.set(col::colour, row, r.colour);
    s.players.set(col::rank, row, 0);
    s.players.set(col::team, row, r.team);
    s.players.set(col::hat, row, -1);
    ++row;
  }
}

// Spawning ---------------------------------------------------------------------------------

const std::array<SpawnPoint, 12> spawn_points = {{{360, 800},
                                                  {880, 760},
                                                  {1160, 720},
                                                  {1120, 955},
                                                  {1520, 480},
                                                  {1440, 1360},
                                                  {1800, 920},
                                                  {1760, 1400},
                                                  {1800, 720},
                                                  {1960, 440},
                                                  {2000, 1200},
                                                  {2400, 760}}};

namespace {

// Each point gets a whole random key from 0 to 100; highest first.
std::vector<SpawnPoint> shuffled_points(eng::Random& random) {
  std::vector<std::pair<double, SpawnPoint>> keyed;
  for (const SpawnPoint& p : spawn_points) keyed.emplace_back(std::round(random.real(100)), p);
  // Equal keys keep their table order. Keys 40, 90, 40 for the first three points give the second,
  // the first, then the third.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<SpawnPoint> out;
  for (const auto& [key, p] : keyed) out.push_back(p);
  return out;
}

void place(eng::Instance& inst, const SpawnPoint& p) {
  inst.x = p.x;
  inst.y = p.y;
}

void spawn_offline(eng::Runtime& rt, const std::vector<SpawnPoint>& points) {
  game::State& s = game::state(rt);
  namespace col = game::players_col;
  // Row n takes point n, so no two players share a point. With 12 points, rows from the 13th on
  // would get no place and no dummy.
  for (int row = 0; row < s.players.height() && row < static_cast<int>(points.size()); ++row) {
    const SpawnPoint& p = points[static_cast<size_t>(row)];
    const std::string name = s.players.get(col::name, row).str();
    if (name == "Player") {
      // The own player is only moved, never created; without an instance its point stays empty.
      if (eng::Instance* own = rt.first(kinds::Player)) place(*own, p);
      continue;
    }
    eng::Instance& dummy = rt.create(kinds::DummyPlayer, p.x, p.y);
    int walk = sprite_sibling(rt, static_cast<int>(s.players.get(col::colour, row).num()), "head", "walk");
    if (walk >= 0) dummy.sprite = walk;
    // dummy_draw reads its label from "username", while the create event sets only "name".
    dummy.set_var("username", name);
  }
}

// The first point with nobody closer than 160 px; with none the player
// keeps its place.
void spawn_online(eng::Runtime& rt, const std::vector<SpawnPoint>& points) {
  eng::Instance* own = rt.first(kinds::Player);
  if (!own) return;
  for (const SpawnPoint& p : points) {
    eng::Instance* near = rt.nearest(p.x, p.y, kinds::OtherPlayer);
    // The limit is strict: a player exactly 160 px away does not rule the point out. With no
    // OtherPlayer found, the first shuffled point wins.
    if (near && eng::point_distance(p.x, p.y, near->x, near->y) < 160) continue;
    place(*own, p);
    return;
  }
}

}  // namespace

void spawnpoint(eng::Runtime& rt) {
  const std::vector<SpawnPoint> points = shuffled_points(rt.platform().random);
  if (game::state(rt).online) spawn_online(rt, points);
  else spawn_offline(rt, points);
}

// Practice ---------------------------------------------------------------------------------

namespace {

struct PracticeStart {
  bool spawn_pending = false;
};

}  // namespace

void practice_start(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  offline_roster(s);
  s.set_team = s.players.height();
  // Reads the roster just written, so it must follow offline_roster. A value other than 1 in row 0
  // makes the own side crew.
  s.team = s.players.get(game::players_col::team, 0).num() == 1 ? game::team_imposter : game::team_crew;
  const int map = rt.room_index(rm_map1);
  // Without the map no spawn is left pending, but the roster and team written above stay.
  if (map < 0) return;
  rt.goto_room(map);
  rt.emplace<PracticeStart>().spawn_pending = true;
}

void practice_room_start(eng::Runtime& rt) {
  PracticeStart* p = rt.find<PracticeStart>();
  if (!p || !p->spawn_pending || rt.room_name() != rm_map1) return;
  // Cleared first, so starting the map again does not spawn a second set of dummies. A start of
  // another room returns above and leaves the flag set.
  p->spawn_pending = false;
  spawnpoint(rt);
}

}  // namespace world
