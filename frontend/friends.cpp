// The friends panel of the lobby window and the invitations it sends.
//
//   tags        one friend's taps, then its drawing
//   panel       handle_friends, draw_friends (the scrolled band)
//   invite_all  every friend at once
#include <string>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "frontend/lobby_parts.h"
#include "round/round.h"

namespace game {

using namespace lobby;
using namespace lobby::window;
namespace L = lobby_layout;

namespace {

// Tags -----------------------------------------------------------------------------------------

struct FriendTag {
  int row;
  double x, y;
  const std::string& name;
  bool own, present;
};

double band_bottom(const world::ControllerFields& c) { return c.vh - L::band_bottom_margin; }

void invite(ClientRoutines& client, const std::string& own, const std::string& name, int64_t target) {
  client.cvn_p2p_send(p2p_invite, target, {own, name, client.cvn_session_current_id()});
}

// A tap counts only where the band shows the tag: a button scrolled out of
// sight (under the title bar's buttons, say) takes no tap.
void friend_taps(eng::Runtime& rt, ClientRoutines& client, const std::string& own, const world::ControllerFields& c,
                 const FriendTag& t) {
  if (c.enable_chat_log || !released(rt)) return;
  const double py = rt.input().pointer(0).y;
  if (py < L::list_top || py > band_bottom(c)) return;
  // Removed after the loop, so no tag moves under the loop drawing them.
  if (!t.own && released_in(rt, t.x + 70, t.y + 2, t.x + 94, t.y + 26))
    lobby_state(rt).unfriended.push_back(t.name);
  if (released_in(rt, t.x + 40, t.y + 2, t.x + 64, t.y + 26)) invite(client, own, t.name, p2p_target_outside);
}

void draw_friend_tag(eng::Runtime& rt, LobbyCanvas& cv, const State& s, const world::ControllerFields& c,
                     const FriendTag& t) {
  const bool pressed_grey = released(rt) && !c.enable_chat_log;
  cv.sprite("spr_player_tag", 0, t.x, t.y, 1, 1, pressed_grey ? eng::c_grey : eng::c_white);
  if (t.present) cv.sprite("spr_player_tag", 0, t.x, t.y, 1, 1, 0x00FF00, 0.5);
  draw_tag_face(cv, t.x, t.y, t.name, eng::c_white, s.friends.num(friends_col::rank, t.row));
  const int member = find_name(s.players, players_col::name, t.name);
  const double head = member >= 0 ? s.players.num(players_col::colour, member) : 0;
  if (head != 0 && s.media.sprite_name) draw_head(cv, s.media.sprite_name(static_cast<int>(head)), t.x, t.y);
  else draw_head(cv, "spr_grey_head", t.x, t.y);
  if (t.own) return;
  cv.sprite("spr_tag_buttons", 2, t.x + 70, t.y + 2);
  if (!t.present) cv.sprite("spr_tag_buttons", 5, t.x + 40, t.y + 2);
}

void remove_unfriended(eng::Runtime& rt, State& s) {
  std::vector<std::string>& names = lobby_state(rt).unfriended;
  for (const std::string& name : names) {
    for (int r = 0; r < s.friends.height(); ++r) {
      const eng::Value& v = s.friends.get(friends_col::name, r);
      if (v.is_text() && v.text() == name) {
        eng::remove_row(s.friends, r);
        break;
      }
    }
    remove_friend(s, name);
  }
  names.clear();
}

}  // namespace

// Panel -------------------------------------------------------------------------------------------

void handle_friends(eng::Runtime& rt, eng::Instance& controller) {
  const world::ControllerFields& c = world::controller_fields(controller);
  draw_frame(rt, c, 31, 2);
  LobbyCanvas& cv = canvas(rt);
  cv.begin_panel(c.vw, c.vh);
  draw_friends(rt, controller);
  cv.end_panel(L::list_top, band_bottom(c));
}

void draw_friends(eng::Runtime& rt, eng::Instance& controller) {
  const world::ControllerFields& c = world::controller_fields(controller);
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  LobbyCanvas& cv = canvas(rt);
  const std::string own = client->cvn_self_name();
  const double cx = c.vw / 2, bottom = band_bottom(c);
  const bool tapped = released(rt);
  for (int row = 0; row < s.friends.height(); ++row) {
    const double y = c.lobby_ypos + (row / 2) * c.y_margin;
    // A tag wholly outside the band would be cut off anyway, and its
    // buttons take no tap there.
    if (y + c.y_margin < L::list_top || y > bottom) continue;
    const std::string& name = s.friends.get(friends_col::name, row).text();
    const FriendTag t{row, cx + (row % 2 == 0 ? -L::tag_dx : L::tag_dx), y, name, same_name(name, own),
                      client->cvn_other_find_by_name(name) != -1};
    if (tapped) friend_taps(rt, *client, own, c, t);
    draw_friend_tag(rt, cv, s, c, t);
  }
  remove_unfriended(rt, s);
}

// invite_all ------------------------------------------------------------------------------------

void invite_all(eng::Runtime& rt) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  const std::string own = client->cvn_self_name();
  for (int row = 0; row < s.friends.height(); ++row) {
    const std::string& name = s.friends.get(friends_col::name, row).text();
    const int64_t id = client->cvn_other_find_by_name(name);
    invite(*client, own, name, id != -1 ? id : p2p_target_outside);
  }
}

}  // namespace game
