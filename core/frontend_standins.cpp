// Stand-ins for the front end's callbacks, until its screens are built:
// they keep every callback of the network client answered the way the
// front end will, as far as the core can without its screens. The P2P
// callback is the front end's dispatcher (install_frontend).
//
//   session_init  nothing to do without the lobby
//   get_login     success goes to the mode screen when it exists, any other
//                 code to error_init
#include <string>

#include "core/core.h"
#include "engine/runtime/runtime.h"

namespace game {

void fill_frontend_standins(FrontEndCalls& f) {
  if (!f.session_init) f.session_init = [](eng::Runtime&, int64_t) {};
  if (!f.get_login) f.get_login = [](eng::Runtime& rt, int code) {
    if (code == 0 || code == 6) {
      int team_screen = rt.room_index("rm_team");
      if (team_screen >= 0) rt.goto_room(team_screen);
      return;
    }
    State& s = state(rt);
    if (s.network) rt.platform().debug(s.network->cvn_login_error_tostring(code));
    error_init(s, code);
  };
}

}  // namespace game
