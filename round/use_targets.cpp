// The use target and the use action: which usable map object the own
// player is offered (the nearest, within reach on a clear line, by its
// kind, the own team and the mode; the console rules), and what using it
// does online and offline. The map objects keep their state in the
// variables "use_object" and, for consoles, "nearest_console" (the
// partner's instance id); their handlers come with the map objects.
//
//   state      reading use states and holders
//   consoles   the crew's and the imposters' console rules
//   target     check_object's built form
//   use        use_map_object's built form
#include <cmath>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

namespace {

namespace col = game::players_col;

// State ---------------------------------------------------------------------------------

eng::Instance* partner(eng::Runtime& rt, const eng::Instance& console) { return console_partner(rt, console); }

int count_done_consoles(eng::Runtime& rt) {
  int n = 0;
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k))
      if (use_state(*c) == use_done) ++n;
  return n;
}

// Consoles ----------------------------------------------------------------------------------

// Crew start a pair only while there are more living crew besides them
// than done consoles and than credits; they join a started pair only when
// its holder is not already an ally.
bool crew_console(eng::Runtime& rt, double own, double other, int64_t holder) {
  const game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const std::string self = s.online && cl ? cl->cvn_self_name() : std::string("Player");
  if (own == use_free && other == use_free) {
    int a = 0;
    for (int r = 0; r < s.players.height(); ++r)
      if (s.players.num(col::team, r) == game::team_crew && s.players.num(col::dead, r) == 0 &&
          s.players.get(col::name, r).str() != self)
        ++a;
    const double c = s.players.width() > col::coop_credit ? s.players.column_sum(col::coop_credit) : 0;
    const int d = count_done_consoles(rt);
    return d < a && c < a;
  }
  if (own != use_free || other == use_done) return false;
  const std::string name = cl ? cl->cvn_other_get_string(holder, "name") : "";
  const int row = name.empty() ? -1 : s.players.find(col::name, eng::Value(name));
  return row < 0 || s.players.num(col::ally, row) != 1;
}

// Imposters take a free pair, or join one started by crew to spoil it.
bool imposter_console(eng::Runtime& rt, double own, double other, int64_t holder) {
  if (own == use_free && other == use_free) return true;
  if (own != use_free || other == use_done) return false;
  game::ClientRoutines* cl = game::find_client_routines(rt);
  return cl && cl->cvn_other_get_real(holder, "global.team") == game::team_crew;
}

bool offered(eng::Runtime& rt, eng::Instance& obj) {
  const game::State& s = game::state(rt);
  const bool infected = s.mode == game::mode_infected;
  if (rt.is_a(obj.kind, kinds::Customise)) return true;
  if (rt.is_a(obj.kind, kinds::SecurityCameras)) return !infected;
  if (infected) return false;
  if (rt.is_a(obj.kind, kinds::Doors)) return s.team == game::team_imposter;
  // A lone vent leads nowhere.
  if (rt.is_a(obj.kind, kinds::Vent))
    return s.team == game::team_imposter && rt.find(vent_fields(obj).nearest_vent) != nullptr;
  if (!is_console(rt, obj)) return false;
  eng::Instance* p = partner(rt, obj);
  if (!p) return false;
  const double own = use_state(obj), other = use_state(*p);
  const auto holder = static_cast<int64_t>(other);
  if (s.team == game::team_crew) return crew_console(rt, own, other, holder);
  if (s.team == game::team_imposter) return imposter_console(rt, own, other, holder);
  return false;
}

}  // namespace

// Target ---------------------------------------------------------------------------------------

eng::InstanceId find_use_target(eng::Runtime& rt) {
  eng::Instance* own = rt.first(kinds::Player);
  if (!own) return no_target;
  eng::Instance* obj = rt.nearest(own->x, own->y, kinds::ObjectsParent);
  if (!obj || !(std::hypot(obj->x - own->x, obj->y - own->y) < use_range)) return no_target;
  if (rt.collision_line(own->x, own->y, obj->x, obj->y, sight_blocker_kind) ||
      rt.collision_line(own->x, own->y, obj->x, obj->y, door_kind, true, obj))
    return no_target;
  return offered(rt, *obj) ? obj->id : no_target;
}

// Use ---------------------------------------------------------------------------------------------

namespace {

void send(eng::Runtime& rt, int id, const eng::Instance& obj) {
  if (game::ClientRoutines* cl = game::find_client_routines(rt))
    cl->cvn_p2p_send(id, game::p2p_target_session, {eng::Value(static_cast<double>(obj.id))});
}

void controls_off(ControllerFields& c) { c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 0; }

void open_customise(eng::Runtime& rt) {
  if (eng::Instance* ctl = find_controller(rt)) {
    ControllerFields& c = controller_fields(*ctl);
    c.enable_customise_menu = 1;
    c.enable_colours_menu = 1;
    c.enable_perks_menu = c.enable_hats_menu = c.enable_game_menu = 0;
    controls_off(c);
    c.enable_chat_log = 0;
  }
  for (eng::Instance* k : rt.instances(game::kinds::Keyboard)) rt.destroy(*k);
  stop_player(rt);
}

}  // namespace

void use_object_now(eng::Runtime& rt, eng::Instance& obj) {
  const game::State& s = game::state(rt);
  const bool online = s.online != 0;
  if (rt.is_a(obj.kind, kinds::Customise)) return open_customise(rt);
  if (rt.is_a(obj.kind, kinds::SecurityCameras)) return watch_cameras(rt, obj);
  // Doors, vents and consoles are never offered in infected mode.
  if (s.mode == game::mode_infected) return;
  if (rt.is_a(obj.kind, kinds::Doors)) {
    if (online) send(rt, game::p2p_door, obj);
    else obj.set_var("use_object", use_offline);
  } else if (rt.is_a(obj.kind, kinds::Vent)) {
    if (online) send(rt, game::p2p_vent, obj);
    else obj.set_var("use_object", use_offline);
  } else if (is_console(rt, obj)) {
    if (online) {
      send(rt, game::p2p_console, obj);
      return;
    }
    obj.set_var("use_object", use_offline);
    if (eng::Instance* p = partner(rt, obj)) p->set_var("use_object", use_reserved);
  }
}

void free_consoles_of(eng::Runtime& rt, int64_t holder) {
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k))
      if (use_state(*c) == static_cast<double>(holder) && holder > 1) {
        c->set_var("use_object", use_free);
        if (eng::Instance* p = partner(rt, *c)) p->set_var("use_object", use_free);
      }
}

void reset_consoles_of(eng::Runtime& rt, int64_t holder) {
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k))
      if (use_state(*c) == static_cast<double>(holder) && holder > 1) rt.perform(*c, {eng::EventType::create, 0});
}

}  // namespace world
