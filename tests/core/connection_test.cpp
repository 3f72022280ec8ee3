// The controller with the real network client against a bare listening
// socket: the double set-up at launch leaves exactly one connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "net/runtime_host.h"
#include "engine/gfx/gfx.h"
#include "wintk/wintk.h"
#include "tests/support/loopback.h"

namespace game {
namespace {

// A loopback listener that only accepts and counts.
class Listener {
 public:
  Listener() {
    fd_ = testing_support::listen_on_loopback(16, &port_);
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Listener() {
    for (int c : accepted_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }
  // Connections accepted so far whose peer has not closed them.
  int open_connections() {
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) accepted_.push_back(c);
    int open = 0;
    for (int c : accepted_) {
      pollfd p{c, POLLIN, 0};
      char buf[256];
      bool closed = false;
      while (::poll(&p, 1, 0) > 0) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) {
          closed = true;
          break;
        }
      }
      open += !closed;
    }
    return open;
  }

 private:
  int fd_ = -1, port_ = 0;
  std::vector<int> accepted_;
};

TEST(Connection, LaunchSetsUpTwiceAndLeavesOneConnection) {
  Listener service;
  eng::Runtime rt;
  State& s = rt.emplace<State>();
  s.data_dir = testing::scratch_dir("airlock_core");
  eng::Renderer renderer;
  wintk::Toolkit toolkit{rt, renderer};
  net::Settings settings;
  settings.host = "127.0.0.1";
  settings.ports = {service.port()};
  auto& network = rt.emplace<net::RuntimeNetwork>(rt, toolkit, settings);
  auto seam = make_client_network(rt, network.client);
  s.network = seam.get();
  define_core_kinds(rt);
  define_main_menu(rt);
  rt.define_kind(kinds::Player, "Player");
  rt.define_kind(kinds::OtherPlayer, "OtherPlayer");
  add_core_rooms(rt);
  add_main_menu_room(rt);

  rt.start(0);
  eng::run_frames(rt, 3);
  EXPECT_EQ(toolkit.globals().timer, 3);  // the client ticks the real toolkit every frame
  EXPECT_EQ(rt.room_name(), "rm_main");
  EXPECT_EQ(service.open_connections(), 1);
  EXPECT_EQ(rt.count(kinds::CVN), 1);
  std::filesystem::remove_all(s.data_dir);
}

}  // namespace
}  // namespace game
