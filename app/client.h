// One whole game client hung on a runtime: the renderer, the art and the
// sound, the network client with the core's and the front end's seams over
// it, the game state, the kinds and the rooms. The program runs one; the
// online tests run several in one process against one service.
//
//   ClientSetup        where the client keeps its files and finds the service
//   GameClient         what the client holds besides the runtime
//   hang_game_client   the set-up
//   frame_report       the last frame as JSON (--report)
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/art.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "net/net.h"
#include "wintk/wintk.h"

namespace eng {
class Runtime;
}  // namespace eng

namespace app {

struct GameClient;

struct ClientSetup {
  std::filesystem::path data_dir = ".";  // savedata.ini and Screens
  net::Settings network;                  // the service's address and ports
  // A client already hung whose decoded pictures this one copies instead
  // of decoding the same files again (a test running many clients).
  const GameClient* art_from = nullptr;
};

// Everything of one game client besides the runtime itself; a component of
// the runtime, so it lives as long as the runtime does.
struct GameClient {
  eng::Renderer renderer;
  eng::SpriteStore sprites;
  eng::StoreSprites facts{sprites};
  eng::RuntimeBackend backend{renderer, sprites};
  eng::Mixer mixer;
  std::unique_ptr<Art> art;  // null when the build's art is missing
  std::string start_error;   // the art or a room missing: the program does not start
  int soundtrack = -1;
  // The window toolkit, made once the art is there (its fonts come from it).
  std::unique_ptr<wintk::Toolkit> toolkit;
  std::unique_ptr<wintk::ClientLink> client_link;  // what the windows ask of the client
};

// Hangs a game client on a runtime that has none yet: after it the runtime
// holds the game State, the network client (net::RuntimeNetwork), both
// seams, the front end's dispatcher, every kind and room. It does not start
// the runtime: the caller sets its input up, then calls rt.start(0).
GameClient& hang_game_client(eng::Runtime& rt, const ClientSetup& setup);

// Opens the page in the desktop's browser (xdg-open, no shell); an address
// beginning with "-" is refused.
void open_in_browser(const std::string& url);

// The runtime's last frame: {"frame", "room", "player" (x, y, sprite, frame,
// xscale, speed, direction; null without a Player), "view0" (x, y, width,
// height, follow: the followed kind's name or null), "counts" (live
// instances by kind name), "frontend" (the online flow's globals, the
// session, the settings' shown values, players and invites)}. "frame" is the number of the last frame run,
// the first being 0.
std::string frame_report(eng::Runtime& rt);
// Writes it; false with the reason when the file cannot be written.
bool write_frame_report(eng::Runtime& rt, const std::filesystem::path& path, std::string* error);

}  // namespace app
