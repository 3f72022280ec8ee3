// Meetings and votes: a reported body or the round clock opens a meeting in
// which every living player votes to eject a suspect or to skip; the votes
// are revealed one by one, and the outcome is typed out on a black overlay
// and carried out, which can decide the round.
//
//   rows        the players rows: finding, presence, the living, widening
//   opening     get_report
//   votes       get_vote, get_result
//   input       vote_window
//   window      handle_vote: rows, selection, the vote clock, the reveal,
//               "Continuing"
//   outcome     meeting_outcome, result_vote and carrying the outcome out
//   set-up      install_meetings
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/core.h"
#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "lighting/lighting.h"
#include "round/drawing_parts.h"
#include "round/round.h"

namespace world {

namespace {

namespace col = game::players_col;

// Colour numbers hold red in the lowest byte, so 255 is pure red and 65280 (0x00FF00) pure green.
constexpr eng::Colour red = 255, lime = 65280, grey = 0x808080;
// A row's plate reaches 97 px to each side of its centre. With the centres 103 px from the middle
// of the view, the plates span 6 to 200 px on either side, which leaves a 12 px gap between the
// columns.
constexpr double tap_half_width = 97, button_size = 24;

// Rows -------------------------------------------------------------------------------------

bool meeting_columns(const game::State& s) { return s.players.width() >= col::voter_colours; }

// A negative result means that no row has the name. A row number holds only until the next sort of
// the table, so code that crosses a sort has to look the name up again.
int row_named(const game::State& s, const std::string& name) {
  return s.players.find(col::name, eng::Value(name));
}

// The offline name must match the one confirm_vote passes to get_vote, or the own vote would find
// no row.
std::string own_name(eng::Runtime& rt) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  return game::state(rt).online && cl ? cl->cvn_self_name() : std::string("Player");
}

bool dead(const game::State& s, int row) { return s.players.num(col::dead, row) == 1; }

// Online a row is present when its player is the own one or another
// present member; offline every row is.
bool present(eng::Runtime& rt, int row) {
  // Online without client routines no row counts as present.
  const game::State& s = game::state(rt);
  if (!s.online) return true;
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const std::string name = s.players.get(col::name, row).str();
  return cl && (name == cl->cvn_self_name() || cl->cvn_other_find_by_name(name) != -1);
}

// A player who has left still counts as living until some step sets the dead column for that row,
// as prepare_rows and vote_clock_out do.
int living_rows(const game::State& s) {
  int n = 0;
  for (int r = 0; r < s.players.height(); ++r) n += dead(s, r) ? 0 : 1;
  return n;
}

int voted_rows(const game::State& s) {
  int n = 0;
  for (int r = 0; r < s.players.height(); ++r) n += s.players.num(col::voted, r) == 1 ? 1 : 0;
  return n;
}

void play(eng::Runtime& rt, std::string_view sound) {
  RoundMedia& m = round_media(rt);
  if (m.play_sound) m.play_sound(sound, 10, false, game::state(rt).sound);
}

void inputs_on(ControllerFields& c, int on) { c.enable_button_1 = c.enable_button_2 = c.enable_joystick = on; }

// The alpha is also the state of the two buttons: vote_window accepts a tap on them only while it
// is 1. The choice in vote_for is left as it is.
void hide_buttons(ControllerFields& c) { c.button_vote_alpha = 0; }

// Where a meeting may act at all: on the map, with the round's columns,
// while the round is undecided.
eng::Instance* meeting_controller(eng::Runtime& rt) {
  // The round's result is not tested here. get_report, get_vote and get_result each compare it
  // themselves, because the infected mode lets a report through after the round is decided.
  const game::State& s = game::state(rt);
  if (rt.room_name() != rm_map1 || s.players.width() < col::round_width) return nullptr;
  return find_controller(rt);
}

}  // namespace

// Opening ----------------------------------------------------------------------------------

namespace {

// Departed members count as dead, living rows go first, and the meeting's
// 3 + N columns are added.
void prepare_rows(eng::Runtime& rt) {
  // The order matters: absent rows have to be marked dead before the sort, or they would stay
  // among the living rows. The sort moves rows, so row numbers taken before this call are no
  // longer valid.
  game::State& s = game::state(rt);
  if (s.online)
    for (int r = 0; r < s.players.height(); ++r)
      if (!present(rt, r)) {
        s.players.set(col::dead, r, 1);
        if (s.players.num(col::team, r) == game::team_crew) s.players.set(col::ally, r, 1);
      }
  s.players.sort(col::dead, true);
  // The width depends on the number of players: 8 rows add 11 columns. back_to_play cuts the table
  // to round_width again.
  s.players.resize(col::round_width + 3 + s.players.height(), s.players.height());
}

// Without a Player instance nothing happens. The sprite changes only if a "walk" sibling of the
// current one is found; otherwise it keeps what it wears.
void own_player_back(eng::Runtime& rt) {
  eng::Instance* p = rt.first(kinds::Player);
  if (!p) return;
  const PlayerFields& f = player_fields(*p);
  p->x = f.start_xpos;
  p->y = f.start_ypos;
  stop_player(rt);
  p->visible = true;
  const int walk = sprite_sibling(rt, p->sprite, "head", "walk");
  if (walk >= 0) p->sprite = walk;
}

}  // namespace

void get_report(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  eng::Instance* ctl = meeting_controller(rt);
  if (!ctl) return;
  ControllerFields& c = controller_fields(*ctl);
  // A report during a meeting is dropped. Letting it through would sort the rows and restart the
  // vote clock while votes are being taken.
  if (c.enable_chat_window) return;
  const bool infected = s.mode == game::mode_infected;
  // A late report of a decided round opens nothing (the infected mode's
  // own clock still sounds its alarm).
  if (s.result != game::result_none && !infected) return;
  play(rt, "snd_vote_alarm");
  RoundMedia& m = round_media(rt);
  if (m.stop_sound) m.stop_sound("snd_footsteps");
  if (infected) {
    // No meetings in infected mode: a report is the survivors' win, with
    // no statistics written here.
    if (s.result == game::result_none) {
      // Setting the result first means that later reports in this mode still sound the alarm but
      // do not start the fade again.
      s.result = game::result_crew_won;
      start_fade(rt);
    }
    return;
  }
  prepare_rows(rt);
  // From here get_vote and get_result accept messages; before this flag is set they ignore them.
  // close_window clears it.
  c.enable_chat_window = 1;
  inputs_on(c, 0);
  c.vote_milliseconds = 60;
  c.vote_seconds = 10;
  // The round clock stays at -1 until back_to_play gives it new values.
  c.minutes = c.seconds = -1;
  own_player_back(rt);
  for (eng::Instance* body : rt.instances(kinds::DeadPlayer)) rt.destroy(*body);
  reset_objects(rt);
}

// Votes -----------------------------------------------------------------------------------

namespace {

// vote_end is the phase of the window: 0 while votes are taken, 1 during the reveal, -1 for the
// countdown after it. handle_vote picks its step by this value.
void end_voting(ControllerFields& c) {
  c.vote_end = 1;
  c.enable_chat_log = 0;
  hide_buttons(c);
}

// The voted row, or -1 for a skip; -2 when the vote names nothing that
// can be voted for (an unknown name, a dead row, any other number).
int voted_row(const game::State& s, const eng::Value& voted) {
  // The only number accepted is -1, the skip. A suspect has to come by name, which is why
  // confirm_vote turns the selected row number into a name first.
  if (voted.is_number()) return voted.num() == -1 ? -1 : -2;
  const int row = row_named(s, voted.str());
  return row >= 0 && !dead(s, row) ? row : -2;
}

}  // namespace

// Both the network handler and the offline confirm_vote end here, so the rules for a valid vote
// are kept in one place. A vote outside an open voting phase is dropped without a trace.
void get_vote(eng::Runtime& rt, const std::string& voter, const eng::Value& voted) {
  game::State& s = game::state(rt);
  eng::Instance* ctl = meeting_controller(rt);
  if (!ctl || s.result != game::result_none || !meeting_columns(s)) return;
  ControllerFields& c = controller_fields(*ctl);
  if (!c.enable_chat_window || c.vote_end != 0) return;
  // One vote per living row, for a skip or a living row.
  const int from = row_named(s, voter);
  // A repeated vote from the same name is ignored, so the first one stands.
  if (from < 0 || dead(s, from) || s.players.num(col::voted, from) == 1) return;
  const int to = voted_row(s, voted);
  // This test comes before the voted flag is set, so an invalid vote does not use up the voter's
  // turn.
  if (to == -2) return;
  s.players.set(col::voted, from, 1);
  const eng::Value colour = s.players.get(col::colour, from);
  if (to == -1) {
    s.players.set(col::voted_skip, from, 1);
  } else {
    // The count decides the outcome, while the voter columns only feed the reveal, so a vote
    // counts even if no free column is left for its colour.
    s.players.set(col::votes_received, to, s.players.num(col::votes_received, to) + 1);
    // The first empty voter column; nothing is written past the last one.
    for (int k = col::voter_colours; k < s.players.width(); ++k)
      if (s.players.num(k, to) == 0) {
        // Cells fill from the left: the third vote against a row lands in voter_colours + 2 and is
        // shown at reveal step 2. A 0 marks a free cell.
        s.players.set(k, to, colour);
        break;
      }
  }
  // Offline the player's single vote is enough to close the voting.
  if (voted_rows(s) >= living_rows(s) || !s.online) end_voting(c);
}

// This moves voting on to the reveal and does nothing in a later phase, so a late or repeated
// message cannot restart the reveal.
void get_result(eng::Runtime& rt) {
  eng::Instance* ctl = meeting_controller(rt);
  if (!ctl || game::state(rt).result != game::result_none) return;
  ControllerFields& c = controller_fields(*ctl);
  if (c.enable_chat_window && c.vote_end == 0) c.vote_end = 1;
}

// Window geometry --------------------------------------------------------------------------

namespace {

// The 5 px are the gap below a plate. Code that needs the plate alone takes them off again:
// draw_row ends its shade at line - 5 and centres its icons with -2.5.
double line_height(eng::Runtime& rt) { return draw::sprite_height(rt, "spr_player_tag") + 5; }

bool released_over(eng::Runtime& rt, double x, double y, double w, double h) {
  return draw::released_in(rt, x, y, x + w, y + h);
}

}  // namespace

// Rows fill two columns from left to right, and x is the centre of the plate. Row 5 is odd, so it
// stands in the right column, and 5 / 2 = 2 puts it on the third line, at 70 + 2 line heights.
MeetingRowPlace meeting_row_place(eng::Runtime& rt, double vw, int row) {
  const double x = row % 2 == 0 ? vw / 2 - 103 : vw / 2 + 103;
  return {x, 70 + (row / 2) * line_height(rt)};
}

// Input ------------------------------------------------------------------------------------

namespace {

void confirm_vote(eng::Runtime& rt, ControllerFields& c) {
  const game::State& s = game::state(rt);
  hide_buttons(c);
  // Any value but 0 blocks further choices in select_row and vote_window. reveal sets it to -1,
  // which blocks as well, and close_window resets it.
  c.vote_committed = 1;
  // Until now vote_for held a row number, or -1 for a skip. A skip keeps its number; a suspect
  // becomes a name, after which selected() no longer matches any row.
  if (!(c.vote_for.is_number() && c.vote_for.num() == -1))
    c.vote_for = s.players.get(col::name, static_cast<int>(c.vote_for.num()));
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (s.online && cl)
    cl->cvn_p2p_send(game::p2p_vote, game::p2p_target_session, {eng::Value(cl->cvn_self_name()), c.vote_for});
  else
    get_vote(rt, "Player", c.vote_for);
}

}  // namespace

// Taps on the chat, confirm, cancel and skip buttons are handled first, then handle_vote deals
// with taps on rows and draws. The flags set here therefore decide whether the same release may
// still select a row.
void vote_window(eng::Runtime& rt, eng::Instance& controller) {
  game::State& s = game::state(rt);
  ControllerFields& c = controller_fields(controller);
  const double vw = c.vw;
  c.mouse_pressed = rt.input().mouse_held(eng::MouseButton::left) ? 1 : 0;
  if (s.online && !c.enable_pause_menu && released_over(rt, vw / 2 + 165, 35, 33, 26)) {
    c.chat_new = 0;
    c.enable_chat_log = c.enable_chat_log ? 0 : 1;
  }
  const int own = row_named(s, own_name(rt));
  // The chat toggle above has already run, so a release that opens the log cannot also act on the
  // vote.
  const bool may_act = rt.input().mouse_released(eng::MouseButton::left) && !c.enable_pause_menu &&
                       !c.enable_chat_log && own >= 0 && !dead(s, own);
  if (may_act) {
    const bool shown = c.button_vote_alpha == 1;
    // each_row draws the buttons with the same offsets (40 and 70 across, 2 down), so the two
    // places have to change together.
    const double bx = c.button_vote_xpos, by = c.button_vote_ypos;
    if (shown && released_over(rt, bx + 40, by + 2, button_size, button_size)) {
      confirm_vote(rt, c);
    } else if (shown && released_over(rt, bx + 70, by + 2, button_size, button_size)) {
      // The cancel button lies within the row's plate: it ends at 70 + 24 = 94 px from the centre,
      // the plate at 97. Marking the mouse as pressed keeps select_row from choosing the row again
      // on the same release.
      c.mouse_pressed = 1;
      hide_buttons(c);
    } else if (!c.vote_committed && !c.mouse_pressed && draw::released_in(rt, vw / 2 - 200, 260, vw / 2 - 83, 285)) {
      c.button_vote_alpha = 1;
      c.button_vote_xpos = vw / 2 - 110;
      c.button_vote_ypos = 260;
      // -1 stands for the skip because 0 is a real row.
      c.vote_for = -1;
    }
  }
  handle_vote(rt, controller);
}

// Window ------------------------------------------------------------------------------------

namespace {

// Built anew by handle_vote on each call, so the own row number is looked up again after any sort.
struct Meeting {
  eng::Runtime& rt;
  game::State& s;
  ControllerFields& c;
  int own;  // the own row, -1 none
  double line;
};

// The type test comes first because a confirmed vote holds a name instead of a number.
bool selected(const ControllerFields& c, int row) { return c.vote_for.is_number() && c.vote_for.num() == row; }

// A row can be chosen only by a living player, before confirming, and only if it is present,
// living, not the own one and not flagged as an ally. Choosing another row simply moves the
// buttons there.
void select_row(Meeting& m, int row, const MeetingRowPlace& at) {
  const game::State& s = m.s;
  ControllerFields& c = m.c;
  if (!released_over(m.rt, at.x - tap_half_width, at.y, 2 * tap_half_width, m.line)) return;
  if (c.enable_pause_menu || c.enable_chat_log || m.own < 0 || dead(s, m.own) || c.mouse_pressed) return;
  if (row == m.own || !present(m.rt, row) || c.vote_committed || dead(s, row) || s.players.num(col::ally, row) == 1)
    return;
  c.button_vote_alpha = 1;
  c.button_vote_xpos = at.x;
  c.button_vote_ypos = at.y;
  c.vote_for = row;
}

// The colour column holds a sprite number. Anything that is not a known colour head gives -1, and
// the callers then draw no head.
int head_of(Meeting& m, int row) {
  const eng::Value& v = m.s.players.get(col::colour, row);
  const int head = v.is_number() ? static_cast<int>(v.num()) : -1;
  return is_colour_head(m.rt, head) ? head : -1;
}

void draw_row(Meeting& m, int row, const MeetingRowPlace& at) {
  const game::State& s = m.s;
  eng::Runtime& rt = m.rt;
  // The middle of the plate without the gap: line / 2 - 2.5 is half the sprite's height.
  const double mid = at.y + m.line / 2 - 2.5;
  draw::named(rt, "spr_player_tag", 0, at.x, at.y);
  // Red needs both the row and the local player to be imposters, so crew members see every name in
  // white.
  const bool fellow = s.players.num(col::team, row) == game::team_imposter && s.team == game::team_imposter;
  draw::text(rt, at.x - 62, at.y + 1, shown_name(s.players.get(col::name, row).str()), 0.4,
             fellow ? red : eng::c_white);
  // Ranks outside 0 to 4 are pulled to the nearest end, so a rank of 9 shows frame 4.
  const int rank = static_cast<int>(std::clamp(s.players.num(col::rank, row), 0.0, 4.0));
  draw::sprite_ext(rt, draw::sprite_number(rt, "spr_star_rank"), rank, at.x + 82, mid, 0.7, 0.7);
  const int head = head_of(m, row);
  if (head >= 0) draw::sprite_ext(rt, head, 0, at.x - 80, mid, -0.4, 0.4);
  if (dead(s, row)) draw::named(rt, "spr_cross", 0, at.x - 80, mid);
  if (s.online && game::state(rt).drawing.renderer) {
    eng::Renderer& r = *game::state(rt).drawing.renderer;
    // A dead or absent row is shaded black even if it is also an ally; lime is for allies still in
    // the meeting.
    const bool gone = !present(rt, row) || dead(s, row);
    if (gone || s.players.num(col::ally, row) == 1) {
      r.set_colour(gone ? eng::c_black : lime);
      r.set_alpha(0.5);
      r.draw_rectangle(at.x - tap_half_width, at.y, at.x + tap_half_width, at.y + m.line - 5, false);
      r.set_alpha(1);
      r.set_colour(eng::c_white);
    }
  }
}

// The icon of reveal step j: small once revealed, pulsing while it is.
double icon_scale(const ControllerFields& c, int j) {
  // With vote_results at 2, steps 0 and 1 stay at 0.2, step 2 pulses and later steps get 0, which
  // the callers take as not to be drawn.
  if (j < c.vote_results) return 0.2;
  if (j == c.vote_results) return c.vote_icon_size;
  return 0;
}

// The column offset j is also the reveal step, so the first voters of all rows appear together,
// then the second ones, each 12 px further right.
void draw_voters(Meeting& m, int row, const MeetingRowPlace& at) {
  const double y = at.y + 22;
  for (int j = 0; col::voter_colours + j < m.s.players.width(); ++j) {
    const eng::Value& v = m.s.players.get(col::voter_colours + j, row);
    if (v.num() == 0) continue;
    const double scale = icon_scale(m.c, j);
    const int head = is_colour_head(m.rt, static_cast<int>(v.num())) ? static_cast<int>(v.num()) : -1;
    if (scale > 0 && head >= 0) draw::sprite_ext(m.rt, head, 0, at.x - 40 + 12.0 * j, y, scale, scale);
  }
  // Row j's skip is revealed at step j.
  if (m.s.players.num(col::voted_skip, row) == 1) {
    const double scale = icon_scale(m.c, row);
    const int head = head_of(m, row);
    if (scale > 0 && head >= 0) draw::sprite_ext(m.rt, head, 0, m.c.vw / 2 - 70 + 12.0 * row, 270, scale, scale);
  }
}

void each_row(Meeting& m) {
  game::State& s = m.s;
  ControllerFields& c = m.c;
  const int spr_buttons = draw::sprite_number(m.rt, "spr_tag_buttons");
  for (int row = 0; row < s.players.height(); ++row) {
    const MeetingRowPlace at = meeting_row_place(m.rt, c.vw, row);
    // If the selected player leaves, the choice is dropped. The -1 left behind is the skip value,
    // but with the buttons hidden it cannot be confirmed by accident.
    if (s.online && !present(m.rt, row) && selected(c, row)) {
      c.vote_for = -1;
      hide_buttons(c);
    }
    select_row(m, row, at);
    draw_row(m, row, at);
    // During voting a mark shows who has voted; for whom is shown only once the reveal begins.
    if (c.vote_end == 0) {
      if (s.players.num(col::voted, row) == 1) draw::named(m.rt, "spr_voted", 0, at.x + 60, at.y + m.line / 2 - 2.5);
    } else {
      draw_voters(m, row, at);
    }
  }
  // Drawn after the loop so that the buttons lie on top of all the rows.
  draw::sprite_ext(m.rt, spr_buttons, 1, c.button_vote_xpos + 40, c.button_vote_ypos + 2, 1, 1, eng::c_white,
                   c.button_vote_alpha);
  draw::sprite_ext(m.rt, spr_buttons, 0, c.button_vote_xpos + 70, c.button_vote_ypos + 2, 1, 1, eng::c_white,
                   c.button_vote_alpha);
  const bool own_alive = m.own >= 0 && !dead(s, m.own);
  if (c.vote_end != 0) draw::named(m.rt, "spr_log_buttons_large", 5, c.vw / 2 - 200, 260);
  else if (!c.vote_committed && own_alive) draw::named(m.rt, "spr_log_buttons_large", 0, c.vw / 2 - 200, 260);
}

// The 61-frame clock second of the vote clock and the countdown; true on
// the frame it reaches 0.
bool vote_clock_tick(ControllerFields& c) {
  // Counting from 60 to 0 takes 60 calls and the next call takes the second off. The 10 seconds of
  // a vote thus last 610 calls and the 5 seconds of "Continuing" 305.
  if (c.vote_milliseconds > 0) {
    c.vote_milliseconds -= 1;
  } else {
    c.vote_milliseconds = 60;
    c.vote_seconds -= 1;
  }
  return c.vote_seconds <= 0;
}

void for_each_other(eng::Runtime& rt, const std::function<void(game::ClientRoutines&, int64_t)>& fn) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return;
  const int members = cl->cvn_session_player_count(cl->cvn_session_current_id());
  // The session count includes the own player, so 5 members give the indices 0 to 3.
  for (int i = 0; i <= members - 2; ++i) {
    const int64_t other = cl->cvn_other_find(i);
    if (other == 0) continue;
    const int64_t id = cl->cvn_other_find_by_name(cl->cvn_other_get_string(other, "name"));
    if (id != -1) fn(*cl, id);
  }
}

// The own clock ran out: every present other member listed gets the
// word, every absent row counts as dead.
void vote_clock_out(Meeting& m) {
  // The own window closes its voting first, even if no message can be sent. On the receiving side
  // the message reaches get_result, which starts the reveal there.
  end_voting(m.c);
  if (!m.s.online) return;
  game::ClientRoutines* cl = game::find_client_routines(m.rt);
  if (!cl) return;
  for (int row = 0; row < m.s.players.height(); ++row) {
    const std::string name = m.s.players.get(col::name, row).str();
    if (name == cl->cvn_self_name()) continue;
    const int64_t id = cl->cvn_other_find_by_name(name);
    if (id != -1) cl->cvn_p2p_send(game::p2p_result, id, {});
    else m.s.players.set(col::dead, row, 1);
  }
}

void voting(Meeting& m) {
  ControllerFields& c = m.c;
  // A member noticed gone after the others voted is dead from then on, so
  // every living player may have voted without a vote arriving.
  if (m.s.online && meeting_columns(m.s) && voted_rows(m.s) >= living_rows(m.s)) return end_voting(c);
  if (vote_clock_tick(c)) {
    vote_clock_out(m);
  } else if (m.s.online) {
    // While the clock runs, the own remaining seconds go out to the other members on every call.
    for_each_other(m.rt, [&](game::ClientRoutines& cl, int64_t id) {
      cl.cvn_p2p_send(game::p2p_time, id, {eng::Value(0), eng::Value(c.vote_seconds), eng::Value(2)});
    });
  }
  draw::text(m.rt, c.vw / 2 + 200, 260, game::language_text(m.s, 35) + ": " + std::to_string(static_cast<int>(c.vote_seconds)),
             0.4, eng::c_white, eng::HAlign::right, eng::VAlign::top, -1, true);
}

// Steps of 0.05 do not add up exactly in floating point, so a plain comparison with 0.4 could miss
// the turning point.
bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

void reveal(Meeting& m) {
  ControllerFields& c = m.c;
  c.vote_committed = -1;
  hide_buttons(c);
  // The size grows from 0.2 to 0.4 in four steps and shrinks back in four, which makes one pulse.
  // After close_window it starts at 0, and the clamp lifts it to 0.2 on the first call.
  c.vote_icon_size = std::clamp(c.vote_icon_size + c.vote_icon_scale * 0.05, 0.2, 0.4);
  if (near(c.vote_icon_size, 0.4)) c.vote_icon_scale = -1;
  // The direction has to be tested too, because the size is also 0.2 at the start of a pulse.
  if (near(c.vote_icon_size, 0.2) && c.vote_icon_scale == -1) {
    // With 3 votes, the ends of the first three pulses play the sound and raise vote_results to 3;
    // the end of the fourth pulse starts the countdown.
    if (c.vote_results >= voted_rows(m.s)) {
      c.vote_milliseconds = 60;
      c.vote_seconds = 5;
      c.vote_end = -1;
    } else {
      play(m.rt, "snd_vote_result");
      c.vote_results += 1;
      c.vote_icon_scale = 1;
    }
  }
}

void continuing(Meeting& m) {
  ControllerFields& c = m.c;
  // Once this flag is set, handle_vote no longer calls this function.
  if (vote_clock_tick(c)) c.enable_vote_result = 1;
  draw::text(m.rt, c.vw / 2 + 200, 260, game::language_text(m.s, 36) + ": " + std::to_string(static_cast<int>(std::max(0.0, c.vote_seconds))),
             0.4, eng::c_white, eng::HAlign::right, eng::VAlign::top, -1, true);
}

}  // namespace

void handle_vote(eng::Runtime& rt, eng::Instance& controller) {
  game::State& s = game::state(rt);
  ControllerFields& c = controller_fields(controller);
  Meeting m{rt, s, c, row_named(s, own_name(rt)), line_height(rt)};
  draw::named(rt, "spr_chat_window", 0, c.vw / 2, 160);
  draw::text(rt, c.vw / 2, 35, game::language_text(s, 34), 0.5, eng::c_white, eng::HAlign::centre, eng::VAlign::middle,
             -1, true);
  // Offline there is nobody to chat with: the button is grey and does nothing.
  draw::sprite_ext(rt, draw::sprite_number(rt, "spr_log_buttons"), c.chat_new, c.vw / 2 + 165, 35, 1, 1,
                   s.online ? eng::c_white : grey);
  if (meeting_columns(s)) each_row(m);
  // Rows are drawn before this step, so a phase that changes here shows in them from the next call
  // on.
  if (c.vote_end == 0) voting(m);
  else if (c.vote_end == 1) reveal(m);
  else if (c.vote_end == -1 && !c.enable_vote_result) continuing(m);
}

// Outcome ------------------------------------------------------------------------------------

Outcome meeting_outcome(game::State& s) {
  // The sort puts the most voted row first, and choose_outcome relies on finding the ejected
  // player in row 0.
  s.players.sort(col::votes_received, false);
  const double most = s.players.height() > 0 ? s.players.num(col::votes_received, 0) : 0;
  const double second = s.players.height() > 1 ? s.players.num(col::votes_received, 1) : 0;
  const double skips = s.players.column_sum(col::voted_skip);
  // The leader must beat both the runner-up and the skips outright. Votes of 3 and 2 with 1 skip
  // eject; 2 and 2 with 1 skip tie, as do 2 and 1 with 2 skips. With no votes at all everything is
  // 0, which is also a tie.
  if (second < most && skips < most) return Outcome::ejected;
  if (skips > most) return Outcome::skipped;
  return Outcome::tied;
}

namespace {

// Runs on every call while the overlay is fully black, so it may only do what can be repeated
// without harm. The icon's scale of 1 and size of 0 are the starting values for the next reveal.
void close_window(eng::Runtime& rt, ControllerFields& c) {
  c.enable_chat_window = 0;
  c.enable_chat_log = 0;
  c.vote_committed = 0;
  c.vote_milliseconds = 0;
  c.vote_seconds = 0;
  c.vote_end = 0;
  c.vote_for = 0;
  c.vote_results = 0;
  c.vote_icon_scale = 1;
  c.vote_icon_size = 0;
  for (eng::Instance* k : rt.instances(game::kinds::Keyboard)) rt.destroy(*k);
}

void choose_outcome(eng::Runtime& rt, ControllerFields& c) {
  game::State& s = game::state(rt);
  switch (meeting_outcome(s)) {
    case Outcome::ejected: {
      // player_voted is filled only for an ejection; carry_out takes an empty name to mean that
      // nobody leaves.
      c.player_voted = s.players.get(col::name, 0).str();
      // Only a row of team 1 was an imposter; team 0 is carried out as crew.
      c.result = c.subtext[s.players.num(col::team, 0) == game::team_imposter ? 0 : 1];
      c.pretext = shown_name(c.player_voted) + c.result;
      break;
    }
    case Outcome::skipped:
      c.result = c.pretext = c.subtext[2];
      break;
    case Outcome::tied:
      c.result = c.pretext = c.subtext[3];
      break;
  }
}

void remove_ejected(eng::Runtime& rt, const std::string& name) {
  game::State& s = game::state(rt);
  // The row is searched by name, since the sort in meeting_outcome has moved the rows.
  const int row = row_named(s, name);
  if (row >= 0) s.players.set(col::dead, row, 1);
  if (name == own_name(rt)) {
    // The camera is handed to another player before the own instance is destroyed. If there is
    // none, the view keeps its old target.
    if (eng::Instance* other = rt.first(kinds::OtherPlayer)) rt.view(0).follow = other->id;
    if (eng::Instance* p = rt.first(kinds::Player)) rt.destroy(*p);
    return;
  }
  const int kind = s.online ? kinds::OtherPlayer : kinds::DummyPlayer;
  const char* var = s.online ? "name" : "username";
  for (eng::Instance* o : rt.instances(kind))
    if (o->var(var).str() == name) rt.destroy(*o);
}

void carry_out(eng::Runtime& rt, ControllerFields& c) {
  game::State& s = game::state(rt);
  // type_line tests this flag, so the finished line is acted on once, however long it stays on
  // screen.
  c.outcome_done = 1;
  const bool imposter_out = c.result == c.subtext[0] && !c.player_voted.empty();
  const bool crew_out = !imposter_out && !c.player_voted.empty();
  if (!imposter_out && !crew_out) {
    c.fade = -1;
    return;
  }
  remove_ejected(rt, c.player_voted);
  // Counted after the ejected row is marked dead, so that player is in neither number.
  int imposters = 0, crew = 0;
  for (int r = 0; r < s.players.height(); ++r) {
    if (dead(s, r)) continue;
    if (s.players.num(col::team, r) == game::team_imposter) ++imposters;
    else ++crew;
  }
  // Equal numbers are enough for the imposters: 2 crew against 2 imposters ends the round, 3
  // against 2 plays on. When the round is decided, fade is left alone and the overlay stays black.
  if (crew_out && crew <= imposters) {
    record_result(rt, game::result_imposters_won);
    start_fade(rt);
  } else if (imposter_out && imposters == 0) {
    record_result(rt, game::result_crew_won);
    start_fade(rt);
  } else {
    c.fade = -1;
  }
}

// The timer serves both the pause between characters and the hold of the finished line. carry_out
// runs when the first hold ends, not when the last character appears.
void type_line(eng::Runtime& rt, ControllerFields& c) {
  if (c.timer > 0) c.timer -= game::sync_speed(rt.platform(), 1);
  if (c.timer <= 0) {
    if (c.text == c.pretext) {
      if (!c.outcome_done) carry_out(rt, c);
    } else {
      // The next whole character of the line.
      const size_t at = c.text.size();
      // Stepping by whole UTF-8 characters keeps a name with multi-byte letters from being cut in
      // the middle, which would leave invalid text on screen.
      const size_t next = eng::utf8_next(c.pretext, at);
      c.text += c.pretext.substr(at, next - at);
      c.timer = 6;
    }
    // Replaces the 6 set just above when the last character completes the line, so the full text
    // stays readable before the outcome is carried out.
    if (c.text == c.pretext) c.timer = 60;
  }
}

void back_to_play(eng::Runtime& rt, ControllerFields& c) {
  game::State& s = game::state(rt);
  c.enable_vote_result = 0;
  inputs_on(c, 1);
  c.fade = 1;
  c.timer = 60;
  c.text.clear();
  c.pretext.clear();
  // result_vote chooses an outcome only while result is empty, so this has to be cleared for the
  // next meeting.
  c.result.clear();
  c.player_voted.clear();
  c.outcome_done = 0;
  c.minutes = 0;
  c.seconds = 15;
  c.milliseconds = 60;
  if (s.team == game::team_imposter) c.time_to_kill = s.kill_cooldown * 60;
  lighting::create_surface(rt);
  lighting::free_surfaces(s);
  // The surface is freed only if it still exists; the handle is then set to -1, so it is not used
  // again.
  if (eng::Renderer* r = s.drawing.renderer; r && c.chatlog >= 0 && r->surface_exists(c.chatlog)) r->surface_free(c.chatlog);
  c.chatlog = -1;
  // Drops the meeting's columns together with all votes. The rows stay in the order of the vote
  // count.
  s.players.resize(col::round_width, s.players.height());
}

}  // namespace

void result_vote(eng::Runtime& rt, eng::Instance& controller) {
  ControllerFields& c = controller_fields(controller);
  // Tenths kept exact, so ten steps reach 1.
  c.a = std::clamp(std::round((c.a + c.fade * 0.1) * 10) / 10, 0.0, 1.0);
  if (c.a == 1) {
    close_window(rt, c);
    // The result stays filled until back_to_play, so the outcome is chosen and the table sorted
    // once per meeting.
    if (c.result.empty()) choose_outcome(rt, c);
    type_line(rt, c);
  }
  // Both tests are needed: only carry_out turns fade to -1, so an overlay at 0 that is not fading
  // out does not end the meeting.
  if (c.a == 0 && c.fade == -1) back_to_play(rt, c);
  eng::Renderer* r = game::state(rt).drawing.renderer;
  // Without a renderer the fade, the typing and the outcome above have still advanced; only the
  // drawing is left out.
  if (!r) return;
  r->set_colour(eng::c_black);
  r->set_alpha(c.a);
  r->draw_rectangle(0, 0, c.vw, c.vh, false);
  r->set_alpha(1);
  draw::text(rt, c.vw / 2, 160, c.text, 0.5, eng::c_white, eng::HAlign::centre, eng::VAlign::middle);
}

// Set-up ------------------------------------------------------------------------------------

void install_meetings(eng::Runtime& rt) {
  // Messages from other members run the same functions as local calls, so the checks inside those
  // functions apply to both.
  game::P2pHandlers& h = game::p2p_handlers(rt);
  h.get_report = [](eng::Runtime& r, int64_t) { get_report(r); };
  h.get_vote = [](eng::Runtime& r, int64_t, const std::string& voter, const eng::Value& voted) {
    get_vote(r, voter, voted);
  };
  h.get_result = [](eng::Runtime& r, int64_t) { get_result(r); };
}

}  // namespace world
