// Colour claims: who wears which of the 13 colours, decided by the order
// in which the service relays the claims.
//
//   family     the converter between a colour's walk, head, icon and large
//              sprites; the colours table's rows
//   claims     use_colours, the handler of p2p_colours
//   entry      customise_init at lobby entry, heal_colours every lobby frame
//   tab        handle_colours, the Colour tab of the customise menu
#include <algorithm>

#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/panel_parts.h"

namespace game {

namespace {

namespace cc = colours_col;

}  // namespace

// Family ----------------------------------------------------------------------------------

int colour_sprite(eng::Runtime& rt, double sprite, std::string_view from, std::string_view to) {
  const State& s = state(rt);
  FrontEnd& fe = frontend(rt);
  if (!s.media.sprite_name || !fe.sprite_number || !(sprite >= 0) || sprite != static_cast<int>(sprite)) return -1;
  std::string name = s.media.sprite_name(static_cast<int>(sprite));
  const size_t at = name.find(from);
  if (name.empty() || at == std::string::npos) return -1;
  name.replace(at, from.size(), to);
  return fe.sprite_number(name);
}

int colour_row(const State& s, double walk) {
  for (int r = 0; r < s.colours.height(); ++r)
    if (s.colours.num(cc::sprite, r) == walk) return r;
  return -1;
}

bool colour_head(eng::Runtime& rt, double sprite) {
  const int walk = colour_sprite(rt, sprite, "head", "walk");
  return walk >= 0 && colour_row(state(rt), walk) >= 0;
}

namespace {

bool chosen(const State& s, int row) { return row >= 0 && s.colours.num(cc::chosen, row) == 1; }
void set_chosen(State& s, int row, int flag) {
  if (row >= 0) s.colours.set(cc::chosen, row, flag);
}

// The walk sprite of the first row no member wears; -1 when all are worn.
double first_free(const State& s) {
  for (int r = 0; r < s.colours.height(); ++r)
    if (!chosen(s, r)) return s.colours.num(cc::sprite, r);
  return -1;
}

void claim(eng::Runtime& rt, double walk, double old) {
  if (ClientRoutines* c = find_client_routines(rt))
    c->cvn_p2p_send(p2p_colours, p2p_target_session, {eng::Value(walk), eng::Value(old)});
}

world::ControllerFields* controller_fields(eng::Runtime& rt) {
  eng::Instance* c = panels::controller(rt);
  return c ? &panels::fields(*c) : nullptr;
}

// The own claim took effect: the body, the head and the save file follow.
void wear(eng::Runtime& rt, int row) {
  State& s = state(rt);
  const double walk = s.colours.num(cc::sprite, row);
  if (world::ControllerFields* c = controller_fields(rt)) c->colour_selected = 0;
  if (eng::Instance* p = rt.first(kinds::Player)) p->sprite = static_cast<int>(walk);
  const int head = colour_sprite(rt, walk, "walk", "head");
  if (head >= 0) s.colour = head;
  save_setting(s, "colour", std::to_string(static_cast<int>(s.colour)));
}

}  // namespace

// Claims ----------------------------------------------------------------------------------

void use_colours(eng::Runtime& rt, int64_t sender, int64_t new_sprite, int64_t old_sprite) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  const bool own = client && sender == client->cvn_self_playerid();
  const auto drop = [&](const char* why) {
    rt.platform().debug("Dropped colour claim (" + std::to_string(new_sprite) + ", " + std::to_string(old_sprite) +
                        ") from " + std::to_string(sender) + ": " + why);
  };
  const int old_row = colour_row(s, static_cast<double>(old_sprite));
  if (new_sprite == -1) {
    if (old_row < 0) return drop("the release names no colour");
    return set_chosen(s, old_row, 0);
  }
  const int row = colour_row(s, static_cast<double>(new_sprite));
  if (row < 0) return drop("the claim names no colour");
  if (old_sprite != 0 && old_row < 0) return drop("the colour given up is no colour");
  if (own) frontend(rt).colour_heal_sent = 0;

  if (own && chosen(s, row)) {
    // Refused: every other client freed the old colour on this claim, and
    // so does this one, so the flags agree everywhere.
    if (old_sprite != 0) set_chosen(s, old_row, 0);
    const double free_walk = first_free(s);
    if (free_walk >= 0) return claim(rt, free_walk, 0);
    // No colour is left to retry with: the tab takes taps again.
    if (world::ControllerFields* c = controller_fields(rt)) c->colour_selected = 0;
    return;
  }
  set_chosen(s, row, 1);
  if (old_sprite != 0) set_chosen(s, old_row, 0);
  if (own) wear(rt, row);
}

// Entry -----------------------------------------------------------------------------------

namespace {

// The other members the client knows: never an id of 0, however the
// session's count lags.
std::vector<int64_t> others(const ClientRoutines& c) {
  std::vector<int64_t> out;
  for (int i = 0; i < c.cvn_other_count(); ++i)
    if (int64_t id = c.cvn_other_find(i); id != 0) out.push_back(id);
  return out;
}

}  // namespace

void customise_init(eng::Runtime& rt) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  for (int64_t id : others(*client)) {
    const int row = colour_row(s, client->cvn_other_get_real(id, "sprite_index"));
    if (row >= 0) set_chosen(s, row, 1);
  }
  if (s.colour != 0) {
    const int walk = colour_sprite(rt, s.colour, "head", "walk");
    const int row = colour_row(s, walk);
    if (row >= 0 && !chosen(s, row)) return claim(rt, walk, 0);
  }
  if (const double walk = first_free(s); walk >= 0) claim(rt, walk, 0);
}

namespace {

// Whether another present member publishes the own walk sprite and the own
// name sorts after its name (case ignored): then this client gives way.
bool gives_way(const ClientRoutines& client, const eng::Instance& self) {
  const std::string own = eng::to_lower(client.cvn_self_name());
  for (int64_t id : others(client))
    if (client.cvn_other_get_real(id, "sprite_index") == self.sprite &&
        own > eng::to_lower(client.cvn_other_get_string(id, "name")))
      return true;
  return false;
}

// Whether a present member wears the walk sprite: the own Player, or
// another member publishing it.
bool worn_by_present(const ClientRoutines& client, const eng::Instance* self, double walk) {
  if (self && self->sprite == walk) return true;
  for (int64_t id : others(client))
    if (client.cvn_other_get_real(id, "sprite_index") == walk) return true;
  return false;
}

// A mark nobody present bears: a joiner marked what the others published
// at its entry, which a claim then in flight may have changed since.
void release_unworn(eng::Runtime& rt, const ClientRoutines& client, const eng::Instance* self) {
  State& s = state(rt);
  FrontEnd& fe = frontend(rt);
  for (int r = 0; r < s.colours.height() && r < static_cast<int>(fe.colour_unworn_frames.size()); ++r) {
    int& frames = fe.colour_unworn_frames[static_cast<size_t>(r)];
    frames = chosen(s, r) && !worn_by_present(client, self, s.colours.num(cc::sprite, r)) ? frames + 1 : 0;
    if (frames < heal_after_frames) continue;
    frames = 0;
    set_chosen(s, r, 0);
  }
}

}  // namespace

// What is seen now may be old news: a member who has just moved on is
// still seen in its old colour for a few frames, so a clash or a mark
// nobody bears counts only once it has lasted heal_after_frames.
void heal_colours(eng::Runtime& rt) {
  FrontEnd& fe = frontend(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  eng::Instance* self = rt.first(kinds::Player);
  State& s = state(rt);
  release_unworn(rt, *client, self);
  const bool clash = !fe.colour_heal_sent && self && colour_row(s, self->sprite) >= 0 && gives_way(*client, *self);
  fe.colour_clash_frames = clash ? fe.colour_clash_frames + 1 : 0;
  if (fe.colour_clash_frames < heal_after_frames) return;
  fe.colour_clash_frames = 0;
  const double walk = first_free(s);
  if (walk < 0) return;
  fe.colour_heal_sent = 1;
  claim(rt, walk, 0);
}

// Tab ---------------------------------------------------------------------------------------

void handle_colours(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  world::ControllerFields& c = panels::fields(controller);
  const panels::Pointer p = panels::pointer(rt);
  eng::Renderer* r = s.drawing.renderer;
  eng::Instance* self = rt.first(kinds::Player);
  for (int i = 0; i < static_cast<int>(c.icons.size()); ++i) {
    const double x = c.colours_xpos + (i % 4) * c.colours_xmargin, y = c.colours_ypos + (i / 4) * c.colours_ymargin;
    const int walk = colour_sprite(rt, c.icons[static_cast<size_t>(i)], "icon", "walk");
    const int row = colour_row(s, walk);
    if (row < 0) continue;
    const int taken = chosen(s, row) ? 1 : 0;
    if (panels::released_in(p, {x, y, x + 34, y + 34}) && !taken && c.colour_selected != 1) {
      c.colour_selected = 1;
      // A body that is no colour (the infected figure) gives nothing up.
      const double old = self && colour_row(s, self->sprite) >= 0 ? self->sprite : 0;
      claim(rt, walk, old);
    }
    if (r) panels::draw(*r, rt, c.icons[static_cast<size_t>(i)], taken, x, y);
  }
  if (!r) return;
  const int large = self ? colour_sprite(rt, self->sprite, "walk", "large") : colour_sprite(rt, s.colour, "head", "large");
  panels::draw(*r, rt, large, 0, c.vw / 2 - 67, 167);
}

}  // namespace game
