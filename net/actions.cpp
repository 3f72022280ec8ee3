// The action queue and the game's callbacks: the readers of the queue's
// head, the loop that works it off once per step, and the action table.
//
//   callback slots      the cvn_script_set_* setters
//   action readers      the head of the queue
//   action loop         at most 10000 actions per call
//   handle_action       the action table
//   arrivals, notices   remote players' instances, the message window
#include "net/client_parts.h"

namespace net {

namespace {

// The built-in fields an action_set_variable may write.
constexpr const char* writable_fields[] = {
    "timeline_index", "timeline_position", "timeline_speed", "visible",      "sprite_index",
    "image_index",    "image_speed",       "depth",          "image_xscale", "image_yscale",
    "image_angle",    "image_alpha",       "image_blend",    "x",            "y"};

bool writable(const std::string& name) {
  for (const char* f : writable_fields)
    if (name == f) return true;
  return false;
}

}  // namespace

// -- Callback slots -------------------------------------------------------------------

void Client::cvn_script_set_p2p(P2pCallback f) { set_slot(*p_, p_->actions.p2p, std::move(f)); }
void Client::cvn_script_set_session_change(SessionCallback f) { set_slot(*p_, p_->actions.session, std::move(f)); }
void Client::cvn_script_set_login(LoginCallback f) { set_slot(*p_, p_->actions.login, std::move(f)); }
void Client::cvn_script_set_logout(LogoutCallback f) { set_slot(*p_, p_->actions.logout, std::move(f)); }
void Client::cvn_script_set_connection_lost(TextCallback f) {
  set_slot(*p_, p_->actions.noconnection, std::move(f));
}
void Client::cvn_script_set_kick(TextCallback f) { set_slot(*p_, p_->actions.kick, std::move(f)); }
void Client::cvn_script_set_roomid(RoomCallback f) { set_slot(*p_, p_->actions.room, std::move(f)); }
void Client::cvn_script_set_authentication_token_received(TextCallback f) {
  set_slot(*p_, p_->actions.auth_token, std::move(f));
}

// -- Action readers --------------------------------------------------------------

int Client::cvn_action_get_id() const {
  const auto& q = p_->actions.queue;
  return q.empty() ? action_none : q.front().type;
}

PlayerId Client::cvn_action_get_sender() const {
  const auto& q = p_->actions.queue;
  return q.empty() ? 0 : q.front().from;
}

eng::Value Client::cvn_action_get_argument_real(size_t n) const {
  const auto& q = p_->actions.queue;
  if (q.empty() || n >= q.front().args.size()) return eng::Value(0);
  return q.front().args[n];
}

std::string Client::cvn_action_get_argument_string(size_t n) const { return cvn_action_get_argument_real(n).str(); }

eng::Value Client::cvn_action_get_argument(size_t n) {
  XServer_verify();
  return cvn_action_get_argument_real(n);
}

std::string Client::cvn_action_get_argument_name(size_t n) const {
  const auto& q = p_->actions.queue;
  if (q.empty() || n >= q.front().names.size()) return "";
  return q.front().names[n];
}

size_t Client::cvn_action_goto_next() {
  p_->actions.pop();
  return p_->actions.queue.size();
}

size_t Client::action_count() const { return p_->actions.queue.size(); }

// -- Arrivals, departures, notices ---------------------------------------------------

namespace {

void notice(Parts& p, int bit, bool hideable, const std::string& text) {
  if ((p.options.message_reporting & bit) && (!hideable || p.options.hide_login == 0))
    p.toolkit.cvn_show_message(text);
}

void run_player_arrival(Parts& p, const Action& a, bool announce) {
  const std::string name = a.args.empty() ? "" : a.args[0].str();
  const int kind = p.options.remote_player_kind;
  if (kind >= 0) {
    int inst = p.host.create_instance(kind, 0, 0);
    p.host.set(inst, "player_id", static_cast<double>(a.from));
    p.host.set(inst, "last_chat_message", "");
    p.host.set(inst, "last_chat_time", 0);
    p.host.set(inst, "last_chat_color", 0);
    p.host.set(inst, "name", name);
    if (p.actions.login) p.actions.login(eng::Value(inst));
  } else if (p.actions.login) {
    p.actions.login(eng::Value(static_cast<double>(a.from)));
  }
  if (announce) notice(p, 1, true, name + " logged in");
}

void run_player_departure(Parts& p, const Action& a, bool announce) {
  const int kind = p.options.remote_player_kind;
  if (kind < 0) return;
  for (int inst : p.host.instances_of(kind)) {
    if (p.host.get(inst, "player_id").num() != static_cast<double>(a.from)) continue;
    if (announce) notice(p, 16, true, p.host.get(inst, "name").str() + " logged out");
    if (p.actions.logout) p.actions.logout(inst);
    p.host.destroy_instance(inst);
  }
}

std::string first_text(const Action& a) { return a.args.empty() ? std::string() : a.args[0].str(); }

// -- The action table ---------------------------------------------------------------

void handle_action(Parts& p, const Action& a) {
  if (p.replication && p.replication->handle_action(p.client, a)) return;
  Actions& s = p.actions;
  switch (a.type) {
    case action_none: return;
    case action_player_login: return run_player_arrival(p, a, true);
    case action_player_enter: return run_player_arrival(p, a, false);
    case action_player_logout: return run_player_departure(p, a, true);
    case action_player_leave: return run_player_departure(p, a, false);
    case action_p2p: {
      if (!s.p2p) {
        p.error("Received a P2P message, but no script is set to handle P2P messages. "
                "cvn_script_set_p2p(script) should be called before any P2P messages are received.");
        return;
      }
      // The list lives only for the call: the callback copies what it keeps.
      s.p2p_list.assign(a.args.begin() + 2, a.args.end());
      s.p2p(static_cast<int>(a.args[0].num()), a.from, s.p2p_list);
      s.p2p_list.clear();
      return;
    }
    case action_error: return p.error(first_text(a));
    case action_achievement: return notice(p, 4, false, "Achievement unlocked: " + first_text(a));
    case action_set_variable:
      if (p.options.own_player_kind >= 0 && !a.args.empty() && writable(a.names[0]))
        for (int inst : p.host.instances_of(p.options.own_player_kind)) p.host.set(inst, a.names[0], a.args[0]);
      return;
    case action_disconnected:
      if (s.noconnection) s.noconnection("Disconnect");
      return;
    case action_kicked:
      if (s.kick) s.kick(first_text(a));
      return;
    case action_session_changed:
      if (s.session) s.session(a.from);
      return;
    case action_login_result:
      if (p.login.finish_window) p.toolkit.XHandler_login_callback(p.client.cvn_login_errorcode());
      else if (p.login.finish) p.login.finish(p.client.cvn_login_errorcode());
      return;
    case action_register_result:
      if (p.login.register_window) p.toolkit.XHandler_register_callback(p.client.cvn_register_errorcode());
      else if (p.login.register_finish) p.login.register_finish(p.client.cvn_register_errorcode());
      return;
    case action_auth_token:
      if (s.auth_token) s.auth_token(first_text(a));
      return;
    default:
      if (handle_feature_action(p, a)) return;
      p.error("Unknown action ID: " + std::to_string(a.type));
  }
}

}  // namespace

// -- Action loop -------------------------------------------------------------------

void action_loop(Parts& p) {
  // Cleared however the loop ends, also when a callback ends the game by an
  // exception that a test (or a caller) catches.
  struct InLoop {
    bool& flag;
    explicit InLoop(bool& f) : flag(f) { flag = true; }
    ~InLoop() { flag = false; }
  } guard(p.actions.in_loop);
  const unsigned generation = p.generation;
  size_t handled = 0;
  while (!p.actions.queue.empty() && handled < Client::actions_per_step) {
    // A copy: a callback may queue more actions, or even start the client
    // afresh, while this one is being handled.
    const Action a = p.actions.queue.front();
    try {
      handle_action(p, a);
    } catch (...) {
      // The action that ended the game is not handled a second time.
      if (generation == p.generation) p.actions.pop();
      throw;
    }
    ++handled;
    if (generation != p.generation) return;  // cvn_init ran: a new queue
    p.actions.pop();
  }
  if (handled == Client::actions_per_step && !p.actions.queue.empty())
    p.error("Aplication hung on retrieving DLL action-info.");
}

}  // namespace net
