// Routines the round calls whose areas come later: the map objects' reset
// and the front end's session upkeep, and the slots Round II filled. Each
// runs its slot when one is set and otherwise does nothing.
//
//   components   round_routines, round_media
//   stand-ins    one routine each, under its own name
//   set-up       install_round_play
#include "core/core.h"
#include "round/round.h"

namespace world {

RoundRoutines& round_routines(eng::Runtime& rt) {
  if (RoundRoutines* r = rt.find<RoundRoutines>()) return *r;
  return rt.emplace<RoundRoutines>();
}

RoundMedia& round_media(eng::Runtime& rt) {
  if (RoundMedia* m = rt.find<RoundMedia>()) return *m;
  return rt.emplace<RoundMedia>();
}

// Stand-ins ----------------------------------------------------------------------------

eng::InstanceId check_object(eng::Runtime& rt) {
  RoundRoutines& r = round_routines(rt);
  return r.check_object ? r.check_object(rt) : no_target;
}

eng::InstanceId check_player(eng::Runtime& rt) {
  RoundRoutines& r = round_routines(rt);
  return r.check_player ? r.check_player(rt) : no_target;
}

void use_map_object(eng::Runtime& rt, eng::Instance& target) {
  RoundRoutines& r = round_routines(rt);
  if (r.use_map_object) r.use_map_object(rt, target);
}

void use_player(eng::Runtime& rt, eng::Instance& target) {
  RoundRoutines& r = round_routines(rt);
  if (r.use_player) r.use_player(rt, target);
}

void draw_gui(eng::Runtime& rt, eng::Instance& controller) {
  RoundRoutines& r = round_routines(rt);
  if (r.draw_gui) r.draw_gui(rt, controller);
}

void players_leave(eng::Runtime& rt) {
  RoundRoutines& r = round_routines(rt);
  if (r.players_leave) r.players_leave(rt);
}

void host_handover(eng::Runtime& rt) {
  RoundRoutines& r = round_routines(rt);
  if (r.host_handover) r.host_handover(rt);
}

void kick_inactivity(eng::Runtime& rt) {
  RoundRoutines& r = round_routines(rt);
  if (r.kick_inactivity) r.kick_inactivity(rt);
}

void reset_objects(eng::Runtime& rt) {
  RoundRoutines& r = round_routines(rt);
  if (r.reset_objects) r.reset_objects(rt);
}

void lobby_window(eng::Runtime& rt, eng::Instance& controller) {
  RoundRoutines& r = round_routines(rt);
  if (r.lobby_window) r.lobby_window(rt, controller);
}

// Set-up -------------------------------------------------------------------------------

void install_round_play(eng::Runtime& rt) {
  round_routines(rt);
  round_media(rt);
  install_controller(rt);
  install_player_kinds(rt);
  install_collisions(rt);
  install_kills(rt);
  install_round_start(rt);
  install_meetings(rt);
  install_end_screen(rt);
  install_map_objects(rt);
}

}  // namespace world
