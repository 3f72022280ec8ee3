// The window-layout toolkit of the network client: window documents become
// element trees that are laid out, animated, stepped and drawn. One Toolkit
// per runtime holds every piece of its state; two runtimes' toolkits never
// meet, and a new Toolkit is already in the state wle_init gives.
//
//   kinds and slots   element kinds, the 110 slot numbers, window kinds,
//                     size specs and font placeholders
//   styles and maps   Style (a style block), StyleRegistry, Constants
//   errors            DocumentError and the limits on a document
//   Toolkit           state and constants; element records and the property
//                     table; trees, focus and traversal caches; documents;
//                     the event queue; the built-in windows; the package
//                     chat box and the draw driver
//
// Errors of program code (an unknown property name, an id of no live
// element) and of the package's own documents go through the runtime's
// Platform::fatal with their exact texts. The parsers raise DocumentError,
// which the wle_* document routines turn into that fatal error and the
// try_* forms hand back, so a document from outside can be refused without
// ending the program.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/value.h"
#include "net/net.h"

namespace eng {
class Runtime;
class Renderer;
class FontStore;
class SpriteStore;
class ResourceRegistry;
}  // namespace eng

namespace wintk {

// -- Element kinds (values of element-type) ----------------------------------
inline constexpr int et_tween_copy = -1;
inline constexpr int et_label = 1;
inline constexpr int et_textbox = 2;
inline constexpr int et_text = 4;
inline constexpr int et_spinner = 5;
inline constexpr int et_arrow = 8;
inline constexpr int et_multielement = 10;
inline constexpr int et_container = 11;
inline constexpr int et_canvas = 12;
inline constexpr int et_scrollbox = 13;

// -- Size specs and font placeholders ----------------------------------------
inline constexpr int size_min = -10;
inline constexpr int size_max = -11;
inline constexpr int size_preferred = -12;
inline constexpr int font_default = -1;
inline constexpr int font_title = -2;
inline constexpr int font_text = -3;
inline constexpr int font_small = -4;

// -- Slots of an element record ------------------------------------------------
inline constexpr int slot_count = 110;
namespace slot {
inline constexpr int children = 0, x1 = 1, y1 = 2, x2 = 3, y2 = 4, margin_left = 5, margin_right = 6,
                     margin_top = 7, margin_bottom = 8, x_offset = 9, y_offset = 10, content_w = 11,
                     content_h = 12, width = 13, height = 14, name = 15, unused11 = 16, unused12 = 17,
                     vertical_float = 18, horizontal_float = 19, background_1 = 20, background_2 = 21,
                     background_3 = 22, background_4 = 23, background_alpha = 24, border_size = 25,
                     border_color = 26, drop_shadow = 27, drop_shadow_intensity = 28,
                     drop_shadow_color = 29, drop_shadow_spread = 30, alpha = 31, overlapping = 32,
                     color = 33, element_type = 34, tween_affects_position = 35, tween = 36,
                     tween_from = 37, tween_to = 38, tween_proc = 39, content_min_w = 40,
                     content_min_h = 41, tween_speed = 42, on_hover = 43, on_unhover = 44, on_open = 45,
                     on_close = 46, on_special = 47, on_unspecial = 48, on_extrawindow = 49,
                     on_unextrawindow = 50, on_error = 51, last_perform = 52, tag_name = 53,
                     unused3 = 54, preferred_width = 55, preferred_height = 56, min_width = 57,
                     min_height = 58, mouse_hover = 59, animation = 60, text_wrapping = 61, text = 62,
                     font = 63, padding_left = 64, padding_right = 65, padding_top = 66,
                     padding_bottom = 67, unused6 = 68, on_unerror = 69, arrow_size = 70,
                     arrow_length = 71, center = 72, disable_events = 73, select1 = 74, select2 = 75,
                     select_color = 76, allow_spaces = 77, password = 78, length_limit = 79,
                     rp_left = 80, rp_right = 81, rp_backspace = 82, rp_delete = 83, rp_speed = 84,
                     rp_speed2 = 85, rp_left_count = 86, rp_right_count = 87,
                     rp_backspace_count = 88, rp_delete_count = 89, tip_text = 90, tip_color = 91,
                     next_tab = 92, next_enter = 93, surface = 94, scroll = 95, momentum = 96,
                     drag_scroll = 97, drag_canvas = 98, drag_y = 99, content_changed = 100,
                     scrollbar_height = 101, tween_type = 102, render_min_width = 103,
                     render_max_width = 104, render_min_height = 105, render_max_height = 106,
                     child_cache = 107, background_sprite = 108, background_sprite_fill = 109;
}  // namespace slot

// The ten state slots, in the order of their markup attributes.
inline constexpr std::array<int, 10> state_slots = {
    slot::on_hover,       slot::on_unhover,       slot::on_open,  slot::on_close,
    slot::on_special,     slot::on_unspecial,     slot::on_extrawindow,
    slot::on_unextrawindow, slot::on_error,       slot::on_unerror};
// The index of a state slot in state_slots, -1 for any other slot.
int state_index(int slot_number);

// The property name of a slot ("" outside 0-109).
std::string_view property_name(int slot_number);

// -- Window kinds --------------------------------------------------------------
inline constexpr int wt_highscore = 0, wt_achievements = 1, wt_statistics = 2, wt_update = 3,
                     wt_friends = 4, wt_register = 5, wt_login = 6, wt_message = 7, wt_keyboard = 8;
inline constexpr int window_kinds = 9;

// -- Styles and maps -------------------------------------------------------------

// A style block: property slot number -> value, holding only the properties
// written in it. Kept sorted by slot.
class Style {
 public:
  const eng::Value* find(int slot_number) const;
  bool has(int slot_number) const { return find(slot_number) != nullptr; }
  void set(int slot_number, eng::Value v);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<int, eng::Value>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<int, eng::Value>> entries_;
};

// Dotted style name -> style block.
using StyleRegistry = std::map<std::string, Style, std::less<>>;
// Constant name (with its "@") -> value.
using Constants = std::map<std::string, eng::Value, std::less<>>;

// -- Errors and limits -----------------------------------------------------------

// Every fault of a document, with the exact text of its message.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document (or a layout text) is refused above this size, a layout that
// nests deeper or makes more elements in one parse is refused too: documents
// may come from outside, and none may exhaust memory or the stack.
inline constexpr size_t max_document_bytes = 4u << 20;
inline constexpr int max_nesting = 64;
inline constexpr int max_parse_elements = 20000;

// The easing table: 3,000 points of the "ease" timing curve.
inline constexpr int easing_points = 3000;

// -- The toolkit -------------------------------------------------------------------

// One built-in window's slot: its loaded root (-1 none) and its open flag.
struct WindowSlot {
  int root = -1;
  int open = 0;
};

// The toolkit's plain globals, each at the value wle_init gives it. Window
// code and the later parts of the toolkit read and write them directly.
struct Globals {
  // Fonts and errors.
  int f_title = -1, f_text = -1, f_small = -1;  // -1: not made yet
  int f_load = 1;              // the loader may still make its own fonts
  int xwindow_error_type = 1;  // every toolkit error is fatal
  // Focus and input.
  int focus_item = -1;
  int kb_when_tb = 0;
  int tab_pressed = 0;
  int tb_simulate_back = 0;
  // Animation and upkeep.
  double tween_factor = 1;
  int timer = 0;
  double zoom_focus_pos = 0;
  // Built-in windows and their working state.
  std::array<WindowSlot, window_kinds> windows{};
  int xls_isloggingin = 0;
  std::string xls_username_get;
  int64_t xls_from_object = -1;  // the instance that opened the login window, -1 none
  int xrs_from_ls = 0;
  int xrs_isregistering = 0;
  std::string xrs_username;
  std::string xrs_password;
  double xms_waittime = 0;
  // The region of the built-in windows; -1 in x2 or y2: the room's size.
  double xw_x1 = 0, xw_y1 = 0, xw_x2 = -1, xw_y2 = -1;
  int ls_allow_guest = 1;  // the login window offers guest logins
  int debug_mode = 0;      // a scroll box without its surface shows a cross
  std::deque<std::string> xmessage_queue;
  int xkb_shift = 0;
};

// One traversal cache: ids[0] is the position just after the last entry,
// ids[1..] the root and its descendants in pre-order; skip[p] the position
// just after the subtree of the element at p.
struct CacheRow {
  std::vector<int> ids;
  std::vector<int> skip;
};

// How the loader makes one of its three fonts: a family name ("Arial
// Black", "Verdana"), a size in points and a bold flag, covering the
// characters 32 to 127. Returns the font id, -1 when none could be made.
using FontMaker = std::function<int(eng::FontStore&, std::string_view family, double size, bool bold)>;

struct ToolkitOptions {
  // The multiplayer service's web address, named by "@txt_tos" (the client
  // passes net::Settings::service_web_address).
  std::string service_web_address = "https://airlock.invalid";
  // Fonts from the font store by family name; the default asks the store for
  // the family's face (family_fonts below reads the asset table's rows).
  FontMaker make_font;
  // Where background sprites come from; none: no element shows one.
  const eng::SpriteStore* sprites = nullptr;
};

// What the toolkit asks of the network client, bound once the client is made.
class ClientLink {
 public:
  virtual ~ClientLink() = default;
  // 1 when the name has an account, 0 when not, -1 while not known yet.
  virtual int cvn_login_player_has_account(const std::string& name) = 0;
  // The update's progress, reaching 1 when it is complete, and applying it.
  virtual double cvn_update_progress() = 0;
  virtual void cvn_update_apply() = 0;
  // The client's usage-error routine (shown only while it shows its errors).
  virtual void XServer_error(const std::string& /*text*/) {}
  // 1 while logged in to the service.
  virtual int cvn_info_isloggedin() { return 0; }
  // The login and registration requests of the windows (their results come
  // back through XHandler_login_callback and XHandler_register_callback).
  virtual void cvn_login_set_username(const std::string& /*name*/) {}
  virtual void cvn_login_set_password(const std::string& /*password*/) {}
  virtual void cvn_login_execute_window() {}
  virtual std::string cvn_login_error_tostring(int /*code*/) { return ""; }
  virtual void cvn_register_window(const std::string& /*user*/, const std::string& /*password*/,
                                   const std::string& /*again*/, const std::string& /*mail*/) {}
  virtual std::string cvn_register_error_tostring(int /*code*/) { return ""; }
  // 1 when the service announced an update, 0 when not, -1 before it answered.
  virtual int cvn_update_check() { return -1; }
  // The service caches the four views list; empty until the client holds them.
  virtual int cvn_friend_count() { return 0; }
  virtual int64_t cvn_friend_get(int /*index*/) { return 0; }
  virtual std::string cvn_friend_name(int64_t /*user*/) { return ""; }
  virtual int cvn_friend_isonline(int64_t /*user*/) { return 0; }
  virtual int cvn_achievement_count() { return 0; }
  virtual std::string cvn_achievement_find(int /*index*/) { return ""; }
  virtual std::string cvn_achievement_description(const std::string& /*name*/) { return ""; }
  virtual int cvn_achievement_isreached(const std::string& /*name*/) { return 0; }
  virtual int cvn_statistic_count() { return 0; }
  virtual std::string cvn_statistic_find(int /*index*/) { return ""; }
  virtual std::string cvn_statistic_description(const std::string& /*name*/) { return ""; }
  virtual double cvn_statistic_get(const std::string& /*name*/) { return 0; }
  virtual int cvn_highscore_list_exists(int64_t /*list*/) { return 0; }
  virtual std::string cvn_highscore_list_title(int64_t /*list*/) { return ""; }
  virtual int cvn_highscore_count(int64_t /*list*/) { return 0; }
  virtual std::string cvn_highscore_name(int64_t /*list*/, int /*index*/) { return ""; }
  virtual double cvn_highscore_score(int64_t /*list*/, int /*index*/) { return 0; }
  // The package chat: the client's chat state (null while it holds none:
  // the chat routines then store, send and draw nothing), its senders, the
  // own identity, the set-up check and the draw toggle.
  virtual net::PackageChat* package_chat() { return nullptr; }
  virtual void XServer_chat_send_message(const std::string& /*text*/, uint32_t /*colour*/) {}
  virtual void XServer_chat_set_mode(bool /*team_only*/) {}
  virtual std::string cvn_self_name() { return ""; }
  virtual int64_t cvn_self_playerid() { return 0; }
  virtual void XServer_verify() {}
  virtual bool draw_enabled() { return true; }
};

// One row of a service view: its two texts and its colour sub-style.
struct ViewRow {
  std::string left, right;
  std::string state;  // "" none
};

// The client's window entry points (net::Toolkit) are the toolkit's own.
class Toolkit : public net::Toolkit {
 public:
  using Options = ToolkitOptions;
  // The event filter: queue the event only when it returns true.
  using EventFilter = std::function<bool(int element, const std::string& event)>;
  using EventHandler = std::function<void(int element, const std::string& event)>;

  // The renderer (fonts, surfaces) must outlive the toolkit.
  Toolkit(eng::Runtime& runtime, eng::Renderer& renderer, Options options = {});
  ~Toolkit() override;
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // -- State and constants ---------------------------------------------------
  // Starts afresh: releases every element (with its maps, cache rows and
  // scroll box surface) and the fonts the loader made, then gives every
  // global its initial value.
  void wle_init() override;
  void wle_set_constant(const eng::Value& name, const eng::Value& value);
  // The window's style registry / constants; null when the element is not a
  // registered window root.
  const StyleRegistry* wle_get_styledata(int root) const;
  const Constants* wle_get_constantdata(int root) const;
  const Constants& global_constants() const { return constant_map_; }
  const std::vector<double>& easing_table() const { return bezier_; }
  Globals& globals() { return g_; }
  const Globals& globals() const { return g_; }

  // -- Element records and the property table ----------------------------------
  int wle_create(int kind);
  void wle_copy(int destination, int source);
  // The slot number of a property name; 0 when the table has no such name.
  static int wle_hashname(std::string_view name);
  eng::Value wle_get(int element, std::string_view name) const;
  void wle_set(int element, std::string_view name, const eng::Value& value);
  // By slot number, for the toolkit's own code. Writes set the value only:
  // the structure (child list, state styles, tween, cache, surface) changes
  // through the typed routines.
  const eng::Value& slot(int element, int slot_number) const;
  double num(int element, int slot_number) const { return slot(element, slot_number).num(); }
  void set_slot(int element, int slot_number, const eng::Value& value);

  bool wle_live(int element) const;
  size_t live_count() const { return live_; }
  size_t store_size() const;
  const std::vector<int>& free_ids() const { return winstack_; }
  int next_id() const { return wincounter_; }

  // Structure, typed.
  const std::vector<int>& wle_children(int element) const;
  int parent_of(int element) const;
  bool is_tween_copy(int element) const;
  // The state style in a state slot, null when none.
  const Style* state_style(int element, int state_slot) const;
  // The Tab or Enter link of a textbox: the id it names when that is a live
  // textbox, else -1.
  int link(int element, int link_slot) const;

  // -- Trees, focus and traversal caches -------------------------------------
  void wle_add(int parent, int child);
  void wle_destroy(int element, bool keep_self);
  void wle_destroy_internal(int element);
  int wle_find(int element, std::string_view name) const;
  void wle_focus(int element);
  void wle_textbox_select_all(int element);
  int wle_build_cache(int root);
  void wle_invalidate_cache(int element);
  // The element at that index of a child list; which 1 gives its from-copy
  // and 2 its to-copy while it tweens.
  int wle_grab_element(const std::vector<int>& list, int index, int which) const;
  // A cache row by id; null once a newer cache of its root replaced it.
  const CacheRow* cache_row(int cache_id) const;
  size_t cache_rows() const { return wincache_.size(); }
  // The scroll box's surface, made or made anew at w x h; -1 when w or h is
  // not positive. The box owns it: destroying the box frees it.
  int scrollbox_surface(int element, int w, int h);
  // Called when a focus should also open the on-screen keyboard window.
  std::function<void()> on_focus_keyboard;

  // -- Documents ------------------------------------------------------------
  eng::Value wle_parse_value(std::string_view literal, const Constants* constants);
  Constants wle_parse_valuelist(std::string_view text, const Constants* constants);
  void wle_parse_styles(std::string_view text, StyleRegistry& registry, const Constants* constants);
  const Style& wle_find_style(const StyleRegistry& registry, std::string_view name);
  int wle_parse_layout(std::string_view text, const StyleRegistry* registry,
                       const Constants* constants, int parent);
  void wle_replace_children(int root, int element, std::string_view text);
  int wle_load(std::string_view document);
  // The same without ending the program: the error text, "" on success. A
  // refused document or replacement leaves everything as it was.
  std::string try_load(std::string_view document, int* root);
  std::string try_replace_children(int root, int element, std::string_view text);
  // Window roots with a registered style registry and constants.
  size_t registered_windows() const { return stylemap_.size(); }
  // Fonts the loader made and still holds.
  const std::set<int>& made_fonts() const { return made_fonts_; }

  // -- Box layout --------------------------------------------------------------
  // Lays the tree of root out into the rectangle.
  void wle_position(int root, double x1, double y1, double x2, double y2);
  // The element's render ranges from its size specs, paddings and content.
  void wle_set_renderwh(int element, double width_spec, double height_spec, double content_w,
                        double content_h);
  // Places the element at w x h in the cell; the advance flags (1: from
  // the left, 2: from the top).
  int wle_element_position(int element, double x1, double y1, double x2, double y2, double w,
                           double h, int force);
  // The font id a font value stands for (-2, -3, -4: the toolkit's fonts).
  int resolve_font(double value) const;

  // -- Tweens --------------------------------------------------------------------
  // Starts (or restarts) a tween from the element's present values; the
  // to-copy, into which a caller may write target values by name.
  int wle_tween(int element);
  // Performs the state style in that state slot (-1: nothing at all).
  void wle_perform(int element, int state_slot, bool recursive);
  void wle_show(int element);
  void wle_close(int element);
  bool tweening(int element) const;
  int tween_from_of(int element) const;
  int tween_to_of(int element) const;
  double tween_progress(int element) const;

  // -- Per-frame step ---------------------------------------------------------------
  // Advances tweens, tests the pointer (room coordinates) and queues the
  // events of one window; 1 when the window must be laid out again.
  int wle_step(int root, double pointer_x, double pointer_y);

  // -- Window driver -------------------------------------------------------------
  // One frame of one window within the region.
  void wle_tick(int root, double x1, double y1, double x2, double y2);
  // The upkeep of the built-in windows, once a frame.
  void XWindow_totalstep() override;
  // Draws every open built-in window.
  void XWindow_totaldraw();
  // The window event handler: every drained event goes through it.
  void XHandler(int element, const std::string& event);
  EventHandler window_handler;  // where XHandler passes events on, for now
  void bind_client(ClientLink* client) { client_ = client; }

  // -- Built-in windows ----------------------------------------------------------
  // The kind's slot gets a freshly loaded tree (the one it held is
  // destroyed); a document that fails to load or lacks an element the
  // window needs is reported and leaves the slot as it was.
  void cvn_show_replace(double kind, std::string_view document);
  int cvn_show_isopen(double kind) const;
  void cvn_show_set_position(double x1, double y1, double x2, double y2) override;
  void cvn_show_set_constant(const eng::Value& name, const eng::Value& value);
  void cvn_show_set_fonts(int title, int text, int small);
  void cvn_show_toggle_keyboard(double flag);
  void cvn_show_set_allowguest(const eng::Value& flag);
  // Shows the text now, or queues it behind the one showing.
  void cvn_show_message(const std::string& text) override;
  void cvn_show_keyboard();
  // The opener (an instance id, -1 none) hears user event 15 or 14 when
  // the login window's close ends.
  void cvn_show_login(int64_t opener = -1);
  void cvn_show_register();
  void cvn_show_update();
  // The service views: rows rebuilt from the client's caches at every show.
  void cvn_show_friends();
  void cvn_show_achievements();
  void cvn_show_statistics();
  void cvn_show_highscore(int64_t list);
  // A view shows at most this many rows, each text cut to this many characters.
  static constexpr int max_view_rows = 1000;
  static constexpr size_t max_row_text = 200;
  // The login and register flows and their finish handlers.
  void XHandler_login();
  void XHandler_register();
  void XHandler_login_callback(int code) override;
  void XHandler_register_callback(int code) override;
  void XCvn_login_error(const std::string& text, bool select_password);
  // Texts waiting behind the showing notice, at most this many: when full
  // the oldest waiting one goes.
  static constexpr size_t message_queue_limit = 32;

  // -- Package chat and the draw driver --------------------------------------
  // Arguments come as the game's values: a wrong type is the client's usage
  // error and the routine does nothing.
  void cvn_chat(const eng::Value& text, const eng::Value& colour);
  void cvn_chat_local(const eng::Value& text, const eng::Value& colour);
  void cvn_chat_bind_pos(const eng::Value& x1, const eng::Value& y1, const eng::Value& x2, const eng::Value& y2);
  void cvn_chat_bind_room(const eng::Value& position, const eng::Value& height);
  void cvn_chat_bind_view(const eng::Value& view, const eng::Value& position, const eng::Value& height);
  void cvn_chat_colors(const eng::Value& text, const eng::Value& background, const eng::Value& alpha);
  void cvn_chat_keys(const eng::Value& toggle, const eng::Value& submit, const eng::Value& team);
  void cvn_chat_set_font(const eng::Value& font);
  void cvn_chat_toggle(const eng::Value& flag);
  void cvn_chat_team_only_set(const eng::Value& flag);
  int cvn_chat_team_only_get();
  int cvn_chat_istyping();
  int cvn_chat_num();
  // An entry of one list; none (the platform's empty value) outside them.
  std::optional<eng::Value> cvn_chat_get_text(const eng::Value& index);
  std::optional<eng::Value> cvn_chat_get_color(const eng::Value& index);
  std::optional<eng::Value> cvn_chat_get_sender(const eng::Value& index);
  std::optional<eng::Value> cvn_chat_get_sendername(const eng::Value& index);
  std::optional<eng::Value> cvn_chat_get_time(const eng::Value& index);
  // Only from a draw event: the chat box's keys and its drawing.
  void cvn_chat_draw();
  // Only from a draw event: the chat box, then every open built-in window.
  void cvn_draw();

  // -- Drawing -----------------------------------------------------------------
  // Draws the tree of root; with cull 1 subtrees off the room are skipped.
  void wle_draw(int root, double alpha, int cull);

  // -- Event queue -------------------------------------------------------------
  void wle_register_event(int element, const std::string& name);
  void wle_register_handler(EventFilter filter) { handler_remap_ = std::move(filter); }
  bool wle_event_empty();
  int wle_event_element();
  std::string wle_event_name();
  void wle_event_dequeue();
  // Hands every waiting event, oldest first, to the handler, including the
  // events the handler queues meanwhile.
  void wle_event_drain(const EventHandler& handler);

  // The toolkit's fatal error (the platform's error box).
  [[noreturn]] void fatal(const std::string& text) const;

 private:
  struct Element;
  struct Event {
    int element;
    uint64_t generation;  // the life of the id it was queued for
    uint64_t serial;
    std::string name;
  };
  friend class LayoutParser;

  Element& rec(int element);
  const Element& rec(int element) const;
  void check(int element) const;
  void release(int element);
  void free_owned(Element& e);
  void detach(int element);
  void set_state(int element, int state_slot, std::shared_ptr<const Style> style);
  void write_value(int element, int slot_number, const eng::Value& value);
  void release_all();
  void build_constants();
  void make_fonts();
  int load_or_throw(std::string_view document);
  void replace_or_throw(int root, int element, std::string_view text);
  void drop_stale_events();
  int kind_of(int element) const;
  void measure_text(int element);
  void measure(int element);
  void place_children(int parent, int target);
  void set_renderwh(Element& e, double width_spec, double height_spec, double content_w, double content_h);
  int place_cell(Element& e, double x1, double y1, double x2, double y2, double w, double h, int force);
  // The child list an element uses, for ids known to be live.
  const std::vector<int>& child_list(int element) const;
  const CacheRow& cache_for(int root);
  void set_tween(int element, int tween, int from, int to, double proc);
  double eased(const eng::Value& type, double p) const;
  void advance_tween(int element, bool& relayout);
  void end_tween(int element);
  void textbox_step(int element, double px, double py, bool pressed);
  int open_root(int kind) const;
  // The kind's root, its package document loaded on first use.
  int window_root(int kind);
  // The element a window cannot work without, "" when it needs none.
  static std::string_view required_element(int kind);
  // A non-fatal toolkit error: the platform's warning.
  void report_error(const std::string& text) const;
  void show_title(int root, const std::string& text);
  // Replaces the view's rows and opens it.
  void show_view(int kind, int root, int container, const std::vector<ViewRow>& rows, const std::string& markup);
  std::string constant_text(std::string_view name) const;
  void next_message(int root);
  // The handler's cases.
  void tween_ended(int element);
  void pressed(int element);
  void submitted(int element);
  void key_typed(int element);
  void update_bar();
  void account_test();
  // A rounded box as drawing sees it.
  struct DrawBox {
    double x1, y1, x2, y2;
    double w() const { return x2 - x1; }
    double h() const { return y2 - y1; }
  };
  void draw_decoration(int element, const DrawBox& box);
  void draw_background_sprite(int element, const DrawBox& area, double alpha);
  void draw_label(int element, const DrawBox& box);
  void draw_textbox(int element, const DrawBox& box, double alpha);
  void draw_scrollbox(int element, const DrawBox& box, double alpha);
  void draw_spinner(int element, const DrawBox& box);
  // The chat box's parts.
  std::optional<DrawBox> chat_box(const net::PackageChat& c);
  void chat_keys(net::PackageChat& c);
  double chat_typing_line(net::PackageChat& c, const DrawBox& box);
  void chat_history(const net::PackageChat& c, const DrawBox& box, double y);
  std::optional<eng::Value> chat_entry(const eng::Value& index, eng::Value (*field)(const net::ChatLine&));
  // True when a child's walk asks for a new layout.
  bool scrollbox_step(int element, double px, double py, double alpha);
  // The rectangle outside which a walk skips elements: the room for a
  // window, the visible band in content coordinates for a scroll box's child.
  struct StepBand {
    double x1, y1, x2, y2;
  };
  int step_walk(int root, double px, double py, const StepBand& band);
  // Steps (when at rest) and draws the visible children into the surface;
  // the pointer in content coordinates.
  bool render_scrollbox(int element, double content_x, double content_y, double alpha, bool rest);

  eng::Runtime& runtime_;
  eng::Renderer& renderer_;
  Options options_;

  Globals g_;
  std::vector<Element> store_;
  std::vector<int> winstack_;
  int wincounter_ = 0;
  size_t live_ = 0;
  uint64_t generations_ = 0;
  uint64_t styles_made_ = 0;
  std::map<int, CacheRow> wincache_;
  int wincache_counter_ = 0;
  std::map<int, StyleRegistry> stylemap_;
  std::map<int, Constants> constantmap_;
  Constants constant_map_;
  std::vector<double> bezier_;
  std::set<int> made_fonts_;
  std::deque<Event> events_;
  uint64_t event_serial_ = 0;
  EventFilter handler_remap_;
  ClientLink* client_ = nullptr;
  std::vector<int> work_;  // the layout's work list, kept between layouts
  // The chat box's keys and animations run once a frame, however many view
  // passes draw the box: the frame they last ran in.
  uint64_t chat_frame_ = UINT64_MAX;
};

// A font maker that takes the face of a family from the asset table's family
// rows (the regular or the bold row).
FontMaker family_fonts(const eng::ResourceRegistry& registry);

// The parsers alone; they raise DocumentError.
eng::Value parse_value(std::string_view literal, const Constants* constants);
Constants parse_valuelist(std::string_view text, const Constants* constants);
void parse_styles(std::string_view text, StyleRegistry& registry, const Constants* constants);
const Style& find_style(const StyleRegistry& registry, std::string_view name);

// A cache text made safe for row markup: cut to the row limit, tabs as
// blanks, the markup's special characters and a leading "@" escaped.
std::string escape_row_text(std::string_view text);

// The package's own document of a window kind, "" for a kind without one.
std::string_view builtin_document_text(int kind);

// The easing table, built afresh: entry i is the y of the "ease" curve at
// x = (i + 1) / 3000.
std::vector<double> build_easing_table();

}  // namespace wintk
