// The game's client for the multiplayer service: one TCP connection, the
// receive loop, the per-frame driver with its action queue and callbacks,
// P2P messages, sessions, players with their variables, shared globals, the
// game ini and player ini, login and logout.
//
//   Settings     the service's address and the client's constants
//   Host         what the client needs of the game engine (instances of the
//                remote-player kind, the room, the frame rate, output)
//   Transport    raw TCP as the engine offers it
//   Toolkit      the window toolkit's entry points the client calls
//   Replication  position smoothing and instance sync, plugged in later
//   Action       one received event queued for the game
//   Client       the facade of one runtime's client: the public routines
//                under their protocol names, the state behind it by concern
//                in net/client_parts.h
//
// Sources by concern: client_state.cpp (init, options, guards),
// connection.cpp, receive.cpp (network step, message table), driver.cpp
// (cvn_step, mirroring), actions.cpp (queue, callbacks), p2p.cpp,
// sessions.cpp, players.cpp, ini.cpp, login.cpp; runtime_host.h adapts the
// client to eng::Runtime.
//
// Bytes on the wire (framing, typed values, variable records, caches,
// SHA-512) all come from the wire library; nothing here encodes them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/base/platform.h"
#include "engine/base/value.h"
#include "engine/socket/socket.h"
#include "net/wire/wire.h"

namespace net {

using PlayerId = int64_t;

// ---------------------------------------------------------------------------
// Settings: the service's address, the connect time-out, the handshake, the
// login salts (part of the password digests, so the service holds the same
// ones: both default to the wire library's) and the service's web address.
struct Settings {
  std::string host = "127.0.0.1";
  std::vector<int> ports = {25500, 110};
  int connect_timeout_ms = 2500;
  double game_id = 0;  // first handshake value; names the game at the service
  double handshake[4] = {1, 2, 3, 4};
  std::string salt_a_base64{wire::default_login_salt_a_base64};
  std::string salt_b{wire::default_login_salt_b};
  std::string service_web_address = "https://airlock.invalid";
};

// ---------------------------------------------------------------------------
// The game engine as the client sees it. Instance fields are read and written
// by name: the built-in ones ("x", "y", "direction", "speed", "visible",
// "sprite_index", "image_index", "image_speed", "image_xscale",
// "image_yscale", "image_alpha", "image_angle", "image_blend") and free ones
// ("player_id", "name", "room_id", "last_chat_message", ...).
class Host {
 public:
  virtual ~Host() = default;
  virtual eng::Platform& platform() = 0;
  // The engine runs in its debug mode (extra diagnostics).
  virtual bool debug_mode() { return false; }
  virtual double room_speed() = 0;
  virtual int current_room() = 0;
  virtual bool object_exists(int kind) = 0;
  virtual bool object_persistent(int kind) = 0;
  virtual void make_persistent(int kind) = 0;
  // Instances of a kind in creation order.
  virtual std::vector<int> instances_of(int kind) = 0;
  virtual int create_instance(int kind, double x, double y) = 0;
  virtual void destroy_instance(int instance) = 0;
  virtual bool instance_exists(int instance) = 0;
  virtual eng::Value get(int instance, const std::string& field) = 0;
  virtual void set(int instance, const std::string& field, const eng::Value& v) = 0;
  // Runs user event n of an instance (a synced copy's user event 12).
  virtual void run_user_event(int /*instance*/, int /*n*/) {}
  // An object kind's name, for the debug lines.
  virtual std::string object_name(int kind) { return std::to_string(kind); }
  // The engine's non-fatal error dialog.
  virtual void error_box(const std::string& text) { platform().debug("error: " + text); }

  // What the service may command or ask for (net/commands.cpp). An engine
  // without rooms or sounds answers that none exists.
  virtual bool room_exists(int /*room*/) { return false; }
  virtual void room_goto(int /*room*/) {}
  virtual void room_restart() {}
  virtual bool sound_exists(int /*sound*/) { return false; }
  virtual void sound_play(int /*sound*/, bool /*loop*/) {}
  virtual void sound_stop(int /*sound*/) {}
  virtual void sound_stop_all() {}
  // Resources by kind (0 sounds, 1 objects, 2 rooms, 3 scripts, 4 sprites)
  // and number; "" when there is none.
  virtual std::string resource_name(int /*kind*/, int /*index*/) { return ""; }
  struct SpriteMetrics {
    int width = 0, height = 0, xoffset = 0, yoffset = 0;
    int bbox_top = 0, bbox_left = 0, bbox_right = 0, bbox_bottom = 0;
  };
  virtual std::optional<SpriteMetrics> sprite_metrics(int /*index*/) { return std::nullopt; }
  // The program's arguments, the program itself first.
  virtual std::vector<std::string> command_line() { return {}; }
};

// ---------------------------------------------------------------------------
// Raw TCP, by socket id. SocketTransport below is the real one.
class Transport {
 public:
  // What starting a connect did: failed at once, stands at once, or waits
  // for the socket event (Connect, succeeded or not) of a later frame.
  enum class ConnectStart { failed, done, waiting };
  virtual ~Transport() = default;
  virtual std::string resolve(const std::string& host) = 0;
  virtual int create() = 0;
  virtual ConnectStart connect(int socket, const std::string& address, int port, int timeout_ms) = 0;
  virtual eng::Sockets::SendResult send(int socket, std::span<const uint8_t> bytes) = 0;
  virtual void close(int socket) = 0;
};

class SocketTransport : public Transport {
 public:
  explicit SocketTransport(eng::Sockets& sockets) : sockets_(sockets) {}
  std::string resolve(const std::string& host) override { return eng::resolve(host); }
  int create() override { return sockets_.create(); }
  ConnectStart connect(int socket, const std::string& address, int port, int timeout_ms) override {
    return sockets_.connect(socket, address, port, timeout_ms) ? ConnectStart::waiting : ConnectStart::failed;
  }
  eng::Sockets::SendResult send(int socket, std::span<const uint8_t> bytes) override {
    return sockets_.send(socket, bytes);
  }
  void close(int socket) override { sockets_.close(socket); }

 private:
  eng::Sockets& sockets_;
};

// ---------------------------------------------------------------------------
// The window toolkit's entry points that the client calls; wintk::Toolkit
// is the real one.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual void wle_init() = 0;
  virtual void cvn_show_set_position(double x1, double y1, double x2, double y2) = 0;
  virtual void XWindow_totalstep() = 0;
  virtual void cvn_show_message(const std::string& text) = 0;
  // Finish handlers of the built-in login and register windows (slot -5).
  virtual void XHandler_login_callback(int /*code*/) {}
  virtual void XHandler_register_callback(int /*code*/) {}
};

// ---------------------------------------------------------------------------
// Position smoothing and instance sync meet the client here. The client's
// own (net/replication_parts.h) is plugged in from the start; without one
// the client skips their messages by their frame length.
class Client;
struct Action;
class Replication {
 public:
  virtual ~Replication() = default;
  // A frame of one of their message ids (4, 8, 9, 25-30, 61-63, 190-253);
  // false when it is not theirs.
  virtual bool receive(Client& c, uint8_t id, eng::Reader& payload) = 0;
  // Sending phase, after own variables (sync records, own position).
  virtual void send(Client& c, int room) = 0;
  // Smoothing of every other player, once per step.
  virtual void smooth(Client& c) = 0;
  // Mirroring of synced instances (simple mode, before remote players).
  virtual void mirror(Client& c, int room) = 0;
  // Logout or a new initialisation: drop every record.
  virtual void clear(Client& c) = 0;
  // The sync actions (4, 11, 13, 14); false when it is not theirs.
  virtual bool handle_action(Client& c, const Action& a) = 0;
};

// ---------------------------------------------------------------------------
// Action types the driver knows.
enum ActionType : int {
  action_none = 0,
  action_player_login = 1,
  action_player_logout = 2,
  action_chat = 3,
  action_sync_once = 4,
  action_error = 5,
  action_resource_list = 6,
  action_sound_play = 7,
  action_sound_loop = 8,
  action_sound_stop = 9,
  action_p2p = 10,
  action_sync_destroy = 11,
  action_sync_extended = 13,
  action_sync_full = 14,
  action_friend_online = 15,
  action_friend_offline = 16,
  action_achievement = 17,
  action_set_variable = 18,
  action_disconnected = 19,
  action_kicked = 20,
  action_command_room_goto = 21,
  action_command_room_next = 22,
  action_command_room_previous = 23,
  action_command_room_restart = 24,
  action_command_sound_stop = 25,
  action_command_sound_stop_all = 26,
  action_resource_loaded = 27,  // never queued: answered as unknown
  action_session_changed = 28,
  action_versus_end = 29,
  action_versus_begin = 30,
  action_player_enter = 31,
  action_player_leave = 32,
  action_login_result = 34,
  action_register_result = 35,
  action_friend_request_result = 36,
  action_block_opened = 40,
  action_guest_highscore_result = 41,
  action_data_update_result = 50,
  action_auth_token = 51,
};

// One event for the game. Argument names are kept beside the values, not
// in the value positions, so no count of values can overwrite a name.
struct Action {
  int type = action_none;
  PlayerId from = 0;
  std::vector<eng::Value> args;
  std::vector<std::string> names;  // names[i] names args[i]; "" for none
};

// The marker of the built-in login and register windows in a finish slot.
constexpr int window_handler = -5;

// Login result codes.
using LoginCode = wire::LoginResult;
using enum wire::LoginResult;

constexpr int register_pending = -2;
constexpr int session_hub = 0;
constexpr int session_game = 17;

// ---------------------------------------------------------------------------
// The package chat's state, kept by the client and reset with it: the five
// chat line lists (one ChatLine per line, the oldest first) and the chat
// box's options. The window toolkit's chat routines read and write it; the
// service's lines, cvn_chat and cvn_chat_local all store through append.
struct ChatLine {
  double time_ms = 0;
  std::string text;
  double colour = 0;
  int64_t sender = 0;  // a player id; -77 a local line; 65535 the service; 65534 no name
  std::string sender_name;
};

class PackageChat {
 public:
  // The lists never grow past this: the service may send lines for as long
  // as it likes, so the oldest line leaves all five lists.
  static constexpr size_t max_lines = 1000;
  void append(ChatLine line);
  const std::deque<ChatLine>& lines() const { return lines_; }

  // Asked before an own line is sent: a number, not 0, lets it go.
  using Verify = std::function<eng::Value(const std::string& text)>;
  // Draws one line in place of the box's own text: (x, y, sender name,
  // sender id, text, width, vertical scale, colour).
  using Draw = std::function<void(double x, double y, const std::string& name, int64_t sender,
                                  const std::string& text, double width, double scale, double colour)>;

  int chat = 0;        // the box is drawn and handles its keys
  double bind = 2;     // 0 a rectangle, 1 a band of the room, 2 to 9 a band of view 0 to 7
  double pos = 1;      // the band at the top (0) or at the bottom (anything else)
  double height = 200; // the band's height
  // Binding 0's box, until cvn_chat_bind_pos sets one: an empty box at the
  // room's corner, so binding 0 reached through a view of -2 draws nothing
  // wide rather than a box of leftover values.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int togglekey = 13, submitkey = 13, teamkey = 17;  // -1 names no key
  double textcol = 0, bgcol = 12632256, bgalpha = 0.6;
  int font = -1;
  int teamonly = 0, typing = 0, directclose = 0;
  double openani = 0, highl = 0;
  std::string language_team = "[TEAM]";
  Verify verify;
  Draw colorscript;

 private:
  std::deque<ChatLine> lines_;
};

// ---------------------------------------------------------------------------
// The whole client of one runtime, under the protocol's routine names. It is
// a facade: its state lives by concern in Parts (net/client_parts.h), each
// concern in the file named for it.
class Client {
 public:
  using P2pCallback = std::function<void(int id, PlayerId sender, const std::vector<eng::Value>& values)>;
  using SessionCallback = std::function<void(int64_t session)>;
  using LoginCallback = std::function<void(const eng::Value& instance_or_id)>;
  using LogoutCallback = std::function<void(int instance)>;
  using TextCallback = std::function<void(const std::string& text)>;
  using FinishCallback = std::function<void(int code)>;
  using RoomCallback = std::function<int()>;

  Client(Host& host, Transport& transport, Toolkit& toolkit, Settings settings = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // -- Initialisation, options, information, guards (client_state.cpp) -----
  void cvn_init(int controller_kind);
  void cvn_settings(const eng::Value& simple_mode, const eng::Value& game_version, int own_player_kind,
                    int remote_player_kind);
  void cvn_setversion(double version);
  void cvn_optimize_variables(const eng::Value& sprite, const eng::Value& image_index);
  void cvn_message_reporting(const eng::Value& mask);
  void cvn_debug_hide_errors();
  void cvn_debug_enable();
  void cvn_draw_toggle(bool on);
  void cvn_optimize_enable_speed_polyfill(bool on);
  int cvn_info_isconnected() const;
  // A connection request is under way and nothing has arrived on it yet;
  // "connected" starts with the first bytes from the service.
  int socket_connecting() const;
  int cvn_info_isloggedin() const;
  int cvn_info_isresponding() const;
  int cvn_info_ping() const;
  int cvn_status() const;
  double cvn_version() const { return package_version; }
  int cvn_instance_created_by_sync() const;
  // The options as set, for the replication plug-in and the toolkit.
  bool sync_sprite() const;
  bool sync_imageindex() const;
  bool speed_polyfill() const;
  bool draw_enabled() const;
  bool debugging() const;
  int own_player_kind() const;
  int remote_player_kind() const;
  void XServer_error(const std::string& text);
  void XServer_verify();
  int XServer_require_connection();
  int XServer_require_login();
  static int XServer_is_real(const std::optional<eng::Value>& v) { return v && v->is_number(); }
  static int XServer_validate_mail(const std::string& text);
  static int XServer_validate_name(const std::string& text);

  // -- Transport (connection.cpp) --------------------------------------------
  void cvn_connect();
  // The controller's asynchronous network event.
  void cvn_network(const eng::SocketEvent& event);
  // The same from the parts of an event, so a caller holding the runtime's
  // event need not copy its bytes into a socket event first.
  void cvn_network(int socket, eng::SocketEvent::Kind kind, std::span<const uint8_t> bytes,
                   bool succeeded = true);
  // 0 when the connection was lost on this flush, else 1.
  int XServer_flush();

  // -- Driver and actions (driver.cpp, actions.cpp) --------------------------
  void cvn_step();
  int cvn_action_get_id() const;
  PlayerId cvn_action_get_sender() const;
  eng::Value cvn_action_get_argument_real(size_t n) const;
  std::string cvn_action_get_argument_string(size_t n) const;
  eng::Value cvn_action_get_argument(size_t n);
  std::string cvn_action_get_argument_name(size_t n) const;
  size_t cvn_action_goto_next();
  size_t action_count() const;

  // A setter given no routine reports it and keeps the slot: no setter
  // empties a slot.
  void cvn_script_set_p2p(P2pCallback f);
  void cvn_script_set_session_change(SessionCallback f);
  void cvn_script_set_login(LoginCallback f);
  void cvn_script_set_logout(LogoutCallback f);
  void cvn_script_set_connection_lost(TextCallback f);
  void cvn_script_set_kick(TextCallback f);
  void cvn_script_set_roomid(RoomCallback f);
  void cvn_script_set_authentication_token_received(TextCallback f);

  // -- P2P (p2p.cpp) -----------------------------------------------------------
  void cvn_p2p_send(int id, PlayerId target, const std::vector<eng::Value>& values = {});

  // -- Sessions (sessions.cpp) -------------------------------------------------
  void cvn_session_create(int type) { cvn_session_create_ext(type, ""); }
  void cvn_session_create_ext(int type, const std::string& tag);
  void cvn_session_join(int64_t id);
  int64_t cvn_session_current_id() const;
  int cvn_session_count() const;
  int64_t cvn_session_id(int64_t index) const;
  int cvn_session_exists(int64_t id) const;
  int cvn_session_player_count(int64_t id_or_index) const;
  int cvn_session_type(int64_t id_or_index) const;
  std::string cvn_session_tag(int64_t id_or_index) const;

  // -- Own variables, shared globals, other players (players.cpp) ------------
  void cvn_self_set(const std::string& name, const eng::Value& v);
  void cvn_self_set_precision(const std::string& name, double precision);
  void cvn_global_set(const std::string& name, const eng::Value& v);
  eng::Value cvn_global_get(const std::string& name);
  double cvn_global_get_real(const std::string& name) const;
  std::string cvn_global_get_string(const std::string& name) const;
  int cvn_global_isreal(const std::string& name) const;
  int cvn_global_exists(const std::string& name) const;
  int cvn_other_count() const;
  PlayerId cvn_other_find(int64_t position) const;
  PlayerId cvn_other_find_by_name(const std::string& name) const;
  eng::Value cvn_other_get(PlayerId id, const std::string& name);
  double cvn_other_get_real(PlayerId id, const std::string& name) const;
  std::string cvn_other_get_string(PlayerId id, const std::string& name) const;
  int cvn_other_isreal(PlayerId id, const std::string& name) const;
  int cvn_other_exists(PlayerId id, const std::string& name) const;
  int cvn_other_admin_rights(PlayerId id) const;
  int cvn_other_has_changed(PlayerId id) const;
  int XServer_other_index_changed(PlayerId id);

  // -- Game ini and player ini (ini.cpp) ---------------------------------------
  // Keys are section + ">" + key. The game ini routines answer 0 without a
  // connection; a read of a missing key gives "", and a section or key that
  // is not a text is a usage error (the read then gives no value).
  int cvn_ini_game_write(const eng::Value& section, const eng::Value& key, const eng::Value& v);
  std::optional<eng::Value> cvn_ini_game_read(const eng::Value& section, const eng::Value& key);
  int cvn_ini_game_delete(const eng::Value& section, const eng::Value& key);
  int cvn_ini_game_exists(const eng::Value& section, const eng::Value& key) const;
  void cvn_ini_player_write(const eng::Value& section, const eng::Value& key, const eng::Value& v);
  std::optional<eng::Value> cvn_ini_player_read(const eng::Value& section, const eng::Value& key);
  void cvn_ini_player_delete(const eng::Value& section, const eng::Value& key);
  int cvn_ini_player_exists(const eng::Value& section, const eng::Value& key) const;
  int cvn_ini_game_size_limit() const;
  int cvn_ini_player_size_limit() const;
  double cvn_ini_game_size() const;
  double cvn_ini_player_size() const;
  uint32_t cvn_info_login_count() const;

  // -- Login, registration, logout, own identity (login.cpp) -----------------
  void cvn_login_set_username(const std::string& name);
  void cvn_login_set_password(const std::string& password);
  void cvn_login_set_token(const std::string& token);
  void cvn_login_execute(FinishCallback finish);
  void cvn_login_execute_window();  // the built-in login window's marker -5
  int cvn_login_errorcode() const;
  std::string cvn_login_error_tostring(int code);
  int cvn_login_player_has_account(const std::string& name);
  void cvn_register(const std::string& user, const std::string& password, const std::string& again,
                    const std::string& mail, FinishCallback finish);
  // The built-in register window's marker -5: its handler gets the result.
  void cvn_register_window(const std::string& user, const std::string& password, const std::string& again,
                           const std::string& mail);
  int cvn_register_errorcode() const;
  std::string cvn_register_error_tostring(int code);
  void cvn_logout();
  std::string cvn_self_name() const;
  PlayerId cvn_self_playerid() const;
  int cvn_self_isguest() const;
  int cvn_self_admin_rights() const;
  PlayerId cvn_master_player() const;
  int cvn_self_ismaster() const;

  // -- Highscores, achievements, statistics (scores.cpp) ----------------------
  using NumberCallback = std::function<void(double value)>;
  int cvn_achievement_count() const;
  std::string cvn_achievement_find(int64_t index) const;  // "" outside the list
  std::string cvn_achievement_description(const std::string& short_name) const;
  int cvn_achievement_isreached(const std::string& short_name) const;
  int cvn_statistic_count() const;
  std::string cvn_statistic_find(int64_t index) const;
  std::string cvn_statistic_description(const std::string& short_name) const;
  double cvn_statistic_get(const std::string& short_name) const;
  int cvn_highscore_list_count() const;
  int64_t cvn_highscore_list_id(int64_t index) const;  // -1 outside the list
  int cvn_highscore_list_exists(int64_t list) const;
  std::string cvn_highscore_list_title(int64_t list) const;
  int cvn_highscore_count(int64_t list) const;
  std::string cvn_highscore_name(int64_t list, int64_t index) const;
  // The score as a number; "" for an unknown list or position.
  eng::Value cvn_highscore_score(int64_t list, int64_t index) const;
  int cvn_highscore_find_pos(int64_t list, const std::string& name) const;
  double cvn_highscore_self_score(int64_t list) const;
  void cvn_achievement_reach(const std::string& short_name);
  void cvn_statistic_set(const std::string& short_name, const eng::Value& v);
  void cvn_highscore_add(int64_t list, double score);
  void cvn_highscore_replace(int64_t list, double score);
  void cvn_highscore_add_guest(int64_t list, const std::string& name, double score, NumberCallback result);

  // -- Friends, teams, versus, admin, location, update, chat (social.cpp) ----
  using ChatCallback = std::function<void(PlayerId sender, const std::string& text, double colour)>;
  using PlainCallback = std::function<void()>;
  int cvn_friend_count() const;
  int64_t cvn_friend_get(int64_t index) const;  // 0 outside the list
  int cvn_friend_isonline(int64_t user_id) const;
  std::string cvn_friend_name(int64_t user_id) const;
  void cvn_friend_send_request(const std::string& name, NumberCallback result);
  int cvn_friend_request_result() const;
  void cvn_team_set_max(int n);
  void cvn_team_join(int team);
  int cvn_team_get_current();
  void cvn_team_auto_join();
  eng::Value cvn_team_find_player(PlayerId id);
  int cvn_team_player_is_friend(PlayerId id);
  int cvn_team_player_count(int team) const;
  PlayerId cvn_team_player_get(int team, int n) const;
  double cvn_team_score_get(int team) const;
  void cvn_team_score_set(int team, double score);
  void cvn_team_score_add(const eng::Value& team, const eng::Value& amount);
  int cvn_vs_ready() const;
  int cvn_vs_time() const;
  void cvn_vs_end();
  void cvn_admin_kick(PlayerId id, const std::string& reason);
  void cvn_admin_ban(PlayerId id, const std::string& reason, int32_t number);
  void cvn_admin_unban(const std::string& name);
  uint32_t cvn_location_isonum() const;
  std::string cvn_location_countrycode() const;
  std::string cvn_location_countryname() const;
  std::string cvn_location_languages() const;
  int cvn_update_check() const;
  [[noreturn]] void cvn_update_start();
  [[noreturn]] void cvn_update_progress();
  [[noreturn]] void cvn_update_isfinished();
  void cvn_update_apply();
  int cvn_update_canapply() const;
  int cvn_update_has_updated();
  double cvn_time();
  void XServer_chat_send_message(const std::string& text, uint32_t colour);
  void XServer_chat_set_mode(bool team_only);
  void cvn_script_set_chat_receive(ChatCallback f);
  void cvn_script_set_vs_begin(PlainCallback f);
  void cvn_script_set_vs_end(PlainCallback f);
  // The package chat: its five line lists, its box, and the two callback
  // slots of its box (Verify asked before sending, Draw drawing each line).
  using ChatLine = net::ChatLine;
  const std::deque<ChatLine>& chat_lines() const;
  double chat_highlight() const;
  PackageChat& package_chat();
  void cvn_script_set_chat_verify(PackageChat::Verify f);
  void cvn_script_set_drawchat(PackageChat::Draw f);

  // -- Remote commands, resources, data updates (commands.cpp) ---------------
  void XServer_set_resource(int kind, int index, const std::string& name);
  void XServer_set_resource_spritename(const std::string& name);
  void XServer_set_resource_sprite(int index, int width, int height, int xoffset, int yoffset, int bbox_top,
                                   int bbox_left, int bbox_right, int bbox_bottom);
  void cvn_optimize_set_sending_policy(int32_t a, int b);
  int32_t cvn_optimize_request_data_update(int32_t a, int32_t b, const std::string& text);
  // No file is ever requested: both end the program with their text.
  [[noreturn]] void cvn_request_resource(const eng::Value& a, const eng::Value& b, const eng::Value& c,
                                         const std::string& extension);
  [[noreturn]] void XServer_request_file(const eng::Value& file, const std::string& local_path,
                                         const eng::Value& a, const eng::Value& b);
  int XServer_sound_replace(int sound, const std::string& file, int kind, int preload);
  int XServer_sound_get_preload(int sound) const;
  void XServer_screen_capture();
  void cvn_script_set_data_update_result(NumberCallback f);

  // -- Data blocks (blocks.cpp) -------------------------------------------------
  enum BdbType : int {
    bdb_u8 = 301, bdb_u16 = 302, bdb_u32 = 303, bdb_s8 = 304, bdb_s16 = 305,
    bdb_s32 = 306, bdb_string = 307, bdb_f32 = 308, bdb_f64 = 309,
  };
  using BlockCallback = std::function<void(int32_t block)>;
  void cvn_bdb_open(int32_t block, int lock, BlockCallback opened);
  void xCvn_bdb_open(int32_t block, int lock, BlockCallback opened);
  void cvn_bdb_seek(int32_t block, int64_t position);
  int64_t cvn_bdb_tell(int32_t block);
  int64_t cvn_bdb_size(int32_t block);
  eng::Value cvn_bdb_read(int32_t block, int type);
  void cvn_bdb_write(int32_t block, int type, const eng::Value& v);
  // Numbers, or for bdb_string a zero-terminated text.
  eng::Value cvn_bdb_read_real(int32_t block, int type);
  std::string cvn_bdb_read_string(int32_t block);
  void cvn_bdb_write_real(int32_t block, int type, const eng::Value& v);
  void cvn_bdb_write_string(int32_t block, const std::string& text);
  std::string cvn_bdb_read_hex(int32_t block, int64_t count);
  void cvn_bdb_write_hex(int32_t block, const std::string& text);
  void cvn_bdb_close(int32_t block);
  int cvn_bdb_isopened(int32_t block) const;
  int cvn_bdb_locked(int32_t block) const;
  // -- Positions (positions.cpp) -------------------------------------------------
  // The smoothing's tick from a preset (0-4; others change nothing), the
  // smoothing method (0-10; others move only by the jump), the most sends
  // skipped in a row.
  void cvn_optimize_set_sendspeed(int preset);
  void cvn_optimize_set_spc(int method);
  void cvn_optimize_set_max_skip(int n);

  // -- Instance sync (instance_sync.cpp, replicator.cpp) -----------------------
  // Routines given "id" take an instance or a sync id.
  int cvn_instance_sync_var_add(const eng::Value& name, const eng::Value& v, double precision = 0.01);
  // Kind 1 once, 3 extended, 7 full, plus 8 for the alternative ids; the
  // further names are built-in variables synced along. The sync id (1 for
  // once, 0 when nothing was announced).
  int64_t cvn_instance_sync(const eng::Value& instance, const eng::Value& kind,
                            const std::vector<std::string>& builtins = {});
  PlayerId cvn_instance_get_owner(double id) const;
  double cvn_instance_get_real(double id, const std::string& name) const;
  std::string cvn_instance_get_string(double id, const std::string& name) const;
  int cvn_instance_isreal(double id, const std::string& name) const;
  eng::Value cvn_instance_get(double id, const std::string& name) const;
  int cvn_instance_set(double id, const std::string& name, const eng::Value& v);
  int cvn_instance_set_real(double id, const std::string& name, double v) { return cvn_instance_set(id, name, v); }
  int cvn_instance_set_string(double id, const std::string& name, const std::string& v) {
    return cvn_instance_set(id, name, v);
  }
  int cvn_instance_is_owner(double id) const;
  void cvn_instance_handover(double id);
  void cvn_instance_handover_all();
  int cvn_instance_sync_destroy(double id);
  int cvn_instance_sync_destroy_silent(double id);
  // A synced variable of the announcement whose user event 12 runs now
  // (its variable_map); 0 for a name it lacks or outside that event.
  eng::Value cvn_instance_sync_variable(const std::string& name) const;
  int XServer_instanceN() const;
  int XServer_instanceID(int n) const;
  int XServer_instance_isfull(int n) const;
  int XServer_gainSyncID();
  // Drops every sync record without telling anyone (logout, a new
  // initialisation, the end of a versus match).
  void XServer_clear_instances();

  // -- For the replication plug-in and tests -----------------------------------
  void set_replication(Replication* r);
  Host& host();
  wire::EncoderCaches& send_caches();
  const wire::DecoderCaches& receive_caches() const;
  // Rewinds the build buffer for the next message and returns it.
  eng::Buffer& XServer_preparesend();
  // Frames the built message into the send buffer.
  void XServer_send(uint8_t id);
  wire::FrameWriter& writer();
  void queue_action(Action a);
  size_t send_buffer_size() const;
  size_t receive_buffer_size() const;
  bool is_set_up() const;
  int socket_id() const;
  const std::vector<uint8_t>& receive_buffer() const;

  static constexpr double package_version = 2.14;
  static constexpr size_t actions_per_step = 10000;
  // The longest frame taken from the service (length prefix excluded): far
  // above anything it sends, and the most received bytes ever held.
  static constexpr uint32_t max_received_frame = 16u << 20;

  // The state behind the facade, by concern (net/client_parts.h).
  struct Parts;

 private:
  std::unique_ptr<Parts> p_;
};

}  // namespace net
