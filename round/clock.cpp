// The round clock: its count (a clock second is 61 frames: the counter
// runs 60 down to 0, then ticks), what happens when it runs out, the
// clock sent to each other member every tick, the take-over of a peer's
// lower clock, and its drawing.
//
//   count      round_timer's counting, ticking, running out and sending
//   draw       the clock's text, red and blinking in the last ten seconds
//   sync       sync_time and the checks on a p2p_time
#include <cmath>
#include <string>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

namespace {

bool clock_paused(eng::Runtime& rt, const ControllerFields& c) {
  return rt.exists_kind(kinds::Fade) || c.enable_vote_result || c.enable_chat_window || c.minutes == -1;
}

void report(eng::Runtime& rt) {
  const game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (s.online && cl) cl->cvn_p2p_send(game::p2p_report, game::p2p_target_session, {});
  else get_report(rt);
}

void run_out(eng::Runtime& rt, ControllerFields& c) {
  c.minutes = c.seconds = c.milliseconds = -1;
  // In infected mode the survivors have lasted the round.
  if (game::state(rt).mode == game::mode_infected) {
    record_result(rt, game::result_crew_won);
    start_fade(rt);
  }
  report(rt);
}

void send_clock(eng::Runtime& rt, const ControllerFields& c) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!game::state(rt).online || !cl) return;
  const int members = cl->cvn_session_player_count(cl->cvn_session_current_id());
  for (int i = 0; i <= members - 2; ++i) {
    const int64_t other = cl->cvn_other_find(i);
    if (other == 0) continue;
    const int64_t id = cl->cvn_other_find_by_name(cl->cvn_other_get_string(other, "name"));
    if (id != -1) cl->cvn_p2p_send(game::p2p_time, id, {eng::Value(c.minutes), eng::Value(c.seconds), eng::Value(1)});
  }
}

void tick(eng::Runtime& rt, ControllerFields& c) {
  c.milliseconds = 60;
  if (c.seconds > 0) c.seconds -= 1;
  // A whole minute is never shown: 1:01 is followed by 0:59.
  if (c.seconds == 0 && c.minutes > 0) {
    c.seconds = 59;
    c.minutes -= 1;
  }
  if (c.minutes == 0 && c.seconds == 0) run_out(rt, c);
  else send_clock(rt, c);
}

}  // namespace

// Count ------------------------------------------------------------------------------

void count_round_clock(eng::Runtime& rt, ControllerFields& c) {
  if (clock_paused(rt, c)) return;
  if (c.milliseconds > 0) c.milliseconds -= 1;
  else tick(rt, c);
}

// Draw -------------------------------------------------------------------------------

std::string clock_text(const ControllerFields& c) {
  const int m = static_cast<int>(c.minutes), s = static_cast<int>(c.seconds), f = static_cast<int>(c.milliseconds);
  return std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s) + ":" + (f == 60 ? "00" : std::to_string(f));
}

bool clock_red(const ControllerFields& c) { return c.minutes == 0 && c.seconds <= 10; }

// In the last ten seconds the clock is off on the frames around each tick.
bool clock_shown(const ControllerFields& c) {
  if (c.minutes > 0 || c.seconds > 10) return true;
  return c.milliseconds > 0 && c.milliseconds != 60;
}

void round_timer(eng::Runtime& rt, eng::Instance& controller) {
  ControllerFields& c = controller_fields(controller);
  if (clock_paused(rt, c)) return;
  count_round_clock(rt, c);
  if (c.minutes == -1 || !clock_shown(c)) return;
  game::State& s = game::state(rt);
  if (!s.drawing.renderer) return;
  eng::Renderer& r = *s.drawing.renderer;
  r.set_font(s.drawing.fnt_Arial);
  r.set_halign(eng::HAlign::left);
  r.set_valign(eng::VAlign::top);
  r.set_colour(clock_red(c) ? eng::Colour{0x0000FF} : eng::c_white);
  game::draw_text_outline(r, 12, 8, clock_text(c), 1, eng::c_black, 8, 0.4, 0.4);
  r.set_colour(eng::c_white);
}

// Sync -------------------------------------------------------------------------------

namespace {

bool whole_in(double v, double low, double high) { return std::isfinite(v) && v == std::floor(v) && v >= low && v <= high; }

}  // namespace

bool p2p_time_taken(double minutes, double seconds, int kind) {
  if (kind == 1) return whole_in(minutes, 0, 5) && whole_in(seconds, 0, 59);
  if (kind == 2) return minutes == 0 && whole_in(seconds, 0, 10);
  return false;
}

void sync_time(eng::Runtime& rt, double minutes, double seconds, int kind) {
  eng::Instance* ctl = find_controller(rt);
  if (!ctl || rt.room_name() != rm_map1 || game::state(rt).players.width() < game::players_col::round_width) return;
  if (!p2p_time_taken(minutes, seconds, kind)) return;
  ControllerFields& c = controller_fields(*ctl);
  const bool meeting = c.enable_chat_window != 0;
  const bool just_reset =
      c.clock_reset_frame >= 0 && static_cast<int64_t>(rt.frame_count()) - c.clock_reset_frame < clock_reset_grace;
  if (kind == 1 && !meeting && c.minutes >= 0 && !just_reset) {
    // Whole times compared; the lower clock is taken whole and in phase.
    if (minutes * 60 + seconds < c.minutes * 60 + c.seconds) {
      c.minutes = minutes;
      c.seconds = seconds;
      c.milliseconds = 60;
    }
  } else if (kind == 2 && meeting) {
    if (seconds < c.vote_seconds && c.vote_seconds > 0) {
      c.vote_seconds = seconds;
      c.vote_milliseconds = 60;
    }
  }
}

}  // namespace world
