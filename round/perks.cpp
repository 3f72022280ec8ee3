// Perks: Footprints (published always, shown when picked), Footsteps,
// Proxy Scan and Electrostatic, each drawn by its own object.
//
//   keys          the 21 footprint keys, made once
//   shared        the pick, the icon animation, the create steps
//   Footprints    perk_1: the own ring published, the others' shown
//   Footsteps     perk_2: ripples at the others' marks
//   Proxy Scan    perk_3: remote players within 285 px
//   Electrostatic perk_4: busy consoles within 285 px
//   set-up        install_perks
#include <cmath>

#include "round/map_object_parts.h"

namespace world {

// Keys --------------------------------------------------------------------------------------

namespace {

struct FootprintKeys {
  std::array<std::array<std::string, 3>, footprint_slots> keys;
  // Slot 2, value 1 gives "steps[2,1]". Values 0, 1 and 2 are a print's x, y and direction. Writer
  // and reader both take their keys from here, so players can exchange prints only while they
  // agree on this format.
  FootprintKeys() {
    for (int k = 0; k < footprint_slots; ++k)
      for (int n = 0; n < 3; ++n)
        keys[static_cast<size_t>(k)][static_cast<size_t>(n)] =
            "steps[" + std::to_string(k) + "," + std::to_string(n) + "]";
  }
};

// Read-only once made.
const FootprintKeys& all_keys() {
  // Built at the first call and kept until the program ends, so the references footprint_key hands
  // out stay valid.
  static const FootprintKeys keys;
  return keys;
}

const std::string steps_max_key = "steps_max";

}  // namespace

const std::string& footprint_key(int slot, int value) {
  // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
  // throws too.
  return all_keys().keys.at(static_cast<size_t>(slot)).at(static_cast<size_t>(value));
}

// Shared -----------------------------------------------------------------------------------------

PerkFields& perk_fields(eng::Instance& perk) { return perk.data_as<PerkFields>(); }

// The row and the column are checked before the cell is read, so an empty or too small list means
// the perk is not picked.
bool perk_in_use(const game::State& s, int row) {
  const eng::Grid& g = s.perks_list;
  return row >= 0 && row < g.height() && g.width() > game::perks_col::use && g.num(game::perks_col::use, row) == 1;
}

namespace {

// Rows of perks_list; they must keep matching the order in which that list is filled.
constexpr int footprints_row = 0, footsteps_row = 1, proxy_row = 2, electro_row = 3;

// Detected: frames 3 to 5 in half steps; idle: frames 0 to 2.
void animate_icon(PerkFields& f) {
  // A switch to active climbs on from the idle frame: 1, 1.5, 2 and so on to 5, then 3. A switch
  // to idle from 2 or above goes straight to 0.
  if (f.active == 1) f.img = f.img < 5 ? f.img + 0.5 : 3;
  else f.img = f.img < 2 ? f.img + 0.5 : 0;
}

// The mark starts at the player's own position, so the first print comes only after it has walked
// farther than footprint_spacing.
void give_ring(PlayerFields& f, const eng::Instance& own) {
  f.steps = {};
  f.steps_num = 0;
  f.steps_max = footprint_slots;
  f.xpre = own.x;
  f.ypre = own.y;
  f.has_ring = true;
}

void perk1_create(eng::Runtime& rt, eng::Instance&) {
  // If the player does not exist yet, publish_footprints gives the ring later, when it finds
  // has_ring unset.
  if (eng::Instance* own = rt.first(kinds::Player)) give_ring(player_fields(*own), *own);
}

void perk2_create(eng::Runtime& rt, eng::Instance&) {
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) {
    PlayerFields& f = player_fields(*o);
    f.xpre = f.ypre = f.img = 0;
    // Keeps give_mark from replacing the marks set here; objects::ripple moves them on to the
    // players.
    f.has_mark = true;
  }
}

void icon_create(eng::Runtime& rt, eng::Instance& self) {
  PerkFields& f = perk_fields(self);
  const game::State& s = game::state(rt);
  // The size is copied once, so a later change of the state's width or height does not move the
  // icon.
  f = PerkFields{0, 0, static_cast<double>(s.width), static_cast<double>(s.height)};
}

std::vector<eng::Instance*>& remote_players(eng::Runtime& rt) {
  // The caller gets a reference to shared scratch list 1. Calling this again inside a loop over
  // the result would refill the list under that loop. perk_4 uses list 0.
  std::vector<eng::Instance*>& list = objects::scratch(rt, 1);
  rt.instances(kinds::OtherPlayer, list);
  return list;
}

int64_t player_id_of(const eng::Instance& o) {
  const eng::Value id = o.var("player_id");
  // Casting NaN or infinity to an integer is undefined, so both become 0, an id that
  // read_peer_slots refuses.
  return id.is_number() && std::isfinite(id.num()) ? static_cast<int64_t>(id.num()) : 0;
}

}  // namespace

// Footprints ---------------------------------------------------------------------------------------

namespace {

using Slots = std::array<std::array<double, 3>, footprint_slots>;

// The slots below the published steps_max (kept to 0-7; none when it is no
// finite number) whose three values arrived as finite numbers, packed.
int read_peer_slots(const game::ClientRoutines& cl, int64_t id, Slots& out) {
  if (id <= 0) return 0;
  const double max = cl.cvn_other_get_real(id, steps_max_key);
  if (!std::isfinite(max)) return 0;
  const double slots = std::clamp(max, 0.0, static_cast<double>(footprint_slots));
  int got = 0;
  // The bound is a double: a published 2.5 still visits slots 0, 1 and 2. The clamp above keeps k
  // inside the key table and the array.
  for (int k = 0; k < slots; ++k) {
    // Writes at the packed position, not at k. If slot 1 of three lacks its y, its partial data in
    // out[1] is overwritten by slot 2 and the result is 2. Entries from the returned count on may
    // hold leftovers and must not be read.
    auto& slot = out[static_cast<size_t>(got)];
    bool ok = true;
    for (int n = 0; n < 3 && ok; ++n) {
      const std::string& key = footprint_key(k, n);
      // A value must exist and be a real before it is fetched; the first one that fails ends the
      // slot.
      ok = cl.cvn_other_exists(id, key) && cl.cvn_other_isreal(id, key);
      slot[static_cast<size_t>(n)] = ok ? cl.cvn_other_get_real(id, key) : 0;
      ok = ok && std::isfinite(slot[static_cast<size_t>(n)]);
    }
    if (ok) ++got;
  }
  return got;
}

}  // namespace

// Returns copies and leaves the remote player's fields alone, unlike show_footprints, which stores
// the slots there. Without client routines or a positive id the list is empty.
std::vector<Footprint> peer_footprints(eng::Runtime& rt, int64_t player) {
  std::vector<Footprint> out;
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return out;
  Slots slots{};
  const int n = read_peer_slots(*cl, player, slots);
  for (int k = 0; k < n; ++k) out.push_back({slots[static_cast<size_t>(k)][0], slots[static_cast<size_t>(k)][1], slots[static_cast<size_t>(k)][2]});
  return out;
}

void objects::publish_footprints(eng::Runtime& rt, eng::Instance& own) {
  PlayerFields& f = player_fields(own);
  // Covers a player that appeared after the perk's create event, and the reset done by
  // perk14_create.
  if (!f.has_ring) give_ring(f, own);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const bool publish = objects::online(rt) && cl;
  // A print is laid at the old mark and points to where the player is now. Once the spacing is
  // exceeded, a mark at (100, 100) and a player at (60, 70) store {100, 100, 143}. However far the
  // player went, one call adds one print.
  if (eng::point_distance(own.x, own.y, f.xpre, f.ypre) > footprint_spacing) {
    const int k = f.steps_num;
    auto& slot = f.steps[static_cast<size_t>(k)];
    slot = {f.xpre, f.ypre, std::round(eng::point_direction(f.xpre, f.ypre, own.x, own.y))};
    // After the last slot the next print goes to slot 0 and replaces the oldest one.
    f.steps_num = (k + 1) % footprint_slots;
    // Only the slot just written is sent. Offline the ring still advances, but those prints are
    // not sent later.
    if (publish)
      for (int n = 0; n < 3; ++n) cl->cvn_self_set(footprint_key(k, n), slot[static_cast<size_t>(n)]);
    f.xpre = own.x;
    f.ypre = own.y;
  }
  // Sent on each call and always as the full slot count, even while few prints exist;
  // read_peer_slots skips the slots that have no values.
  if (publish) cl->cvn_self_set(steps_max_key, static_cast<double>(footprint_slots));
}

namespace {

void show_footprints(eng::Runtime& rt) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return;
  std::optional<objects::Pen> p = objects::pen(rt);
  const int sprite = objects::sprite_by_name(rt, "spr_level_1");
  // Stays null without a pen or the sprite. The loop below still refreshes the copies then, and a
  // non-null spr guarantees that p holds a pen.
  const eng::Sprite* spr = p && sprite >= 0 ? p->sprites.find(sprite) : nullptr;
  for (eng::Instance* o : remote_players(rt)) {
    PlayerFields& f = player_fields(*o);
    // The copies go on the remote player.
    f.steps_max = read_peer_slots(*cl, player_id_of(*o), f.steps);
    if (!spr) continue;
    for (int k = 0; k < f.steps_max; ++k) {
      const auto& slot = f.steps[static_cast<size_t>(k)];
      p->r.draw_sprite_ext(*spr, o->frame, slot[0], slot[1] + 20, 1, 1, slot[2], eng::c_white, 1);
    }
  }
}

}  // namespace

void perk_1(eng::Runtime& rt) {
  eng::Instance* own = objects::own_player(rt);
  if (!own) return;
  // Comes before the pick is tested: another player who picked Footprints needs these prints even
  // if this one did not.
  objects::publish_footprints(rt, *own);
  if (perk_in_use(game::state(rt), footprints_row)) show_footprints(rt);
}

// Footsteps ---------------------------------------------------------------------------------------------

void perk_2(eng::Runtime& rt) {
  if (!objects::own_player(rt) || !perk_in_use(game::state(rt), footsteps_row)) return;
  const eng::SpriteFacts* ripple = rt.sprite_facts(objects::sprite_by_name(rt, "spr_level_2"));
  const int frames = ripple ? ripple->frames : 0;
  for (eng::Instance* o : remote_players(rt)) {
    PlayerFields& f = player_fields(*o);
    // A player that arrived after Footsteps was made gets its position.
    objects::give_mark(*o, f);
    // Unlike perk_7, a player back within the spacing pauses its ripple, which later resumes at
    // the same img.
    if (eng::point_distance(o->x, o->y, f.xpre, f.ypre) > footprint_spacing) objects::ripple(rt, *o, "spr_level_2", frames);
  }
}

void objects::give_mark(const eng::Instance& o, PlayerFields& f) {
  // A mark is given once; repeating it on each draw would drag it along with the player, and the
  // distance would stay 0.
  if (f.has_mark) return;
  f.xpre = o.x;
  f.ypre = o.y;
  f.img = 0;
  f.has_mark = true;
}

void objects::ripple(eng::Runtime& rt, eng::Instance& o, std::string_view sprite, int frames) {
  PlayerFields& f = player_fields(o);
  // With 4 frames, four calls draw at the mark with img 1 to 4. The fifth draws nothing, moves the
  // mark to the player's present position and sets img back to 0.
  if (f.img < frames) {
    f.img += 1;
    draw_named(rt, sprite, f.img, f.xpre, f.ypre + 20);
    return;
  }
  f.xpre = o.x;
  f.ypre = o.y;
  f.img = 0;
}

// Proxy Scan ----------------------------------------------------------------------------------------------

void perk_3(eng::Runtime& rt, eng::Instance& self) {
  eng::Instance* own = objects::own_player(rt);
  if (!own || !perk_in_use(game::state(rt), proxy_row)) return;
  PerkFields& f = perk_fields(self);
  for (eng::Instance* o : remote_players(rt)) {
    if (eng::point_distance(own->x, own->y, o->x, o->y) < proxy_range) {
      f.active = 1;
      // One player in range is enough; without the break a distant player later in the list would
      // set active back to 0.
      break;
    }
    f.active = 0;
  }
  animate_icon(f);
  objects::draw_named(rt, "spr_level_3", std::floor(f.img), f.vw / 2, f.vh / 2);
}

// Electrostatic ---------------------------------------------------------------------------------------------

namespace {

// A half runs there: held with a reserved or held partner, or done here
// with the partner held by the one finishing it.
bool busy(eng::Runtime& rt, const eng::Instance& console) {
  const double own = use_state(console);
  eng::Instance* p = console_partner(rt, console);
  // A missing partner counts as free. A console held by player 5 whose partner is at 1 is busy by
  // the first clause.
  const double other = p ? use_state(*p) : use_free;
  return (own > 1 && other >= 1) || (own == use_done && other > 1);
}

}  // namespace

void perk_4(eng::Runtime& rt, eng::Instance& self) {
  eng::Instance* own = objects::own_player(rt);
  if (!own || !perk_in_use(game::state(rt), electro_row)) return;
  PerkFields& f = perk_fields(self);
  std::vector<eng::Instance*>& objs = objects::scratch(rt, 0);
  rt.instances(kinds::ObjectsParent, objs);
  for (eng::Instance* c : objs) {
    // ObjectsParent covers more than consoles, so the others are passed over without touching
    // active.
    if (!is_console(rt, *c)) continue;
    if (!(eng::point_distance(own->x, own->y, c->x, c->y) < proxy_range)) {
      f.active = 0;
    } else if (busy(rt, *c)) {
      f.active = 1;
      // Stops at the first busy console, so that one out of range later in the list cannot clear
      // the flag.
      break;
    }
  }
  animate_icon(f);
  objects::draw_named(rt, "spr_level_4", std::floor(f.img), f.vw / 2, f.vh / 2);
}

// Set-up -------------------------------------------------------------------------------------------------------

void install_perks(eng::Runtime& rt) {
  // The publishing of footprints hangs on Perk1's draw event, so it happens only while that object
  // is there to be drawn, unless Perk14 does it.
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk1))
    k->on(eng::EventType::create, perk1_create).on(eng::EventType::draw, [](eng::Runtime& r, eng::Instance&) {
      perk_1(r);
    });
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk2))
    k->on(eng::EventType::create, perk2_create).on(eng::EventType::draw, [](eng::Runtime& r, eng::Instance&) {
      perk_2(r);
    });
  // Perk3 and Perk4 draw in draw_screen because their icons sit at the middle of the screen, not
  // at a place in the room.
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk3))
    k->on(eng::EventType::create, icon_create).on(eng::EventType::draw_screen, perk_3);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk4))
    k->on(eng::EventType::create, icon_create).on(eng::EventType::draw_screen, perk_4);
}

}  // namespace world
