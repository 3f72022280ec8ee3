// What the front end's screens share: their controls as virtual keys, the
// player instances a menu screen removes, and the sprites and labels they
// draw. Private to frontend/.
#pragma once

#include <string>
#include <string_view>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"

namespace game::screens {

// One control: a touch rectangle (x, y, w, h) acting as a key.
struct Control {
  double x, y, w, h;
  int code;
};

void add_control(eng::Runtime& rt, const Control& c);
// The network client makes an instance for every other session member; a
// menu screen shows none of them.
void destroy_players(eng::Runtime& rt);
void goto_room(eng::Runtime& rt, const char* name);
bool keyboard_open(eng::Runtime& rt);

// Drawing; every routine does nothing without a renderer.
int sprite(eng::Runtime& rt, std::string_view name);  // -1 for none
void draw_sprite(eng::Runtime& rt, int sprite, double frame, double x, double y, uint32_t tint = 0xFFFFFF,
                 double xscale = 1, double yscale = 1);
// A label centred on (x, y) in white; font -1 is fnt_Arial.
void draw_label(eng::Runtime& rt, double x, double y, const std::string& text, double scale, int font = -1);
// spr_button_small at the control's rectangle with the text row centred on it.
void draw_button(eng::Runtime& rt, const Control& c, const std::string& label, int font = -1);
// The sprite's size, 0 x 0 without it.
double sprite_width(eng::Runtime& rt, int sprite);
double sprite_height(eng::Runtime& rt, int sprite);

}  // namespace game::screens

namespace game {
// Each screen's kind with its events.
void define_login_screen(eng::Runtime& rt);
void define_team_screen(eng::Runtime& rt);
void define_join_screen(eng::Runtime& rt);
}  // namespace game
