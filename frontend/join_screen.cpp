// A stand-in for the session browser until its lists are built: one row,
// the first game session the client's list holds, joined by a tap with the
// browser's own re-checks; Back, Escape, the spinner and the error panel
// as the browser has them.
//
//   create  last_session 0, the controls
//   step    Escape, Back, the error panel, all held while a join is pending
//   draw    Back, the row with its host and count and its tap, the chat and
//           player-list panels, spinner, panel
#include <string>

#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

namespace {

using screens::Control;

Control back_button(double vh) { return {18, vh - 48, 90, 27, eng::key::backspace}; }
Control close_icon(double vw) { return {vw / 2 + error_close_dx - 16.5, error_panel_y - 16.5, 33, 33, eng::key::escape}; }
constexpr double row_top = 85, row_bottom = 114, row_half_width = 140;

JoinFields& fields(eng::Instance& self) { return self.data_as<JoinFields>(); }

void join_create(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  JoinFields& f = fields(self);
  f = JoinFields{};
  f.vw = s.width;
  f.vh = s.height;
  s.last_session = 0;
  screens::add_control(rt, back_button(f.vh));
  screens::add_control(rt, close_icon(f.vw));
}

void join_step(eng::Runtime& rt, eng::Instance& self) {
  screens::destroy_players(rt);
  JoinFields& f = fields(self);
  if (f.spinner.load == 1 || screens::keyboard_open(rt)) return;
  State& s = state(rt);
  eng::Input& in = rt.input();
  if (in.key_released(eng::key::escape)) {
    f.sub_menu = 0;
    s.error = "";
  }
  if (f.sub_menu == 0 && in.key_released(eng::key::backspace)) {
    clear_grids(s);
    return screens::goto_room(rt, rm_team);
  }
  if (!s.error.empty()) f.sub_menu = 1;
}

// The first session of type 17 in the client's list; -1 for none.
int64_t first_game_session(ClientRoutines& client) {
  for (int i = 0; i < client.cvn_session_count(); ++i) {
    int64_t id = client.cvn_session_id(i);
    if (client.cvn_session_type(id) == session_game) return id;
  }
  return -1;
}

// The tap: a release over the row of a press that began there.
void tap_row(eng::Runtime& rt, JoinFields& f, ClientRoutines& client, int64_t session) {
  const eng::Input::Pointer& p = rt.input().pointer(0);
  const bool over = p.x >= f.vw / 2 - row_half_width && p.x <= f.vw / 2 + row_half_width && p.y >= row_top &&
                    p.y <= row_bottom;
  if (p.pressed && over) f.mouse_pressed = 1;
  if (!p.released) return;
  const bool taken = over && f.mouse_pressed == 1 && f.spinner.load != 1;
  f.mouse_pressed = 0;
  if (!taken) return;
  State& s = state(rt);
  SessionFacts facts = read_session_facts(client, session);
  int refusal = facts.valid ? join_refusal(facts, client.cvn_session_player_count(session), s.team) : error_session_gone;
  if (refusal) return error_init(s, refusal);
  s.last_session = static_cast<double>(client.cvn_session_current_id());
  load_init(f.spinner);
  client.cvn_session_join(session);
}

void join_draw(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  JoinFields& f = fields(self);
  screens::draw_button(rt, back_button(f.vh), language_text(s, text_row::back));
  if (ClientRoutines* client = find_client_routines(rt)) {
    int64_t session = first_game_session(*client);
    if (session >= 0) {
      SessionKey host = read_session_key(*client, session, "hostname");
      SessionKey players = read_session_key(*client, session, "players");
      std::string count = std::to_string(client->cvn_session_player_count(session)) + "/" +
                          (players.is_number() ? eng::Value(players.number).str() : std::string("?"));
      if (eng::Renderer* r = s.drawing.renderer) {
        r->set_colour(0x5A4632);
        r->draw_roundrect(f.vw / 2 - row_half_width, row_top, f.vw / 2 + row_half_width, row_bottom, false, 6);
      }
      screens::draw_label(rt, f.vw / 2 - 60, (row_top + row_bottom) / 2, host.text, 0.5);
      screens::draw_label(rt, f.vw / 2 + 90, (row_top + row_bottom) / 2, count, 0.5);
      tap_row(rt, f, *client, session);
    }
  }
  chat_log_main(rt, f);
  players_list_panel(rt, f);
  if (f.spinner.load == 1) load_bar(s, f.spinner, f.vw, f.vh);
  if (f.sub_menu == 1) error_draw(s, f.vw);
}

void join_room_end(eng::Runtime& rt, eng::Instance& self) { free_browser_panels(rt, fields(self).panels); }

}  // namespace

void define_join_screen(eng::Runtime& rt) {
  eng::ObjectKind& k = rt.define_kind(screen_kinds::JoinScreen, "JoinScreen");
  k.on(eng::EventType::create, join_create).on(eng::EventType::step, join_step);
  k.on(eng::EventType::draw_screen, join_draw).on(eng::EventType::room_end, join_room_end);
}

}  // namespace game
