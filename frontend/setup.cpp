// Hanging the front end on a runtime.
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace game {

void install_frontend(eng::Runtime& rt) {
  p2p_handlers(rt);
  state(rt).frontend.p2p_send_msg = p2p_send_msg;
}

}  // namespace game
