// The game core: the persistent controller's state, the shared grids, the
// content tables, the save file, the error and loading panels and the small
// timing helpers every screen uses.
//
//   codes        team, mode, result, start, error and session codes
//   columns      the column numbers of every shared grid
//   sprites      the sprite numbers that cross clients and runs
//   State        every game global and every grid of the controller
//   Network      the network client's routines the core calls
//   FrontEndCalls, Media, Drawing   what the controller is given to call
//   grids        make_grids, clear_grids, set_logical_screen
//   tables       the five content loaders, the start-up's loading order and
//                the text lookup
//   save file    load_savegame, friends, preference and statistics writers
//   panels       error_init, error_draw, load_init, load_bar, load_timeout
//   helpers      sync_speed, draw_text_outline, sprite_outline, screen_shake,
//                draw_obscure, the soundtrack, screenshot numbering
//   controller   the object kinds and rooms of the core, CVN's events,
//                screen_save, Interstitial, Background, the main menu's
//                room, the seam over the real network client
//
// Nothing here is process-wide: one State per client, hung on its runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/grid.h"
#include "engine/base/ini.h"
#include "engine/base/platform.h"
#include "engine/base/value.h"

namespace net {
class Client;
}  // namespace net

namespace eng {
class Renderer;
class SpriteStore;
class Mixer;
class Runtime;
struct Instance;
struct SocketEvent;
}  // namespace eng

namespace game {

// Codes shared by the core, the round and the front end -----------------------

inline constexpr int team_crew = -1;
inline constexpr int team_imposter = 1;
inline constexpr int team_none = 0;

inline constexpr int mode_random = -1;
inline constexpr int mode_chosen = 1;
inline constexpr int mode_infected = 2;

inline constexpr int result_none = 0;
inline constexpr int result_imposters_won = 1;
inline constexpr int result_crew_won = 2;
inline constexpr int result_disconnected = -1;

inline constexpr int start_idle = 0;
inline constexpr int start_countdown = 1;
inline constexpr int start_begun = -1;

inline constexpr int error_outdated = 54;
inline constexpr int error_no_connection = 55;
inline constexpr int error_session_full = 56;
inline constexpr int error_team_full = 57;
inline constexpr int error_session_gone = 58;
inline constexpr int error_inactive = 59;
inline constexpr int error_kicked = 60;

// The two login results that mean "this name is taken": error_init renames
// and logs in again instead of showing a panel.
inline constexpr int login_password_required = 1;
inline constexpr int login_name_in_use = 5;

inline constexpr int session_game = 17;
inline constexpr int session_hub = 0;

inline constexpr int game_version = 131;
inline constexpr int room_speed = 60;
// The logical width of a 16:9 display: the screen before the display is
// measured, and the width of the core's rooms.
inline constexpr int screen_width = 569;
inline constexpr int key_screenshot = 81;  // Q

// Grid columns -------------------------------------------------------------------

namespace players_col {
inline constexpr int name = 0, colour = 1, rank = 2, team = 3, hat = 4;
inline constexpr int dead = 5, ally = 6, coop_credit = 7;        // from the round start
inline constexpr int voted = 8, voted_skip = 9, votes_received = 10;  // during a meeting
inline constexpr int voter_colours = 11;                          // 11 .. 10 + rows
inline constexpr int lobby_width = 5, round_width = 8;
}  // namespace players_col

namespace chat_log_col {
inline constexpr int text = 0, name = 1, colour = 2, line_order = 3;
inline constexpr int width = 4;
inline constexpr int max_rows = 10;
}  // namespace chat_log_col

// players_left and players_infected share one layout.
namespace notice_col {
inline constexpr int name = 0, time_left = 1;
inline constexpr int width = 2;
inline constexpr int start_frames = 180;
}  // namespace notice_col

namespace friends_col {
inline constexpr int name = 0, rank = 1, in_session = 2;
inline constexpr int width = 3;
}  // namespace friends_col

namespace invites_col {
inline constexpr int inviter = 0, session_id = 1;
inline constexpr int width = 2;
}  // namespace invites_col

namespace languages_col {
inline constexpr int english = 0, spanish = 1, portuguese = 2, russian = 3;
inline constexpr int width = 4, rows = 100;
}  // namespace languages_col

namespace colours_col {
inline constexpr int sprite = 0, chosen = 1;
inline constexpr int width = 2, rows = 13;
}  // namespace colours_col

namespace hats_col {
inline constexpr int item = 0;
inline constexpr int width = 1, rows = 15;
}  // namespace hats_col

// Columns 2, 4 and 5 of perks_list are never used; the grid is six wide so
// `use` keeps its number.
namespace perks_col {
inline constexpr int item = 0, text = 1, use = 3;
inline constexpr int width = 6, rows = 4;
}  // namespace perks_col

namespace settings_col {
inline constexpr int name = 0, type = 1, minimum = 2, maximum = 3, increment = 4;
inline constexpr int recommended_value = 5, setting = 6;
inline constexpr int width = 7, rows = 7;
}  // namespace settings_col

// Rows of the settings table.
namespace setting_row {
inline constexpr int recommended = 0, light_distance = 1, voting_time = 2, kill_cooldown = 3;
inline constexpr int move_speed = 4, round_time = 5, kill_distance = 6;
}  // namespace setting_row

// Sprite numbers that travel between clients and into the save file ------------

inline constexpr int default_head_sprite = 43;
inline constexpr int colour_walk_sprites[colours_col::rows] = {1, 6, 3, 10, 13, 16, 19,
                                                              22, 25, 28, 31, 34, 37};
inline constexpr int colour_icon_sprites[colours_col::rows] = {55, 57, 56, 58, 59, 60, 61,
                                                              62, 63, 64, 65, 66, 67};
inline constexpr int first_hat_sprite = 103, last_hat_sprite = 116;
inline constexpr int perk_sprites[perks_col::rows] = {198, 199, 200, 201};

// The text rows other parts name by number.
namespace text_row {
inline constexpr int online = 1, host = 2, join = 3, back = 5, start = 6, name_placeholder = 7;
inline constexpr int offline = 11, recommended = 70;
}  // namespace text_row

inline constexpr const char* language_keys[languages_col::width] = {"english", "spanish",
                                                                    "portuguese", "russian"};

// The network client as the core uses it ------------------------------------------

// The routines of the network client that the core calls, under their own
// names. The controller holds one: the game program's is the seam over the
// real client (make_client_network), a test's a recorder of its own.
class Network {
 public:
  virtual ~Network() = default;
  // The set-up block of the controller, one routine per call.
  virtual void cvn_init() = 0;
  virtual void cvn_settings(int simple, int game_version, int player_kind, int other_kind) = 0;
  virtual void cvn_script_set_session_change() = 0;  // registers session_init
  virtual void cvn_script_set_p2p() = 0;             // registers p2p_send_msg
  virtual void cvn_script_set_connection_lost() = 0; // registers cvn_connection_lost
  virtual void cvn_optimize_variables(int sprite_fields, int frame_index) = 0;
  virtual void cvn_debug_hide_errors() = 0;
  // The frame.
  virtual void cvn_step() = 0;
  virtual bool cvn_info_isloggedin() const = 0;
  virtual void cvn_logout() = 0;
  // The repeated login of error_init; the result comes back to get_login.
  virtual void cvn_login_set_username(const std::string& name) = 0;
  virtual void cvn_login_execute() = 0;
  // Connected or with a connection attempt under way.
  virtual bool connected_or_connecting() const = 0;
  // The controller's asynchronous network event: received bytes go to the
  // client's receive buffer.
  virtual void cvn_network(const eng::SocketEvent& ev) = 0;
  virtual std::string cvn_login_error_tostring(int code) = 0;
};

// The front end's routines that the controller hands to the network client
// as its callbacks; the front end puts its own here (install_frontend). An
// empty slot lets its callback go unanswered.
struct FrontEndCalls {
  std::function<void(eng::Runtime&, int id, int64_t sender, const std::vector<eng::Value>& values)> p2p_send_msg;
  std::function<void(eng::Runtime&, int64_t session)> session_init;
  std::function<void(eng::Runtime&, int code)> get_login;
  // The fade into a practice round, which the mode screen's offline Start
  // begins; the round fills it (empty: Start only waits).
  std::function<void(eng::Runtime&)> practice_start;
};

// What the controller needs of the art, the sound and the renderer. The game
// program fills it from the sprite registry, the audio and the frame; a test
// fills it with recorders. An empty slot means "not there": no sprite names,
// no sound, no screenshot.
struct Media {
  // The sprite's registry name, "" for a number that names none.
  std::function<std::string(int)> sprite_name;
  // A head sprite of a colour family (one with a body to go with it); when
  // empty, a name holding "head" counts.
  std::function<bool(int)> is_head_sprite;
  std::function<bool()> soundtrack_playing;
  // Starts the soundtrack looping at priority 10 with this gain.
  std::function<void(double)> play_soundtrack;
  // Changes the playing soundtrack's gain (the main menu's music buttons).
  std::function<void(double)> set_soundtrack_gain;
  // Writes the last drawn frame as PNG; false when it could not.
  std::function<bool(const std::filesystem::path&)> save_frame;
  // Whether the game's window has the input focus (no window: it has).
  std::function<bool()> window_focused;
};

// The renderer and the art the panels and helpers draw with; null or -1
// for what a run does not have (a test without drawing, a missing sprite).
struct Drawing {
  eng::Renderer* renderer = nullptr;
  const eng::SpriteStore* sprites = nullptr;
  int fnt_Arial = -1;  // a font of the renderer's store
  int spr_sub_menu = -1, spr_menu_icons = -1, spr_loading = -1;
};

// The game's state -------------------------------------------------------------------

// The loading spinner's fields, kept by each screen that shows one.
struct LoadSpinner {
  int load = 0;             // 1 while the spinner runs
  double load_timer = 0;    // frames left
  double load_index = 0;    // the spinner's frame
};

// How the save file is reached, and what the player was already told of it.
struct SaveFileAccess {
  eng::FileReader read = eng::read_file_text;  // a test puts a failing reader here
  // Where a problem with the file is said (the controller: Platform::warn).
  std::function<void(const std::string&)> warn;
  // Each problem is said once a run.
  mutable bool said_unreadable = false, said_unwritable = false;
};

struct State {
  // Where "savedata.ini" and "Screens" live.
  std::filesystem::path data_dir = ".";
  SaveFileAccess save_access;
  // The network client seam; null while none is set up (tests, offline tools).
  Network* network = nullptr;
  Media media;
  Drawing drawing;
  FrontEndCalls frontend;  // empty slots get the stand-ins at start-up

  // Fields of the controller.
  int cvn_is_connected = 0;
  int num = 0;                    // screenshots taken this run
  bool network_was_present = false;  // last begin step's network status

  // Globals set at start-up.
  std::string error;
  int version = game_version;
  int online = 0;
  int host = 0;
  int width = screen_width, height = eng::logical_height;

  // Preferences and statistics (the save file).
  std::string username;
  double colour = default_head_sprite;
  double hat = -1;
  double perk = 0;
  std::string language = "english";
  double volume = 1, sound = 1;
  double games_won = 0, games_lost = 0, games_started = 0;
  double wins_as_tamsel = 0, wins_as_rogue = 0;
  double coops_started = 0, coops_completed = 0, coops_sabotaged = 0;
  double rank = 0;

  // The match settings' current values.
  double recommended = 1;
  double light_distance = 270, voting_time = 60, kill_cooldown = 10;
  double move_speed = 4, round_time = 2, kill_distance = 60;

  // Round and session globals the other areas keep; here so they hang off the
  // one runtime object like every other global.
  int team = team_none;
  int mode = mode_random;
  int start = start_idle;
  int result = result_none;
  int set_team = 0;
  double last_session = 0;
  // The lighting's two overlay surfaces (renderer ids), -1 when absent.
  int s = -1, s2 = -1;

  // The grids.
  eng::Grid players, chat_log, players_left, players_infected, friends, invites;
  eng::Grid languages, colours, hats_list, perks_list, settings;
};

// Grids --------------------------------------------------------------------------------

// The empty shared grids of the start-up, in their order.
void make_grids(State& s);
// Empties the per-session grids and resets the session flags of friends and
// colours; keeps invites and the content tables.
void clear_grids(State& s);
// The logical screen by eng::logical_width_for: a display without a size
// keeps the last width.
void set_logical_screen(State& s, int display_width, int display_height);

// Content tables ------------------------------------------------------------------------

void load_languages(State& s);
void load_colours(State& s);
void load_hats(State& s);
void load_perks(State& s);     // needs the saved perk
void load_settings(State& s);  // also sets the seven setting globals
// The start-up's loaders in their order: texts, colours, friends, settings,
// the save file, hats, perks (the perks need the saved perk). The grids
// must be made first.
void load_content(State& s);
// The shown value of a setting row for a value: the flag itself, a level
// ((value - minimum) / increment + 1), or the value with "s" or "m".
eng::Value setting_shown(int row, double value);
// The global that holds the current value of a settings row.
double& setting_global(State& s, int row);

// The language column of the `language` preference; a value naming no column
// reads as English.
int language_column(const State& s);
// Text row `row` in the current language ("" for a row that holds none).
std::string language_text(const State& s, int row);
// The English text of a row, and its three translations, as built in.
std::string_view builtin_text(int row, int column);

// Save file ------------------------------------------------------------------------------

std::filesystem::path savefile_path(const State& s);
// Reads the statistics and the preferences, every number finite, the
// counters whole and not negative and the rank a star frame 0-4; the
// preferences' ranges are sanitize_preferences' to keep, once the hats are
// known. A file that exists but cannot be read gives the defaults, is said
// once, and is never written over.
void load_savegame(State& s);
void load_friends(State& s);
void add_friend(State& s, const std::string& name, double rank);
void remove_friend(State& s, const std::string& name);

// One access each: the global is updated first, then written.
void save_win(State& s, int side);  // side team_crew or team_imposter
void save_loss(State& s);
void save_games_started(State& s);
void save_coop_started(State& s);
void save_coop_completed(State& s);
void save_coop_sabotaged(State& s);

// Preferences in section "settings".
void save_setting(State& s, std::string_view key, double value);
void save_setting(State& s, std::string_view key, std::string_view value);
// The main menu's language buttons: `language` and "language" become the
// key, a placeholder `username` becomes the new language's placeholder, and
// "username" is written with it, in one access. An empty `username` stands
// for the saved name: a saved placeholder (or none) follows the language, a
// real saved name is left as it is. A key that names no language changes
// nothing.
void save_language(State& s, std::string_view language);
// "username" with the placeholder of the current language as its default.
std::string read_username(const State& s);
double read_saved_version(const State& s);
// The preferences kept in range: an unknown hat becomes none, gains 0 to 1,
// a colour that is no head sprite the default head, an unknown language English.
void sanitize_preferences(State& s, const std::function<bool(int)>& is_head_sprite);

// Panels ---------------------------------------------------------------------------------

// The fixed English text of an error code, "" for a code without one.
std::string error_text(int code);
void error_init(State& s, int code);
// The digit run of a name read as one number, saturating instead of wrapping.
int64_t name_digits_value(std::string_view name);

void load_init(LoadSpinner& sp);
// One drawn frame of the spinner without the drawing: the frame advances,
// the timer runs down and times out.
void load_bar_step(State& s, LoadSpinner& sp, int loading_frames);
void load_timeout(State& s, LoadSpinner& sp);

// Drawing the panels, on the screen layer of the calling screen, `vw` x `vh`.
void error_draw(State& s, double vw);
// Where error_draw puts the panel (its centre at vw / 2, error_panel_y) and
// its close icon (error_close_dx right of that); a screen's close key sits
// over the icon.
inline constexpr double error_panel_y = 43, error_close_dx = 155;
// One drawn frame of the spinner: load_bar_step, then the spinner at the centre.
void load_bar(State& s, LoadSpinner& sp, double vw, double vh);

// Helpers --------------------------------------------------------------------------------

// The per-frame amount corrected for a frame rate below 60.
double sync_speed(double measured_fps, double v);
inline double sync_speed(const eng::Platform& p, double v) { return sync_speed(p.measured_fps, v); }

// The offsets of the n outline copies at distance r: 45 degrees, then every
// 360 / n degrees while below 405 (y grows downward).
std::vector<std::pair<double, double>> outline_offsets(double r, int n);

// Text with an outline of n copies at distance r in `colour`, then the text
// itself in the current colour; "#" breaks lines in every copy.
void draw_text_outline(eng::Renderer& r, double x, double y, std::string_view text, double dist,
                       uint32_t colour, int n, double xscale, double yscale);
// The instance's sprite at its frame as n one-colour copies around (x, y);
// the caller draws the sprite itself over them, leaving a rim.
void sprite_outline(eng::Renderer& r, const eng::SpriteStore& sprites, const eng::Instance& inst,
                    double x, double y, double dist, uint32_t colour, int n);
// The soundtrack (soundtrack.cpp). The playing soundtrack at this gain,
// kept within 0 to 1; nothing without sound.
void set_soundtrack_gain(State& s, double gain);
// Starts the soundtrack at the saved volume unless it is playing already.
void start_soundtrack(State& s);
// The soundtrack slots of Media played through the mixer: `soundtrack` is
// the mixer's number of snd_soundtrack (-1: none loaded, nothing plays).
void use_mixer_for_soundtrack(State& s, eng::Mixer& mixer, int soundtrack);

// View 0 stops following and its left edge jumps by up to 4 pixels.
void screen_shake(eng::Runtime& rt);
// Black over the screen while a desktop window is out of focus.
void draw_obscure(eng::Runtime& rt, double vw, double vh);

// The number of the next screenshot: after the highest one already in
// "Screens" under the data directory, and never below `num`.
int next_screenshot_number(const State& s);
// "Screens/Screen_" + number + ".png" under the data directory.
std::filesystem::path screenshot_path(const State& s, int number);

// Controller ------------------------------------------------------------------------------

// The object kinds of the game, by their fixed numbers: every client numbers
// them alike, since the network client creates instances by number.
namespace kinds {
inline constexpr int CVN = 1;
inline constexpr int Player = 2;
inline constexpr int OtherPlayer = 3;
inline constexpr int DeadPlayer = 4;
inline constexpr int Keyboard = 10;
inline constexpr int Interstitial = 11;
inline constexpr int Background = 12;
inline constexpr int MainMenu = 20;
}  // namespace kinds

// The room names the core moves between.
inline constexpr const char* rm_init = "rm_init";
inline constexpr const char* rm_main = "rm_main";

// Registers CVN, Interstitial and Background (and the player kinds the
// network client is told about) with the runtime. The State must already be
// a component of it.
void define_core_kinds(eng::Runtime& rt);
// The start room holding CVN; the main menu is the next room.
void add_core_rooms(eng::Runtime& rt);
// rm_main: the main menu (the front end's MainMenu kind) over the scrolling
// background, with the interstitial keeper.
void add_main_menu_room(eng::Runtime& rt);

// CVN's events; the kind's handlers call these.
void cvn_create(eng::Runtime& rt);
void cvn_begin_step(eng::Runtime& rt);
void cvn_step(eng::Runtime& rt);
void cvn_async_network(eng::Runtime& rt);
// The client's connection-lost routine: while online, a connection the
// service closed (or whose sends failed) does what a lost network does.
void cvn_connection_lost(eng::Runtime& rt);
void cvn_game_end(eng::Runtime& rt);
// The set-up block of the network client.
void cvn_setup_network(State& s);
// Q pressed with no Keyboard open: the last frame goes to the next free
// "Screens/Screen_N.png".
void screen_save(eng::Runtime& rt);

// The game's State on the runtime.
State& state(eng::Runtime& rt);

// The Network seam over the real client, registering the front end's
// callbacks of the runtime's State.
std::unique_ptr<Network> make_client_network(eng::Runtime& rt, net::Client& client);

}  // namespace game
