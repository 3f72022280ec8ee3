// What the files of the map objects share (doors.cpp, vents.cpp,
// consoles.cpp, cameras.cpp, perks.cpp, map_objects.cpp) and nothing else
// needs: the checks of the three handlers, the controls, the sprites by
// name and a drawing shorthand.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world::objects {

// The instance a round message names, when it is of one of the kinds.
eng::Instance* named_object(eng::Runtime& rt, int64_t id, std::initializer_list<int> kinds);
// Why the sender may not use a door or vent (`imposters_only`) or a
// console; "" when it may. Its players row is found by the own name for
// the own echo, otherwise by its "name" variable, and must be alive; doors
// and vents also want team 1 outside infected mode.
std::string user_refused(eng::Runtime& rt, int64_t sender, bool imposters_only);
// A debug line for a dropped handler call.
void dropped(eng::Runtime& rt, std::string_view message, int64_t sender, int64_t id, const std::string& why);

// The own player id (0 offline or without a client).
int64_t own_id(eng::Runtime& rt);
bool online(eng::Runtime& rt);
void send_p2p(eng::Runtime& rt, int id, int64_t target, std::vector<eng::Value> values);

// The use button, the act button and the joystick together.
void controls(eng::Runtime& rt, int on);

// Sprites by name, -1 when there is none.
int sprite_by_name(eng::Runtime& rt, std::string_view name);
std::string name_of_sprite(eng::Runtime& rt, int sprite);
// The room's own Player, found without making a list.
eng::Instance* own_player(eng::Runtime& rt);

// Drawing: null without a renderer.
struct Pen {
  eng::Renderer& r;
  const eng::SpriteStore& sprites;
};
std::optional<Pen> pen(eng::Runtime& rt);
void draw_named(eng::Runtime& rt, std::string_view sprite, double frame, double x, double y, double xscale = 1,
                double yscale = 1, double angle = 0, eng::Colour tint = eng::c_white, double alpha = 1);
// The instance drawn with an outline of four copies 2 px away.
void draw_outlined(eng::Runtime& rt, eng::Instance& inst, eng::Colour colour);
bool is_nearest_object(eng::Runtime& rt, const eng::Instance& obj);

// Footprints' publishing half: a footprint at the last mark once the own
// player is more than 20 px from it, and "steps_max" (online only).
void publish_footprints(eng::Runtime& rt, eng::Instance& own);

// A remote player's ripple mark: its position when it has none yet; one
// frame of the ripple there, and once it has played the mark moves to the
// player.
void give_mark(const eng::Instance& o, PlayerFields& f);
void ripple(eng::Runtime& rt, eng::Instance& o, std::string_view sprite, int frames);

// Lists kept on the runtime for walks that must not allocate: 0 vents and
// objects, 1 remote players, 2 consoles, 3 the own player, 4 the Controller.
std::vector<eng::Instance*>& scratch(eng::Runtime& rt, int which);

}  // namespace world::objects
