// The client on the engine runtime: the controller's step and asynchronous
// network event drive it, the socket layer is polled between frames, and
// remote players are real instances of the runtime. Two runtimes and the
// service in one process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "net/runtime_host.h"
#include "service/service.h"
#include "tests/net/fakes.h"
#include "tests/net/runtime_client.h"
#include "tests/support/loopback.h"

namespace {

using nettest::controller_kind, nettest::other_player_kind, nettest::player_kind;

struct Game {
  Game(const std::string& name, uint16_t port) {
    net::Client& c = nettest::hang_runtime_client(rt, toolkit, port, "localhost");
    c.cvn_login_set_username(name);
    c.cvn_login_execute([this](int code) { login_code = code; });
    rt.create(player_kind, 40, 50);
  }
  net::Client& client() { return rt.get<net::RuntimeNetwork>().client; }

  nettest::ToolkitRecorder toolkit;  // outlives the runtime's client
  eng::Runtime rt;
  int login_code = -100;
};

TEST(RuntimeHost, TwoRuntimesMeetThroughTheService) {
  svc::ServiceThread service;
  Game ann("Ann", service.port()), bob("Bob", service.port());
  bool met = false;
  for (int i = 0; i < 2000 && !met; ++i) {
    eng::step_together({&ann.rt, &bob.rt}, 1);
    met = ann.login_code == 0 && bob.login_code == 0 && ann.rt.count(other_player_kind) == 1 &&
          bob.rt.count(other_player_kind) == 1;
    usleep(1000);
  }
  ASSERT_TRUE(met) << ann.login_code << " " << bob.login_code << " " << ann.rt.count(other_player_kind);
  eng::step_together({&ann.rt, &bob.rt}, 1);  // publishing runs before the receive loop
  // Only one controller, though cvn_settings would make one when missing.
  EXPECT_EQ(ann.rt.count(controller_kind), 1);
  EXPECT_TRUE(ann.rt.kind(other_player_kind)->persistent);
  eng::Instance* other = ann.rt.first(other_player_kind);
  EXPECT_EQ(other->var("name"), eng::Value("Bob"));
  EXPECT_EQ(other->var("player_id").num(), static_cast<double>(bob.client().cvn_self_playerid()));
  EXPECT_TRUE(other->visible);
  EXPECT_EQ(ann.rt.first(player_kind)->var("player_id").num(), static_cast<double>(ann.client().cvn_self_playerid()));
}

// The service drops the connection attempts (its listen queue is full):
// the frames keep stepping while the connect waits, and the platform's test
// clock alone decides when the port is given up for the next one.
TEST(RuntimeHost, FramesStepWhileAConnectWaitsAndTheClockEndsIt) {
  int port = 0;
  int fd = testing_support::listen_on_loopback(0, &port);
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);  // the only place in the queue

  nettest::ToolkitRecorder toolkit;
  eng::Runtime rt;
  rt.define_kind(controller_kind, "CVN").persistent = true;
  rt.kind_mut(controller_kind)->on(eng::EventType::step, [](eng::Runtime& r, eng::Instance&) {
    r.get<net::RuntimeNetwork>().client.cvn_step();
  }).on(eng::EventType::async_network, [](eng::Runtime& r, eng::Instance&) {
    net::cvn_network(r.get<net::RuntimeNetwork>().client, *r.async_network());
  });
  eng::RoomData room;
  room.name = "rm_test";
  rt.add_room(room);
  rt.start();
  net::Settings s;
  s.ports = {port, port};
  auto& network = rt.emplace<net::RuntimeNetwork>(rt, toolkit, s);
  rt.create(controller_kind, 0, 0);
  network.client.cvn_init(controller_kind);
  network.client.cvn_settings(1, 131, player_kind, other_player_kind);
  const int first = network.client.socket_id();
  const int64_t started = rt.platform().now_ms();
  // Frames of the runtime's own clock, then the clock set to a given time
  // since the connect started and one frame stepped at it.
  auto frame_at = [&](int64_t ms) {
    rt.platform().advance_us((started + ms - rt.platform().now_ms()) * 1000);
    rt.step_frame();
  };

  const uint64_t frames_before = rt.frame_count();
  eng::run_frames(rt, 30);
  EXPECT_EQ(rt.frame_count(), frames_before + 30);
  EXPECT_EQ(network.client.socket_connecting(), 1);
  EXPECT_EQ(network.client.socket_id(), first);
  frame_at(2499);
  EXPECT_EQ(network.client.socket_id(), first);
  frame_at(2500);
  EXPECT_NE(network.client.socket_id(), first);  // the second port's turn
  EXPECT_EQ(network.client.socket_connecting(), 1);
  frame_at(4999);
  EXPECT_EQ(network.client.socket_connecting(), 1);
  frame_at(5000);
  EXPECT_EQ(network.client.socket_connecting(), 0);
  const auto& lines = rt.platform().debug_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Socket failed to connect to server!"), lines.end());
  ::close(filler);
  ::close(fd);
}

}  // namespace

namespace {

// The host's answers to the service's commands and resource questions,
// from the runtime's rooms and kinds, the mixer and the command line.
TEST(RuntimeHost, RoomsSoundsResourcesAndTheCommandLine) {
  eng::Runtime rt;
  rt.define_kind(4, "Player");
  for (const char* n : {"rm_init", "rm_main"}) {
    eng::RoomData room;
    room.name = n;
    rt.add_room(room);
  }
  rt.start();
  eng::Mixer mixer;
  eng::SoundData beep;
  beep.samples.assign(200, 1000);
  ASSERT_TRUE(mixer.put_sound(3, beep));
  net::RuntimeHost host(rt);
  EXPECT_FALSE(host.sound_exists(3));  // no mixer attached yet
  host.attach(nullptr, &mixer);
  host.set_command_line({"airlock", "-update"});
  EXPECT_TRUE(host.room_exists(1));
  EXPECT_FALSE(host.room_exists(2));
  EXPECT_EQ(host.resource_name(2, 1), "rm_main");
  EXPECT_EQ(host.resource_name(1, 4), "Player");
  EXPECT_EQ(host.resource_name(1, 5), "");
  EXPECT_EQ(host.resource_name(3, 0), "");  // scripts are not numbered
  EXPECT_EQ(host.resource_name(4, 0), "");  // no registry
  EXPECT_TRUE(host.sound_exists(3));
  host.sound_play(3, true);
  EXPECT_TRUE(mixer.is_playing(3));
  host.sound_stop_all();
  EXPECT_FALSE(mixer.is_playing(3));
  host.room_goto(1);
  rt.step_frame();
  EXPECT_EQ(rt.room(), 1);
  EXPECT_EQ(host.command_line().at(1), "-update");
}

}  // namespace
