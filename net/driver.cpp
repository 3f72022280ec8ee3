// The per-frame driver: window upkeep, simple-mode publishing, the network
// step, the action loop with the game's callbacks, and the mirroring of
// remote players onto their instances.
//
//   cvn_step            the frame, in order
//   action readers      the head of the queue
//   action loop         at most 10000 actions per call
//   handle_action       the action table
//   mirroring           remote players (simple mode)
#include <utility>

#include "net/net.h"

namespace net {

namespace {

// The sprite fields simple mode publishes and mirrors, in order.
constexpr const char* kSpriteFields[] = {"sprite_index", "image_speed", "image_xscale", "image_yscale",
                                         "image_alpha",  "image_angle", "image_blend"};

// The built-in fields an action_set_variable may write.
constexpr const char* kWritableFields[] = {
    "timeline_index", "timeline_position", "timeline_speed", "visible",      "sprite_index",
    "image_index",    "image_speed",       "depth",          "image_xscale", "image_yscale",
    "image_angle",    "image_alpha",       "image_blend",    "x",            "y"};

bool writable(const std::string& name) {
  for (const char* f : kWritableFields)
    if (name == f) return true;
  return false;
}

}  // namespace

void Client::cvn_step() {
  toolkit_.XWindow_totalstep();
  if (!set_) return;
  const int room = step_room();
  if (simple_mode_) publish_simple_mode(room);
  XServer_step(room);
  if (hide_login_ > 0) --hide_login_;
  if (!in_action_) action_loop();
  if (simple_mode_) {
    if (replication_) replication_->mirror(*this, room);
    mirror_remote_players(room);
  }
}

int Client::step_room() { return script_room_ ? script_room_() : host_.current_room(); }

void Client::publish_simple_mode(int room) {
  set_own_real("room", room);
  if (obj_player_ < 0) return;
  for (int inst : host_.instances_of(obj_player_)) {
    host_.set(inst, "player_id", static_cast<double>(player_id_));
    set_own_real("x", host_.get(inst, "x").num());
    set_own_real("y", host_.get(inst, "y").num());
    if (!sync_sprite_) continue;
    if (sync_imageindex_) set_own_real("image_index", host_.get(inst, "image_index").num());
    for (const char* f : kSpriteFields) set_own_real(f, host_.get(inst, f).num());
  }
}

// -- Action readers --------------------------------------------------------------

int Client::cvn_action_get_id() const { return actions_.empty() ? action_none : actions_.front().type; }

PlayerId Client::cvn_action_get_sender() const { return actions_.empty() ? 0 : actions_.front().from; }

eng::Value Client::cvn_action_get_argument_real(size_t n) const {
  if (actions_.empty() || n >= actions_.front().args.size()) return eng::Value(0);
  return actions_.front().args[n];
}

std::string Client::cvn_action_get_argument_string(size_t n) const { return cvn_action_get_argument_real(n).str(); }

eng::Value Client::cvn_action_get_argument(size_t n) {
  XServer_verify();
  return cvn_action_get_argument_real(n);
}

std::string Client::cvn_action_get_argument_name(size_t n) const {
  if (actions_.empty() || n >= actions_.front().names.size()) return "";
  return actions_.front().names[n];
}

size_t Client::cvn_action_goto_next() {
  if (!actions_.empty()) actions_.pop_front();
  return actions_.size();
}

// -- Action loop -------------------------------------------------------------------

void Client::action_loop() {
  // Cleared however the loop ends, also when a callback ends the game by an
  // exception that a test (or a caller) catches.
  struct InAction {
    bool& flag;
    explicit InAction(bool& f) : flag(f) { flag = true; }
    ~InAction() { flag = false; }
  } guard(in_action_);
  const unsigned generation = state_generation_;
  size_t handled = 0;
  while (!actions_.empty() && handled < kActionsPerStep) {
    // A copy: a callback may queue more actions, or even start the client
    // afresh, while this one is being handled.
    const Action a = actions_.front();
    try {
      handle_action(a);
    } catch (...) {
      // The action that ended the game is not handled a second time.
      if (generation == state_generation_) cvn_action_goto_next();
      throw;
    }
    ++handled;
    if (generation != state_generation_) return;  // cvn_init ran: a new queue
    cvn_action_goto_next();
  }
  if (handled == kActionsPerStep && !actions_.empty()) XServer_error("Aplication hung on retrieving DLL action-info.");
}

void Client::handle_action(const Action& a) {
  if (replication_ && replication_->handle_action(*this, a)) return;
  switch (a.type) {
    case action_none: return;
    case action_player_login: return run_player_arrival(a, true);
    case action_player_enter: return run_player_arrival(a, false);
    case action_player_logout: return run_player_departure(a, true);
    case action_player_leave: return run_player_departure(a, false);
    case action_p2p: {
      if (!script_p2p_) {
        XServer_error("Received a P2P message, but no script is set to handle P2P messages. "
                      "cvn_script_set_p2p(script) should be called before any P2P messages are received.");
        return;
      }
      // The list lives only for the call: the callback copies what it keeps.
      p2p_list_.assign(a.args.begin() + 2, a.args.end());
      script_p2p_(static_cast<int>(a.args[0].num()), a.from, p2p_list_);
      p2p_list_.clear();
      return;
    }
    case action_error: return XServer_error(a.args.empty() ? "" : a.args[0].str());
    case action_achievement:
      return notice(4, false, "Achievement unlocked: " + (a.args.empty() ? std::string() : a.args[0].str()));
    case action_set_variable:
      if (obj_player_ >= 0 && !a.args.empty() && writable(a.names[0]))
        for (int inst : host_.instances_of(obj_player_)) host_.set(inst, a.names[0], a.args[0]);
      return;
    case action_disconnected:
      if (script_noconnection_) script_noconnection_("Disconnect");
      return;
    case action_kicked:
      if (script_kick_) script_kick_(a.args.empty() ? "" : a.args[0].str());
      return;
    case action_session_changed:
      if (script_session_) script_session_(a.from);
      return;
    case action_login_result:
      if (login_.finish_window) toolkit_.XHandler_login_callback(cvn_login_errorcode());
      else if (login_.finish) login_.finish(cvn_login_errorcode());
      return;
    case action_register_result:
      if (login_.register_window) toolkit_.XHandler_register_callback(cvn_register_errorcode());
      else if (login_.register_finish) login_.register_finish(cvn_register_errorcode());
      return;
    case action_auth_token:
      if (script_auth_token_) script_auth_token_(a.args.empty() ? "" : a.args[0].str());
      return;
    default:
      XServer_error("Unknown action ID: " + std::to_string(a.type));
  }
}

void Client::notice(int bit, bool hideable, const std::string& text) {
  if ((message_reporting_ & bit) && (!hideable || hide_login_ == 0)) toolkit_.cvn_show_message(text);
}

void Client::run_player_arrival(const Action& a, bool announce) {
  const std::string name = a.args.empty() ? "" : a.args[0].str();
  if (obj_other_player_ >= 0) {
    int inst = host_.create_instance(obj_other_player_, 0, 0);
    host_.set(inst, "player_id", static_cast<double>(a.from));
    host_.set(inst, "last_chat_message", "");
    host_.set(inst, "last_chat_time", 0);
    host_.set(inst, "last_chat_color", 0);
    host_.set(inst, "name", name);
    if (script_login_) script_login_(eng::Value(inst));
  } else if (script_login_) {
    script_login_(eng::Value(static_cast<double>(a.from)));
  }
  if (announce) notice(1, true, name + " logged in");
}

void Client::run_player_departure(const Action& a, bool announce) {
  if (obj_other_player_ < 0) return;
  for (int inst : host_.instances_of(obj_other_player_)) {
    if (host_.get(inst, "player_id").num() != static_cast<double>(a.from)) continue;
    if (announce) notice(16, true, host_.get(inst, "name").str() + " logged out");
    if (script_logout_) script_logout_(inst);
    host_.destroy_instance(inst);
  }
}

// -- Mirroring ---------------------------------------------------------------------

void Client::mirror_remote_players(int room) {
  if (obj_other_player_ < 0) return;
  for (int inst : host_.instances_of(obj_other_player_)) {
    auto found = players_.find(static_cast<PlayerId>(host_.get(inst, "player_id").num()));
    Player* p = found == players_.end() ? nullptr : &found->second;
    // A player the client no longer knows reads as all zeroes.
    auto real = [p](std::string_view name) { return p ? p->real(name) : 0.0; };
    const double room_id = real("room");
    host_.set(inst, "room_id", room_id);
    if (room_id != room) {
      // Parked out of sight until the player is in this room again.
      host_.set(inst, "x", -1000);
      host_.set(inst, "y", -1000);
      host_.set(inst, "visible", false);
      continue;
    }
    for (const char* f : {"x", "y", "direction", "speed"}) host_.set(inst, f, real(f));
    host_.set(inst, "visible", true);
    if (sync_sprite_) {
      // The marker is read and cleared, so image_index follows only new values.
      if (p && std::exchange(p->image_index_marker, false) && sync_imageindex_)
        host_.set(inst, "image_index", real("image_index"));
      for (const char* f : kSpriteFields) {
        double v = real(f);
        const std::string_view field = f;
        if ((field == "image_xscale" || field == "image_yscale") && v == 0) v = 0.0001;
        host_.set(inst, f, v);
      }
    }
    // As text whatever its kind: a "name" published as a number still names.
    auto name = p ? p->vars.find("name") : decltype(p->vars)::iterator{};
    host_.set(inst, "name", p && name != p->vars.end() ? name->second.str() : "");
  }
}

}  // namespace net
