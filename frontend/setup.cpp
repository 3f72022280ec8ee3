// Hanging the front end on a runtime.
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

// Connects the front end to a runtime: peer messages and the calls held in the game state are
// routed to its routines, then its screen kinds are defined, then the rooms that place those kinds
// by number.
void define_screens(eng::Runtime& rt) {
  define_login_screen(rt);
  define_team_screen(rt);
  define_join_screen(rt);
}

void install_frontend(eng::Runtime& rt) {
  // The results are dropped: each call makes its object on the runtime if none is there yet.
  frontend(rt);
  round_hooks(rt);
  P2pHandlers& h = p2p_handlers(rt);
  // The unnamed int64_t stops here, so get_setting cannot tell messages apart by it; get_invite
  // and get_host below do receive their sender.
  h.get_setting = [](eng::Runtime& r, int64_t, const std::string& name, int step) { get_setting(r, name, step); };
  h.get_start = [](eng::Runtime& r, int64_t) { get_start(r); };
  h.kick_player = [](eng::Runtime& r, int64_t, int64_t reason) { kick_player(r, reason); };
  h.get_invite = [](eng::Runtime& r, int64_t sender, const std::string& inviter, const std::string& invited,
                    int64_t session) { get_invite(r, sender, inviter, invited, session); };
  h.get_team = [](eng::Runtime& r, int64_t, const std::string& name, int team) { get_team(r, name, team); };
  h.get_host = [](eng::Runtime& r, int64_t sender, int64_t session) { get_host(r, sender, session); };
  h.get_notification = [](eng::Runtime& r, int64_t sender, int64_t, int64_t, int64_t) { get_notification(r, sender); };
  FrontEndCalls& calls = state(rt).frontend;
  calls.p2p_send_msg = p2p_send_msg;
  calls.session_init = session_init;
  calls.get_login = get_login;
  define_screens(rt);
  // Background is placed only if its kind is registered by now; a room name already present is
  // skipped.
  add_screen_rooms(rt);
  // The lobby's screen object, where the round's kinds define it.
  if (eng::KindId lobby = rt.kind_by_name("LobbyScreen"); lobby != eng::no_kind)
    rt.kind_mut(lobby)->on(eng::EventType::create, [](eng::Runtime& r, eng::Instance&) { lobby_init(r); });
}

}  // namespace game
