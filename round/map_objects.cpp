// The usable map objects as a whole: their use states, the checks of the
// three round messages, the outlines, the meeting's reset, the departure
// step, and the events of every map object, perk and scenery kind.
//
//   use states    use_state, set_use_state, held_by_own, consoles' partners
//   shared        the handlers' checks, controls, sprites, drawing, scratch
//   outlines      the draw events of doors, vents, cameras and Customise
//   reset         reset_map_objects
//   departures    release_departed_objects
//   set-up        install_map_objects
#include <algorithm>
#include <cmath>
#include <set>

#include "round/map_object_parts.h"

namespace world {

// Use states ---------------------------------------------------------------------------

double use_state(const eng::Instance& obj) {
  // A variable that is missing, not a number or not finite reads as 0, so callers can compare the
  // result or cast it to an id without checking it first.
  const eng::Value v = obj.var("use_object");
  return v.is_number() && std::isfinite(v.num()) ? v.num() : 0;
}

void set_use_state(eng::Instance& obj, double state) { obj.set_var("use_object", state); }

// Online the state of an object in use is its user's player id, offline it is the one mark
// use_offline, so the two modes need different tests.
bool held_by_own(eng::Runtime& rt, const eng::Instance& obj) {
  const double state = use_state(obj);
  if (!game::state(rt).online) return state == use_offline;
  const int64_t own = objects::own_id(rt);
  // own_id gives 0 without a client, and a state that could not be read is 0 too; asking for an id
  // above 1 keeps these two from matching.
  return own > 1 && state == static_cast<double>(own);
}

bool is_console(const eng::Runtime& rt, const eng::Instance& obj) {
  for (int k : console_kinds)
    if (rt.is_a(obj.kind, k)) return true;
  return false;
}

eng::Instance* console_partner(eng::Runtime& rt, const eng::Instance& console) {
  const eng::Value v = console.var("nearest_console");
  // The finite test comes before the cast, since turning NaN or infinity into an integer id is
  // undefined.
  eng::Instance* p = v.is_number() && std::isfinite(v.num()) ? rt.find(static_cast<eng::InstanceId>(v.num())) : nullptr;
  // The stored id is checked against the running room: it must name another instance, and that one
  // must be a console.
  if (p && p != &console && is_console(rt, *p)) return p;
  // Not stepped yet since the room began: a message that arrives before
  // the consoles' first step still finds the pair.
  p = rt.find(nearest_console_of(rt, console));
  return p && p != &console ? p : nullptr;
}

// Shared ---------------------------------------------------------------------------------

namespace objects {

namespace col = game::players_col;

eng::Instance* named_object(eng::Runtime& rt, int64_t id, std::initializer_list<int> kinds) {
  eng::Instance* obj = rt.find(id);
  if (!obj) return nullptr;
  for (int k : kinds)
    if (rt.is_a(obj->kind, k)) return obj;
  return nullptr;
}

std::string user_refused(eng::Runtime& rt, int64_t sender, bool imposters_only) {
  const game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return "no client";
  // The dead and team columns are read further down, so a table still narrower than a round's is
  // refused before either of them is touched.
  if (s.players.width() < col::round_width) return "no round columns";
  const std::string name = sender == cl->cvn_self_playerid() ? cl->cvn_self_name()
                                                             : cl->cvn_other_get_string(sender, "name");
  // A sender without a name gives row -1 at once instead of a search for "", which could hit a row
  // whose name is empty.
  const int row = name.empty() ? -1 : s.players.find(col::name, eng::Value(name));
  if (row < 0) return "unknown sender";
  if (s.players.num(col::dead, row) != 0) return "sender is dead";
  // Consoles stop here, so their users need only be known and alive; mode and team matter for
  // doors and vents.
  if (!imposters_only) return "";
  if (s.mode == game::mode_infected) return "infected mode";
  if (s.players.num(col::team, row) != game::team_imposter) return "sender is not an imposter";
  return "";
}

void dropped(eng::Runtime& rt, std::string_view message, int64_t sender, int64_t id, const std::string& why) {
  rt.platform().debug("Dropped " + std::string(message) + " " + std::to_string(id) + " from " +
                      std::to_string(sender) + ": " + why);
}

int64_t own_id(eng::Runtime& rt) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  return cl ? cl->cvn_self_playerid() : 0;
}

bool online(eng::Runtime& rt) { return game::state(rt).online != 0; }

void send_p2p(eng::Runtime& rt, int id, int64_t target, std::vector<eng::Value> values) {
  if (!online(rt)) return;
  if (game::ClientRoutines* cl = game::find_client_routines(rt)) cl->cvn_p2p_send(id, target, values);
}

void controls(eng::Runtime& rt, int on) {
  std::vector<eng::Instance*>& list = scratch(rt, 4);
  rt.instances(kinds::Controller, list);
  if (eng::Instance* ctl = list.empty() ? nullptr : list.front()) {
    ControllerFields& c = controller_fields(*ctl);
    c.enable_button_1 = c.enable_button_2 = c.enable_joystick = on;
  }
}

int sprite_by_name(eng::Runtime& rt, std::string_view name) {
  RoundMedia& m = round_media(rt);
  return m.sprite_number ? m.sprite_number(name) : -1;
}

std::string name_of_sprite(eng::Runtime& rt, int sprite) {
  const game::State& s = game::state(rt);
  return sprite >= 0 && s.media.sprite_name ? s.media.sprite_name(sprite) : "";
}

std::vector<eng::Instance*>& scratch(eng::Runtime& rt, int which) {
  struct Lists {
    std::array<std::vector<eng::Instance*>, 5> lists;
  };
  Lists* l = rt.find<Lists>();
  // Made on first use and then kept on the runtime, so the vectors keep their capacity between
  // calls. Callers share them by slot: a nested walk over the same slot would overwrite the list
  // being walked.
  if (!l) l = &rt.emplace<Lists>();
  return l->lists.at(static_cast<size_t>(which));
}

eng::Instance* own_player(eng::Runtime& rt) {
  std::vector<eng::Instance*>& list = scratch(rt, 3);
  rt.instances(kinds::Player, list);
  return list.empty() ? nullptr : list.front();
}

std::optional<Pen> pen(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  if (!s.drawing.renderer || !s.drawing.sprites) return std::nullopt;
  return Pen{*s.drawing.renderer, *s.drawing.sprites};
}

void draw_named(eng::Runtime& rt, std::string_view sprite, double frame, double x, double y, double xscale,
                double yscale, double angle, eng::Colour tint, double alpha) {
  std::optional<Pen> p = pen(rt);
  if (!p) return;
  // An unknown name gives -1 and is not looked up in the store; then, as when the store has no
  // such sprite, nothing is drawn.
  const int n = sprite_by_name(rt, sprite);
  if (const eng::Sprite* spr = n >= 0 ? p->sprites.find(n) : nullptr)
    p->r.draw_sprite_ext(*spr, frame, x, y, xscale, yscale, angle, tint, alpha);
}

void draw_outlined(eng::Runtime& rt, eng::Instance& inst, eng::Colour colour) {
  if (std::optional<Pen> p = pen(rt)) game::sprite_outline(p->r, p->sprites, inst, inst.x, inst.y, 2, colour, 4);
}

bool is_nearest_object(eng::Runtime& rt, const eng::Instance& obj) {
  eng::Instance* c = find_controller(rt);
  return c && controller_fields(*c).nearest_object == obj.id;
}

}  // namespace objects

// Outlines -------------------------------------------------------------------------------

namespace {

constexpr eng::Colour red = 255, white = 16777215;

// Every usable object starts free.
void object_create(eng::Runtime& rt, eng::Instance& self) {
  set_use_state(self, use_free);
  apply_depth_rule(rt, self);
}

// Doors and vents show red while they are the use target (vents never in
// infected mode); the camera console and Customise white.
void door_or_vent_draw(eng::Runtime& rt, eng::Instance& self) {
  const bool vent_in_infected = rt.is_a(self.kind, kinds::Vent) && game::state(rt).mode == game::mode_infected;
  // The outline is drawn before the instance, so the sprite covers the middle of the four shifted
  // copies and only their rim shows.
  if (objects::is_nearest_object(rt, self) && !vent_in_infected) objects::draw_outlined(rt, self, red);
  rt.draw_self(self);
}

void terminal_draw(eng::Runtime& rt, eng::Instance& self) {
  if (objects::is_nearest_object(rt, self)) objects::draw_outlined(rt, self, white);
  rt.draw_self(self);
}

}  // namespace

// Reset ------------------------------------------------------------------------------------

namespace {

void perform_create(eng::Runtime& rt, std::initializer_list<int> kinds_list) {
  for (int k : kinds_list)
    for (eng::Instance* obj : rt.instances(k)) rt.perform(*obj, {eng::EventType::create, 0});
}

// A player hidden in a vent comes out walking, so the meeting never keeps
// an invisible player in a vent picture.
void out_of_the_vent(eng::Runtime& rt) {
  eng::Instance* p = rt.first(kinds::Player);
  // Any other sprite means the player is not in a vent, and its frame, speed and alpha are left as
  // they are.
  if (!p || !is_vent_sprite(objects::name_of_sprite(rt, p->sprite))) return;
  const int walk = sprite_sibling(rt, p->sprite, "vent", "walk");
  // Without a walk sprite the picture stays, yet the alpha below is still set to 1, so the player
  // is visible either way.
  if (walk >= 0) p->sprite = walk;
  p->frame = 0;
  p->anim_speed = 0;
  p->alpha = 1;
}

}  // namespace

void reset_map_objects(eng::Runtime& rt) {
  // Timers are no part of the create step; a stale one would close a
  // panel opened after the meeting.
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k)) c->timers[0] = c->timers[1] = -1;
  perform_create(rt, {kinds::Console, kinds::Console2, kinds::Console3, kinds::Console4});
  // Doors2 is a kind of Doors, so this reaches both.
  perform_create(rt, {kinds::Doors});
  out_of_the_vent(rt);
  // Vents in state use_done are noted before the create events and marked after them, so nothing
  // those events write can hide the old state or clear the mark.
  std::vector<eng::Instance*> due;
  for (eng::Instance* v : rt.instances(kinds::Vent))
    if (game::state(rt).online && use_state(*v) == use_done) due.push_back(v);
  perform_create(rt, {kinds::Vent});
  for (eng::Instance* v : due) vent_fields(*v).own_message_due = true;
  for (eng::Instance* c : rt.instances(kinds::SecurityCameras))
    if (use_state(*c) == use_viewing) end_camera_viewing(rt);
  // Follows the loop above because that loop has to see use_viewing, which a create event that
  // sets the state anew would wipe.
  perform_create(rt, {kinds::SecurityCameras});
}

// Departures -----------------------------------------------------------------------------

void release_departed_objects(eng::Runtime& rt) {
  // Frees consoles and vents held by an id that is no longer among the players. The held state is
  // itself the id, so no message from the departed player is needed.
  const game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!s.online || !cl) return;
  // Starting with the own id means the own player's objects are kept even if the name lookup below
  // does not give it.
  std::set<int64_t> present = {cl->cvn_self_playerid()};
  for (int r = 0; r < s.players.height(); ++r) {
    const int64_t id = cl->cvn_other_find_by_name(s.players.get(game::players_col::name, r).str());
    if (id > 0) present.insert(id);
  }
  auto departed = [&](double state) { return !present.count(static_cast<int64_t>(state)); };
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k)) {
      const double state = use_state(*c);
      // Only states above 1 are read as player ids here. With ids 5 and 9 present, a console in
      // state 7 is freed and one in state 9 is kept.
      if (!(state > 1) || !departed(state)) continue;
      set_use_state(*c, use_free);
      // The partner is freed only from use_reserved; if somebody uses it in their own right, its
      // state is their id and stays.
      if (eng::Instance* p = console_partner(rt, *c); p && use_state(*p) == use_reserved) set_use_state(*p, use_free);
    }
  for (eng::Instance* v : rt.instances(kinds::Vent)) {
    const double state = use_state(*v);
    // For vents every positive state is looked up, so one that matches no present id is freed;
    // zero and negative states stay.
    if (state > 0 && departed(state)) set_use_state(*v, use_free);
  }
}

// Set-up -----------------------------------------------------------------------------------

void install_doors(eng::Runtime& rt);
void install_vents(eng::Runtime& rt);
void install_cameras(eng::Runtime& rt);
void install_consoles(eng::Runtime& rt);
void install_perks(eng::Runtime& rt);

void install_map_objects(eng::Runtime& rt) {
  if (eng::ObjectKind* k = rt.kind_mut(kinds::ObjectsParent))
    k->on(eng::EventType::create, object_create).on(eng::EventType::draw, door_or_vent_draw);
  for (int kind : {kinds::Doors, kinds::Vent})
    if (eng::ObjectKind* k = rt.kind_mut(kind)) k->on(eng::EventType::draw, door_or_vent_draw);
  for (int kind : {kinds::SecurityCameras, kinds::Customise})
    if (eng::ObjectKind* k = rt.kind_mut(kind))
      k->on(eng::EventType::create, object_create).on(eng::EventType::draw, terminal_draw);
  install_doors(rt);
  install_vents(rt);
  install_cameras(rt);
  install_consoles(rt);
  install_perks(rt);
  install_offered_perks(rt);
  round_routines(rt).reset_objects = reset_map_objects;
  // The three handlers capture nothing and use the runtime they are passed, so they hold no
  // reference to rt.
  game::P2pHandlers& h = game::p2p_handlers(rt);
  h.use_door = [](eng::Runtime& r, int64_t sender, int64_t id) { use_door(r, sender, id); };
  h.use_vent = [](eng::Runtime& r, int64_t sender, int64_t id) { use_vent(r, sender, id); };
  h.use_console = [](eng::Runtime& r, int64_t sender, int64_t id) { use_console(r, sender, id); };
}

}  // namespace world
