// The session browser's join-room chat and player-list panels: their
// fields and surfaces are the browser's (join_init); until the chat itself
// is built they draw nothing, so the browser's frame keeps its order.
#include "frontend/frontend.h"

namespace game {

void chat_log_main(eng::Runtime&, JoinFields&) {}

void players_list_panel(eng::Runtime&, JoinFields&) {}

}  // namespace game
