// The Network seam over the real network client: each call goes to the
// client routine of the same name, and the callbacks the set-up registers
// are the front end's routines of the runtime's State.
#include <memory>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "net/net.h"
#include "net/runtime_host.h"

namespace game {

namespace {

class ClientNetwork : public Network {
 public:
  ClientNetwork(eng::Runtime& rt, net::Client& client) : rt_(rt), client_(client) {}

  void cvn_init() override { client_.cvn_init(kinds::CVN); }
  void cvn_settings(int simple, int version, int player_kind, int other_kind) override {
    client_.cvn_settings(simple, version, player_kind, other_kind);
  }
  void cvn_script_set_session_change() override {
    client_.cvn_script_set_session_change([&rt = rt_](int64_t session) {
      State& s = state(rt);
      if (s.frontend.session_init) s.frontend.session_init(rt, session);
    });
  }
  void cvn_script_set_p2p() override {
    client_.cvn_script_set_p2p([&rt = rt_](int id, net::PlayerId sender, const std::vector<eng::Value>& v) {
      State& s = state(rt);
      if (s.frontend.p2p_send_msg) s.frontend.p2p_send_msg(rt, id, sender, v);
    });
  }
  void cvn_script_set_connection_lost() override {
    client_.cvn_script_set_connection_lost([&rt = rt_](const std::string&) { game::cvn_connection_lost(rt); });
  }
  void cvn_optimize_variables(int sprite_fields, int frame_index) override {
    client_.cvn_optimize_variables(sprite_fields, frame_index);
  }
  void cvn_debug_hide_errors() override { client_.cvn_debug_hide_errors(); }
  void cvn_step() override { client_.cvn_step(); }
  bool cvn_info_isloggedin() const override { return client_.cvn_info_isloggedin() != 0; }
  void cvn_logout() override { client_.cvn_logout(); }
  void cvn_login_set_username(const std::string& name) override { client_.cvn_login_set_username(name); }
  void cvn_login_execute() override {
    client_.cvn_login_execute([&rt = rt_](int code) {
      State& s = state(rt);
      if (s.frontend.get_login) s.frontend.get_login(rt, code);
    });
  }
  // The client counts as connected only once the service has sent bytes;
  // until then a connection that stands is still connecting.
  bool connected_or_connecting() const override {
    return client_.cvn_info_isconnected() != 0 || client_.socket_connecting() != 0;
  }
  void cvn_network(const eng::SocketEvent& ev) override { net::cvn_network(client_, ev); }
  std::string cvn_login_error_tostring(int code) override { return client_.cvn_login_error_tostring(code); }

 private:
  eng::Runtime& rt_;
  net::Client& client_;
};

}  // namespace

std::unique_ptr<Network> make_client_network(eng::Runtime& rt, net::Client& client) {
  return std::make_unique<ClientNetwork>(rt, client);
}

}  // namespace game
