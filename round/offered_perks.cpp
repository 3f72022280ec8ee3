// The perks the game offers but never turns on: their flags are globals
// nothing sets and no room places their objects. Each publishes its flag
// and shows its effect only while the flag is 1.
//
//   flags       OfferedPerks, the flags and `size`
//   Perk5       arrows toward players at consoles who lack the perk
//   Perk7       ripples at marks 50 px behind the others
//   Perk9       an icon while someone moves near the view's centre
//   Perk10      an icon beside the nearest player who lacks the perk
//   Perk14      Footprints tinted with each player's colour
//   Perk11-13   the lighting's two surfaces, culling to view 0
//   set-up      install_offered_perks
#include <cmath>

#include "round/map_object_parts.h"

namespace world {

// Flags ---------------------------------------------------------------------------------

OfferedPerks& offered_perks(eng::Runtime& rt) {
  // The first call creates the one OfferedPerks in the runtime and later calls find that same
  // object, so a reference to it sees flags changed elsewhere.
  if (OfferedPerks* p = rt.find<OfferedPerks>()) return *p;
  return rt.emplace<OfferedPerks>();
}

namespace {

// Does nothing when offline or without client routines, so callers need no check of their own.
void publish(eng::Runtime& rt, const std::string& key, double value) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (cl && objects::online(rt)) cl->cvn_self_set(key, value);
}

// Falls back to 0 when there are no client routines or player_id is not a number. Perk5 and Perk10
// therefore treat such a player as lacking the perk.
double peer_real(eng::Runtime& rt, const eng::Instance& o, const std::string& key) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const eng::Value id = o.var("player_id");
  return cl && id.is_number() ? cl->cvn_other_get_real(static_cast<int64_t>(id.num()), key) : 0;
}

eng::Instance* own(eng::Runtime& rt) { return objects::own_player(rt); }

struct ViewCentre {
  double x, y;
};
// Room coordinates of what the camera looks at, which need not be the own player's position while
// the camera is catching up.
ViewCentre view_centre(eng::Runtime& rt) {
  const eng::View& v = rt.view(0);
  return {v.x + v.width / 2.0, v.y + v.height / 2.0};
}

// Perk5 -------------------------------------------------------------------------------------

bool holds_a_console(eng::Runtime& rt, const eng::Instance& o) {
  const eng::Value id = o.var("player_id");
  // A use state above 1 is the holder's player id, while lower values mark other states. An id of
  // 1 or less could thus match a console nobody holds, and is refused first; the negated test
  // refuses NaN too.
  if (!id.is_number() || !(id.num() > 1)) return false;
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k))
      if (use_state(*c) == id.num()) return true;
  return false;
}

void perk_5(eng::Runtime& rt, eng::Instance&) {
  const OfferedPerks& f = offered_perks(rt);
  // Sent before the flag is tested, so that the others also receive a 0 and can tell who lacks the
  // perk.
  publish(rt, "global.perk5", f.perk5);
  if (f.perk5 != 1 || !own(rt)) return;
  const ViewCentre c = view_centre(rt);
  const game::State& s = game::state(rt);
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) {
    if (peer_real(rt, *o, "global.perk5") != 0 || !holds_a_console(rt, *o)) continue;
    if (!(eng::point_distance(c.x, c.y, o->x, o->y) > 50)) continue;
    // The arrow aims at a point 16 px right of and below the player's position, measured from the
    // view's centre.
    double dx = o->x + 16 - c.x, dy = o->y + 16 - c.y;
    const double d = std::hypot(dx, dy);
    // Shortens the offset to 150 px and keeps its direction: (300, 400) is 500 long, is scaled by
    // 0.3 and becomes (90, 120). The test also keeps d = 0 out of the division.
    if (d > 150) dx *= 150 / d, dy *= 150 / d;
    // The room offset is added to the middle of the screen, because this handler runs in
    // draw_screen and not in room coordinates.
    objects::draw_named(rt, "spr_level_5", 0, s.width / 2.0 + dx, s.height / 2.0 + dy, 1, 1,
                        eng::point_direction(0, 0, dx, dy));
  }
}

// Perk7 ---------------------------------------------------------------------------------------

void perk7_create(eng::Runtime& rt, eng::Instance&) {
  // Resets the own player's mark; the remote players get theirs from give_mark inside perk_7.
  if (eng::Instance* p = own(rt)) {
    PlayerFields& f = player_fields(*p);
    f.xpre = f.ypre = f.img = 0;
  }
}

void perk_7(eng::Runtime& rt, eng::Instance&) {
  const OfferedPerks& perks = offered_perks(rt);
  publish(rt, "global.perk7", perks.perk7);
  if (perks.perk7 != 1 || !own(rt)) return;
  const eng::SpriteFacts* ripple = rt.sprite_facts(objects::sprite_by_name(rt, "spr_level_7"));
  // With 0 frames objects::ripple draws nothing and moves the mark to the player on each call.
  const int frames = ripple ? ripple->frames : 0;
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) {
    PlayerFields& f = player_fields(*o);
    // Must come before the distance test, which would otherwise measure from a mark that was not
    // set.
    objects::give_mark(*o, f);
    // Coming within 50 px of the mark cuts a running ripple short and rewinds it, so the next one
    // starts from the beginning. The mark itself stays put until objects::ripple has run through
    // its frames.
    if (eng::point_distance(o->x, o->y, f.xpre, f.ypre) < 50) f.img = 0;
    else objects::ripple(rt, *o, "spr_level_7", frames);
  }
}

// Perk9 -------------------------------------------------------------------------------------------

void perk_9(eng::Runtime& rt, eng::Instance& self) {
  const OfferedPerks& perks = offered_perks(rt);
  publish(rt, "global.perk9", perks.perk9);
  if (perks.perk9 != 1 || !own(rt)) return;
  PerkFields& f = perk_fields(self);
  const ViewCentre c = view_centre(rt);
  bool moving_near = false;
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer))
    moving_near = moving_near || (o->speed() != 0 && eng::point_distance(c.x, c.y, o->x, o->y) < 150);
  // The lower bound makes a switch from idle jump straight to 3: 1.5 becomes 3, then 3.25 and so
  // on to 5, then 3 again. Going idle, 4.5 is not below 2 and drops to 0. The floor taken when
  // drawing holds frames 3 and 4 for four draws each, but 5 for one.
  if (moving_near) f.img = f.img >= 3 && f.img < 5 ? f.img + 0.25 : 3;
  else f.img = f.img < 2 ? f.img + 0.25 : 0;
  const game::State& s = game::state(rt);
  objects::draw_named(rt, "spr_level_9", std::floor(f.img), s.width / 2.0, s.height / 2.0);
}

// Perk10 -------------------------------------------------------------------------------------------

void perk_10(eng::Runtime& rt, eng::Instance&) {
  const OfferedPerks& perks = offered_perks(rt);
  // Perk10 runs on the perk4 flag, key and sprite; it has no flag of its own here.
  publish(rt, "global.perk4", perks.perk4);
  eng::Instance* p = own(rt);
  if (perks.perk4 != 1 || !p) return;
  // One candidate is tested, the nearest. If that player has the perk or is 120 px away or more,
  // no icon appears, even when someone else in the room lacks it.
  eng::Instance* o = rt.nearest(p->x, p->y, kinds::OtherPlayer);
  if (!o || peer_real(rt, *o, "global.perk4") != 0 || !(eng::point_distance(p->x, p->y, o->x, o->y) < 120)) return;
  objects::draw_named(rt, "spr_level_4", 0, o->x + 20, o->y - 20);
}

// Perk14 ---------------------------------------------------------------------------------------------

struct ColourWord {
  const char* word;
  int r, g, b;
};
constexpr ColourWord colour_words[] = {
    {"brown", 128, 64, 0},   {"pink", 255, 0, 255},   {"cyan", 0, 255, 255},   {"blue", 0, 0, 255},
    {"red", 255, 0, 0},      {"orange", 255, 153, 0}, {"purple", 147, 0, 255}, {"green", 0, 204, 0},
    {"lime", 0, 255, 0},     {"yellow", 255, 255, 0}, {"white", 255, 255, 255}, {"black", 102, 102, 102},
};

void perk14_create(eng::Runtime& rt, eng::Instance&) {
  eng::Instance* p = own(rt);
  if (!p) return;
  // The ring is given afresh at the first publishing.
  player_fields(*p).has_ring = false;
  // The colour is worked out once, here; perk_14 goes on publishing this stored value.
  offered_perks(rt).colour = static_cast<double>(colour_of_word(game::state(rt), rt));
}

void perk_14(eng::Runtime& rt, eng::Instance&) {
  const OfferedPerks& perks = offered_perks(rt);
  publish(rt, "global.perk14", perks.perk14);
  if (perks.perk14 != 1) return;
  eng::Instance* p = own(rt);
  if (!p) return;
  publish(rt, "colour", perks.colour);
  // perk_1 calls this for the same ring. A second call in one frame adds no second print, since
  // the first has already moved the mark to the player.
  objects::publish_footprints(rt, *p);
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) {
    const eng::Value id = o->var("player_id");
    const double tint = peer_real(rt, *o, "colour");
    // The tint comes from another player, so it is checked before the cast: converting NaN or a
    // number too large for the integer type is undefined in C++. Whatever fails is drawn in
    // c_white.
    const eng::Colour colour = std::isfinite(tint) && tint >= 0 && tint <= 0xFFFFFF ? static_cast<eng::Colour>(tint)
                                                                                   : eng::c_white;
    // An id that is not a number becomes 0, for which peer_footprints returns an empty list.
    for (const Footprint& fp : peer_footprints(rt, id.is_number() ? static_cast<int64_t>(id.num()) : 0))
      objects::draw_named(rt, "spr_level_14", o->frame, fp.x, fp.y + 20, 1, 1, fp.direction, colour);
  }
}

// Perk11-13 ---------------------------------------------------------------------------------------------

// The lighting's surfaces: any made before go first, so none is lost.
void surfaces_create(eng::Runtime& rt, eng::Instance& self) {
  game::State& s = game::state(rt);
  lighting::free_surfaces(s);
  // Without a renderer no surfaces are made, but the settings below are still applied.
  if (s.drawing.renderer) {
    s.s = s.drawing.renderer->surface_create(rt.room_width(), rt.room_height());
    s.s2 = s.drawing.renderer->surface_create(rt.room_width(), rt.room_height());
  }
  OfferedPerks& perks = offered_perks(rt);
  perks.size = 260;
  // This is the same colour field that perk14_create fills and perk_14 publishes, so the create
  // event that runs last decides it.
  if (self.kind == kinds::Perk13) perks.colour = 0xFFFF00;  // cyan, blue in the top byte
}

// The surfaces belong to the game state and not to one instance, so this frees them for Perk11,
// Perk12 and Perk13 alike.
void surfaces_free(eng::Runtime& rt, eng::Instance&) { lighting::free_surfaces(game::state(rt)); }

void cull_to_view(eng::Runtime& rt, eng::Instance&) {
  // Lights go off before the view's region is switched on; the other way round, those in view
  // would end up off as well. It runs each step because the view moves.
  rt.deactivate_kind(kinds::Light);
  const eng::View& v = rt.view(0);
  rt.activate_region(v.x, v.y, v.width, v.height);
}

// What they draw is ours to choose: nothing.
void nothing(eng::Runtime&, eng::Instance&) {}

}  // namespace

// Turns the name of the player's sprite into a colour with red in the lowest byte. A sprite named
// spr_orange_head leaves "orange", giving 255 | 153 << 8 | 0 = 0x0099FF. A word not in the table
// gives white.
int colour_of_word(const game::State& s, eng::Runtime& rt) {
  std::string word = objects::name_of_sprite(rt, static_cast<int>(s.colour));
  if (word.starts_with("spr_")) word.erase(0, 4);
  if (word.ends_with("_head")) word.erase(word.size() - 5);
  for (const ColourWord& c : colour_words)
    if (word == c.word) return c.r | c.g << 8 | c.b << 16;
  return 0xFFFFFF;
}

// Set-up ---------------------------------------------------------------------------------------------------

void install_offered_perks(eng::Runtime& rt) {
  // Kinds the runtime does not have are skipped. Perk5 and Perk9 draw in draw_screen because they
  // place things around the screen's middle; Perk7, Perk10 and Perk14 use draw because they work
  // in room coordinates.
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk5)) k->on(eng::EventType::draw_screen, perk_5);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk7))
    k->on(eng::EventType::create, perk7_create).on(eng::EventType::draw, perk_7);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk9))
    k->on(eng::EventType::create, [](eng::Runtime&, eng::Instance& self) { perk_fields(self).img = 0; })
        .on(eng::EventType::draw_screen, perk_9);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk10))
    k->on(eng::EventType::create, [](eng::Runtime&, eng::Instance& self) { perk_fields(self).img = 0; })
        .on(eng::EventType::draw, perk_10);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Perk14))
    k->on(eng::EventType::create, perk14_create).on(eng::EventType::draw, perk_14);
  // The three kinds share their handlers; surfaces_create tells Perk13 apart by self.kind.
  for (int kind : {kinds::Perk11, kinds::Perk12, kinds::Perk13})
    if (eng::ObjectKind* k = rt.kind_mut(kind))
      k->on(eng::EventType::create, surfaces_create)
          .on(eng::EventType::step, cull_to_view)
          .on(eng::EventType::draw, nothing)
          .on(eng::EventType::destroy, surfaces_free)
          .on(eng::EventType::room_end, surfaces_free);
}

}  // namespace world
