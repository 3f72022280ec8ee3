// The network client on the engine runtime: net::Host over eng::Runtime, and
// the socket layer polled by the runtime and posted as its asynchronous
// network events.
#pragma once

#include <memory>

#include "engine/gfx/gfx.h"
#include "engine/resources/resources.h"
#include "engine/runtime/runtime.h"
#include "engine/socket/socket.h"
#include "net/net.h"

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

  // Rooms from the runtime, sounds from the mixer, resource names from the
  // registry (objects and rooms from the runtime; scripts are not numbered
  // here, so kind 3 is empty). Without a registry or a mixer those kinds
  // are empty and no sound exists.
  void attach(const eng::ResourceRegistry* registry, eng::Mixer* mixer) {
    registry_ = registry;
    mixer_ = mixer;
  }
  void set_command_line(std::vector<std::string> args) { args_ = std::move(args); }
  bool room_exists(int room) override { return room >= 0 && room < rt_.room_count(); }
  void room_goto(int room) override { rt_.goto_room(room); }
  void room_restart() override { rt_.restart_room(); }
  bool sound_exists(int sound) override { return mixer_ && mixer_->sound_exists(sound); }
  void sound_play(int sound, bool loop) override;
  void sound_stop(int sound) override;
  void sound_stop_all() override;
  std::string resource_name(int kind, int index) override;
  std::optional<SpriteMetrics> sprite_metrics(int index) override;
  std::vector<std::string> command_line() override { return args_; }

 private:
  eng::Runtime& rt_;
  const eng::ResourceRegistry* registry_ = nullptr;
  eng::Mixer* mixer_ = nullptr;
  std::vector<std::string> args_;
};

// The event the runtime delivered (the socket layer's own) to the client.
void cvn_network(Client& client, const eng::SocketEvent& ev);

// Everything one game client needs for the network, attached to its
// runtime as one component: the socket table (polled before every frame),
// the host, the toolkit and the client. The controller's asynchronous
// network event passes rt.async_network() to client.cvn_network.
struct RuntimeNetwork {
  RuntimeNetwork(eng::Runtime& rt, Toolkit& toolkit, Settings settings = {});
  eng::Sockets sockets;
  SocketTransport transport{sockets};
  RuntimeHost host;
  Client client;

 private:
  void poll_before_frames(eng::Runtime& rt);
};

}  // namespace net
