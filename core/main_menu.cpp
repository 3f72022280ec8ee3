// A stand-in for the main menu, until the front end builds the real one:
// it keeps the menu's duties that the core relies on (no player instances
// on a menu screen, the error panel until Escape) and shows the game's
// name with the ONLINE and OFFLINE labels in the chosen language.
//
//   step    player kinds destroyed, Escape closes the error panel
//   rooms   rm_main with the stand-in, the scrolling background and the
//           interstitial keeper
#include "core/core.h"
#include "engine/runtime/runtime.h"

namespace game {

namespace {

constexpr eng::InstanceId kMainMenuId = 100101;
constexpr eng::InstanceId kBackgroundId = 100102;
constexpr eng::InstanceId kInterstitialId = 100103;

void main_menu_step(eng::Runtime& rt, eng::Instance&) {
  // The network client makes an instance for every other session member;
  // a menu screen shows none of them.
  for (int kind : {kinds::Player, kinds::OtherPlayer, kinds::DeadPlayer})
    for (eng::Instance* inst : rt.instances(kind)) rt.destroy(*inst);
  State& s = state(rt);
  if (!s.error.empty() && rt.input().key_pressed(eng::key::escape)) s.error = "";
}

}  // namespace

void define_main_menu_standin(eng::Runtime& rt) {
  eng::ObjectKind& menu = rt.define_kind(kinds::MainMenu, "MainMenu");
  menu.on(eng::EventType::Step, main_menu_step);
  menu.on(eng::EventType::DrawScreen, [](eng::Runtime& r, eng::Instance&) {
    State& s = state(r);
    if (s.media.draw_main_menu) s.media.draw_main_menu(r);
  });
}

void add_main_menu_room(eng::Runtime& rt) {
  eng::RoomData room;
  room.name = rm_main;
  room.width = 569;
  room.height = screen_height;
  room.colour = 0x3A2A1E;
  room.placements.push_back({kinds::MainMenu, kMainMenuId, 0, 0, {}});
  room.placements.push_back({kinds::Background, kBackgroundId, 0, 0, {}});
  room.placements.push_back({kinds::Interstitial, kInterstitialId, 0, 0, {}});
  rt.add_room(std::move(room));
}

}  // namespace game
