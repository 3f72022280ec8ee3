// The lobby window: the panel a member opens over the lobby to see who is
// in the session, with the host's Start and Private; the players panel with
// its member tags and their befriend and kick buttons.
//
//   canvas       the renderer's canvas and the runtime's slot for one
//   taps         releases inside an area
//   window       drag scroll, the title bar's buttons, Start, Private
//   players      the member tags and their buttons
#include <algorithm>
#include <cmath>
#include <string>

#include "core/core.h"
#include "frontend/frontend.h"
#include "frontend/lobby_parts.h"
#include "frontend/screen_parts.h"
#include "round/round.h"

namespace game {

using namespace lobby;
namespace L = lobby_layout;

// Canvas -------------------------------------------------------------------------------------

namespace {

// Draws with the runtime's renderer; the friends panel's surface is the
// Controller's, made with the room and freed at its end.
class RendererCanvas : public LobbyCanvas {
 public:
  // The canvas keeps a reference to the runtime, so the runtime must outlive it. The renderer and
  // sprite store are looked up in each call, which means one set or replaced later is picked up
  // without rebuilding the canvas.
  explicit RendererCanvas(eng::Runtime& rt) : rt_(rt) {}

  // Draws nothing when the renderer or the sprite store is absent or the name has no sprite; a
  // negative index never reaches find.
  void sprite(std::string_view name, double frame, double x, double y, double xscale, double yscale, uint32_t tint,
              double alpha) override {
    eng::Renderer* r = state(rt_).drawing.renderer;
    const eng::SpriteStore* store = state(rt_).drawing.sprites;
    const int n = screens::sprite(rt_, name);
    const eng::Sprite* sp = r && store && n >= 0 ? store->find(n) : nullptr;
    if (sp) r->draw_sprite_ext(*sp, frame, x, y, xscale, yscale, 0, tint, alpha);
  }
  double sprite_height(std::string_view name) override { return screens::sprite_height(rt_, screens::sprite(rt_, name)); }
  // Horizontal alignment goes back to left after the draw, so a centred title does not shift later
  // text that relies on left. Font, vertical alignment and colour stay as set here.
  void text(double x, double y, const std::string& text, uint32_t colour, double scale, bool centred) override {
    State& s = state(rt_);
    eng::Renderer* r = s.drawing.renderer;
    if (!r) return;
    r->set_font(s.drawing.fnt_Arial);
    r->set_halign(centred ? eng::HAlign::centre : eng::HAlign::left);
    r->set_valign(eng::VAlign::top);
    r->set_colour(colour);
    r->draw_text_transformed(x, y, text, scale, scale, 0);
    r->set_halign(eng::HAlign::left);
  }
  // From here to end_panel, drawing lands on the Controller's surface instead of the screen. If
  // the surface cannot become the target, in_panel_ stays false and the matching end_panel does
  // nothing. The clear is needed because the surface still holds the picture of the previous
  // frame.
  void begin_panel(double width, double height) override {
    eng::Renderer* r = state(rt_).drawing.renderer;
    world::ControllerFields* c = controller(rt_);
    if (!r || !c) return;
    // A surface the platform discarded is made again.
    if (c->lobby_menu < 0 || !r->surface_exists(c->lobby_menu))
      c->lobby_menu = r->surface_create(static_cast<int>(width), static_cast<int>(height));
    if (!r->surface_set_target(c->lobby_menu)) return;
    r->clear(0, 0);
    in_panel_ = true;
  }
  // The target is reset first, so that the surface is drawn to the screen and not into itself.
  // Only the band from y1 to y2 is copied, to the same height: with 80 and 240, 160 rows starting
  // at row 80 appear at y 80, and lines scrolled beyond the band are cut off. An empty band still
  // resets the target.
  void end_panel(double y1, double y2) override {
    eng::Renderer* r = state(rt_).drawing.renderer;
    world::ControllerFields* c = controller(rt_);
    if (!r || !c || !in_panel_) return;
    in_panel_ = false;
    r->surface_reset_target();
    if (y2 > y1) r->draw_surface_part(c->lobby_menu, 0, y1, c->vw, y2 - y1, 0, y1);
  }

 private:
  eng::Runtime& rt_;
  bool in_panel_ = false;
};

}  // namespace

// Takes ownership and frees the canvas held before, so references from earlier canvas() calls end
// here. Passing null makes the next canvas() call build the renderer's canvas.
void set_lobby_canvas(eng::Runtime& rt, std::unique_ptr<LobbyCanvas> canvas) {
  lobby_state(rt).canvas = std::move(canvas);
}

namespace lobby::window {

LobbyCanvas& canvas(eng::Runtime& rt) {
  LobbyState& l = lobby_state(rt);
  if (!l.canvas) l.canvas = std::make_unique<RendererCanvas>(rt);
  return *l.canvas;
}

// Taps ---------------------------------------------------------------------------------------

bool released_in(const eng::Runtime& rt, double x1, double y1, double x2, double y2) {
  const eng::Input& in = rt.input();
  // Only the place of the release is tested: a press that began elsewhere and ends inside the
  // rectangle counts too.
  if (!in.mouse_released(eng::MouseButton::left)) return false;
  const eng::Input::Pointer& p = in.pointer(0);
  return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

bool released(const eng::Runtime& rt) { return rt.input().mouse_released(eng::MouseButton::left); }

// The title bar: window, title, chat and friends buttons.
void draw_frame(eng::Runtime& rt, const world::ControllerFields& c, int title_row, int friends_frame) {
  LobbyCanvas& cv = canvas(rt);
  const double cx = c.vw / 2;
  cv.sprite("spr_chat_window", 0, cx, c.vh / 2);
  cv.text(cx, L::title_y, language_text(state(rt), title_row), eng::c_white, 0.75, true);
  // chat_new serves directly as the sprite's frame. The offsets 165 and 122 and the height 35
  // appear again in window_taps as the tap rectangles' corners, so picture and rectangle must move
  // together.
  cv.sprite("spr_log_buttons", c.chat_new, cx + 165, 35);
  cv.sprite("spr_log_buttons", friends_frame, cx + 122, 35);
}

// One tag's parts that both panels share: the tag, the name, the star.
void draw_tag_face(LobbyCanvas& cv, double x, double y, const std::string& name, uint32_t name_colour, double rank) {
  cv.text(x - 45, y, world::shown_name(name), name_colour, 0.5, false);
  // The rank doubles as the star's frame; a negative rank draws no star.
  if (rank >= 0) cv.sprite("spr_star_rank", rank, x - 60, y + 14, 0.5, 0.5);
}

void draw_head(LobbyCanvas& cv, std::string_view sprite_name, double x, double y) {
  cv.sprite(sprite_name, 0, x - 85, y + 14, -0.4, 0.4);
}

}  // namespace lobby::window

using namespace lobby::window;

// Window -----------------------------------------------------------------------------------------

namespace {

// Scrolls by the pointer's movement since the last frame. A press at 150 sets the anchor; with the
// pointer at 160 in the next frame, lobby_ypos grows by 10 and the anchor becomes 160. An open
// chat log stops the scrolling.
void drag_scroll(eng::Runtime& rt, world::ControllerFields& c, int friends) {
  const eng::Input& in = rt.input();
  const eng::Input::Pointer& p = in.pointer(0);
  const double cx = c.vw / 2;
  const bool inside = p.x >= cx - L::list_half_width && p.x <= cx + L::list_half_width && p.y >= L::list_top &&
                      p.y <= L::list_bottom;
  if (inside && in.mouse_pressed(eng::MouseButton::left)) c.lobby_ypre = p.y;
  if (inside && in.mouse_held(eng::MouseButton::left) && !c.enable_chat_log) {
    c.lobby_ypos += p.y - c.lobby_ypre;
    c.lobby_ypre = p.y;
  }
  // The bound counts one step per friend, though a line holds two.
  const double span = (friends - 1) * c.y_margin;
  // A short list is pinned to the first line. This test also keeps clamp's lower bound from
  // passing its upper one: a span 40 longer than scroll_span lets the position run from first_line
  // - 40 to first_line.
  if (span < L::scroll_span) c.lobby_ypos = L::first_line;
  else c.lobby_ypos = std::clamp(c.lobby_ypos, L::first_line + L::scroll_span - span, L::first_line);
}

void tap_start(eng::Runtime& rt, const world::ControllerFields& c) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  // No second countdown once the fade into the round has begun.
  if (!client || s.start == start_countdown || c.enable_start_button != 1 || rt.exists_kind(world::kinds::Fade))
    return;
  // This marks the start, writes the session key and sends the message to the session. The
  // countdown state itself is written by get_start.
  s.start = start_begun;
  write_session_key(*client, "inprogress", 1);
  client->cvn_p2p_send(p2p_start, p2p_target_session, {});
}

void tap_private(eng::Runtime& rt) {
  FrontEnd& fe = frontend(rt);
  fe.private_session = fe.private_session ? 0 : 1;
  if (ClientRoutines* client = find_client_routines(rt)) write_session_key(*client, "private", fe.private_session);
}

// At most one button acts per release. The chat button is tested first because it must still work
// while the chat log is open, when the return below holds back the rest.
void window_taps(eng::Runtime& rt, world::ControllerFields& c) {
  const double cx = c.vw / 2;
  if (released_in(rt, cx + 165, 35, cx + 198, 61)) {
    c.chat_new = 0;
    c.enable_chat_log = c.enable_chat_log ? 0 : 1;
    return;
  }
  if (c.enable_chat_log) return;
  if (released_in(rt, cx + 122, 35, cx + 155, 61)) c.enable_friends_list = c.enable_friends_list ? 0 : 1;
  else if (state(rt).host == 1 && !c.enable_friends_list && released_in(rt, cx - 200, 260, cx - 83, 285))
    tap_start(rt, c);
  else if (state(rt).host == 1 && released_in(rt, cx + 84, 260, cx + 206, 285))
    tap_private(rt);
}

}  // namespace

// Taps are taken before the panel is chosen, so a tap on the friends button switches panels in the
// same frame.
void lobby_window(eng::Runtime& rt, eng::Instance& controller) {
  world::ControllerFields& c = world::controller_fields(controller);
  drag_scroll(rt, c, state(rt).friends.height());
  window_taps(rt, c);
  if (c.enable_friends_list) handle_friends(rt, controller);
  else handle_players(rt, controller);
}

// Players --------------------------------------------------------------------------------------

namespace {

struct Tag {
  int row;
  double x, y;
  std::string name;
  int64_t id;  // the present other member's id; -1 for the own tag or a departed member
};

// The friends grid and the add_friend and remove_friend calls change together, so both branches
// must keep them in step.
void befriend_or_unfriend(State& s, const Tag& t) {
  const int f = find_name(s.friends, friends_col::name, t.name);
  if (f < 0) {
    const double rank = s.players.num(players_col::rank, t.row);
    s.friends.add_row({t.name, rank, 0});
    add_friend(s, t.name, rank);
    return;
  }
  // The name is copied before its row is removed. The search ignores case, so the stored spelling
  // can differ from the tag's, and remove_friend gets the stored one.
  const std::string stored = s.friends.get(friends_col::name, f).text();
  eng::remove_row(s.friends, f);
  remove_friend(s, stored);
}

// The own tag and departed members have id -1 and take no taps. A kick only sends a message to
// that member; the roster is not changed here.
void tag_taps(eng::Runtime& rt, State& s, ClientRoutines& client, const world::ControllerFields& c, const Tag& t) {
  if (t.id == -1 || c.enable_chat_log) return;
  if (released_in(rt, t.x + 70, t.y + 2, t.x + 94, t.y + 26)) befriend_or_unfriend(s, t);
  if (s.host == 1 && released_in(rt, t.x + 40, t.y + 2, t.x + 64, t.y + 26))
    client.cvn_p2p_send(p2p_kick, t.id, {error_kicked});
}

void draw_member_tag(LobbyCanvas& cv, const State& s, const Tag& t) {
  const eng::Grid& p = s.players;
  cv.sprite("spr_player_tag", 0, t.x, t.y);
  // Imposters see each other; everybody else sees white names.
  const bool red = p.num(players_col::team, t.row) == team_imposter && s.team == team_imposter;
  draw_tag_face(cv, t.x, t.y, t.name, red ? 255u : eng::c_white, p.num(players_col::rank, t.row));
  const double head = p.num(players_col::colour, t.row);
  // The colour cell holds a sprite index, with 0 for no head, and sprite_name may be unset.
  if (head != 0 && s.media.sprite_name) draw_head(cv, s.media.sprite_name(static_cast<int>(head)), t.x, t.y);
  if (t.id == -1) return;
  cv.sprite("spr_tag_buttons", find_name(s.friends, friends_col::name, t.name) >= 0 ? 2 : 3, t.x + 70, t.y + 2);
  if (s.host == 1) cv.sprite("spr_tag_buttons", 4, t.x + 40, t.y + 2);
}

}  // namespace

void handle_players(eng::Runtime& rt, eng::Instance& controller) {
  world::ControllerFields& c = world::controller_fields(controller);
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  LobbyCanvas& cv = canvas(rt);
  draw_frame(rt, c, 30, 4);
  const double cx = c.vw / 2;
  if (s.host == 1) {
    cv.sprite("spr_log_buttons_large", 1, cx - 200, 260, 1, 1, eng::c_white, c.enable_start_button ? 1 : 0.5);
    cv.sprite("spr_log_buttons_large", frontend(rt).private_session ? 4 : 3, cx + 84, 260);
  }
  // Without a client the window and the host's buttons are still drawn, but no tags, since own and
  // present members cannot be told apart.
  if (!client) return;
  const std::string own = client->cvn_self_name();
  for (int row = 0; row < s.players.height(); ++row) {
    const eng::Value& cell = s.players.get(players_col::name, row);
    if (!cell.is_text()) continue;
    // Even rows go left and odd rows right, two to a line: row 3 stands right on the second line,
    // at first_line + y_margin. Rows skipped above leave their place empty.
    Tag t{row, cx + (row % 2 == 0 ? -L::tag_dx : L::tag_dx), L::first_line + (row / 2) * c.y_margin, cell.text(), -1};
    if (!same_name(t.name, own)) t.id = client->cvn_other_find_by_name(t.name);
    // Taps come before drawing, so a changed friend button shows its new frame at once.
    tag_taps(rt, s, *client, c, t);
    draw_member_tag(cv, s, t);
  }
}

}  // namespace game
