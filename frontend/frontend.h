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
//
// Nothing here is process-wide: the seam and the handler slots hang on
// each runtime.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Hangs the front end's state on a runtime whose game State is there and
// registers p2p_send_msg as the game's P2P callback. The client seam is
// hung separately (set_client_routines).
void install_frontend(eng::Runtime& rt);

}  // namespace game
