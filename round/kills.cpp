// Targets and kills: what the own player can act on, the act itself, the
// kill handler every client runs on a p2p_kill, the win checks after it and
// the result bookkeeping.
//
//   helpers      the players rows, sounds, splatters, the clear line
//   targets      check_player: the furthest-first walk, ranges, clear line
//   act          use_player: kill, infection, dummy kill, report
//   kill         get_kill with its online checks, the win checks
//   result       record_result
//   set-up       install_kills
#include <cmath>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

namespace {

namespace col = game::players_col;

// Helpers ------------------------------------------------------------------------------

int row_of(const game::State& s, const std::string& name) {
  // Rows are keyed by player name; callers treat a negative result as "no row" and skip their
  // writes.
  return s.players.find(col::name, eng::Value(name));
}

// kill_refused tests this before apply_kill writes to the round columns.
bool has_round_columns(const game::State& s) { return s.players.width() >= col::round_width; }

// The sound hook may be unset, in which case the call does nothing.
void play(eng::Runtime& rt, std::string_view sound) {
  RoundMedia& m = round_media(rt);
  if (m.play_sound) m.play_sound(sound, 10, false, game::state(rt).sound);
}

void splatter_at(eng::Runtime& rt, const eng::Instance& at) { rt.try_create(kinds::BloodSplatter, at.x, at.y); }

bool infected_mode(const game::State& s) { return s.mode == game::mode_infected; }

// The walk sprite of an instance turned "dead", -1 when it has no body sprite.
int dead_sprite_of(eng::Runtime& rt, const eng::Instance& inst) {
  return sprite_sibling(rt, inst.sprite, "walk", "dead");
}

// A line that touches no sight-blocking piece and no door with a mask.
bool clear_line(eng::Runtime& rt, const eng::Instance& a, const eng::Instance& b) {
  return !rt.collision_line(a.x, a.y, b.x, b.y, sight_blocker_kind) &&
         !rt.collision_line(a.x, a.y, b.x, b.y, door_kind);
}

// Measured between the two instances' positions, not between the edges of their sprites.
double distance(const eng::Instance& a, const eng::Instance& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A candidate's team: online its published "global.team", offline its row's.
int candidate_team(eng::Runtime& rt, eng::Instance& c) {
  // OtherPlayer is looked up by player id and the other kinds by username. Without a client, a
  // numeric id or a row the team is 0.
  const game::State& s = game::state(rt);
  if (c.kind == kinds::OtherPlayer) {
    game::ClientRoutines* cl = game::find_client_routines(rt);
    const eng::Value id = c.var("player_id");
    return cl && id.is_number() ? peer_team(*cl, static_cast<int64_t>(id.num())) : 0;
  }
  const int row = row_of(s, c.var("username").str());
  return row >= 0 ? static_cast<int>(s.players.num(col::team, row)) : 0;
}

}  // namespace

// Targets ------------------------------------------------------------------------------

namespace {

// Start with the furthest candidate and take any strictly nearer one whose
// team is not `skip_team`; the furthest stays only when its team is not it.
eng::Instance* walk_candidates(eng::Runtime& rt, eng::Instance& own, int kind, int skip_team) {
  // The result is the nearest candidate of an allowed team. Skipping team 1 with candidates at 300
  // (crew), 120 (team 1) and 80 (crew), the walk starts at 300, passes over 120 and ends at 80.
  // The team of the starting candidate is not looked at until the end.
  eng::Instance* pick = rt.furthest(own.x, own.y, kind);
  if (!pick) return nullptr;
  eng::Instance* const furthest = pick;
  for (eng::Instance* c : rt.instances(kind))
    if (distance(own, *c) < distance(own, *pick) && candidate_team(rt, *c) != skip_team) pick = c;
  // Still holding the starting candidate means that nothing nearer was allowed, so its own team
  // decides now.
  if (pick == furthest && candidate_team(rt, *pick) == skip_team) return nullptr;
  return pick;
}

}  // namespace

// Picks a candidate and a range by the own player's team and the mode, then puts all of them
// through the same range and sight test. A team that matches no branch leaves pick null and ends
// as no_target.
eng::InstanceId find_act_target(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  eng::Instance* own = rt.first(kinds::Player);
  eng::Instance* ctl = find_controller(rt);
  if (!own || !ctl || rt.room_name() == rm_lobby) return no_target;
  if (!rt.exists_kind(kinds::OtherPlayer) && !rt.exists_kind(kinds::DummyPlayer)) return no_target;
  ControllerFields& c = controller_fields(*ctl);
  // own_player_killed clears this flag outside infected mode, which also ends the search for
  // targets.
  if (!c.enable_button_2) return no_target;
  eng::Instance* pick = nullptr;
  double range = 0;
  if (s.team == game::team_imposter) {
    pick = walk_candidates(rt, *own, s.online ? kinds::OtherPlayer : kinds::DummyPlayer, game::team_imposter);
    range = c.kill_distance;
  } else if (s.team == game::team_crew && infected_mode(s)) {
    pick = walk_candidates(rt, *own, kinds::OtherPlayer, game::team_crew);
    // Knife range follows the light: a light_distance of 300 lets a survivor throw at targets
    // nearer than 150.
    range = s.light_distance / 2;
  } else if (s.team == game::team_crew) {
    // Bodies have no team to skip, so the plain nearest one will do.
    pick = rt.nearest(own->x, own->y, kinds::DeadPlayer);
    range = report_range;
  }
  // The null test must come first because the others dereference pick. The range is exclusive: a
  // target exactly at the limit is refused.
  if (!pick || !(distance(*own, *pick) < range) || !clear_line(rt, *own, *pick)) return no_target;
  return pick->id;
}

// Act ------------------------------------------------------------------------------------

namespace {

// Puts the own player on the victim's spot. The kill functions call it while the victim still
// exists, since its position is read here.
void stop_on(eng::Runtime& rt, const eng::Instance& at) {
  if (eng::Instance* p = rt.first(kinds::Player)) {
    p->x = at.x;
    p->y = at.y;
  }
  stop_player(rt);
}

void set_cooldown(eng::Runtime& rt) {
  const game::State& s = game::state(rt);
  // Outside infected mode the setting is scaled by 60, so a kill_cooldown of 25 gives 1500.
  // Infected mode ignores the setting and uses 180.
  if (eng::Instance* ctl = find_controller(rt))
    controller_fields(*ctl).time_to_kill = infected_mode(s) ? 180 : s.kill_cooldown * 60;
}

// Carries out the killer's side at once, then announces the victim by name; the other clients
// apply it through get_kill.
void kill_other(eng::Runtime& rt, eng::Instance& target) {
  game::State& s = game::state(rt);
  play(rt, "snd_kill_player");
  stop_on(rt, target);
  splatter_at(rt, target);
  // The dead sprite is worked out from the target's walk sprite, so this has to happen before the
  // target is destroyed. It travels as "colour" for user event 12 to read.
  if (eng::Instance* body = rt.try_create(kinds::DeadPlayer, target.x, target.y))
    sync_instance(rt, *body, game::is_full, {{"colour", dead_sprite_of(rt, target)}});
  set_cooldown(rt);
  // Copied now because the target may be gone by the time the message is sent.
  const std::string name = target.var("name").str();
  free_consoles_of(rt, static_cast<int64_t>(target.var("player_id").num()));
  // Infected mode leaves row and instance alone: get_kill refuses a victim whose row is no longer
  // team_crew, so changing the team here would get the kill dropped. Marking a row dead does no
  // such harm, as kill_refused looks at the victim's team and not at its dead flag.
  if (!infected_mode(s)) {
    const int row = row_of(s, name);
    if (row >= 0) s.players.set(col::dead, row, 1);
    rt.destroy(target);
  }
  if (game::ClientRoutines* cl = game::find_client_routines(rt))
    cl->cvn_p2p_send(game::p2p_kill, game::p2p_target_session, {eng::Value(name)});
}

// The counterpart of kill_other without a message: body sprite, row and instance are changed
// directly, and get_kill is called by hand.
void kill_dummy(eng::Runtime& rt, eng::Instance& dummy) {
  game::State& s = game::state(rt);
  play(rt, "snd_kill_player");
  stop_on(rt, dummy);
  splatter_at(rt, dummy);
  if (eng::Instance* body = rt.try_create(kinds::DeadPlayer, dummy.x, dummy.y)) body->sprite = dead_sprite_of(rt, dummy);
  const std::string name = dummy.var("username").str();
  set_cooldown(rt);
  const int row = row_of(s, name);
  if (infected_mode(s)) {
    // A missing hook or unknown sprite gives a negative number, and the dummy then keeps its walk
    // sprite.
    const int zombie = round_media(rt).sprite_number ? round_media(rt).sprite_number("spr_zombie_walk") : -1;
    if (zombie >= 0) dummy.sprite = zombie;
    if (row >= 0) s.players.set(col::team, row, game::team_imposter);
  } else {
    if (row >= 0) s.players.set(col::dead, row, 1);
    rt.destroy(dummy);
  }
  // Comes last so that the win checks count the row just changed. Offline, kill_refused returns
  // before it looks at the sender, so 0 will do.
  get_kill(rt, name, 0);
}

// Removes this client's copy of the body; the message itself carries no values, so it does not say
// which body was found.
void report_body(eng::Runtime& rt, eng::Instance& body) {
  rt.destroy(body);
  if (game::ClientRoutines* cl = game::find_client_routines(rt))
    cl->cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
}

}  // namespace

// Chooses the act from the target's kind and the own team. Range and clear line were settled by
// find_act_target and are not tested again; a pairing not listed here does nothing.
void act_on(eng::Runtime& rt, eng::Instance& target) {
  const game::State& s = game::state(rt);
  if (target.kind == kinds::OtherPlayer && s.team == game::team_imposter) kill_other(rt, target);
  else if (target.kind == kinds::OtherPlayer && s.team == game::team_crew && infected_mode(s)) throw_knife(rt, target);
  else if (target.kind == kinds::DummyPlayer) kill_dummy(rt, target);
  else if (target.kind == kinds::DeadPlayer) report_body(rt, target);
}

// Kill -----------------------------------------------------------------------------------

namespace {

// The name of a member by player id: the own player's, or the present
// player's as the client has it ("" for nobody).
std::string member_name(game::ClientRoutines& cl, int64_t id) {
  return id == cl.cvn_self_playerid() ? cl.cvn_self_name() : cl.cvn_other_get_string(id, "name");
}

// Online a kill is taken only when it could have happened: a living
// killer of team 1, a victim with a row who is not already of team 1 (in
// infected mode: still a survivor).
std::string kill_refused(eng::Runtime& rt, const std::string& victim, int64_t sender) {
  // Returns the reason for refusing, which get_kill logs, or an empty string when the kill may go
  // ahead.
  game::State& s = game::state(rt);
  const std::string room = rt.room_name();
  if (room != rm_map1 && room != rm_end) return "not in a round room";
  if (!has_round_columns(s)) return "no round columns";
  if (!s.online) return "";
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return "no client";
  const std::string killer_name = member_name(*cl, sender);
  // An empty name means that nobody has this id, so no row is searched for.
  const int killer = killer_name.empty() ? -1 : row_of(s, killer_name);
  if (killer < 0 || s.players.num(col::team, killer) != game::team_imposter || s.players.num(col::dead, killer) != 0)
    return "sender cannot kill";
  const int row = row_of(s, victim);
  if (row < 0) return "unknown victim";
  const double team = s.players.num(col::team, row);
  // In infected mode a repeated kill of someone already turned stops here, which keeps it from
  // resetting the clock again in win_checks.
  if (infected_mode(s) ? team != game::team_crew : team == game::team_imposter) return "victim cannot be killed";
  return "";
}

// Two outcomes: in infected mode the player changes team and respawns with the same instance,
// otherwise its row is marked dead and the instance destroyed. The destroy stays last because the
// splatter still needs the position.
void own_player_killed(eng::Runtime& rt, eng::Instance& own) {
  game::State& s = game::state(rt);
  eng::Instance* ctl = find_controller(rt);
  const bool infected = infected_mode(s);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (cl) reset_consoles_of(rt, cl->cvn_self_playerid());
  // A watcher killed at the cameras sees the main view again.
  for (eng::Instance* cam : rt.instances(kinds::SecurityCameras))
    if (use_state(*cam) == use_viewing) close_cameras(rt, *cam);
  if (ctl) {
    ControllerFields& c = controller_fields(*ctl);
    if (infected) c.time_to_kill = 180;
    else c.enable_joystick = c.enable_button_1 = c.enable_button_2 = 0;
  }
  // Offline the own row goes by the fixed name "Player", the same name apply_kill compares the
  // victim with.
  const int row = row_of(s, s.online && cl ? cl->cvn_self_name() : std::string("Player"));
  if (infected) {
    if (row >= 0) s.players.set(col::team, row, game::team_imposter);
    // The state's team must change along with the row: find_act_target picks targets by it, and
    // record_result decides by it between a win and a loss.
    s.team = game::team_imposter;
  } else if (row >= 0) {
    s.players.set(col::dead, row, 1);
    s.players.set(col::ally, row, 1);
  }
  RoundMedia& m = round_media(rt);
  if (m.stop_sound) m.stop_sound("snd_footsteps");
  play(rt, "snd_kill_player");
  splatter_at(rt, own);
  if (infected) {
    const int zombie = m.sprite_number ? m.sprite_number("spr_zombie_walk") : -1;
    if (zombie >= 0) own.sprite = zombie;
    spawnpoint(rt);
  } else {
    rt.destroy(own);
  }
}

void remote_victim(eng::Runtime& rt, eng::Instance& o, const std::string& victim) {
  game::State& s = game::state(rt);
  const bool infected = infected_mode(s);
  // A victim already listed gets no second notice.
  if (infected && s.players_infected.find(game::notice_col::name, eng::Value(victim)) < 0)
    s.players_infected.add_row({eng::Value(victim), eng::Value(game::notice_col::start_frames)});
  const int row = row_of(s, victim);
  if (row >= 0) {
    if (infected) {
      s.players.set(col::team, row, game::team_imposter);
    } else {
      s.players.set(col::dead, row, 1);
      s.players.set(col::ally, row, 1);
    }
  }
  free_consoles_of(rt, static_cast<int64_t>(o.var("player_id").num()));
  splatter_at(rt, o);
  // An infected player walks on, so its instance is kept.
  if (!infected) rt.destroy(o);
}

void apply_kill(eng::Runtime& rt, const std::string& victim, int64_t sender) {
  game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const std::string self = s.online && cl ? cl->cvn_self_name() : std::string("Player");
  eng::Instance* own = rt.first(kinds::Player);
  // Settled before own_player_killed runs, which may destroy own; after that call the loop uses
  // this flag and not the pointer.
  const bool own_victim = own && victim == self;
  if (own_victim) own_player_killed(rt, *own);
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) {
    const eng::Value pid = o->var("player_id");
    // Outside infected mode the dead player's view goes over to the killer, found by player id. In
    // infected mode the player respawns and keeps its own view.
    if (!infected_mode(s) && own_victim && pid.is_number() && static_cast<int64_t>(pid.num()) == sender)
      rt.view(0).follow = o->id;
    if (o->var("name").str() == victim) {
      remote_victim(rt, *o, victim);
      // The walk ends here, as remote_victim may just have destroyed this instance.
      break;
    }
  }
}

// imposters and crew count the living, while all and infected include dead rows. One living
// imposter, three living crew and one dead crew give imposters 1, crew 3, all 5, infected 1.
struct Counts {
  int imposters = 0, crew = 0, all = 0, infected = 0;
};
Counts count_rows(const game::State& s) {
  Counts n;
  for (int r = 0; r < s.players.height(); ++r) {
    const bool imposter = s.players.num(col::team, r) == game::team_imposter;
    ++n.all;
    if (imposter) ++n.infected;
    if (s.players.num(col::dead, r) == 1) continue;
    if (imposter) ++n.imposters;
    else ++n.crew;
  }
  return n;
}

void round_decided(eng::Runtime& rt) {
  // Also undoes the follow that apply_kill may have set a moment earlier.
  rt.view(0).follow = eng::no_instance;
  start_fade(rt);
}

void win_checks(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  const Counts n = count_rows(s);
  if (!infected_mode(s)) {
    // The round goes on while living crew outnumber living imposters: 2 against 1 continues, 1
    // against 1 is decided.
    if (n.crew > n.imposters) return;
    // Bodies are cleared and the result recorded once; a later kill in a decided round goes
    // straight to round_decided.
    if (s.result == game::result_none) {
      for (eng::Instance* body : rt.instances(kinds::DeadPlayer)) rt.destroy(*body);
      record_result(rt, game::result_imposters_won);
    }
    round_decided(rt);
    return;
  }
  // Every infection gives the survivors two more minutes.
  if (eng::Instance* ctl = find_controller(rt); ctl && rt.room_name() == rm_map1) {
    // The clock is set and not added to: with 0:40 left it stands at 2:00 afterwards.
    ControllerFields& c = controller_fields(*ctl);
    c.minutes = 2;
    c.seconds = 0;
    c.milliseconds = 0;
    c.clock_reset_frame = static_cast<int64_t>(rt.frame_count());
  }
  // Compared with all rows, dead ones included: with 6 rows, the fifth infected lets the round go
  // on and the sixth ends it.
  if (n.infected == n.all) {
    record_result(rt, game::result_imposters_won);
    round_decided(rt);
  }
}

}  // namespace

// Reached from the p2p handler and from kill_dummy. A refused kill changes nothing, and the win
// checks must follow apply_kill because they count the rows it writes.
void get_kill(eng::Runtime& rt, const std::string& victim, int64_t sender) {
  if (const std::string why = kill_refused(rt, victim, sender); !why.empty()) {
    rt.platform().debug("Dropped kill of " + victim + ": " + why);
    return;
  }
  apply_kill(rt, victim, sender);
  win_checks(rt);
}

// Result -------------------------------------------------------------------------------

void record_result(eng::Runtime& rt, int result) {
  game::State& s = game::state(rt);
  // The first result stands, so a round is saved as one win or one loss however often this is
  // called.
  if (s.result != game::result_none) return;
  s.result = result;
  // Any result other than result_imposters_won counts as a win for the crew.
  const int winners = result == game::result_imposters_won ? game::team_imposter : game::team_crew;
  if (s.team == winners) game::save_win(s, winners);
  else game::save_loss(s);
}

// Set-up ---------------------------------------------------------------------------------

void install_kills(eng::Runtime& rt) {
  // check_player and use_player belong together: the first yields the id of a target, the second
  // acts on the instance.
  RoundRoutines& r = round_routines(rt);
  r.check_object = find_use_target;
  r.use_map_object = use_object_now;
  r.check_player = find_act_target;
  r.use_player = act_on;
  r.draw_gui = hud;
  // install_knives skips kinds the runtime does not know, so define_round_kinds has to run before
  // this.
  install_knives(rt);
  // The handler receives the sender before the victim, while get_kill takes them the other way
  // round.
  game::p2p_handlers(rt).get_kill = [](eng::Runtime& rt2, int64_t sender, const std::string& victim) {
    get_kill(rt2, victim, sender);
  };
  game::p2p_handlers(rt).sync_time = [](eng::Runtime& rt2, int64_t, double minutes, double seconds, int kind) {
    sync_time(rt2, minutes, seconds, kind);
  };
}

}  // namespace world
