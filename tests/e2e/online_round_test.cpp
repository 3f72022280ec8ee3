// The round of an online game played as its players play it, every client
// checked: the host's Start at the imposter quota's member count, two
// claims of one colour through the customise menu, a kill with the act key
// once the cooldown allows it, a co-operative task at a console pair, a
// door closed and a vent hop. The players walk the map along routes found
// on their own runtime and press the round's keys.
//
//   routes     a way over the open floor, walked with walk_towards
//   game       four clients on the map, the dealt sides, keys, save files
//   suites     Start at the quota, colours (also after a round), a kill,
//              a kill during an upload, co-operative tasks, door and vent
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "engine/base/ini.h"
#include "round/round.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"
#include "tools/playtest/flows.h"

namespace e2e {
namespace {

namespace col = game::players_col;
namespace k = world::kinds;

// Routes --------------------------------------------------------------------------------

struct Point {
  double x, y;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Open for the own player, with `margin` px to spare each way (so that a
// walk along a straight leg never grazes a wall).
bool open_at(eng::Runtime& rt, const eng::Instance& p, Point q, double margin) {
  for (auto [dx, dy] : {std::pair{0.0, 0.0}, {margin, 0.0}, {-margin, 0.0}, {0.0, margin}, {0.0, -margin}})
    if (world::blocked_at(rt, p, q.x + dx, q.y + dy)) return false;
  return true;
}

bool open_leg(eng::Runtime& rt, const eng::Instance& p, Point a, Point b, double margin) {
  const int steps = std::max(1, static_cast<int>(distance(a, b) / 2));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    if (!open_at(rt, p, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, margin)) return false;
  }
  return true;
}

// Whether a walker keeps to the leg: the player's end step rounds its
// position to whole pixels every frame, so a leg a few degrees off an axis
// is walked along the axis until the last moment.
bool steerable(Point a, Point b, bool axis_only) {
  const double dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  return std::min(dx, dy) == 0 || (!axis_only && std::min(dx, dy) >= 0.2 * std::hypot(dx, dy));
}

// The places of a walk cut down to the legs that stay open.
void add_legs(eng::Runtime& rt, const eng::Instance& p, Point at, const std::vector<Point>& places, double margin,
              std::vector<Point>& legs) {
  for (size_t i = 0; i < places.size();) {
    size_t j = i;
    while (j + 1 < places.size() && steerable(at, places[j + 1], margin == 0) &&
           open_leg(rt, p, at, places[j + 1], margin))
      ++j;
    legs.push_back(places[j]);
    at = places[j];
    i = j + 1;
  }
}

// The open floor on a 10 px grid with room to spare, searched outwards
// from the places that reach the goal: for each place reached, the next
// place on its way there (itself at the goal; -1 where no way leads).
struct Floor {
  static constexpr double cell = 10;
  int w = 0, h = 0;
  std::vector<int> next;
  Point centre(int i) const { return {(i % w) * cell + cell / 2, (i / w) * cell + cell / 2}; }
  int at(Point q) const {
    const int x = static_cast<int>(q.x / cell), y = static_cast<int>(q.y / cell);
    return x < 0 || y < 0 || x >= w || y >= h ? -1 : y * w + x;
  }
};

Floor floor_to(eng::Runtime& rt, const eng::Instance& p, const std::function<bool(Point)>& there, double margin) {
  Floor f;
  f.w = static_cast<int>(rt.room_width() / Floor::cell);
  f.h = static_cast<int>(rt.room_height() / Floor::cell);
  f.next.assign(static_cast<size_t>(f.w * f.h), -1);
  std::vector<char> open(f.next.size(), 0);  // 0 unknown, 1 open, 2 closed
  auto is_open = [&](int i) {
    char& o = open[static_cast<size_t>(i)];
    if (!o) o = open_at(rt, p, f.centre(i), margin) ? 1 : 2;
    return o == 1;
  };
  std::queue<int> todo;
  for (int i = 0; i < f.w * f.h; ++i)
    if (there(f.centre(i)) && is_open(i)) {
      f.next[static_cast<size_t>(i)] = i;
      todo.push(i);
    }
  while (!todo.empty()) {
    const int i = todo.front();
    todo.pop();
    const int x = i % f.w, y = i / f.w;
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      if (x + dx < 0 || x + dx >= f.w || y + dy < 0 || y + dy >= f.h) continue;
      const int n = (y + dy) * f.w + x + dx;
      if (f.next[static_cast<size_t>(n)] >= 0 || !is_open(n)) continue;
      f.next[static_cast<size_t>(n)] = i;
      todo.push(n);
    }
  }
  return f;
}

// The own player's way to a place less than `reach` from `goal` with
// nothing blocking the sight between them. Over the open floor; from the
// start, since some spawn points lie in notches whose way out is a few
// pixels wide, first with no room to spare until a place of that floor is
// reached: straight legs on a grid of the walking speed, so that the
// walker lands on each exactly. Empty when there is none.
std::vector<Point> find_route(Client& c, Point goal, double reach) {
  eng::Instance* p = c.player();
  if (!p) return {};
  eng::Runtime& rt = c.rt;
  // The lighting keeps only the walls in view active; the way needs them
  // all (its next step puts them back as they were).
  rt.activate_region(0, 0, rt.room_width(), rt.room_height());
  auto there = [&](Point q) {
    return distance(q, goal) < reach && !rt.collision_line(q.x, q.y, goal.x, goal.y, world::sight_blocker_kind);
  };
  const Floor floor = floor_to(rt, *p, there, 6);
  // Out of the start: 2 px steps, at most 150 px from it.
  const Point start{p->x, p->y};
  const double step = c.state().move_speed, radius = 150;
  const int n = static_cast<int>(radius / step), side = 2 * n + 1;
  auto place = [&](int i) { return Point{start.x + (i % side - n) * step, start.y + (i / side - n) * step}; };
  auto joins = [&](Point q) {
    const int i = floor.at(q);
    return i >= 0 && floor.next[static_cast<size_t>(i)] >= 0 && steerable(q, floor.centre(i), false) &&
           open_leg(rt, *p, q, floor.centre(i), 0);
  };
  std::vector<int> came(static_cast<size_t>(side * side), -2);  // -2 unseen, -3 closed
  const int first = n * side + n;
  came[static_cast<size_t>(first)] = first;
  std::queue<int> todo;
  todo.push(first);
  int out = -1;
  while (!todo.empty() && out < 0) {
    const int i = todo.front();
    todo.pop();
    if (joins(place(i))) {
      out = i;
      break;
    }
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int x = i % side + dx, y = i / side + dy;
      if (x < 0 || x >= side || y < 0 || y >= side) continue;
      int& from = came[static_cast<size_t>(y * side + x)];
      if (from != -2) continue;
      const Point q = place(y * side + x);
      from = distance(q, start) <= radius && open_at(rt, *p, q, 0) ? i : -3;
      if (from >= 0) todo.push(y * side + x);
    }
  }
  if (out < 0) return {};
  std::vector<Point> places;
  for (int i = out; i != first; i = came[static_cast<size_t>(i)]) places.push_back(place(i));
  std::reverse(places.begin(), places.end());
  std::vector<Point> legs;
  add_legs(rt, *p, start, places, 0, legs);
  // Then along the floor to the goal.
  const Point joined = legs.empty() ? start : legs.back();
  places.clear();
  for (int i = floor.at(joined);; i = floor.next[static_cast<size_t>(i)]) {
    places.push_back(floor.centre(i));
    if (floor.next[static_cast<size_t>(i)] == i) break;
  }
  add_legs(rt, *p, joined, places, 6, legs);
  return legs;
}

// Steers the client along its route (the mouse held towards each point in
// turn); the flag turns true once it stands at the end.
std::shared_ptr<bool> walk_legs(Client& c, std::vector<Point> route) {
  auto arrived = std::make_shared<bool>(false);
  if (route.empty()) return arrived;
  auto legs = std::make_shared<std::vector<Point>>(std::move(route));
  auto next = std::make_shared<size_t>(0);
  c.steer([=](Client& cl) {
    while (*next < legs->size() && !walk_towards(cl, (*legs)[*next].x, (*legs)[*next].y)) ++*next;
    *arrived = *next == legs->size();
    return !*arrived;
  });
  return arrived;
}

std::shared_ptr<bool> walk_route(Client& c, Point goal, double reach) {
  return walk_legs(c, find_route(c, goal, reach));
}

// The game ---------------------------------------------------------------------------------

world::ControllerFields& controller(Client& c) { return world::controller_fields(*world::find_controller(c.rt)); }

// The instance that shows `owner` on `viewer`.
eng::Instance* shown(Client& viewer, const Client& owner) {
  for (eng::Instance* o : viewer.rt.instances(k::OtherPlayer))
    if (o->var("name").str() == owner.name) return o;
  return nullptr;
}

double row_value(Client& c, const std::string& name, int column) {
  const eng::Grid& g = c.state().players;
  const int row = g.find(col::name, eng::Value(name));
  return row < 0 ? -99 : g.num(column, row);
}

double saved(Client& c, const char* section, const char* key) {
  return eng::IniFile::open(game::savefile_path(c.state())).read_real(section, key, -1);
}

void press_use(Client& c) { c.script("0 key_tap shift\n"); }
void press_act(Client& c) { c.script("0 key_tap control\n"); }

GameOptions with_seed(uint64_t seed) {
  GameOptions o;
  o.seed = seed;
  return o;
}

// Four clients from the main menu into the round by the host's Start; the
// imposter and the crew as dealt.
struct RoundOfFour {
  explicit RoundOfFour(uint64_t seed = 1) : game(with_seed(seed)) {}
  Game game;
  Lobby lobby{game};
  Client* imposter = nullptr;
  std::vector<Client*> crew;

  std::string start() {
    if (std::string why = lobby.fill(4); !why.empty()) return why;
    game.frame(3);
    if (std::string why = lobby.start(); !why.empty()) return why;
    for (size_t i = 0; i < game.size(); ++i) {
      if (game[i].state().team == game::team_imposter)
        imposter = &game[i];
      else
        crew.push_back(&game[i]);
    }
    if (!imposter || crew.size() != 3) return "one imposter and three crew";
    return "";
  }
  // The killer and the victim walk towards each other, each along its half
  // of one's way to the other (from either end: a player in a narrow notch
  // finds its way out, not in), so that they meet before the cooldown
  // allows a kill wherever they were placed.
  bool meet(Client& killer, Client& victim) {
    Client* from = &killer;
    Client* to = &victim;
    std::vector<Point> way;
    for (int tries = 0; tries < 2 && way.empty(); ++tries) {
      if (tries == 1) std::swap(from, to);
      if (const eng::Instance* target = shown(*from, *to)) way = find_route(*from, {target->x, target->y}, 30);
    }
    if (way.empty()) return false;
    way.insert(way.begin(), Point{from->player()->x, from->player()->y});
    double length = 0;
    for (size_t i = 1; i < way.size(); ++i) length += distance(way[i - 1], way[i]);
    std::vector<Point> first, second;
    double walked = 0;
    for (size_t i = 1; i < way.size(); ++i) {
      const double d = distance(way[i - 1], way[i]);
      if (walked + d < length / 2) {
        first.push_back(way[i]);
      } else if (walked < length / 2) {
        const double t = (length / 2 - walked) / d;
        const Point middle{way[i - 1].x + (way[i].x - way[i - 1].x) * t, way[i - 1].y + (way[i].y - way[i - 1].y) * t};
        first.push_back(middle);
        second.push_back(middle);
        second.push_back(way[i]);
      } else {
        second.push_back(way[i]);
      }
      walked += d;
    }
    std::reverse(second.begin(), second.end());
    std::vector<std::shared_ptr<bool>> there = {walk_legs(*from, first), walk_legs(*to, second)};
    return game.until([&] { return *there[0] && *there[1]; }, 1500);
  }
  bool walk(Client& c, Point goal, double reach, int most = 1500) {
    const std::shared_ptr<bool> there = walk_route(c, goal, reach);
    return game.until([&] { return *there; }, most);
  }
  bool everywhere(const std::function<bool(Client&)>& f) {
    for (size_t i = 0; i < game.size(); ++i)
      if (!f(game[i])) return false;
    return true;
  }
};

// Start at the quota --------------------------------------------------------------------------

class OnlineGameQuota : public ::testing::TestWithParam<std::pair<int, int>> {};

// Random sides: Start comes on at the host exactly when the session holds
// the quota's member count, and never on a joiner.
TEST_P(OnlineGameQuota, StartIsEnabledOnTheHostOnlyAtTheQuotasMemberCount) {
  const auto [imposters, quota] = GetParam();
  Game game;
  Lobby lobby{game, 12, imposters};
  ASSERT_EQ(lobby.fill(static_cast<size_t>(quota - 1)), "");
  Client& host = game[0];
  const int64_t session = lobby.session;
  int enabled_frames = 0;
  std::string wrong;
  // Before each of the host's frames: what the last one left.
  host.steer([&](Client&) {
    const int members = host.client().cvn_session_player_count(session);
    const bool on = lobby.start_enabled(host);
    if (on != (members >= quota) && wrong.empty())
      wrong = "frame " + std::to_string(game.frames()) + ": " + std::to_string(members) + " members, Start " +
              (on ? "on" : "off");
    for (size_t i = 1; i < game.size(); ++i)
      if (game[i].room() == game::rm_lobby && lobby.start_enabled(game[i]) && wrong.empty())
        wrong = names[i] + "'s Start is on";
    enabled_frames += on;
    return true;
  });
  game.frame(60);
  EXPECT_EQ(host.client().cvn_session_player_count(session), quota - 1);
  EXPECT_EQ(enabled_frames, 0) << "one member short of the quota";
  ASSERT_EQ(lobby.join_one(static_cast<size_t>(quota - 1)), "");
  game.frame(30);
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(host.client().cvn_session_player_count(session), quota);
  EXPECT_GT(enabled_frames, 0);
  EXPECT_TRUE(lobby.start_enabled(host)) << "the member that makes the quota";
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, OnlineGameQuota,
                         ::testing::Values(std::pair{1, 4}, std::pair{2, 7}, std::pair{3, 9}),
                         [](const auto& info) { return std::to_string(info.param.first) + "Imposters"; });

// Colour claims ----------------------------------------------------------------------------------

int worn_row(Client& c) {
  eng::Instance* self = c.player();
  return self ? game::colour_row(c.state(), self->sprite) : -1;
}

std::vector<double> flags(Client& c) {
  std::vector<double> out;
  for (int r = 0; r < c.state().colours.height(); ++r)
    out.push_back(c.state().colours.num(game::colours_col::chosen, r));
  return out;
}

// Every member in a colour of its own, marked alike on every client, and
// nothing else marked.
std::string colours_at_rest(Game& game) {
  std::set<int> rows;
  for (size_t i = 0; i < game.size(); ++i) {
    const int r = worn_row(game[i]);
    if (r < 0) return names[i] + " wears no colour";
    if (!rows.insert(r).second) return names[i] + " wears a colour another wears";
  }
  const std::vector<double> first = flags(game[0]);
  for (size_t i = 0; i < game.size(); ++i)
    if (flags(game[i]) != first) return names[i] + "'s colours differ from " + names[0] + "'s";
  for (size_t r = 0; r < first.size(); ++r)
    if ((first[r] == 1) != (rows.count(static_cast<int>(r)) == 1))
      return "row " + std::to_string(r) + " marked wrongly";
  return "";
}

TEST(OnlineGame, TwoClaimsOfOneColourInOneFrameEndApartEverywhere) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  auto settled = [&] {
    if (!game.until([&] { return colours_at_rest(game).empty(); })) return false;
    game.frame(2 * game::heal_after_frames);
    return colours_at_rest(game).empty();
  };
  ASSERT_TRUE(settled()) << colours_at_rest(game);
  // Bob and Cy walk to the Customise terminal and open it with the use key.
  Client& bob = game[1];
  Client& cy = game[2];
  eng::Instance* terminal = bob.rt.first(k::Customise);
  ASSERT_NE(terminal, nullptr);
  const Point at{terminal->x, terminal->y};
  std::vector<std::shared_ptr<bool>> there;
  for (Client* c : {&bob, &cy}) there.push_back(walk_route(*c, at, 50));
  ASSERT_TRUE(game.until([&] { return *there[0] && *there[1]; })) << "at the terminal";
  for (Client* c : {&bob, &cy}) {
    ASSERT_TRUE(game.until([&] { return controller(*c).nearest_object == terminal->id; })) << c->name;
    press_use(*c);
  }
  ASSERT_TRUE(game.until([&] {
    return controller(bob).enable_colours_menu == 1 && controller(cy).enable_colours_menu == 1;
  })) << "the Colour tab open";
  // Both tap the first free colour's icon in one frame.
  const std::vector<double> before = flags(bob);
  const int z = static_cast<int>(std::find(before.begin(), before.end(), 0.0) - before.begin());
  ASSERT_LT(z, 13);
  const int b_was = worn_row(bob), c_was = worn_row(cy);
  const world::ControllerFields& c = controller(bob);
  const int icon =
      static_cast<int>(std::find(c.icons.begin(), c.icons.end(), game::colour_icon_sprites[z]) - c.icons.begin());
  const double x = c.colours_xpos + (icon % 4) * c.colours_xmargin + 10,
               y = c.colours_ypos + (icon / 4) * c.colours_ymargin + 10;
  for (Client* cl : {&bob, &cy}) cl->script(playtest::flows::touch(0, x, y));
  ASSERT_TRUE(game.until([&] { return worn_row(bob) == z || worn_row(cy) == z; })) << "the first claim wins";
  ASSERT_TRUE(settled()) << colours_at_rest(game);
  // The one relayed second took the first colour free on its own client
  // when its claim came back refused: both old colours were free by then.
  Client& second = worn_row(bob) == z ? cy : bob;
  std::vector<double> at_retry = before;
  at_retry[static_cast<size_t>(b_was)] = at_retry[static_cast<size_t>(c_was)] = 0;
  at_retry[static_cast<size_t>(z)] = 1;
  EXPECT_EQ(worn_row(second), std::find(at_retry.begin(), at_retry.end(), 0.0) - at_retry.begin());
  // Each save file holds its wearer's head, which every roster shows.
  for (size_t i = 0; i < game.size(); ++i) {
    Client& wearer = game[i];
    const int head = game::colour_sprite(wearer.rt, wearer.player()->sprite, "walk", "head");
    EXPECT_EQ(saved(wearer, "settings", "colour"), head) << names[i];
    EXPECT_EQ(wearer.state().colour, head) << names[i];
    for (size_t v = 0; v < game.size(); ++v)
      EXPECT_EQ(row_value(game[v], names[i], col::colour), head) << names[v] << " shows " << names[i];
  }
  EXPECT_EQ(controller(bob).colour_selected, 0);
  EXPECT_EQ(controller(cy).colour_selected, 0);
  // Into the round in those colours: each wears its own on every client.
  std::vector<int> walks;
  for (size_t i = 0; i < game.size(); ++i) walks.push_back(game[i].player()->sprite);
  ASSERT_EQ(lobby.start(), "");
  for (size_t i = 0; i < game.size(); ++i) {
    EXPECT_EQ(game[i].player()->sprite, walks[i]) << names[i];
    for (size_t v = 0; v < game.size(); ++v)
      if (v != i) {
        EXPECT_EQ(shown(game[v], game[i])->sprite, walks[i]) << names[v] << " shows " << names[i];
      }
  }
  EXPECT_EQ(game.late_frames(), 0u);
}

// Back in the lobby after a whole round, every member claims its saved
// colour again: each in a colour of its own, the save files its wearer's.
TEST(OnlineGame, AfterARoundEveryoneComesBackInTheColourItSaved) {
  Game game;
  Lobby lobby{game};
  ASSERT_EQ(lobby.fill(4), "");
  ASSERT_TRUE(game.until([&] { return colours_at_rest(game).empty(); })) << colours_at_rest(game);
  std::vector<int> walks;
  for (size_t i = 0; i < game.size(); ++i) walks.push_back(game[i].player()->sprite);
  ASSERT_EQ(lobby.start(), "");
  Play play{game};
  ASSERT_EQ(play.deal(1), "");
  const auto before = play.all_stats();
  int result = 0;
  ASSERT_EQ(play.whole_round(1, 3, result), "");
  ASSERT_EQ(play.end(result, before), "");
  ASSERT_EQ(play.play_again(lobby.session), "");
  ASSERT_TRUE(game.until([&] { return colours_at_rest(game).empty(); })) << colours_at_rest(game);
  game.frame(2 * game::heal_after_frames);
  EXPECT_EQ(colours_at_rest(game), "");
  for (size_t i = 0; i < game.size(); ++i) {
    Client& c = game[i];
    EXPECT_EQ(c.player()->sprite, walks[i]) << names[i];
    EXPECT_EQ(saved(c, "settings", "colour"), game::colour_sprite(c.rt, walks[i], "walk", "head")) << names[i];
  }
}

// A kill --------------------------------------------------------------------------------------------

// Two deals and placings: with the second the killer's copy of its victim
// stands between whole pixels at the kill.
class OnlineGameKill : public ::testing::TestWithParam<uint64_t> {};

TEST_P(OnlineGameKill, AKillOnceTheCooldownAllowsItIsOneBodyEverywhereAndTheVictimWatches) {
  RoundOfFour r(GetParam());
  ASSERT_EQ(r.start(), "");
  Client& killer = *r.imposter;
  Client& victim = *r.crew[0];
  eng::Instance* target = shown(killer, victim);
  ASSERT_NE(target, nullptr);
  const int dead_sprite = world::sprite_sibling(victim.rt, victim.player()->sprite, "walk", "dead");
  ASSERT_GE(dead_sprite, 0);
  ASSERT_TRUE(r.meet(killer, victim)) << killer.name << " and " << victim.name << " meet";
  r.game.frame(2);
  ASSERT_EQ(controller(killer).nearest_player, target->id) << "the victim is the act target";
  // Before the cooldown allows it the act key does nothing.
  ASSERT_GT(controller(killer).time_to_kill, world::cooldown_ready + 30);
  press_act(killer);
  r.game.frame(20);
  EXPECT_TRUE(r.everywhere([&](Client& c) { return row_value(c, victim.name, col::dead) == 0; }));
  EXPECT_NE(victim.player(), nullptr);
  ASSERT_TRUE(r.game.until([&] { return controller(killer).time_to_kill == world::cooldown_ready; }, 700));
  press_act(killer);
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) { return row_value(c, victim.name, col::dead) == 1; });
  })) << "dead on every client";
  ASSERT_TRUE(r.game.until([&] { return r.everywhere([](Client& c) { return c.rt.count(k::DeadPlayer) == 1; }); }))
      << "a body on every client";
  r.game.frame(60);
  const eng::Instance& body = *killer.rt.first(k::DeadPlayer);
  for (size_t i = 0; i < r.game.size(); ++i) {
    Client& c = r.game[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.rt.count(k::DeadPlayer), 1);
    const eng::Instance& b = *c.rt.first(k::DeadPlayer);
    EXPECT_NEAR(b.x, body.x, 0.01);
    EXPECT_NEAR(b.y, body.y, 0.01);
    EXPECT_EQ(b.sprite, dead_sprite);
    if (&c != &victim) {
      EXPECT_EQ(shown(c, victim), nullptr) << "the victim's figure is gone";
    }
    EXPECT_EQ(c.state().result, game::result_none);
  }
  // The victim has no player any more and watches its killer.
  EXPECT_EQ(victim.player(), nullptr);
  ASSERT_NE(shown(victim, killer), nullptr);
  EXPECT_EQ(victim.rt.view(0).follow, shown(victim, killer)->id);
  EXPECT_EQ(row_value(victim, victim.name, col::ally), 1);
  EXPECT_GT(controller(killer).time_to_kill, world::cooldown_ready) << "the cooldown runs again";
  // The act key watches the next living player, the use key the one before.
  press_act(victim);
  victim.script("4 key_tap shift\n");
  r.game.frame(2);
  const eng::Instance* next = victim.rt.find(victim.rt.view(0).follow);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->kind, k::OtherPlayer);
  EXPECT_NE(next, shown(victim, killer));
  r.game.frame(4);
  EXPECT_EQ(victim.rt.view(0).follow, shown(victim, killer)->id);
  EXPECT_EQ(r.game.late_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(OnlineGame, OnlineGameKill, ::testing::Values(1, 29),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// A kill at a console ---------------------------------------------------------------------------------

TEST(OnlineGame, AKillDuringAnUploadFreesTheConsolePairEverywhere) {
  RoundOfFour r;
  ASSERT_EQ(r.start(), "");
  Client& killer = *r.imposter;
  Client& victim = *r.crew[0];
  eng::Instance& c1 = *victim.rt.first(k::Console);
  const eng::InstanceId c1_id = c1.id, c2_id = world::console_partner(victim.rt, c1)->id;
  const int64_t victim_id = victim.client().cvn_self_playerid();
  ASSERT_TRUE(r.walk(victim, {c1.x, c1.y}, 55)) << "at the console";
  const eng::Instance* victim_player = victim.player();
  ASSERT_TRUE(r.walk(killer, {victim_player->x, victim_player->y}, 30)) << "beside the victim";
  ASSERT_TRUE(r.game.until([&] { return controller(killer).time_to_kill == world::cooldown_ready; }, 700));
  ASSERT_EQ(controller(killer).nearest_player, shown(killer, victim)->id);
  // The victim starts the upload; the killer strikes while it counts.
  ASSERT_TRUE(r.game.until([&] { return controller(victim).nearest_object == c1_id; }));
  press_use(victim);
  auto state_on = [](Client& c, eng::InstanceId id) { return world::use_state(*c.rt.find(id)); };
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) {
      return state_on(c, c1_id) == victim_id && state_on(c, c2_id) == world::use_reserved;
    }) && world::console_fields(*victim.rt.find(c1_id)).percent_completed > 10;
  })) << "the upload counts";
  press_act(killer);
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) { return row_value(c, victim.name, col::dead) == 1; });
  })) << "dead on every client";
  r.game.frame(10);
  for (size_t i = 0; i < r.game.size(); ++i) {
    Client& c = r.game[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state_on(c, c1_id), world::use_free);
    // The victim's own client keeps the partner as it was.
    if (&c != &victim) {
      EXPECT_EQ(state_on(c, c2_id), world::use_free);
    }
    EXPECT_EQ(saved(c, "stats", "coops_started"), -1);
  }
  EXPECT_FALSE(world::console_fields(*victim.rt.find(c1_id)).engaged) << "the victim's panel closed";
  // Another crew member may take the pair now.
  Client& next = *r.crew[1];
  ASSERT_TRUE(r.walk(next, {c1.x, c1.y}, 55)) << "at the console";
  EXPECT_TRUE(r.game.until([&] { return controller(next).nearest_object == c1_id; }, 30)) << "the pair offered";
  EXPECT_EQ(r.game.late_frames(), 0u);
}

// A co-operative task --------------------------------------------------------------------------------

// Who uploads at the first console and who downloads at its partner, and
// what the task leaves: the statistic each saves, whether the downloader
// proves the uploader and whether the uploader credits the downloader.
struct TaskCase {
  const char* name;
  bool imposter_uploads, imposter_downloads;
  const char* upload_counts;
  const char* download_counts;
  bool proven, credited;
};

class OnlineGameTask : public ::testing::TestWithParam<TaskCase> {};

TEST_P(OnlineGameTask, ACoOperativeTaskAtAConsolePairCountsInTheSaveFiles) {
  const TaskCase& t = GetParam();
  RoundOfFour r;
  ASSERT_EQ(r.start(), "");
  Client& up = t.imposter_uploads ? *r.imposter : *r.crew[0];
  Client& down = t.imposter_downloads ? *r.imposter : *r.crew[1];
  eng::Instance& c1 = *up.rt.first(k::Console);
  eng::Instance* c2 = world::console_partner(up.rt, c1);
  ASSERT_NE(c2, nullptr);
  const eng::InstanceId c1_id = c1.id, c2_id = c2->id;
  std::vector<std::shared_ptr<bool>> there = {walk_route(up, {c1.x, c1.y}, 55), walk_route(down, {c2->x, c2->y}, 55)};
  ASSERT_TRUE(r.game.until([&] { return *there[0] && *there[1]; }, 2000)) << "at the two consoles";
  auto state_on = [](Client& c, eng::InstanceId id) { return world::use_state(*c.rt.find(id)); };
  // The upload.
  ASSERT_TRUE(r.game.until([&] { return controller(up).nearest_object == c1_id; })) << "C1 offered";
  press_use(up);
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) { return state_on(c, c1_id) == up.client().cvn_self_playerid(); }) &&
           r.everywhere([&](Client& c) { return state_on(c, c2_id) == world::use_reserved; });
  })) << "C1 held and C2 reserved everywhere";
  ASSERT_TRUE(r.game.until(
      [&] {
        return state_on(up, c1_id) == world::use_done &&
               r.everywhere([&](Client& c) { return state_on(c, c2_id) == world::use_free; });
      },
      600))
      << "the upload finished";
  // The download at the partner.
  ASSERT_TRUE(r.game.until([&] { return controller(down).nearest_object == c2_id; })) << "C2 offered";
  press_use(down);
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) { return state_on(c, c2_id) == down.client().cvn_self_playerid(); });
  })) << "C2 held by the downloader";
  ASSERT_TRUE(r.game.until(
      [&] {
        return r.everywhere(
            [&](Client& c) { return state_on(c, c1_id) == world::use_free && state_on(c, c2_id) == world::use_free; });
      },
      600))
      << "the pair free again";
  r.game.frame(10);
  // One half each, counted where its player saved it and nowhere else.
  for (size_t i = 0; i < r.game.size(); ++i) {
    Client& c = r.game[i];
    SCOPED_TRACE(c.name);
    for (const char* key : {"coops_started", "coops_completed", "coops_sabotaged"}) {
      const double expected =
          (&c == &up && std::string(key) == t.upload_counts) || (&c == &down && std::string(key) == t.download_counts)
              ? 1
              : -1;
      EXPECT_EQ(saved(c, "stats", key), expected) << key;
    }
    EXPECT_EQ(row_value(c, up.name, col::ally), &c == &down && t.proven ? 1 : 0);
    EXPECT_EQ(row_value(c, down.name, col::coop_credit), &c == &up && t.credited ? 1 : 0);
    EXPECT_EQ(controller(c).enable_joystick, 1);
  }
  EXPECT_EQ(r.game.late_frames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    OnlineGame, OnlineGameTask,
    ::testing::Values(TaskCase{"CrewAndCrew", false, false, "coops_started", "coops_completed", true, true},
                      TaskCase{"ImposterUploads", true, false, "coops_sabotaged", "coops_completed", false, true},
                      TaskCase{"ImposterDownloads", false, true, "coops_started", "coops_sabotaged", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A door and a vent ---------------------------------------------------------------------------------

TEST(OnlineGame, ADoorClosesEverywhereAndAVentHopIsSeenByNobodyElse) {
  RoundOfFour r;
  ASSERT_EQ(r.start(), "");
  Client& imp = *r.imposter;
  const int64_t imp_id = imp.client().cvn_self_playerid();
  // The door: the imposter walks to it and presses use.
  eng::Instance& door = *imp.rt.first(k::Doors);
  const eng::InstanceId door_id = door.id;
  ASSERT_TRUE(r.walk(imp, {door.x, door.y}, 45)) << "at the door";
  ASSERT_TRUE(r.game.until([&] { return controller(imp).nearest_object == door_id; })) << "the door offered";
  press_use(imp);
  auto door_on = [&](Client& c) -> eng::Instance& { return *c.rt.find(door_id); };
  const eng::SpriteFacts* facts = imp.rt.sprite_facts(door.sprite);
  ASSERT_NE(facts, nullptr);
  const int last = facts->frames - 1;
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) { return door_on(c).frame == last && world::use_state(door_on(c)) == imp_id; });
  })) << "closed and held by the imposter everywhere";
  r.game.frame(2);
  for (size_t i = 0; i < r.game.size(); ++i) {
    Client& c = r.game[i];
    const eng::Instance& d = door_on(c);
    EXPECT_NE(c.rt.collision_line(d.x - 40, d.y, d.x + 40, d.y, world::door_kind), nullptr) << c.name;
    EXPECT_NE(c.rt.collision_line(d.x, d.y - 40, d.x, d.y + 40, world::door_kind), nullptr) << c.name;
  }
  ASSERT_TRUE(r.game.until(
      [&] {
        return r.everywhere(
            [&](Client& c) { return door_on(c).frame == 0 && world::use_state(door_on(c)) == world::use_free; });
      },
      600))
      << "open again everywhere";

  // The vent: in, a hop to its partner, and out there.
  eng::Instance* in = nullptr;
  for (eng::Instance* v : imp.rt.instances(k::Vent))
    if (!in || std::hypot(v->x - door.x, v->y - door.y) < std::hypot(in->x - door.x, in->y - door.y)) in = v;
  ASSERT_NE(in, nullptr);
  const eng::InstanceId in_id = in->id;
  ASSERT_TRUE(r.walk(imp, {in->x, in->y}, 40)) << "at the vent";
  ASSERT_TRUE(r.game.until([&] { return controller(imp).nearest_object == in_id; })) << "the vent offered";
  press_use(imp);
  ASSERT_TRUE(r.game.until([&] { return world::vent_fields(*in).vent_active == -1; })) << "in the vent";
  const eng::InstanceId out_id = world::vent_fields(*in).nearest_vent;
  eng::Instance& out = *imp.rt.find(out_id);
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) {
      return &c == &imp || (shown(c, imp)->alpha == 0 && world::use_state(*c.rt.find(in_id)) == world::use_free);
    });
  })) << "hidden on the others, the vent free";
  // The hop: a tap on the arrow.
  const std::optional<world::HopArrow> arrow = world::hop_arrow(imp.rt, *in);
  ASSERT_TRUE(arrow.has_value());
  const eng::View& view = imp.rt.view(0);
  imp.script(playtest::flows::touch(0, arrow->x - view.x, arrow->y - view.y));
  std::string seen;
  auto nobody_sees = [&] {
    for (size_t i = 0; i < r.game.size(); ++i) {
      Client& c = r.game[i];
      if (&c == &imp || !seen.empty()) continue;
      const eng::Instance* copy = shown(c, imp);
      if (!copy || copy->alpha != 0) seen = c.name + " sees the imposter at frame " + std::to_string(r.game.frames());
      for (eng::InstanceId v : {in_id, out_id})
        if (c.rt.find(v)->frame != 0 || world::use_state(*c.rt.find(v)) != world::use_free)
          seen = c.name + " sees vent " + std::to_string(v) + " move at frame " + std::to_string(r.game.frames());
    }
  };
  for (int f = 0; f < 90; ++f) {
    r.game.frame();
    nobody_sees();
  }
  EXPECT_EQ(seen, "");
  EXPECT_EQ(imp.player()->x, out.x);
  EXPECT_EQ(imp.player()->y, out.y);
  EXPECT_EQ(world::vent_fields(out).vent_active, -1);
  EXPECT_EQ(world::vent_fields(*in).vent_active, 0);
  // Out at the partner: the others see the imposter come out there.
  ASSERT_TRUE(r.game.until([&] { return controller(imp).nearest_object == out_id; })) << "the partner offered";
  press_use(imp);
  ASSERT_TRUE(r.game.until([&] {
    return r.everywhere([&](Client& c) {
      if (&c == &imp) return world::vent_fields(out).vent_active == 0 && controller(c).enable_joystick == 1;
      const eng::Instance* copy = shown(c, imp);
      return copy && copy->alpha == 1 && std::hypot(copy->x - out.x, copy->y - out.y) < 1 &&
             world::use_state(*c.rt.find(out_id)) == world::use_free;
    });
  })) << "out at the partner, seen there";
  EXPECT_TRUE(world::is_walk_sprite(imp.state().media.sprite_name(imp.player()->sprite)));
  EXPECT_EQ(r.game.late_frames(), 0u);
}

}  // namespace
}  // namespace e2e
