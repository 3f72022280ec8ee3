// Chat: lines sent to each other member by id (no echo), the log of the
// last 10 lines, and the three panels that draw it.
//
//   log        chat_log_append
//   sending    send_chat_line: lobby, round (the dead among themselves),
//              session browser
//   receiving  get_chat with its notification
//   lobby      chat_log_panel and handle_chat, the panel of lobby and round
//   browser    chat_log_main and handle_chat_main, players_list_panel and
//              handle_players_list
//   unused     chat_send, chat_receive, chat_draw
#include <algorithm>

#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/panel_parts.h"

namespace game {

namespace {

namespace lc = chat_log_col;
namespace pc = players_col;
using panels::Rect;

// The other members the client knows: never an id of 0, however the
// session's count lags.
std::vector<int64_t> known_others(const ClientRoutines& c) {
  std::vector<int64_t> out;
  for (int i = 0; i < c.cvn_other_count(); ++i)
    if (int64_t id = c.cvn_other_find(i); id != 0) out.push_back(id);
  return out;
}

// Gives the first row whose name matches with case ignored, or -1 when none does; callers must
// test for -1 before reading a cell.
int players_row(const State& s, const std::string& name) {
  for (int r = 0; r < s.players.height(); ++r)
    if (eng::equals_nocase(s.players.get(pc::name, r).str(), name)) return r;
  return -1;
}

// In a round: the row's dead flag; a name not in players is not dead.
bool dead_in_round(const State& s, const std::string& name) {
  const int r = players_row(s, name);
  // The width is tested before the cell is read, so a players table without a dead column counts
  // everybody as living.
  return r >= 0 && s.players.width() > pc::dead && s.players.num(pc::dead, r) == 1;
}

// The sound goes through the round's media hook; without that component or its callback the
// notification is skipped.
void notify(eng::Runtime& rt) {
  world::RoundMedia* m = rt.find<world::RoundMedia>();
  if (m && m->play_sound) m->play_sound("snd_chat_notify", 1, false, state(rt).sound);
}

}  // namespace

// Log ---------------------------------------------------------------------------------------

void chat_log_append(State& s, const std::string& text, const std::string& name, double colour) {
  eng::Grid& log = s.chat_log;
  // A log narrower than a chat row starts over at full width with no rows, since the order column
  // is read below and a whole row is added.
  if (log.width() < lc::width) log.resize(lc::width, 0);
  double order = 0;
  int oldest = -1;
  for (int r = 0; r < log.height(); ++r) {
    // The new line's order ends up one past the highest in the log, 0 for an empty log. With
    // orders 3 to 12 present it becomes 13.
    order = std::max(order, log.num(lc::line_order, r) + 1);
    if (oldest < 0 || log.num(lc::line_order, r) < log.num(lc::line_order, oldest)) oldest = r;
  }
  // Room is made before the new row goes in, so the log never grows past max_rows. The line with
  // the lowest order goes, whichever row it stands in.
  if (log.height() >= lc::max_rows && oldest >= 0) eng::remove_row(log, oldest);
  log.add_row({eng::Value(text), eng::Value(name), eng::Value(colour), eng::Value(order)});
}

// Sending -----------------------------------------------------------------------------------

void send_chat_line(eng::Runtime& rt, std::string text) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  // Without a client nothing is sent or logged, and the typed message stays in the field.
  if (!client) return;
  // After a wrap the first "#" is the wrap's break; a trailing one stays.
  if (size_t at = text.find('#'); at != std::string::npos) text.erase(at, 1);
  const std::string own = client->cvn_self_name();
  // Captures the text by reference, after the break was taken out, so every receiver gets the same
  // text as the own log.
  const auto send_to = [&](int64_t id, double colour) {
    client->cvn_p2p_send(p2p_chat, id, {eng::Value(text), eng::Value(own), eng::Value(colour)});
  };
  // A controller means lobby or round, otherwise the session browser must be open. With neither,
  // the line goes nowhere, yet the message is still cleared at the end.
  if (panels::controller(rt)) {
    const int row = players_row(s, own);
    // The players table decides the colour; the own setting stands in while the own name has no
    // row there.
    const double colour = row >= 0 ? s.players.num(pc::colour, row) : s.colour;
    const bool round = rt.room_name() != rm_lobby;
    const bool own_dead = round && dead_in_round(s, own);
    for (int64_t id : known_others(*client)) {
      const bool member_dead = round && dead_in_round(s, client->cvn_other_get_string(id, "name"));
      // A living sender reaches everyone, the dead included; a dead sender reaches only the dead.
      // In the lobby both flags are false, so everyone gets the line.
      if (!own_dead || member_dead) send_to(id, colour);
    }
    // Nothing is sent to the own id, so the own line enters the log here.
    chat_log_append(s, text, own, colour);
  } else if (find_screen(rt, screen_kinds::JoinScreen)) {
    // The browser has no colours to show: -1 fails the colour_head test in handle_chat, so no head
    // is drawn for such a line.
    for (int64_t id : known_others(*client)) send_to(id, -1);
    chat_log_append(s, text, own, -1);
  }
  frontend(rt).message = "";
}

// Receiving ---------------------------------------------------------------------------------

void get_chat(eng::Runtime& rt, const std::string& text, const std::string& name, double colour) {
  ClientRoutines* client = find_client_routines(rt);
  // Own lines were logged by send_chat_line already; one that comes back under the own name would
  // appear twice.
  if (client && eng::equals_nocase(name, client->cvn_self_name())) return;
  State& s = state(rt);
  chat_log_append(s, text, name, colour);
  if (eng::Instance* c = panels::controller(rt)) {
    world::ControllerFields& f = panels::fields(*c);
    // The line is logged either way; the sound and the chat_new mark are only for a player whose
    // chat panel is not open.
    if (f.enable_chat_log != 1) {
      notify(rt);
      f.chat_new = 1;
    }
  }
  if (rt.room_name() == rm_join) notify(rt);
}

// Lobby and round ---------------------------------------------------------------------------

namespace {

// The newest line rests at the bottom; older ones come into view by
// dragging down, once there are more than fit.
void clamp_lines(double& ypos, double ytop, int n, double pitch, double threshold) {
  // With pitch 35 and threshold 150, five lines span 140 and stay pinned at ytop, while six span
  // 175 and may be dragged down by up to 135. The threshold must be at least 40, or the upper
  // bound of the clamp could fall below the lower one.
  if ((n - 1) * pitch < threshold) ypos = ytop;
  else ypos = std::clamp(ypos, ytop, ytop + (n - 1) * pitch - 40);
}

bool pause_open(eng::Instance& controller) { return panels::fields(controller).enable_pause_menu == 1; }

void open_keyboard(eng::Runtime& rt) {
  // A second tap on the field must not create another keyboard on top of the open one.
  if (!rt.exists_kind(kinds::Keyboard)) rt.create(kinds::Keyboard, 0, 0);
}

// One line as a bubble: its extra display lines, side and place.
struct Bubble {
  std::string shown;  // the text with its display breaks
  int breaks;
  double factor;  // +1 the own lines on the right, -1 the others on the left
  double y;
};

// Call it from the newest line (k = 0) to the oldest with the same `extra`, which sums the display
// breaks so far and pushes older lines up. With base 190 and pitch 35, a newest line with one
// break sits at 172 and an unbroken one above it at 137.
Bubble bubble(eng::Runtime& rt, const std::string& text, bool own, double base, double pitch, int k, double& extra) {
  Bubble b;
  b.shown = line_break(rt, text, 630, 3);
  b.breaks = static_cast<int>(std::count(b.shown.begin(), b.shown.end(), '#'));
  extra += 18.0 * b.breaks;
  b.factor = own ? 1 : -1;
  b.y = base - pitch * k - extra;
  return b;
}

}  // namespace

void chat_log_panel(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  world::ControllerFields& c = panels::fields(controller);
  const panels::Pointer p = panels::pointer(rt);
  const double centre = c.vw / 2;
  // An open pause menu takes the taps and drags; the panel is still drawn beneath.
  if (!pause_open(controller)) {
    if (panels::released_in(p, {centre - 145, 220, centre + 147, 250})) open_keyboard(rt);
    // Starts at 0 each frame and is dropped afterwards, unlike in players_list_panel, which hands
    // over the form's own mouse_pressed.
    int pending = 0;
    panels::drag_scroll(p, {centre - 185, 36, centre + 175, 220}, c.chat_ypos, c.chat_ypre, pending);
    clamp_lines(c.chat_ypos, c.chat_ytop, s.chat_log.height(), 35, 150);
  }
  eng::Renderer* r = s.drawing.renderer;
  // The scroll position is settled before this return, so it is kept up without a renderer too.
  if (!r) return;
  panels::draw(*r, rt, panels::sprite(rt, "spr_chatlog"), 0, centre, 34);
  if (panels::begin_surface(*r, c.chatlog, c.vw, c.vh) < 0) return;
  handle_chat(rt, controller);
  // The target must be the screen again before the band is shown; otherwise the surface would be
  // drawn while it is still the target.
  r->surface_reset_target();
  panels::show_band(*r, c.chatlog, centre - 185, centre + 175, c.chat_y1, c.vh - c.chat_y2);
}

// Draws into whatever target is current, so chat_log_panel sets the surface first.
void handle_chat(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  world::ControllerFields& c = panels::fields(controller);
  ClientRoutines* client = find_client_routines(rt);
  const std::string own = client ? client->cvn_self_name() : "";
  const double centre = c.vw / 2;
  const bool round = rt.room_name() != rm_lobby;
  const int message_sprite = panels::sprite(rt, "spr_chat_message");
  double extra = 0;
  // Walks from the last row, the newest, upwards, as bubble needs; k counts lines from the bottom.
  for (int row = s.chat_log.height() - 1, k = 0; row >= 0; --row, ++k) {
    const std::string name = s.chat_log.get(lc::name, row).str();
    const double colour = s.chat_log.num(lc::colour, row);
    const int sender = players_row(s, name);
    const bool imposter = sender >= 0 && s.players.num(pc::team, sender) == team_imposter;
    const bool dead = round && dead_in_round(s, name);
    const Bubble b = bubble(rt, s.chat_log.get(lc::text, row).str(), eng::equals_nocase(name, own), c.chat_ypos, 35, k,
                            extra);
    // Own text is anchored right of the centre and others' left of it, so both run inwards from
    // their edge.
    const eng::HAlign align = b.factor > 0 ? eng::HAlign::right : eng::HAlign::left;
    const double yscale = 1 + 0.6 * b.breaks;
    panels::draw(*r, rt, message_sprite, 0, centre + 10 * b.factor, b.y, 1, yscale);
    // A dead sender's bubble is darkened by a second, half-transparent black copy at the same
    // place and scale.
    if (dead) panels::draw(*r, rt, message_sprite, 0, centre + 10 * b.factor, b.y, 1, yscale, eng::c_black, 0.5);
    // Only a fellow imposter sees the marked colour; everyone else gets white, so the chat does
    // not give the role away.
    const eng::Colour name_colour = imposter && s.team == team_imposter ? 255 : eng::c_white;
    panels::outlined(*r, s, centre + 120 * b.factor, b.y, panels::shown_name(name), 0.4, name_colour, 4, align);
    // Only a colour's head is drawn; a browser line (-1) or a stray number shows none.
    if (colour_head(rt, colour))
      panels::draw(*r, rt, static_cast<int>(colour), 0, centre + 135 * b.factor, b.y + 13, 0.4 * b.factor, 0.4);
    panels::text(*r, s, centre + 120 * b.factor, b.y + 13, b.shown, 0.4, eng::c_black, align);
  }
  const uint32_t tint = rt.exists_kind(kinds::Keyboard) ? 12632256 : eng::c_white;
  panels::draw(*r, rt, panels::sprite(rt, "spr_chat_field"), 0, centre, 220, 1, 1, tint);
  panels::text(*r, s, centre - 135, 220, frontend(rt).message, 0.4, eng::c_black);
}

// Session browser ---------------------------------------------------------------------------

void chat_log_main(eng::Runtime& rt, JoinFields& f) {
  State& s = state(rt);
  BrowserPanels& bp = f.panels;
  const panels::Pointer p = panels::pointer(rt);
  const double centre = f.vw / 2;
  // While a sub menu is open the chat ignores taps and drags but is still drawn.
  if (f.sub_menu == 0) {
    if (panels::released_in(p, {centre - 136, 280, centre + 136, 305})) open_keyboard(rt);
    int pending = 0;
    panels::drag_scroll(p, {centre - 146, 200, centre + 146, 280}, bp.chat_ypos, bp.chat_ypre, pending);
    // Here three lines span 56 and stay pinned, while four span 84 and can be dragged by up to 44.
    clamp_lines(bp.chat_ypos, bp.chat_ytop, s.chat_log.height(), 28, 80);
  }
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  panels::draw(*r, rt, panels::sprite(rt, "spr_backing_1"), 0, centre, 195);
  if (panels::begin_surface(*r, bp.chatlog, f.vw, f.vh) < 0) return;
  handle_chat_main(rt, f);
  r->surface_reset_target();
  panels::show_band(*r, bp.chatlog, centre - 150, centre + 150, bp.chat_y1, f.vh - bp.chat_y2);
}

void handle_chat_main(eng::Runtime& rt, JoinFields& f) {
  State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  BrowserPanels& bp = f.panels;
  ClientRoutines* client = find_client_routines(rt);
  const std::string own = client ? client->cvn_self_name() : "";
  const double centre = f.vw / 2;
  const int info = panels::sprite(rt, "spr_lobby_info"), head = panels::sprite(rt, "spr_head_icon");
  double extra = 0;
  for (int row = s.chat_log.height() - 1, k = 0; row >= 0; --row, ++k) {
    const std::string name = s.chat_log.get(lc::name, row).str();
    const Bubble b = bubble(rt, s.chat_log.get(lc::text, row).str(), eng::equals_nocase(name, own), bp.chat_ypos, 28,
                            k, extra);
    const eng::HAlign align = b.factor > 0 ? eng::HAlign::right : eng::HAlign::left;
    panels::draw(*r, rt, info, 0, centre + b.factor, b.y, 1, 1 + 0.6 * b.breaks);
    panels::outlined(*r, s, centre + 110 * b.factor, b.y, panels::shown_name(name), 0.35, eng::c_white, 4, align);
    // The logged colour is not used here: every line gets the same icon, mirrored by a negative x
    // scale for own lines.
    panels::draw(*r, rt, head, 0, centre + 123 * b.factor, b.y + 12, b.factor > 0 ? -1 : 1, 1);
    panels::text(*r, s, centre + 110 * b.factor, b.y + 12, b.shown, 0.35, eng::c_white, align);
  }
  const uint32_t tint = rt.exists_kind(kinds::Keyboard) ? 0x00FF00 : eng::c_white;
  panels::draw(*r, rt, panels::sprite(rt, "spr_chat_field_main"), 0, centre, 280, 1, 1, tint);
  panels::text(*r, s, centre - 135, 280, frontend(rt).message, 0.35, eng::c_white);
}

void players_list_panel(eng::Runtime& rt, JoinFields& f) {
  State& s = state(rt);
  BrowserPanels& bp = f.panels;
  const panels::Pointer p = panels::pointer(rt);
  const double centre = f.vw / 2;
  bp.players_xpos = centre - 255;
  if (f.sub_menu == 0) {
    panels::drag_scroll(p, {centre - 260, 70, centre - 154, 266}, bp.players_ypos, bp.players_ypre, f.mouse_pressed);
    // This is the list built by the previous call of handle_players_list; the new one is made
    // further down.
    const int n = bp.players_list.height();
    // Names run downwards from the top, so a long list scrolls to smaller y. Eight names span 91
    // and stay pinned; nine span 104 and may move up by 24.
    if ((n - 1) * 13 < 100) bp.players_ypos = bp.players_ytop;
    else bp.players_ypos = std::clamp(bp.players_ypos, bp.players_ytop - (n - 1) * 13.0 + 80, bp.players_ytop);
  }
  eng::Renderer* r = s.drawing.renderer;
  // The comma draws the backing first and then yields whether the surface could be opened; without
  // a renderer neither happens.
  const bool drawing = r && (panels::draw(*r, rt, panels::sprite(rt, "spr_backing_2"), 0, centre - 258, 70),
                             panels::begin_surface(*r, bp.playerslog, f.vw, f.vh) >= 0);
  // Runs without a renderer too, because it also rebuilds the list that the scroll limits are
  // taken from.
  handle_players_list(rt, f);
  if (!drawing) return;
  r->surface_reset_target();
  panels::show_band(*r, bp.playerslog, centre - 260, centre - 154, bp.players_y1, f.vh - bp.players_y2);
}

void handle_players_list(eng::Runtime& rt, JoinFields& f) {
  State& s = state(rt);
  BrowserPanels& bp = f.panels;
  // Rebuilt from nothing on each call, so members who left drop out of the list.
  bp.players_list = eng::Grid(1, 0);
  if (ClientRoutines* client = find_client_routines(rt))
    for (int64_t id : known_others(*client)) bp.players_list.add_row({eng::Value(client->cvn_other_get_string(id, "name"))});
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  for (int i = 0; i < bp.players_list.height(); ++i)
    panels::text(*r, s, bp.players_xpos, bp.players_ypos + 14.0 * i, panels::shown_name(bp.players_list.get(0, i).str()),
                 0.4, eng::c_white);
}

void free_browser_panels(eng::Runtime& rt, BrowserPanels& p) {
  eng::Renderer* r = state(rt).drawing.renderer;
  panels::free_surface(r, p.chatlog);
  panels::free_surface(r, p.playerslog);
}

// Unused ------------------------------------------------------------------------------------

int chat_send() { return 1; }

// Fills the first empty slot and leaves an empty one behind it as the end mark. With three lines
// and an empty fourth slot, the new line takes the fourth and a fifth is added.
void chat_receive(ChatSlots& slots, const eng::Value& user, const std::string& text, const eng::Value& colour) {
  auto& log = slots.chat_log;
  size_t i = 0;
  while (i < log.size() && !log[i].empty()) ++i;
  if (i == log.size()) log.emplace_back();
  log[i] = {eng::Value(text), user, colour};
  if (i + 1 == log.size()) log.emplace_back();
  else log[i + 1].clear();
}

void chat_draw(eng::Runtime& rt, const eng::Value& user) {
  State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  // Adding the view's origin keeps the text at the same place on screen wherever the view moves.
  const eng::View& v = rt.view(0);
  panels::text(*r, s, v.x + 40, v.y + 40, user.str() + ": " + frontend(rt).message, 0.5, eng::c_white);
}

}  // namespace game
