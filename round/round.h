// World and round play: the object kinds the rooms place and the round
// makes, with their fixed numbers; the rooms themselves as the build writes
// them (room files and outline tables under <build>/assets/rooms); the round
// controller with its interaction, the player kinds, movement with wall
// sliding, the camera and spectating, and the offline practice start.
//
//   kinds        the kinds table: number, name, parent, sprite, mask, depth
//                rule; the named kind groups; define_round_kinds
//   rooms        load_room (one room file with its outlines), the outlines
//                kept on the runtime for Shadows, add_round_rooms, the
//                lighting's config
//   media        the sprites and sounds the round asks for by name
//   Controller   its fields, controller_init, interact, the step, room end
//   players      the fields of the player kinds, the hat bob, name colours,
//                the peer values read with checks
//   movement     movement, spectate, push back and push out, the sliding
//                table and the collision responses of Player
//   round start  the offline roster, spawnpoint, Fade with start_init,
//                start_settings and the banner, the pixel font, lineups
//   kills        the act target, the act, get_kill with the win checks,
//                record_result, the instance sync's stand-in
//   meetings     get_report, get_vote, get_result, the meeting window and
//                the result overlay
//   end screen   EndScreen: end_init, end_step, end_draw, draw_menu, end_game
//   map objects  use states; doors with their shadow box, vents with the
//                hop, the camera console, consoles with their co-operative
//                tasks and the radar; the perks and the offered ones; the
//                three handlers, the meeting's reset, the departure step
//   stand-ins    routines of later rounds and of the front end, under their
//                names, doing nothing until they land
//   set-up       install_round_play
//
// The map sources and the pieces made from them: round/map_source.h.
// Nothing here is process-wide: every field hangs on an instance or on a
// component of the runtime.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/runtime.h"
#include "lighting/lighting.h"
#include "round/map_source.h"

namespace game {
struct State;
class ClientRoutines;
}  // namespace game

namespace world {

// Kinds ------------------------------------------------------------------------

// Kind numbers never change: the network client creates instances by
// number. The player kinds keep the numbers the core gave them.
namespace kinds {
inline constexpr int Player = 2, OtherPlayer = 3, DeadPlayer = 4;
inline constexpr int ObjectsParent = 100, Doors = 101, Doors2 = 102, Vent = 103, Console = 104, Console2 = 105,
                     Console3 = 106, Console4 = 107, SecurityCameras = 108, Customise = 109;
inline constexpr int EnvironmentParent = 110, LargeFlame = 111, Storage = 112, SmallFlame = 113, Table = 114,
                     Plant = 115, Barrel = 116;
inline constexpr int Spawn = 120, WallParent = 121, Wall = 122, WallCorner = 123, LightParent = 124, Light = 125,
                     LightCorner = 126;
inline constexpr int Controller = 130, Shadows = 131, Perk1 = 132, Perk2 = 133, Perk3 = 134, Perk4 = 135,
                     LobbyScreen = 136, EndScreen = 137, DummyPlayer = 138, Fade = 139, Surface = 140,
                     Knifethrow = 141, BloodSplatter = 142;
// Perks the game offers but never turns on: no room places them.
inline constexpr int Perk5 = 160, Perk7 = 161, Perk9 = 162, Perk10 = 163, Perk11 = 164, Perk12 = 165, Perk13 = 166,
                     Perk14 = 167;
}  // namespace kinds

// Depth at creation: none, a fixed depth, or `base` - y (an instance lower
// on the screen draws over one above it).
struct DepthRule {
  enum class Form { none, fixed, below_y } form = Form::none;
  double base = 0;
};

struct KindEntry {
  int number;
  const char* name;
  int parent;  // -1 none
  int sprite;  // -1 none
  int mask;    // -1: the sprite's own
  DepthRule depth;
  bool visible = true;
  bool indexed = false;     // wall pieces, in the runtime's spatial index
  bool persistent = false;
};

// Every kind the rooms place and the round makes, parents before children.
std::span<const KindEntry> kinds_table();
const KindEntry* kind_entry(int number);

// The kinds a player only bounces off (push back, no sliding): props and
// solid map objects. Our own props (Table, Plant, Barrel) are kinds of
// Storage.
inline constexpr int push_back_kinds[5] = {kinds::Storage, kinds::Console, kinds::Console2, kinds::Console3,
                                           kinds::Console4};
// The static scene of the lighting redraws the Wall pieces of this kind
// and its children.
inline constexpr int visible_wall_kind = kinds::WallParent;
// Every piece that blocks sight (Light and LightCorner), and every door
// (Doors2 is a kind of Doors): together what a clear line may not touch.
// Light and LightCorner are siblings, not parent and child, so the slide
// rule can test straight and corner pieces apart; the same holds for Wall
// and WallCorner under WallParent.
inline constexpr int sight_blocker_kind = kinds::LightParent;
inline constexpr int door_kind = kinds::Doors;
// The console kinds, whose partners are searched among all four.
inline constexpr int console_kinds[4] = {kinds::Console, kinds::Console2, kinds::Console3, kinds::Console4};

// The depth rule of the kind (or of its nearest ancestor with one).
void apply_depth_rule(const eng::Runtime& rt, eng::Instance& inst);

// Registers every kind of the table (the player kinds included) with its
// sprite, mask and visibility, and a create event that applies the depth
// rule. The round's behaviour adds its own events on top; a kind that
// replaces the create event calls apply_depth_rule itself.
void define_round_kinds(eng::Runtime& rt);

// Rooms ---------------------------------------------------------------------------

// The rooms the program adds at start-up, in this order.
inline constexpr const char* round_rooms[] = {"rm_lobby", "rm_map1", "rm_end"};

class RoomLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoadedRoom {
  eng::RoomData room;
  std::vector<Outline> outlines;  // empty for a room without outlines
};

// <assets>/rooms/<name>.json and, when present, <name>.outlines.tsv. The
// kinds must be registered. Throws RoomLoadError naming the file and why.
LoadedRoom load_room(const eng::Runtime& rt, const std::string& assets_dir, const std::string& name);

// The outline tables of every added room, kept on the runtime: Shadows
// fills its four tables from here (shadow0 .. shadow3 of rm_map1).
struct RoomOutlines {
  std::map<std::string, std::vector<Outline>> by_room;
  // null when the room has no outline of that name
  const Outline* find(const std::string& room, const std::string& outline) const;
};

// Loads and adds the three rooms and hangs their outlines on the runtime;
// the message naming the missing or damaged file when one fails (then no
// room is added).
std::optional<std::string> add_round_rooms(eng::Runtime& rt, const std::string& assets_dir);

// The lighting's view of the map: the kind numbers of the table, the three
// map pictures by their background names, and the outline source reading
// shadow0 .. shadow3 of the current room from the kept outlines (empty
// lists in a room without them). The runtime must outlive the config.
lighting::Config lighting_config(const eng::Runtime& rt);

// The round's rooms by name.
inline constexpr const char* rm_lobby = "rm_lobby";
inline constexpr const char* rm_map1 = "rm_map1";
inline constexpr const char* rm_end = "rm_end";

// Media ------------------------------------------------------------------------

// What the round asks of the art and the sound. Empty slots mean "not
// there": no sprite by that name, no sound.
struct RoundMedia {
  std::function<int(std::string_view)> sprite_number;  // -1 for none
  // Starts the sound (priority, looping, gain) unless it is playing.
  std::function<void(std::string_view, int priority, bool loop, double gain)> play_sound;
  std::function<bool(std::string_view)> sound_playing;
  std::function<void(std::string_view)> stop_sound;
  // A font of the font table in the renderer's store (a sprite font is made
  // on the call); -1 for none.
  std::function<int(std::string_view)> font_number;
};
// The runtime's media (made empty on first use).
RoundMedia& round_media(eng::Runtime& rt);

// Controller -------------------------------------------------------------------

inline constexpr eng::InstanceId no_target = eng::no_instance;

// Key codes of the on-screen keys and of the keyboard keys that do the same.
namespace round_key {
inline constexpr int use = 16, act = 17, menu = 27, list = 13, chat = 9;
}  // namespace round_key

// The kill cooldown stops at this many frames; the act works only there.
inline constexpr int cooldown_ready = 60;

struct ControllerFields {
  // Input and buttons.
  double joystick_x_position = 0, joystick_y_position = 0;
  double pixels_per_step = 4;
  double alpha_use_button = 0.5, alpha_act_button = 0.5;
  int enable_button_1 = 1, enable_button_2 = 1, enable_joystick = 1;
  int mouse_pressed = 0;
  eng::InstanceId nearest_object = 0, nearest_player = 0;
  double kill_distance = 60;
  double time_to_kill = 600;

  // Panels, 0 closed.
  int enable_lobby_window = 0, enable_chat_window = 0, enable_chat_log = 0, enable_vote_result = 0;
  int enable_pause_menu = 0, enable_friends_list = 0, enable_customise_menu = 0;
  int enable_colours_menu = 0, enable_perks_menu = 0, enable_hats_menu = 0, enable_game_menu = 0;
  int enable_start_button = 0;
  int chat_new = 0;

  // Clocks.
  double minutes = 2, seconds = 0, milliseconds = 0;
  double start_timer = 0;
  int last_secs = 0, last_mins = 0;
  // The monotonic clock at the previous frame's inactivity check; -1 before the first.
  int64_t last_frame_us = -1;
  // The frame an infection set the round clock back, -1 none: a peer's
  // clock sent before that peer heard of the infection may still arrive.
  int64_t clock_reset_frame = -1;

  // Meeting and its result overlay.
  double button_vote_alpha = 0, button_vote_xpos = 0, button_vote_ypos = 0;
  int vote_committed = 0;
  double vote_milliseconds = 0, vote_seconds = 0;
  int vote_end = 0;
  eng::Value vote_for = 0;
  int vote_results = 0;
  double vote_icon_scale = 1, vote_icon_size = 0;
  double a = 0, fade = 1, timer = 60;
  std::string text, pretext, result, player_voted;
  std::array<std::string, 4> subtext;
  int outcome_done = 0;  // 1 once the chosen outcome was carried out

  // Layout, screen-layer pixels.
  double vw = 0, vh = 0;
  double x_margin = 103, y_margin = 5;
  double menu_x = 0, menu_y = 70;
  int chatlog = -1;  // surface, -1 none
  double chat_ypre = 0, chat_ypos = 180, chat_ytop = 180, chat_y1 = 36, chat_y2 = 101;

  // rm_lobby only: the customise menu and the lobby window.
  double colours_ymargin = 0, colours_xmargin = 0, colours_xpos = 0, colours_ypos = 90;
  int colour_selected = 0;
  std::array<int, 13> icons{};
  int settings_menu = -1;
  double settings_ypre = 0, settings_ytop = 68, settings_y1 = 85, settings_y2 = 158;
  double settings_ymargin = 0, settings_xpos = 0, settings_ypos = 68;
  int store_menu = -1;
  double store_ypre = 0, store_ypos = 90, store_xpos = 0, store_ytop = 90, store_y1 = 87, store_y2 = 163;
  double store_ymargin = 0, store_xmargin = 0;
  int item_selected = 0;
  int lobby_menu = -1;
  double lobby_ypre = 0, lobby_ypos = 70, lobby_xpos = 0, lobby_ytop = 70, lobby_y1 = 70, lobby_y2 = 135;

  // The on-screen keys' handles.
  int key_use = 0, key_use_2 = 0, key_menu = 0, key_list = 0, key_chat = 0;
};

// The on-screen keys of the controller: (x, y, width, height) on the
// screen layer for a screen `vw` wide, and the key each stands for.
struct OnScreenKey {
  double x, y, w, h;
  int code;
};
std::array<OnScreenKey, 5> controller_keys(double vw);

// The fields of a Controller instance.
ControllerFields& controller_fields(eng::Instance& controller);
// The room's Controller, null when it has none.
eng::Instance* find_controller(eng::Runtime& rt);

// The create event on the calling Controller: every field, the room's
// on-screen keys, the perk objects gone in infected mode on the map.
void controller_init(eng::Runtime& rt, eng::Instance& self);
// The first part of the step: targets, the five keys, the cooldown, use
// and act.
void interact(eng::Runtime& rt, eng::Instance& self);
// The whole step: interact, movement, spectate, then the session upkeep.
void controller_step(eng::Runtime& rt, eng::Instance& self);
// Stops the own player where it stands (direction 0, speed 0, animation on
// frame 0), when there is one.
void stop_player(eng::Runtime& rt);

// Players ----------------------------------------------------------------------

// The own fields of Player, OtherPlayer and DummyPlayer. The names and
// ids the network client writes stay free variables ("name",
// "player_id"), as does a dummy's "username" and a body's "colour".
struct PlayerFields {
  int hat_y = 0;       // 0 rising, 1 sinking
  double hat_yy = 0;   // lift in pixels
  double start_xpos = 0, start_ypos = 0;  // Player
  int hat_sprite = 0;                     // OtherPlayer
  int last_good_sprite = -1;              // OtherPlayer: the last mirrored player sprite
  // Footprints: on the own Player the ring it publishes (each slot x, y and
  // direction; the next slot; the slots; the last footprint's place); on a
  // remote player the copies read while Footprints is picked.
  std::array<std::array<double, 3>, 7> steps{};
  int steps_num = 0, steps_max = 7;
  double xpre = 0, ypre = 0;
  bool has_ring = false;
  // Footsteps, on a remote player: the mark (xpre, ypre) and the ripple's frame.
  double img = 0;
  bool has_mark = false;
};
PlayerFields& player_fields(eng::Instance& inst);

// One drawn frame of the hat bob on a player: the lift moves by the walk
// or vent rule while the animation runs, and drops to 0 while it stands.
void hat_bob(eng::Runtime& rt, eng::Instance& inst);
// Whether a sprite's name marks a walk sprite (one "walk"), a vent sprite
// ("vent"), a body ("dead").
bool is_walk_sprite(std::string_view name);
bool is_vent_sprite(std::string_view name);
bool is_dead_sprite(std::string_view name);
// The sibling sprite of a family: the name with `from` replaced by `to`
// (head 43 -> its walk sprite); -1 when there is none.
int sprite_sibling(eng::Runtime& rt, int sprite, std::string_view from, std::string_view to);

// The name as shown over a player: without a leading "Guest_".
std::string shown_name(std::string_view name);
// The colour of a remote player's name: red when online and its team is 1
// while the own team is 1 or the own Player is gone; white otherwise.
uint32_t name_colour(bool online, int peer_team, int own_team, bool own_player_exists);

// Peer values, read with their checks: a team other than -1, 0 or 1 reads
// 0; a rank is kept within 0 to 4; a hat that is not in hats_list reads
// -1 (no hat).
int peer_team(const game::ClientRoutines& c, int64_t player);
int peer_rank(const game::ClientRoutines& c, int64_t player);
int peer_hat(const game::State& s, const game::ClientRoutines& c, int64_t player);
// A remote player instance parked out of sight (another room, or a
// position that could not be taken).
bool parked(const eng::Instance& inst);
inline constexpr double parked_x = -1000, parked_y = -1000;

// Movement ---------------------------------------------------------------------

// The own player walks where the player points; the camera follows.
void movement(eng::Runtime& rt, eng::Instance& controller);
// Without an own player: view 0 follows another player; act and use cycle.
void spectate(eng::Runtime& rt, eng::Instance& controller);

// Whether the instance placed at (x, y), or at the whole pixel the end step
// rounds that to, overlaps anything a player cannot walk through: wall
// pieces, closed or closing doors, solid objects.
bool blocked_at(eng::Runtime& rt, const eng::Instance& self, double x, double y);
// Moves the player 1 px at a time in `direction` until it overlaps nothing,
// at most push_limit px; with no free place on the way it goes back to
// where the frame began. True when it ended free on the way.
inline constexpr int push_limit = 64;
bool push_out(eng::Runtime& rt, eng::Instance& self, double direction);
// Push back: push out against the motion (direction - 180).
bool push_back(eng::Runtime& rt, eng::Instance& self);

// The sliding rule against one family of wall pieces (its straight and its
// corner kind), while the player moves.
void slide_along(eng::Runtime& rt, eng::Instance& self, int straight_kind, int corner_kind);
void object_collision(eng::Runtime& rt, eng::Instance& self);  // the Wall family
void wall_collisions(eng::Runtime& rt, eng::Instance& self);   // the Light family

// One row of the sliding table.
struct SlideRow {
  bool corner;
  int probe_x, probe_y;
  double dir_low, dir_high;  // open range
  double step_x, step_y;     // times the speed
};
extern const std::array<SlideRow, 16> sliding_table;

// Round start ------------------------------------------------------------------

// The 12 spawn points of rm_map1 in table order.
struct SpawnPoint {
  double x, y;
};
extern const std::array<SpawnPoint, 12> spawn_points;

// players as the offline practice round has it: 8 columns, the own row
// "Player" on team 1 and five dummies on team -1.
void offline_roster(game::State& s);
// Places the players at shuffled spawn points: offline the own player and
// one DummyPlayer per other row; online the own player at the first point
// with no other player within 160 px. Only while the round is undecided.
void spawnpoint(eng::Runtime& rt);

// The fields of Fade, the one persistent black transition into and out of
// a round. `a` moves in exact fifths (`fifths` 0 .. 5).
struct FadeFields {
  int fifths = 0;
  double a = 0;
  int fade = 1;  // 1 fading in, -1 fading out
  int timer = 0;  // frames left of the full-black hold
  int spawn = 0;
  int num = 0;    // the imposter quota
  double vw = 0, vh = 0;
  double x_margin = 40, y_margin = 15, list_x = 0, list_y = 230;
  // Full-black frames in rm_map1 online while some team is still unknown.
  int waiting_for_teams = 0;
};
FadeFields& fade_fields(eng::Instance& fade);
eng::Instance* find_fade(eng::Runtime& rt);
// Online, when the teams are still not all known after this many
// full-black frames on the map, the round ends as disconnected.
inline constexpr int teams_wait_limit = 600;
// Fade draws over everything else of the screen layer, the HUD included.
inline constexpr double fade_depth = -1000000;

// Every "a Fade starts unless one exists": a new Fade, or a fading-out one
// turned back to black, so a round decided while it clears still ends.
void start_fade(eng::Runtime& rt);
// Fade's create step: the quota and the own row first (in rm_lobby).
void start_init(eng::Runtime& rt, eng::Instance& fade);
// Fade's full-black step: the deal (the host, online) or the offline
// roster, then rm_map1.
void start_settings(eng::Runtime& rt, eng::Instance& fade);
// The role banner, online while the hold counts down with every team known.
void start_draw(eng::Runtime& rt, eng::Instance& fade);
// The quota the deal uses: the key's whole number within 0 .. rows; 1 when
// the key is missing or no number.
int imposter_quota(const eng::Value& key, int rows);
// The deal: team 1 for exactly `num` rows drawn uniformly from all rows,
// team -1 for the others, in row order.
std::vector<int> deal_teams(eng::Random& random, int rows, int num);
// The pixel font, made once per runtime from spr_pixel_font; -1 without art.
int font_pixel(eng::Runtime& rt);
// Whether a head sprite is one of the 13 colours' heads.
bool is_colour_head(eng::Runtime& rt, int head);
// The lineups of the banner and the end screen: the m-th figure (m from 1)
// at (list_x, list_y), then pairs 40 px right (mirrored) and left, 15 px
// higher each pair.
struct LineupPlace {
  double x, y;
  bool mirrored;
};
LineupPlace lineup_place(int m, double list_x, double list_y);
// One figure of a lineup: the row's large sprite (or `override_sprite`),
// at 0.6 of its size, with its hat 19 px above; no figure for a colour
// that is not a colour's head, no hat outside hats_list.
void draw_lineup_figure(eng::Runtime& rt, int row, const LineupPlace& at, int override_sprite = -1);
void install_round_start(eng::Runtime& rt);

// Meetings ---------------------------------------------------------------------

// The handler of p2p_report: opens a meeting (infected mode: the survivors
// win). Only in rm_map1 while the round is undecided.
void get_report(eng::Runtime& rt);
// The handler of p2p_vote: `voted` a name or the number -1 (skip). Counts
// only from a living row that has not voted, for -1 or a living row.
void get_vote(eng::Runtime& rt, const std::string& voter, const eng::Value& voted);
// The handler of p2p_result: ends this client's voting.
void get_result(eng::Runtime& rt);
// The meeting's input, then handle_vote; every frame of an open meeting.
void vote_window(eng::Runtime& rt, eng::Instance& controller);
// The meeting window: rows, selection, the vote clock, the reveal and
// "Continuing".
void handle_vote(eng::Runtime& rt, eng::Instance& controller);
// The result overlay: the outcome typed out, carried out once, and back to
// play with the clock at 0:15.
void result_vote(eng::Runtime& rt, eng::Instance& controller);
// The outcome of the counted votes: 0 ejects the first row of the sorted
// players (" was an imposter." or not), else 2 skipped or 3 tied; sorts
// players by votes received, highest first.
enum class Outcome { ejected, skipped, tied };
Outcome meeting_outcome(game::State& s);
// The geometry of the meeting window for a screen vw wide.
struct MeetingRowPlace {
  double x, y;
};
MeetingRowPlace meeting_row_place(eng::Runtime& rt, double vw, int row);
void install_meetings(eng::Runtime& rt);

// End screen -------------------------------------------------------------------

struct EndScreenFields {
  int sub_menu = 0;  // 1: the waiting panel
  std::array<std::string, 3> result;  // "Victory", "Defeat", "Most players#disconnected"
  std::string text;
  double vw = 0, vh = 0;
  double x_margin = 40, y_margin = 15, list_x = 0, list_y = 230;
  int64_t host_id = 0;  // the host's player id, 0 when none was known
  bool host_called = false;  // the host sent its p2p_host
};
EndScreenFields* end_screen(eng::Runtime& rt);
void end_init(eng::Runtime& rt, eng::Instance& self);
void end_step(eng::Runtime& rt, eng::Instance& self);
void end_draw(eng::Runtime& rt, eng::Instance& self);
void draw_menu(eng::Runtime& rt, eng::Instance& self);
// Sends p2p_host 0 by id to every row whose id is not the own; never
// called by the game.
void end_game(eng::Runtime& rt);
void install_end_screen(eng::Runtime& rt);

// Targets and kills ---------------------------------------------------------------

// Ranges in room pixels, each strict (the distance must be below it). An
// imposter's act reaches the Controller's kill_distance, a survivor's knife
// light_distance / 2.
inline constexpr double use_range = 60, report_range = 60;

// The use states of the map objects ("use_object"): free, done, used
// offline, a console reserved as a partner, the cameras being watched, a
// console half the own player cancelled; a value above 1 is the holder's
// player id (use_held).
inline constexpr double use_free = 0, use_done = -1, use_offline = 1234, use_reserved = 1, use_viewing = 1,
                        use_cancelled = -4;

// The use target (check_object's built form): the nearest usable map
// object within use_range on a clear line, offered by its kind, the own
// team and the mode: Customise always, the cameras outside infected mode,
// doors and vents to imposters outside it, consoles by the console rules.
eng::InstanceId find_use_target(eng::Runtime& rt);
// use_map_object's built form, run as the use target: online doors, vents
// and consoles send their message (their state changes on its echo),
// offline they change at once; the cameras and the customise menu open.
void use_object_now(eng::Runtime& rt, eng::Instance& obj);
// A killed player's consoles: every console it holds becomes free with its
// partner; on the victim's own client its consoles run their creation
// again (the partners keep their state there).
void free_consoles_of(eng::Runtime& rt, int64_t holder);
void reset_consoles_of(eng::Runtime& rt, int64_t holder);

// The act target of the own player (check_player's built form): none
// without a Player, in the lobby, with no other player, with the act key
// off; imposters walk the remote players (offline the dummies) from the
// furthest, taking a strictly nearer one not of team 1; survivors in
// infected mode the same over those not of team -1; crew the nearest body.
// The pick must be in range with a clear line.
eng::InstanceId find_act_target(eng::Runtime& rt);
// use_player's built form, run as the target: a kill or an infection of a
// remote player, a dummy kill, the report of a body.
void act_on(eng::Runtime& rt, eng::Instance& target);
// The kill handler every client runs for a p2p_kill (its own echo too),
// and offline after a dummy kill. Online a kill that could not have
// happened is dropped with a debug line: the sender must be the own player
// or a member whose row is team 1 and alive, the victim must name a row
// not of team 1 (in infected mode: of team -1). Only in rm_map1 and
// rm_end, and only while players has its round columns.
void get_kill(eng::Runtime& rt, const std::string& victim, int64_t sender);
// The round's first decision sets `result` (1 imposters, 2 crew) and
// writes the own side's statistics; later ones change nothing.
void record_result(eng::Runtime& rt, int result);

// The instance sync as bodies and knives use it: the variables are set on
// the instance and queued, and the instance is synced as `kind`
// (game::is_full, is_extended); online the client runs user event 12 on
// this copy and on every other. Offline, or when the client announced
// nothing, this copy runs its user event 12 itself with the same values.
struct SyncedVariable {
  std::string name;
  eng::Value value;
};
void sync_instance(eng::Runtime& rt, eng::Instance& inst, int kind, std::initializer_list<SyncedVariable> variables);
// Inside a user event 12: the synced value of `name` (0 when it has none).
eng::Value synced_value(eng::Runtime& rt, const std::string& name);

// A survivor's throw at the target: a Knifethrow from the own player
// toward the target's position, synced with "player_x", "player_y" and
// "angle". A knife flies at 10 px a frame, stops on the wall pieces a
// player slides along (both families) and goes 60 frames later; a copy
// whose values are no finite numbers or whose point lies outside the room,
// and a knife leaving the room, destroy themselves. An infected own player
// it touches leaves a body and respawns.
void throw_knife(eng::Runtime& rt, eng::Instance& target);
// The events of Knifethrow, BloodSplatter, SmallFlame and the Player's
// knife collision.
void install_knives(eng::Runtime& rt);

// Fills check_object, use_map_object, check_player, use_player and draw_gui and the p2p_kill and
// p2p_time handlers.
void install_kills(eng::Runtime& rt);

// Round clock ----------------------------------------------------------------------

// One frame of the clock while it runs (no Fade, no meeting window or
// result overlay, not stopped): the frame counter runs 60 down to 0, then
// the clock ticks; at 0:00 it stops at -1:-1:-1 and reports (in infected
// mode after the survivors' win); every other tick goes to each other
// member online as p2p_time kind 1.
void count_round_clock(eng::Runtime& rt, ControllerFields& c);
// The clock as drawn ("1:59:37", "0:09:00" for a counter of 60), red from
// 0:10 down, off in the last ten seconds while the counter is 0 or 60.
std::string clock_text(const ControllerFields& c);
bool clock_red(const ControllerFields& c);
bool clock_shown(const ControllerFields& c);
// Counts and draws the clock at (12, 8), as the HUD does in rm_map1.
void round_timer(eng::Runtime& rt, eng::Instance& controller);
// Whether a p2p_time is taken at all: kind 1 minutes 0-5 and seconds 0-59,
// kind 2 minutes 0 and seconds 0-10, whole numbers only.
bool p2p_time_taken(double minutes, double seconds, int kind);
// The p2p_time handler, in rm_map1 while players has its round columns:
// kind 1 outside a meeting takes a lower whole time (m * 60 + s), kind 2
// in a meeting a lower vote clock; a clock taken over restarts its frame
// counter at 60, so clocks tick in phase. For one clock second after an
// infection set the clock back, kind 1 is not taken: a lower time then
// left its peer before the infection reached it.
inline constexpr int64_t clock_reset_grace = 61;
void sync_time(eng::Runtime& rt, double minutes, double seconds, int kind);

// HUD and pause menu -------------------------------------------------------------

// draw_gui's built form: the buttons (the cooldown number over the act
// button), the spectator keys, the menu icon; in the lobby the settings,
// the list icon and the chat button; in the round the counter and the
// clock; the start countdown, the departure and infection notices, and
// the pause menu while it is open.
void hud(eng::Runtime& rt, eng::Instance& controller);
// The pause panel: its close icon and Leave.
void pause_menu(eng::Runtime& rt, eng::Instance& controller);
// Leave: from the lobby the own colour goes back to the others; the grids
// are cleared, a logged-in client logs out, and the game goes to rm_main.
void leave_round(eng::Runtime& rt);

// Map objects ---------------------------------------------------------------------

// What every usable object shares: its use state, read as 0 when it is not
// a finite number, and who holds it.
double use_state(const eng::Instance& obj);
void set_use_state(eng::Instance& obj, double state);
// Held by the own player: its id online, use_offline offline.
bool held_by_own(eng::Runtime& rt, const eng::Instance& obj);
bool is_console(const eng::Runtime& rt, const eng::Instance& obj);
// The console's partner (nearest_console, or found now before the
// console's first step), null for a lone console.
eng::Instance* console_partner(eng::Runtime& rt, const eng::Instance& console);
// The nearest other console of the four kinds, as the step finds it.
eng::InstanceId nearest_console_of(eng::Runtime& rt, const eng::Instance& console);

// Doors. `box` is the shadow box the lighting draws: all zero while open.
struct DoorFields {
  int reopening = 0;     // Doors: -1 once the hold has ended and it runs open
  double set_alarm = 0;  // the hold counter, 0 when no hold runs
  double bwx = 0, bwy = 0;
  lighting::DoorBox box;
};
DoorFields& door_fields(eng::Instance& door);
// The box as the lighting reads it (zeros for anything but a door).
lighting::DoorBox door_shadow_box(const eng::Instance& door);
inline constexpr double door_hold_frames = 360, door2_box_height = 12;
// The handler of p2p_door: a free door becomes held by the sender.
void use_door(eng::Runtime& rt, int64_t sender, int64_t door);

// Vents. vent_active: 0 the own player is not in it, 1 it is going in, -1
// it is hidden in it.
struct VentFields {
  int vent_active = 0;
  eng::InstanceId nearest_vent = eng::no_instance;  // none for a lone vent
  // A meeting's reset found this vent done here: the own message that
  // would have freed it is still on its way and must not take it again.
  bool own_message_due = false;
};
VentFields& vent_fields(eng::Instance& vent);
// The handler of p2p_vent: a free vent becomes held by the sender; one held
// by the sender, or done here and sent by the own player, becomes free.
void use_vent(eng::Runtime& rt, int64_t sender, int64_t vent);
// Where the hop arrow of a hidden player's vent points, in room pixels,
// and its angle; nothing for a vent that is not hidden in or has no partner.
struct HopArrow {
  double x, y, angle;
};
std::optional<HopArrow> hop_arrow(eng::Runtime& rt, eng::Instance& vent);
// The hop: the own player and view 0 go to the partner vent.
void vent_hop(eng::Runtime& rt, eng::Instance& vent);

// The security cameras.
struct CameraFields {
  std::array<int, 3> views{1, 2, 3};
  int view = 1;
  double vw = 0, vh = 0;
  uint64_t engaged_frame = 0;  // releases in this frame are the use press itself
};
CameraFields& camera_fields(eng::Instance& cameras);
// Using the cameras: controls off, the player stops, camera view 1 shown.
void watch_cameras(eng::Runtime& rt, eng::Instance& cameras);
// The close icon: controls back on, view 0 shown again, the console free.
void close_cameras(eng::Runtime& rt, eng::Instance& cameras);
// A meeting ends a viewing: the camera view hidden, view 0 shown, the
// console free (the controls stay as the meeting leaves them).
void end_camera_viewing(eng::Runtime& rt);

// Consoles and their co-operative tasks. The panel's fields, by task_init.
struct ConsoleFields {
  double gui_x_width = 0, gui_y_height = 0, gui_x_position = 0, gui_y_position = 0;
  int screen_active = 0;  // 0 opening or working, 1 finished, -1 closing
  double image_scale = 0, image_frame = 1, image_xstart = 0, image_xposition = 0;
  double percent_completed = 0, time_til_complete = 120;
  int coop_task = 0;  // 0 first half (upload), 1 second half (download)
  std::string message_write, message_text;
  // The panel runs for the own player; releases of its first frame are
  // the use press that opened it.
  bool engaged = false;
  uint64_t engaged_frame = 0;
};
ConsoleFields& console_fields(eng::Instance& console);
inline constexpr double console_half_frames = 120, panel_top = 40, panel_slide = 60;
// The create step: every panel field, the use state free.
void task_init(eng::Runtime& rt, eng::Instance& console);
// Every frame: depth, partner, and the own half's panel.
void console_step(eng::Runtime& rt, eng::Instance& console);
void begin_coop(eng::Runtime& rt, eng::Instance& console);
void finish_coop(eng::Runtime& rt, eng::Instance& console);
void console_draw(eng::Runtime& rt, eng::Instance& console);
void console_gui(eng::Runtime& rt, eng::Instance& console);
// The handler of p2p_console: the pair's state machine.
void use_console(eng::Runtime& rt, int64_t sender, int64_t console);
// The radar's arrows: for each free console whose partner another player
// holds and that is more than 60 px from view 0's centre, the offset from
// the screen centre (at most 120 px) and its angle.
struct RadarArrow {
  double dx, dy, angle;
};
std::vector<RadarArrow> task_radar_arrows(eng::Runtime& rt);
// The uploader's picture on a download screen: its head, the imposter
// head for team 1, the placeholder while the half runs or nobody known
// holds the partner.
std::string download_face(eng::Runtime& rt, eng::Instance& console);
// Draws them; draw_gui calls it on the map after the counter line.
void task_radar(eng::Runtime& rt);

// Perks: Footprints, Footsteps, Proxy Scan, Electrostatic.
inline constexpr int footprint_slots = 7;
inline constexpr double footprint_spacing = 20, proxy_range = 285;
// The 21 footprint keys, "steps[k,n]", made once.
const std::string& footprint_key(int slot, int value);
struct PerkFields {
  double img = 0;
  int active = 0;
  double vw = 0, vh = 0;
};
PerkFields& perk_fields(eng::Instance& perk);
// Whether perks_list marks the perk of this row as the one in use.
bool perk_in_use(const game::State& s, int row);
void perk_1(eng::Runtime& rt);
void perk_2(eng::Runtime& rt);
void perk_3(eng::Runtime& rt, eng::Instance& self);
void perk_4(eng::Runtime& rt, eng::Instance& self);
// The footprints of a remote player as Footprints reads them: steps_max
// kept to 0-7, slots that never arrived or are no finite numbers left out.
struct Footprint {
  double x, y, direction;
};
std::vector<Footprint> peer_footprints(eng::Runtime& rt, int64_t player);

// The perks the game offers but never turns on (Perk5, Perk7, Perk9,
// Perk10, Perk11 to Perk14): their flags, which nothing in the game sets,
// `size`, and Perk14's (and Perk13's) colour. Each publishes its flag and
// shows its effect only while the flag is 1; Perk11 to Perk13 make the
// lighting's s and s2 and free them again.
struct OfferedPerks {
  double perk4 = 0, perk5 = 0, perk7 = 0, perk9 = 0, perk14 = 0;
  double size = 0, colour = 0;
};
OfferedPerks& offered_perks(eng::Runtime& rt);
// The own colour word as an engine colour (white for a word not listed).
int colour_of_word(const game::State& s, eng::Runtime& rt);
void install_offered_perks(eng::Runtime& rt);

// A meeting's reset: the create step of every console, door, vent and
// camera console again, in that order; the consoles' timers stop, a
// viewing ends and a player hidden in a vent gets its walk sprite back.
void reset_map_objects(eng::Runtime& rt);
// The map-object step of a departure (players_leave calls it online): a
// console held by a player who is neither the own one nor a present member
// listed in players becomes free, with a reserved partner; a vent the same.
void release_departed_objects(eng::Runtime& rt);

// The events of the map objects, the perks and the scenery, and the
// handlers of p2p_door, p2p_vent and p2p_console.
void install_map_objects(eng::Runtime& rt);

// Stand-ins --------------------------------------------------------------------

// Routines of later rounds and of the front end. Each runs its slot when
// one is set and does nothing otherwise (check_object and check_player
// then offer no target); the areas that build them fill the slots. The
// session upkeep and the lobby window are the lobby's (game::install_lobby),
// which builds on the round and so cannot be called from it directly.
struct RoundRoutines {
  std::function<eng::InstanceId(eng::Runtime&)> check_object, check_player;
  std::function<void(eng::Runtime&, eng::Instance& target)> use_map_object, use_player;
  std::function<void(eng::Runtime&, eng::Instance& controller)> draw_gui;
  std::function<void(eng::Runtime&)> players_leave, host_handover, kick_inactivity;
  // Every Console, Doors, Vent and SecurityCameras back to its initial state.
  std::function<void(eng::Runtime&)> reset_objects;
  // The lobby window, drawn by draw_gui in rm_lobby while it is open.
  std::function<void(eng::Runtime&, eng::Instance& controller)> lobby_window;
};
RoundRoutines& round_routines(eng::Runtime& rt);

eng::InstanceId check_object(eng::Runtime& rt);
eng::InstanceId check_player(eng::Runtime& rt);
void use_map_object(eng::Runtime& rt, eng::Instance& target);
void use_player(eng::Runtime& rt, eng::Instance& target);
void draw_gui(eng::Runtime& rt, eng::Instance& controller);
void players_leave(eng::Runtime& rt);
void host_handover(eng::Runtime& rt);
void kick_inactivity(eng::Runtime& rt);
void reset_objects(eng::Runtime& rt);
void lobby_window(eng::Runtime& rt, eng::Instance& controller);

// Set-up -----------------------------------------------------------------------

// The events of each part, on kinds already registered.
void install_controller(eng::Runtime& rt);
void install_player_kinds(eng::Runtime& rt);
void install_collisions(eng::Runtime& rt);

// Hangs the round's behaviour on kinds already registered (the rooms'
// kinds table): the Controller's and the player kinds' events and the
// collision responses of Player; and fills the core's practice slot. The
// game State must be a component of the runtime.
void install_round_play(eng::Runtime& rt);

}  // namespace world
