// The round start: the persistent Fade that carries every client into a
// round and out of it, the deal of the teams, the offline roster, the spawn
// points and the role banner.
//
//   roster       offline_roster
//   spawning     the spawn points, spawnpoint
//   figures      the pixel font, the colours' heads, the lineups
//   Fade         its fields, start_fade, its create step and its frame
//   start        start_init, start_settings with the deal
//   banner       start_draw
//   set-up       install_round_start
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "core/core.h"
#include "frontend/frontend.h"
#include "lighting/lighting.h"
#include "round/drawing_parts.h"
#include "round/round.h"

namespace world {

// Roster -------------------------------------------------------------------------------

namespace {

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
  for (int row = 0; row < s.players.height() && row < static_cast<int>(points.size()); ++row) {
    const SpawnPoint& p = points[static_cast<size_t>(row)];
    const std::string name = s.players.get(col::name, row).str();
    if (name == "Player") {
      if (eng::Instance* own = rt.first(kinds::Player)) place(*own, p);
      continue;
    }
    eng::Instance& dummy = rt.create(kinds::DummyPlayer, p.x, p.y);
    int walk = sprite_sibling(rt, static_cast<int>(s.players.get(col::colour, row).num()), "head", "walk");
    if (walk >= 0) dummy.sprite = walk;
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
    if (near && eng::point_distance(p.x, p.y, near->x, near->y) < 160) continue;
    place(*own, p);
    return;
  }
}

}  // namespace

void spawnpoint(eng::Runtime& rt) {
  // A decided round places nobody: the way out makes no dummies.
  if (game::state(rt).result != game::result_none) return;
  const std::vector<SpawnPoint> points = shuffled_points(rt.platform().random);
  if (game::state(rt).online) spawn_online(rt, points);
  else spawn_offline(rt, points);
}


// Figures -------------------------------------------------------------------------------

namespace {

namespace col = game::players_col;

// The pixel font is made once per runtime (-2: not asked for yet).
struct PixelFont {
  int id = -2;
};

bool in_room(eng::Runtime& rt, const char* name) { return rt.room_name() == name; }

void goto_named(eng::Runtime& rt, const char* name) {
  const int room = rt.room_index(name);
  if (room >= 0) rt.goto_room(room);
}

bool in_hats_list(const game::State& s, double hat) {
  return hat != -1 && s.hats_list.find(game::hats_col::item, eng::Value(hat)) >= 0;
}

}  // namespace

int font_pixel(eng::Runtime& rt) {
  PixelFont* f = rt.find<PixelFont>();
  if (!f) f = &rt.emplace<PixelFont>();
  if (f->id == -2) {
    RoundMedia& m = round_media(rt);
    f->id = m.font_number ? m.font_number("font_pixel") : -1;
  }
  return f->id;
}

bool is_colour_head(eng::Runtime& rt, int head) {
  if (head < 0) return false;
  for (int walk : game::colour_walk_sprites)
    if (sprite_sibling(rt, walk, "walk", "head") == head) return true;
  return false;
}

LineupPlace lineup_place(int m, double list_x, double list_y) {
  if (m <= 1) return {list_x, list_y, false};
  const int k = m / 2;
  if (m % 2 == 0) return {list_x + 40.0 * k, list_y - 15.0 * k, true};
  return {list_x - 40.0 * k, list_y - 15.0 * k, false};
}

void draw_lineup_figure(eng::Runtime& rt, int row, const LineupPlace& at, int override_sprite) {
  const game::State& s = game::state(rt);
  const eng::Value& colour = s.players.get(col::colour, row);
  int figure = override_sprite;
  if (figure < 0 && colour.is_number() && is_colour_head(rt, static_cast<int>(colour.num())))
    figure = sprite_sibling(rt, static_cast<int>(colour.num()), "head", "large");
  if (figure < 0) return;
  const double xscale = at.mirrored ? -0.6 : 0.6;
  draw::sprite_ext(rt, figure, 0, at.x, at.y, xscale, 0.6);
  const double hat = s.players.num(col::hat, row);
  if (in_hats_list(s, hat)) draw::sprite_ext(rt, static_cast<int>(hat), 0, at.x, at.y - 19, xscale, 0.6);
}

// Fade ------------------------------------------------------------------------------------

FadeFields& fade_fields(eng::Instance& fade) { return fade.data_as<FadeFields>(); }

eng::Instance* find_fade(eng::Runtime& rt) { return rt.first(kinds::Fade); }

void start_fade(eng::Runtime& rt) {
  if (eng::Instance* f = find_fade(rt)) {
    // A Fade already clearing goes back to black, so that the decision
    // taken now still reaches the end screen.
    FadeFields& d = fade_fields(*f);
    if (d.fade == -1) d.fade = 1;
    return;
  }
  rt.try_create(kinds::Fade, 0, 0);
}

namespace {

void fade_create(eng::Runtime& rt, eng::Instance& self) {
  const game::State& s = game::state(rt);
  font_pixel(rt);
  FadeFields& f = fade_fields(self);
  f = FadeFields{};
  f.vw = s.width;
  f.vh = s.height;
  f.list_x = f.vw / 2;
  self.persistent = true;
  self.depth = fade_depth;
  start_init(rt, self);
}

// Online with roles to deal, a deal that never arrives would leave the
// screen black for good: after the limit the round ends as disconnected,
// without statistics.
void wait_for_teams(eng::Runtime& rt, FadeFields& f, bool all_known) {
  game::State& s = game::state(rt);
  if (!s.online || all_known || s.mode == game::mode_chosen || s.result != game::result_none ||
      !in_room(rt, rm_map1))
    return;
  if (++f.waiting_for_teams >= teams_wait_limit) s.result = game::result_disconnected;
}

void full_black(eng::Runtime& rt, eng::Instance& self, FadeFields& f) {
  game::State& s = game::state(rt);
  start_settings(rt, self);
  if (f.spawn == 0 && in_room(rt, rm_map1)) {
    f.spawn = 1;
    spawnpoint(rt);
  }
  const bool all_known = s.set_team == s.players.height();
  if (f.timer > 0 && (s.mode == game::mode_chosen || all_known)) --f.timer;
  wait_for_teams(rt, f, all_known);
  if (f.timer <= 0) f.fade = -1;
  if (s.result != game::result_none && in_room(rt, rm_map1)) {
    // A decided round holds no banner: the end screen clears at once.
    f.timer = 0;
    f.fade = -1;
    goto_named(rt, rm_end);
  }
}

// The fade-out is over. On the map with the round decided it fades in
// again and goes on to the end screen.
void cleared(eng::Runtime& rt, eng::Instance& self, FadeFields& f) {
  const game::State& s = game::state(rt);
  if (in_room(rt, rm_map1) && s.result != game::result_none) {
    f.fade = 1;
    return;
  }
  if (!in_room(rt, rm_lobby) && !in_room(rt, rm_end)) lighting::create_surface(rt);
  rt.destroy(self);
}

void fade_frame(eng::Runtime& rt, eng::Instance& self) {
  // The main menu is reached only by leaving the session (a lost
  // connection or network, Leave): a fade that the round's last frame
  // started there has no round to lead to, and would leave the round's
  // lighting over the menu.
  if (in_room(rt, game::rm_main)) {
    rt.destroy(self);
    return;
  }
  FadeFields& f = fade_fields(self);
  f.fifths = std::clamp(f.fifths + f.fade, 0, 5);
  f.a = f.fifths / 5.0;
  if (f.fifths == 5) full_black(rt, self, f);
  else if (f.fifths == 0) cleared(rt, self, f);
  if (!self.alive()) return;
  eng::Renderer* r = game::state(rt).drawing.renderer;
  if (!r) {
    start_draw(rt, self);
    return;
  }
  r->set_colour(eng::c_black);
  r->set_alpha(f.a);
  r->draw_rectangle(0, 0, f.vw, f.vh, false);
  r->set_alpha(1);
  start_draw(rt, self);
  r->set_alpha(1);
  r->set_colour(eng::c_white);
}

}  // namespace

// Start -----------------------------------------------------------------------------------

int imposter_quota(const eng::Value& key, int rows) {
  if (!key.is_number() || !std::isfinite(key.num())) return std::clamp(1, 0, std::max(rows, 0));
  const double whole = std::floor(key.num());
  return static_cast<int>(std::clamp(whole, 0.0, static_cast<double>(std::max(rows, 0))));
}

std::vector<int> deal_teams(eng::Random& random, int rows, int num) {
  rows = std::max(rows, 0);
  num = std::clamp(num, 0, rows);
  std::vector<int> order(static_cast<size_t>(rows));
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> teams(static_cast<size_t>(rows), game::team_crew);
  // The first `num` places of a partial shuffle: every set of rows as likely.
  for (int i = 0; i < num; ++i) {
    const int j = i + static_cast<int>(random.integer(rows - 1 - i));
    std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
    teams[static_cast<size_t>(order[static_cast<size_t>(i)])] = game::team_imposter;
  }
  return teams;
}

void start_init(eng::Runtime& rt, eng::Instance& fade) {
  FadeFields& f = fade_fields(fade);
  f.num = 0;
  if (!in_room(rt, rm_lobby)) return;
  game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return;
  const eng::Value key =
      cl->cvn_ini_game_read(game::session_section(cl->cvn_session_current_id()), "imposters");
  f.num = imposter_quota(key, s.players.height());
  const int own = s.players.find(col::name, eng::Value(cl->cvn_self_name()));
  if (own > 0) eng::bring_row_to_top(s.players, own);
}

namespace {

// The host deals in the modes with roles to deal; every client, the host
// too, takes its team from the echoes.
void deal(eng::Runtime& rt, FadeFields& f) {
  game::State& s = game::state(rt);
  const int rows = s.players.height();
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const bool dealt_mode = s.mode == game::mode_random || s.mode == game::mode_infected;
  if (cl && s.host == 1 && s.set_team != rows && dealt_mode) {
    const std::vector<int> teams = deal_teams(rt.platform().random, rows, f.num);
    for (int r = 0; r < rows; ++r)
      cl->cvn_p2p_send(game::p2p_team, game::p2p_target_session,
                       {s.players.get(col::name, r), eng::Value(teams[static_cast<size_t>(r)])});
  }
  if (s.mode == game::mode_chosen) s.set_team = rows;
  f.timer = 120;
  goto_named(rt, rm_map1);
}

void practice(eng::Runtime& rt, FadeFields& f) {
  game::State& s = game::state(rt);
  offline_roster(s);
  s.set_team = s.players.height();
  s.team = static_cast<int>(s.players.num(col::team, 0));
  f.timer = 60;
  goto_named(rt, rm_map1);
}

}  // namespace

void start_settings(eng::Runtime& rt, eng::Instance& fade) {
  FadeFields& f = fade_fields(fade);
  if (in_room(rt, rm_lobby)) deal(rt, f);
  else if (in_room(rt, game::rm_team)) practice(rt, f);
}

// Banner ----------------------------------------------------------------------------------

namespace {

constexpr eng::Colour blue = 16711680, red = 255, green = 32768;

}  // namespace

void start_draw(eng::Runtime& rt, eng::Instance& fade) {
  const game::State& s = game::state(rt);
  const FadeFields& f = fade_fields(fade);
  if (!s.online || s.result != game::result_none || s.set_team != s.players.height() || f.timer <= 0) return;
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  const bool infected = s.mode == game::mode_infected;
  if (s.team == game::team_crew)
    draw::text(rt, f.vw / 2, 40, game::language_text(s, 33), 1, blue, eng::HAlign::centre, eng::VAlign::middle,
               font_pixel(rt));
  else if (s.team == game::team_imposter)
    draw::text(rt, f.vw / 2, 40, game::language_text(s, infected ? 50 : 32), 1, infected ? green : red,
               eng::HAlign::centre, eng::VAlign::middle, font_pixel(rt));
  const eng::Colour glow = s.team == game::team_crew ? blue : s.team == game::team_imposter ? red : eng::c_white;
  r->draw_ellipse_colour(50, 100, f.vw - 50, f.vh - 100, glow, eng::c_black, false);
  const int zombie = infected && s.team == game::team_imposter ? draw::sprite_number(rt, "spr_zombie_large") : -1;
  int m = 0;
  for (int row = 0; row < s.players.height(); ++row) {
    const bool imposter_row = s.players.num(col::team, row) == game::team_imposter;
    // An imposter sees the fellow imposters only; anyone else sees everybody.
    if (s.team == game::team_imposter && !imposter_row) continue;
    draw_lineup_figure(rt, row, lineup_place(++m, f.list_x, f.list_y), imposter_row ? zombie : -1);
  }
}

// Set-up ----------------------------------------------------------------------------------

void install_round_start(eng::Runtime& rt) {
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Fade))
    k->on(eng::EventType::create, fade_create).on(eng::EventType::draw_screen, fade_frame);
  // The mode screen's offline Start makes the Fade into the practice round.
  game::state(rt).frontend.practice_start = [](eng::Runtime& r) { start_fade(r); };
}

}  // namespace world
