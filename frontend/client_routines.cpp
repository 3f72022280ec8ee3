// The seam between the network client and the round and front end: the
// runtime's holder, and the real seam, each routine the client's own.
#include <stdexcept>

#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "net/net.h"

namespace game {

namespace {

// The runtime component holding the seam.
struct ClientRoutinesSlot {
  // Owns the seam; it may hold null, which find_client_routines reports just like a missing slot.
  std::unique_ptr<ClientRoutines> routines;
};

// Passes each call straight to the network client and keeps no state of its own. Only the game ini
// read, the game ini test and the login test adapt the result to the seam's types.
class RealClientRoutines : public ClientRoutines {
 public:
  explicit RealClientRoutines(net::Client& client) : c_(client) {}

  std::string cvn_self_name() const override { return c_.cvn_self_name(); }
  int64_t cvn_self_playerid() const override { return c_.cvn_self_playerid(); }
  void cvn_self_set(const std::string& variable, const eng::Value& v) override { c_.cvn_self_set(variable, v); }
  int cvn_other_count() const override { return c_.cvn_other_count(); }
  int64_t cvn_other_find(int64_t index) const override { return c_.cvn_other_find(index); }
  int64_t cvn_other_find_by_name(const std::string& name) const override { return c_.cvn_other_find_by_name(name); }
  double cvn_other_get_real(int64_t player, const std::string& variable) const override {
    return c_.cvn_other_get_real(player, variable);
  }
  std::string cvn_other_get_string(int64_t player, const std::string& variable) const override {
    return c_.cvn_other_get_string(player, variable);
  }
  // The client's int goes through as it is here and in cvn_other_isreal, while cvn_ini_game_exists
  // and cvn_info_isloggedin reduce theirs to a bool.
  int cvn_other_exists(int64_t player, const std::string& variable) const override {
    return c_.cvn_other_exists(player, variable);
  }
  int cvn_other_isreal(int64_t player, const std::string& variable) const override {
    return c_.cvn_other_isreal(player, variable);
  }
  void cvn_p2p_send(int id, int64_t target, const std::vector<eng::Value>& values) override {
    c_.cvn_p2p_send(id, target, values);
  }
  int64_t cvn_session_current_id() const override { return c_.cvn_session_current_id(); }
  void cvn_session_create(int type) override { c_.cvn_session_create(type); }
  void cvn_session_join(int64_t session) override { c_.cvn_session_join(session); }
  int cvn_session_count() const override { return c_.cvn_session_count(); }
  int64_t cvn_session_id(int64_t position) const override { return c_.cvn_session_id(position); }
  int cvn_session_type(int64_t session) const override { return c_.cvn_session_type(session); }
  int cvn_session_player_count(int64_t session) const override { return c_.cvn_session_player_count(session); }
  // Our sections and keys are always texts, so the usage error (no value)
  // cannot arise; it would read as a missing key.
  eng::Value cvn_ini_game_read(const std::string& section, const std::string& key) override {
    return c_.cvn_ini_game_read(section, key).value_or(eng::Value(""));
  }
  void cvn_ini_game_write(const std::string& section, const std::string& key, const eng::Value& v) override {
    c_.cvn_ini_game_write(section, key, v);
  }
  bool cvn_ini_game_exists(const std::string& section, const std::string& key) const override {
    // Any nonzero answer counts as present.
    return c_.cvn_ini_game_exists(section, key) != 0;
  }
  bool cvn_info_isloggedin() const override { return c_.cvn_info_isloggedin() != 0; }
  void cvn_logout() override { c_.cvn_logout(); }

 private:
  // Not owned: the client must outlive this object, and so the runtime slot that holds it.
  net::Client& c_;
};

}  // namespace

// The caller owns the result and normally hands it to set_client_routines; the client itself stays
// with whoever created it.
std::unique_ptr<ClientRoutines> make_client_routines(net::Client& client) {
  return std::make_unique<RealClientRoutines>(client);
}

// Replacing the seam destroys the one held before, so pointers and references obtained from the
// two getters below must not be kept across this call.
void set_client_routines(eng::Runtime& rt, std::unique_ptr<ClientRoutines> routines) {
  ClientRoutinesSlot* slot = rt.find<ClientRoutinesSlot>();
  // The slot is made on first use and reused later, so the runtime holds one slot however often
  // the seam is set.
  if (!slot) slot = &rt.emplace<ClientRoutinesSlot>();
  slot->routines = std::move(routines);
}

// Null both before any seam was set and after a null one was; callers such as send_chat_line then
// simply do nothing.
ClientRoutines* find_client_routines(eng::Runtime& rt) {
  ClientRoutinesSlot* slot = rt.find<ClientRoutinesSlot>();
  return slot ? slot->routines.get() : nullptr;
}

// For callers that cannot go on without a client: it throws where find_client_routines would
// return null.
ClientRoutines& client_routines(eng::Runtime& rt) {
  if (ClientRoutines* r = find_client_routines(rt)) return *r;
  throw std::logic_error("runtime has no client routines");
}

}  // namespace game
