// The network client on the engine runtime: net::Host over eng::Runtime, and
// the socket layer polled by the runtime and posted as its asynchronous
// network events.
#pragma once

#include <memory>

#include "engine/runtime/runtime.h"
#include "engine/socket/socket.h"
#include "net/net.h"
#include "net/toolkit_standin.h"

namespace net {

class RuntimeHost : public Host {
 public:
  explicit RuntimeHost(eng::Runtime& rt) : rt_(rt) {}
  eng::Platform& platform() override { return rt_.platform(); }
  double room_speed() override;
  int current_room() override { return rt_.room(); }
  bool object_exists(int kind) override { return rt_.kind(kind) != nullptr; }
  bool object_persistent(int kind) override;
  void make_persistent(int kind) override;
  std::vector<int> instances_of(int kind) override;
  int create_instance(int kind, double x, double y) override;
  void destroy_instance(int instance) override { rt_.destroy(instance); }
  bool instance_exists(int instance) override { return rt_.exists(instance); }
  eng::Value get(int instance, const std::string& field) override;
  void set(int instance, const std::string& field, const eng::Value& v) override;
  void run_user_event(int instance, int n) override;
  std::string object_name(int kind) override;

 private:
  eng::Runtime& rt_;
};

// The event the runtime delivered (the socket layer's own) to the client.
void cvn_network(Client& client, const eng::SocketEvent& ev);

// Everything one game client needs for the network, attached to its
// runtime as one component: the socket table (polled before every frame),
// the host, the toolkit and the client. The controller's asynchronous
// network event passes rt.async_network() to client.cvn_network.
struct RuntimeNetwork {
  RuntimeNetwork(eng::Runtime& rt, Toolkit& toolkit, Settings settings = {});
  // With the toolkit's stand-in until the toolkit exists.
  explicit RuntimeNetwork(eng::Runtime& rt, Settings settings = {});
  eng::Sockets sockets;
  SocketTransport transport{sockets};
  RuntimeHost host;
  std::unique_ptr<ToolkitStandIn> standin;  // only without a toolkit given
  Client client;

 private:
  void poll_before_frames(eng::Runtime& rt);
};

}  // namespace net
