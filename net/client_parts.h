// The client's state by concern, private to net/: net::Client (net/net.h)
// is the facade over one Parts, and each concern below owns its state and
// keeps its invariants in the file named beside it.
//
//   Options      client_state.cpp  the binding to the game and the option flags
//   Connection   connection.cpp    socket, flags, send and receive buffers, caches
//   Players      players.cpp       own identity and variables, shared globals,
//                                  the other players' records
//   Sessions     sessions.cpp      the last session list and the current session
//   LoginState   login.cpp         login inputs and results, registration,
//                                  the has-account cache, the deferred login
//   IniCopies    ini.cpp           the local copies of the game and player ini
//   Actions      actions.cpp       the action queue and the game's callbacks
//   Features     net/features.h    the service features the game never calls
//   Replicator   positions.cpp, instance_sync.cpp, replicator.cpp
//                                  own position, smoothing, sync records
//                                  (net/replication_parts.h)
//   Parts        all of them with what the client meets (host, transport,
//                toolkit, settings, replication)
//
// The routines that span concerns are free functions over Parts, declared
// at the end by the file that holds them; receive.cpp routes each received
// message to its concern's handler through one table.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "net/features.h"
#include "net/net.h"
#include "net/replication_parts.h"
#include "net/smoothing.h"

namespace net {

// -- Options (client_state.cpp) ---------------------------------------------

struct Options {
  int controller_kind = -1;
  bool set = false;  // cvn_settings ran
  bool simple_mode = true;
  int own_player_kind = -100000;
  int remote_player_kind = -100000;
  bool sync_sprite = true;
  bool sync_imageindex = false;
  bool speed_polyfill = true;
  bool can_sync = true;
  int message_reporting = 255;
  int hide_login = 0;  // frames left in which login notices stay hidden
  bool draw_enabled = true;
  bool debugging = false;
  bool show_errors = true;
};

// -- Connection (connection.cpp) --------------------------------------------

struct Connection {
  int socket = 0;
  // The TCP connect is under way: the request waits in the send buffer.
  bool connect_waiting = false;
  std::string connect_address;
  size_t connect_port = 0;  // index into Settings::ports
  bool connecting = false;  // a request is under way, nothing has arrived yet
  bool connected = false;   // bytes have arrived from the service
  bool accepted = false;    // s2c_accepted came
  int ping = 0;
  int statuscode = 1;
  int step_timer = 0;
  wire::FrameWriter writer;      // the build buffer and the send buffer
  std::vector<uint8_t> receive;  // received bytes not yet parsed
  wire::EncoderCaches enc;       // what we announced to the service
  wire::DecoderCaches dec;       // what the service announced to us

  bool up() const { return connecting || connected; }
  // Whatever an earlier connection left behind means nothing to a new one:
  // the service starts each connection with empty caches of its own.
  void fresh_stream();
};

// -- Players and variables (players.cpp) -------------------------------------

// A named value with its precision and the names changed since the last
// send (own variables and shared globals share this shape).
struct VariableStore {
  std::map<std::string, eng::Value> values;
  std::map<std::string, double> precision;
  std::vector<std::string> changed;
  void clear() { values.clear(); precision.clear(); changed.clear(); }
  // Stores the value; the name is listed for sending when it is new or
  // when `same` says the stored value differs.
  template <class Same>
  void set(const std::string& name, const eng::Value& v, Same same) {
    auto it = values.find(name);
    if (it == values.end()) {
      values.emplace(name, v);
      precision.try_emplace(name, wire::default_precision);
      changed.push_back(name);
      return;
    }
    if (!same(it->second)) changed.push_back(name);
    it->second = v;
  }
};

struct Player {
  PlayerId id = 0;
  std::string name;
  int admininfo = 0;
  bool image_index_marker = false;
  std::map<std::string, eng::Value, std::less<>> vars;
  Smoothing motion;  // its shown values are kept in vars as well
  double real(std::string_view name) const {
    auto it = vars.find(name);
    return it != vars.end() && it->second.is_number() ? it->second.num() : 0;
  }
};

struct OwnPosition {
  double x = 0, y = 0, speed = 0, direction = 0;
  int dirty = 15;
};

struct Players {
  PlayerId own_id = 0;
  std::string own_name;
  int own_admininfo = 0;
  PlayerId master = -1;
  VariableStore own;
  VariableStore globals;
  OwnPosition own_position;
  std::map<PlayerId, Player> others;
  std::vector<PlayerId> order;  // the others in arrival order

  // "x", "y", "speed" and "direction" go to the own position's dirty bits.
  void set_own_real(const std::string& name, double v);
  void set_own_string(const std::string& name, const std::string& v);
  // Changed when the text form changes.
  void set_global(const std::string& name, const eng::Value& v);
  const eng::Value* other_var(PlayerId id, const std::string& name) const;
  void add(Player p);
  void remove(PlayerId id);
  // Logout: variables, globals and the other players go; identity stays.
  void clear_session();
};

// -- Sessions (sessions.cpp) --------------------------------------------------

struct Session {
  int64_t id = 0;
  int type = 0;
  int players = 0;
  std::string tag;
};

struct Sessions {
  std::vector<Session> list;
  int64_t current = 0;
  int count() const { return static_cast<int>(list.size()); }
  // A session by id, or, when no listed session has that id, by position.
  const Session* find(int64_t id_or_index) const;
};

// -- Login and registration (login.cpp) ---------------------------------------

struct LoginState {
  std::string username, password, token;
  int error = 0;
  std::string save_code;
  int register_status = register_pending;
  bool guest = false;
  bool loggedin = false;
  std::map<std::string, int> accounts;  // has-account answers, -1 while asked
  std::string registering;  // the name of the registration waiting for its result
  Client::FinishCallback finish;
  bool finish_window = false;
  Client::FinishCallback register_finish;
  bool register_window = false;
  // The deferred-script queue; only the login marker is ever queued.
  std::deque<int> deferred;
  bool deferred_queued = false;
  static constexpr int deferred_login = -3;
  void forget_inputs() { username.clear(); password.clear(); token.clear(); }
};

// -- Game ini and player ini (ini.cpp) ----------------------------------------

struct IniCopies {
  enum class Store { game, player };
  std::map<std::string, eng::Value> game, player;
  int game_limit = 0, player_limit = 0;
  uint32_t num_logins = 0;
  std::map<std::string, eng::Value>& of(Store s) { return s == Store::game ? game : player; }
};

// -- Actions and callbacks (actions.cpp) -------------------------------------

struct Actions {
  std::deque<Action> queue;
  std::vector<eng::Value> p2p_list;  // the value list handed to the P2P callback
  bool in_loop = false;
  Client::P2pCallback p2p;
  Client::SessionCallback session;
  Client::LoginCallback login;
  Client::LogoutCallback logout;
  Client::TextCallback noconnection, kick, auth_token;
  Client::RoomCallback room;

  void push(Action a) { queue.push_back(std::move(a)); }
  void pop() {
    if (!queue.empty()) queue.pop_front();
  }
};

// -- Parts -------------------------------------------------------------------

struct Client::Parts {
  Parts(Client& c, Host& h, Transport& t, Toolkit& k, Settings s)
      : client(c), host(h), transport(t), toolkit(k), settings(std::move(s)) {}

  Client& client;
  Host& host;
  Transport& transport;
  Toolkit& toolkit;
  Settings settings;
  // The built-in replication is plugged in from the start; tests may
  // plug another.
  Replicator replicator{*this};
  Replication* replication = &replicator;
  unsigned generation = 0;  // changes with every cvn_init

  Options options;
  Connection connection;
  Players players;
  Sessions sessions;
  LoginState login;
  IniCopies ini;
  Actions actions;
  Features features;

  void debug(const std::string& line) { host.platform().debug(line); }
  // The usage-error channel: an error box while errors show.
  void error(const std::string& text) {
    if (options.show_errors) host.error_box(text);
  }
  // Every concern afresh (cvn_init); the generation moves on.
  void reset();
};

using Parts = Client::Parts;

// -- Routines across concerns, by the file that holds them -------------------

// client_state.cpp: the connection guard without the set-up check.
int connected_or_fatal(Parts& p);
void remove_old_instances(Parts& p);

// connection.cpp
void connection_lost(Parts& p);
// login.cpp: the per-login state gone, at a logout and at a new connection.
void forget_login(Parts& p);
void connect_finished(Parts& p, bool succeeded);

// receive.cpp: the network step and the message table.
void XServer_step(Parts& p, int room);

// players.cpp
void receive_player_presence(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_player_variable(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_global_variable(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_identity(Parts& p, const wire::Frame& f, eng::Reader& r);
void send_changed_variables(Parts& p);

// sessions.cpp
void receive_session_list(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_session_changed(Parts& p, const wire::Frame& f, eng::Reader& r);

// login.cpp
void XServer_login_execute(Parts& p, bool deferred);
void run_deferred_scripts(Parts& p);
void receive_login_result(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_has_account(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_guest(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_register_result(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_auth_token(Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_kick(Parts& p, const wire::Frame& f, eng::Reader& r);

// ini.cpp
void receive_ini(Parts& p, const wire::Frame& f, eng::Reader& r);

// p2p.cpp
void receive_p2p(Parts& p, const wire::Frame& f, eng::Reader& r);

// actions.cpp
void action_loop(Parts& p);

// driver.cpp: mirroring of remote players (simple mode).
void mirror_remote_players(Parts& p, int room);

// A callback slot the game sets: an empty routine is the usage error a game
// sees when it names a script that does not exist.
inline constexpr const char* missing_script =
    "server_script_*: The script provided does not exist. Please make sure you haven't got a resource with the "
    "same name as the script";

template <class F>
void set_slot(Parts& p, F& slot, F f) {
  if (!f) return p.error(missing_script);
  slot = std::move(f);
}

}  // namespace net
