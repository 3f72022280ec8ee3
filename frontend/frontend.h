// The front end and online flow: the seam to the network client that the
// round and the front end call, and the P2P message table with its
// dispatcher.
//
//   ClientRoutines   the client's routines under their own names; the real
//                    one over net::Client, a test's a fake of its own
//   P2P table        every message id with its name, argument schema,
//                    sender rule and handler
//   P2pHandlers      the handler slots, one per row, each given the sender
//   p2p_send_msg     the client's P2P callback: copies, checks, calls
//   install_frontend hangs the front end on a runtime and registers the
//                    dispatcher as the game's P2P callback
//   screens          rooms and kinds of the login, mode and browser screens,
//                    the front end's globals, what it asks of the round
//   session keys     the reader (absent, number, text kept apart)
//   session_init     the session change by room
//   login            get_login, LoginScreen, the Keyboard's login rule
//   mode screen      TeamScreen, check_version, the host's option rules
//   lobby handlers   get_setting, get_start, kick_player, get_invite,
//                    get_notification
//   round flow       get_team, get_host, the end screen's session change,
//                    lobby_init
//
// Nothing here is process-wide: the seam and the handler slots hang on
// each runtime.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "engine/base/value.h"

namespace net {
class Client;
}  // namespace net

namespace eng {
class Runtime;
}  // namespace eng

namespace game {

// The network client as the round and the front end use it -----------------------

// Each routine is the client routine of the same name. A player id of 0
// means none; cvn_other_find_by_name gives -1 when no present other player
// bears the name (names compared without regard to case; never the own).
class ClientRoutines {
 public:
  virtual ~ClientRoutines() = default;
  // Own player.
  virtual std::string cvn_self_name() const = 0;
  virtual int64_t cvn_self_playerid() const = 0;
  // Sent to the service only when the value changed.
  virtual void cvn_self_set(const std::string& variable, const eng::Value& v) = 0;
  // Other present players, in order of arrival.
  virtual int cvn_other_count() const = 0;
  virtual int64_t cvn_other_find(int64_t index) const = 0;  // 0 past the last
  virtual int64_t cvn_other_find_by_name(const std::string& name) const = 0;
  // 0 (or "") when the player or the variable is unknown or of the other type.
  virtual double cvn_other_get_real(int64_t player, const std::string& variable) const = 0;
  virtual std::string cvn_other_get_string(int64_t player, const std::string& variable) const = 0;
  // Whether the variable has arrived, and whether it is a number (1 also
  // when it has not arrived). A seam without them says both.
  virtual int cvn_other_exists(int64_t, const std::string&) const { return 1; }
  virtual int cvn_other_isreal(int64_t, const std::string&) const { return 1; }
  // P2P: target 0 every member (the sender too), a player id that member.
  virtual void cvn_p2p_send(int id, int64_t target, const std::vector<eng::Value>& values) = 0;
  // Sessions.
  virtual int64_t cvn_session_current_id() const = 0;
  virtual void cvn_session_create(int type) = 0;
  virtual void cvn_session_join(int64_t session) = 0;
  virtual int cvn_session_count() const = 0;
  virtual int64_t cvn_session_id(int64_t position) const = 0;
  virtual int cvn_session_type(int64_t session) const = 0;
  virtual int cvn_session_player_count(int64_t session) const = 0;
  // The game ini: "" for a missing key, 0 without a connection.
  virtual eng::Value cvn_ini_game_read(const std::string& section, const std::string& key) = 0;
  virtual void cvn_ini_game_write(const std::string& section, const std::string& key, const eng::Value& v) = 0;
  virtual bool cvn_ini_game_exists(const std::string& section, const std::string& key) const = 0;
  virtual bool cvn_info_isloggedin() const = 0;
  virtual void cvn_logout() = 0;
};

// The seam over the real client.
std::unique_ptr<ClientRoutines> make_client_routines(net::Client& client);
// The runtime's seam; set_client_routines hangs one (replacing any before).
// client_routines throws std::logic_error when none is hung.
void set_client_routines(eng::Runtime& rt, std::unique_ptr<ClientRoutines> routines);
ClientRoutines& client_routines(eng::Runtime& rt);
ClientRoutines* find_client_routines(eng::Runtime& rt);

// P2P message ids -------------------------------------------------------------------

inline constexpr int p2p_start = 1, p2p_host = 2, p2p_chat = 3, p2p_invite = 4, p2p_vote = 5, p2p_kill = 6,
                     p2p_report = 7, p2p_result = 8, p2p_team = 9, p2p_setting = 10, p2p_kick = 11,
                     p2p_time = 12, p2p_door = 13, p2p_vent = 14, p2p_console = 15, p2p_colours = 16,
                     p2p_notification = 88;

// The targets the program sends to besides a player id.
inline constexpr int64_t p2p_target_session = 0;   // every member, the sender too
inline constexpr int64_t p2p_target_outside = -1;  // players outside the sender's session
inline constexpr int64_t p2p_target_vent = -2;     // the vent's own messages

// Handler slots ---------------------------------------------------------------------

// One slot per message, named after its handler; every slot gets the
// sender's player id first, then the message's checked arguments. Whole
// numbers (ids, sprites, codes) arrive as int64_t, the small sets as int.
// An empty slot means the handler is not built yet: the message is dropped
// with a debug line.
struct P2pHandlers {
  using Id = int64_t;
  std::function<void(eng::Runtime&, Id sender)> get_start;
  std::function<void(eng::Runtime&, Id sender, Id session)> get_host;
  std::function<void(eng::Runtime&, Id sender, const std::string& text, const std::string& name, Id head)> get_chat;
  std::function<void(eng::Runtime&, Id sender, const std::string& inviter, const std::string& invited, Id session)>
      get_invite;
  // `voted` is a player's name, or the number -1 for a skip.
  std::function<void(eng::Runtime&, Id sender, const std::string& voter, const eng::Value& voted)> get_vote;
  // The sender is the killer.
  std::function<void(eng::Runtime&, Id sender, const std::string& victim)> get_kill;
  std::function<void(eng::Runtime&, Id sender)> get_report;
  std::function<void(eng::Runtime&, Id sender)> get_result;
  std::function<void(eng::Runtime&, Id sender, const std::string& name, int team)> get_team;  // team -1 or 1
  std::function<void(eng::Runtime&, Id sender, const std::string& setting, int step)> get_setting;  // -1 or 1
  std::function<void(eng::Runtime&, Id sender, Id reason)> kick_player;
  // kind 1 round clock, 2 vote clock, 3 infected countdown.
  std::function<void(eng::Runtime&, Id sender, double minutes, double seconds, int kind)> sync_time;
  // The sender is the user; the argument a map object's instance id.
  std::function<void(eng::Runtime&, Id sender, Id door)> use_door;
  std::function<void(eng::Runtime&, Id sender, Id vent)> use_vent;
  std::function<void(eng::Runtime&, Id sender, Id console)> use_console;
  // The new walk sprite or -1 to release; the old walk sprite or 0 for none.
  std::function<void(eng::Runtime&, Id sender, Id new_sprite, Id old_sprite)> use_colours;
  std::function<void(eng::Runtime&, Id sender, Id mode, Id players, Id imposters)> get_notification;
};

// The runtime's handler slots (made empty on first use).
P2pHandlers& p2p_handlers(eng::Runtime& rt);

// The message table -------------------------------------------------------------------

// What an argument must be for the message to be taken.
enum class P2pArg : uint8_t {
  text,          // a text of at most p2p_text_limit code points
  name,          // a player's or a setting's name: a text of at most p2p_name_limit code points
  number,        // a finite number
  whole,         // a finite whole number (an id, a sprite, a code)
  team,          // -1 or 1
  step,          // -1 or 1
  clock_kind,    // 1, 2 or 3
  name_or_skip,  // a name, or the number -1
};
inline constexpr size_t p2p_text_limit = 100;
inline constexpr size_t p2p_name_limit = 20;

// Who may send a message for it to be taken.
enum class P2pSenders : uint8_t {
  anyone,        // also players outside the session (the reopening host, an inviter)
  member,        // the own player (its echo) or an other present player
  member_named,  // a member, and the name in argument `name_arg` is the sender's (case ignored)
  host,          // the player the session key "hostname" names
};

// The copied arguments of one message, a0 to a2.
using P2pArgs = std::array<eng::Value, 3>;

struct P2pRow {
  int id;
  const char* name;
  int arg_count;  // arguments read; further ones are ignored
  std::array<P2pArg, 3> args;
  P2pSenders senders;
  int name_arg;         // for member_named: the argument holding the sender's name
  const char* handler;  // the slot's name in P2pHandlers
  // Calls the slot with the checked arguments; false when the slot is empty.
  bool (*call)(eng::Runtime&, const P2pHandlers&, int64_t sender, const P2pArgs&);
};

// Every message of the program, by id.
std::span<const P2pRow> p2p_table();
// The row of an id; null for an id the program does not use.
const P2pRow* p2p_row(int id);

// Why the arguments of a message are not taken; "" when they are.
std::string p2p_check_arguments(const P2pRow& row, std::span<const eng::Value> values);
// Whether the sender may send this message, asked of the runtime's client.
bool p2p_sender_allowed(eng::Runtime& rt, const P2pRow& row, int64_t sender, const P2pArgs& args);
// The player id of the current session's host: the own id when the session
// key "hostname" is the own name, else the present player bearing it; -1
// when the key names nobody present.
int64_t session_host_id(ClientRoutines& client);

// The dispatcher --------------------------------------------------------------------

// The P2P callback, run by the client once for every received message (own
// echoes included): copies the arguments, checks them against the message's
// row and its sender against the row's rule, then calls the handler slot.
// An id without a row, a message that fails a check, or one whose slot is
// empty is dropped with a debug line; a host's message from anybody but the
// host is dropped without one. Nothing a peer sends stops the program.
void p2p_send_msg(eng::Runtime& rt, int id, int64_t sender, const std::vector<eng::Value>& values);

// Set-up ------------------------------------------------------------------------------

// Hangs the front end on a runtime whose game State is there: its globals,
// the dispatcher as the game's P2P callback, session_init and get_login as
// the client's callbacks, the handlers it builds in their slots, the
// screens' kinds (and the Keyboard's behaviour) and their rooms. The client
// seam is hung separately (set_client_routines).
void install_frontend(eng::Runtime& rt);

// Screens -------------------------------------------------------------------------------

inline constexpr const char* rm_login = "rm_login";
inline constexpr const char* rm_team = "rm_team";
inline constexpr const char* rm_join = "rm_join";
// The round's rooms, which the session change and the handlers lead into.
inline constexpr const char* rm_lobby = "rm_lobby";
inline constexpr const char* rm_map1 = "rm_map1";
inline constexpr const char* rm_end = "rm_end";

// The screens' kinds; the numbers are fixed like every kind's.
namespace screen_kinds {
inline constexpr int LoginScreen = 21, TeamScreen = 22, JoinScreen = 23;
}  // namespace screen_kinds

// The front end's own globals.
struct FrontEnd {
  // The host's choices of the mode screen, written to the session keys.
  int private_session = 0;
  int imposters = 0;
  int max_players = 12;
  // The frame of the last notification get_notification posted; -1 none.
  int64_t notified_frame = -1;
  // The sprites and fonts the screens draw with (-1: none).
  std::function<int(std::string_view)> sprite_number;
  int fnt_Comic = -1;
};
FrontEnd& frontend(eng::Runtime& rt);

// The end screen's part in playing again: its waiting panel (null without
// an end screen) and the host's player id it kept (0 when none was known).
struct EndScreenHook {
  int* sub_menu = nullptr;
  int64_t host_id = 0;
};

// What the front end asks of the round. An empty slot reads the room's
// instances of the kinds named "Controller" and "Fade", the countdown as
// their variables "enable_start_button" and "start_timer".
struct RoundHooks {
  std::function<bool(eng::Runtime&)> controller_exists;
  // enable_start_button 1 and start_timer `frames` on the room's Controller.
  std::function<void(eng::Runtime&, double frames)> start_countdown;
  std::function<std::optional<double>(eng::Runtime&)> start_timer;  // none without a Controller
  std::function<bool(eng::Runtime&)> fade_exists;
  // The end screen as get_host reads it; no end screen when empty.
  std::function<EndScreenHook(eng::Runtime&)> end_screen;
};
RoundHooks& round_hooks(eng::Runtime& rt);
bool controller_exists(eng::Runtime& rt);
std::optional<double> controller_start_timer(eng::Runtime& rt);
bool fade_exists(eng::Runtime& rt);

// The fields of the screens that others read or set.
struct LoginFields {
  LoadSpinner spinner;
  int sub_menu = 0;
  double vw = 0, vh = 0;
  int language = 0;
};
struct TeamFields {
  LoadSpinner spinner;  // load 1 once Start was taken
  int players_selected = 12, imposters_selected = 1;
  double vw = 0, vh = 0;
};
struct JoinFields {
  LoadSpinner spinner;
  int sub_menu = 0;
  int new_invite = 0;
  int mouse_pressed = 0;
  double vw = 0, vh = 0;
};
eng::Instance* find_screen(eng::Runtime& rt, int kind);
JoinFields* join_screen(eng::Runtime& rt);  // null outside rm_join

// The kinds, their events and the three rooms.
void define_screens(eng::Runtime& rt);
void add_screen_rooms(eng::Runtime& rt);

// Session keys -------------------------------------------------------------------------

// A key of a session's section as the client's copy of the game ini holds it.
struct SessionKey {
  enum class Kind : uint8_t { absent, number, text };
  Kind kind = Kind::absent;
  double number = 0;
  std::string text;
  bool is_number() const { return kind == Kind::number; }
  // The value when it is a whole number from lo to hi; none otherwise.
  std::optional<int64_t> whole_in(int64_t lo, int64_t hi) const;
  // The number when it is a finite one; none otherwise.
  std::optional<double> finite() const;
};
// A session's section: its id in decimal.
std::string session_section(int64_t session);
SessionKey read_session_key(ClientRoutines& client, int64_t session, const std::string& key);

// The session key of each settings row (row 0 the Recommended flag).
extern const std::array<const char*, 7> setting_keys;

// A joiner's view of a session's keys, read once and checked.
struct SessionFacts {
  int64_t players = 0, imposters = 0, inprogress = 0;  // valid only when `valid`
  bool valid = false;  // "players" 4-12, "imposters" 1-3, "inprogress" 0 or 1
  bool is_private = false;
  int64_t tamselcount = 0, roguecount = 0;  // absent or no whole number: 0
};
SessionFacts read_session_facts(ClientRoutines& client, int64_t session);
// Why a member of `count` may not join: 56 full or started, 57 the own side
// full; 0 when it may.
int join_refusal(const SessionFacts& f, int count, int own_team);

// session_init ---------------------------------------------------------------------------

// The client's session-change callback: the branch of the current room.
void session_init(eng::Runtime& rt, int64_t session);

// Login ----------------------------------------------------------------------------------

void get_login(eng::Runtime& rt, int code);
// The login rule of the text entry: the letters A-Z and a-z, the first 10.
std::string login_name_rule(std::string_view typed);
inline constexpr size_t username_limit = 10;

// Mode screen ----------------------------------------------------------------------------

// The version gate: older than the stored version gives error 54 and the
// main menu; newer writes its own.
void check_version(eng::Runtime& rt, double version);
// Whether a maximum of players may be chosen with that many imposters.
bool players_option_available(int max_players, int imposters);
// The maximum after choosing that many imposters.
int players_after_imposters(int max_players, int imposters);
// A mode tile's colour (its key 'A', 'S', 'D' or 'F'): silver for the
// current choice, red for the side tiles offline, else white.
uint32_t mode_tile_tint(const State& s, int tile);
inline constexpr int player_options[] = {4, 5, 6, 7, 8, 9, 10, 11, 12};
inline constexpr int imposter_options[] = {1, 2, 3};

// Lobby handlers ---------------------------------------------------------------------------

void get_setting(eng::Runtime& rt, const std::string& name, int step);
void get_start(eng::Runtime& rt);
void kick_player(eng::Runtime& rt, int64_t reason);
void get_invite(eng::Runtime& rt, int64_t sender, const std::string& inviter, const std::string& sent_to,
                int64_t session);
void get_notification(eng::Runtime& rt, int64_t sender);

// The round's flow -------------------------------------------------------------------

// p2p_team: the row's team, the own team (infected: the zombie's walk), and
// one more dealt row until set_team equals the rows.
void get_team(eng::Runtime& rt, const std::string& name, int team);
// p2p_host: on the end screen, from the host it kept (anyone when none was
// known), for the session it waits for: start 0, and a waiting player
// rejoins at once.
void get_host(eng::Runtime& rt, int64_t sender, int64_t session);
// session_init on the end screen: a waiting joiner arriving back in its
// game session goes to the lobby, or with error 56 back to the hub and the
// session browser when the session is full or has started.
void end_screen_session_change(eng::Runtime& rt, ClientRoutines& client);
// Entering the lobby: start, result, set_team and error reset, and team 0
// except in chosen sides, where the side picked on the mode screen stays.
void lobby_init(eng::Runtime& rt);
inline constexpr int start_countdown_frames = 300;
inline constexpr size_t invites_limit = 32;
inline constexpr int notification_interval = 3600;  // frames


// Lobby --------------------------------------------------------------------------------------

// The lobby's frame runs in a fixed order, which the countdown's length
// depends on: CVN's step (where the echo of p2p_start arrives and sets the
// countdown), then LobbyScreen's step (handle_lobby, players_leave,
// players_get), then the Controller's (its interaction, movement and
// spectating, players_leave again, host_handover, kick_inactivity). The
// lobby's room places LobbyScreen before the Controller for that.
// These routines live in the airlock_lobby library, which builds on the
// round; install_lobby hangs them on a runtime.

// Hangs LobbyScreen's events, fills the round's slots of the session upkeep
// and the lobby window, and makes the lobby's own state. After
// install_round_play.
void install_lobby(eng::Runtime& rt);

// Whether the host's Start is enabled. `crew` and `imposters` count the
// other members' published sides; `members` is the session's member count
// (the host included, -1 unknown); `imposters_key` the session key.
bool start_rules_hold(int mode, int crew, int imposters, const SessionKey& imposters_key, int members);
// The sides the other members publish, over the session's member count.
struct SideCounts {
  int crew = 0, imposters = 0;
};
SideCounts count_other_sides(const ClientRoutines& client, int members);
// The start rules, the countdown and its abort, every lobby frame.
void handle_lobby(eng::Runtime& rt);
// The countdown's end: the round's columns, no colour chosen, an empty
// chat_log, one more game started, a Fade.
void countdown_end(eng::Runtime& rt);

// The roster from what the members publish, one departure a frame.
void players_get(eng::Runtime& rt);
// A member's published values as the roster takes them: a colour that is
// no colour's head sprite 0, a hat not in hats_list -1, a rank 0-4 (0 when
// not finite), a team other than -1, 0 and 1 0.
struct Published {
  double colour = 0, rank = 0, team = 0, hat = -1;
};
Published read_published(eng::Runtime& rt, const ClientRoutines& client, int64_t player);

// Departures: the notices, the round's marks, the freed map objects, the
// round endings; the host role passing on; the phones' inactivity kick.
void players_leave(eng::Runtime& rt);
void host_handover(eng::Runtime& rt);
void kick_inactivity(eng::Runtime& rt);
// Two frames this far apart on the monotonic clock kick the player.
inline constexpr int64_t inactivity_limit_us = 30'000'000;
// The present test: the own name (case ignored), or a name that a present
// other player bears.
bool member_present(const ClientRoutines& client, const std::string& own_name, const std::string& name);

// Drawing of the lobby window. The real one draws with the runtime's
// renderer; a test puts a recorder here.
class LobbyCanvas {
 public:
  virtual ~LobbyCanvas() = default;
  // A sprite by name at its frame, scaled, tinted, with an alpha.
  virtual void sprite(std::string_view name, double frame, double x, double y, double xscale = 1, double yscale = 1,
                      uint32_t tint = 0xFFFFFF, double alpha = 1) = 0;
  // A sprite's height (0 when there is none).
  virtual double sprite_height(std::string_view name) = 0;
  // Text, centred when `centred`, else from its left edge, vertically centred.
  virtual void text(double x, double y, const std::string& text, uint32_t colour, double scale, bool centred) = 0;
  // Drawing goes into the panel's surface (screen size, cleared) until
  // end_panel, which shows the band y1..y2 of it at the same place.
  virtual void begin_panel(double width, double height) = 0;
  virtual void end_panel(double y1, double y2) = 0;
};
void set_lobby_canvas(eng::Runtime& rt, std::unique_ptr<LobbyCanvas> canvas);

// The lobby window: input first (a tap acts on its release), then the
// players or the friends panel. Run by the Controller's screen layer while
// the window is open.
void lobby_window(eng::Runtime& rt, eng::Instance& controller);
void handle_players(eng::Runtime& rt, eng::Instance& controller);
void handle_friends(eng::Runtime& rt, eng::Instance& controller);
void draw_friends(eng::Runtime& rt, eng::Instance& controller);
// Invites every friend into the current session (no screen calls it).
void invite_all(eng::Runtime& rt);
// Where the lobby window's parts sit, from cx = half the screen width.
namespace lobby_layout {
inline constexpr double tag_dx = 103, first_line = 70, title_y = 35;
inline constexpr double list_top = 70, list_bottom = 255, list_half_width = 205;
inline constexpr double band_bottom_margin = 65;  // the friends band ends this far above the bottom
inline constexpr double scroll_span = 400;        // (n - 1) x step below this does not scroll
}  // namespace lobby_layout

}  // namespace game

