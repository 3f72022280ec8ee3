// What the lobby's files share: the lobby's own state on the runtime, the
// present test over the roster, the round's controller fields and the
// fade. Private to the lobby library.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace game::lobby {

// The lobby's state beyond the Controller's fields.
struct LobbyState {
  // The head sprite of each colours row (-1 where its family has none),
  // found once from the walk sprites' names.
  std::array<int, colours_col::rows> heads{};
  bool heads_known = false;
  // Names whose friend button was tapped in this frame's friends panel:
  // they leave `friends` once the panel has drawn every tag.
  std::vector<std::string> unfriended;
  std::unique_ptr<LobbyCanvas> canvas;
};
LobbyState& lobby_state(eng::Runtime& rt);

// The head sprites of the colours (found on first use).
const std::array<int, colours_col::rows>& colour_heads(eng::Runtime& rt);
// The colours row whose head sprite is `head`; -1 for none.
int colour_row_of_head(eng::Runtime& rt, double head);

// The name cell of a players row as text; "" for a number.
const std::string& row_name(const eng::Grid& players, int row);
bool same_name(std::string_view a, std::string_view b);
// The first row of `g` whose column `col` holds `name` (case ignored); -1.
int find_name(const eng::Grid& g, int col, std::string_view name);

// The room's Controller fields; null without a Controller.
world::ControllerFields* controller(eng::Runtime& rt);
// Writes a key of the current session.
void write_session_key(ClientRoutines& client, const char* key, const eng::Value& v);

// What the lobby window's two panels share.
namespace window {
LobbyCanvas& canvas(eng::Runtime& rt);
// A release of the pointer inside the rectangle (edges included).
bool released_in(const eng::Runtime& rt, double x1, double y1, double x2, double y2);
bool released(const eng::Runtime& rt);
// The window, its title (a text row) and the chat and friends buttons.
void draw_frame(eng::Runtime& rt, const world::ControllerFields& c, int title_row, int friends_frame);
// A tag's name (without "Guest_") and star.
void draw_tag_face(LobbyCanvas& cv, double x, double y, const std::string& name, uint32_t name_colour, double rank);
// A head mirrored at 0.4 scale beside the name.
void draw_head(LobbyCanvas& cv, std::string_view sprite_name, double x, double y);
}  // namespace window

}  // namespace game::lobby
