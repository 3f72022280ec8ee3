// The engine's TCP sockets against a listening socket of the test itself.
#include "engine/socket/socket.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A loopback listener on an ephemeral port.
class Listener {
 public:
  Listener() {
    fd_ = testing_support::listen_on_loopback(4, &port_);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  int accept() { return peer_ = ::accept(fd_, nullptr, nullptr); }
  void close_listener() { ::close(fd_); fd_ = -1; }
  void close_peer() { ::close(peer_); peer_ = -1; }

 private:
  int fd_ = -1, peer_ = -1, port_ = 0;
};

std::vector<eng::SocketEvent> poll_until(eng::Sockets& s, size_t bytes_wanted) {
  std::vector<eng::SocketEvent> got;
  size_t bytes = 0;
  for (int i = 0; i < 2000 && bytes < bytes_wanted; ++i) {
    s.poll([&](eng::SocketEvent e) {
      bytes += e.bytes.size();
      got.push_back(std::move(e));
    });
    if (bytes < bytes_wanted) usleep(1000);
  }
  return got;
}

TEST(Resolve, LoopbackNamesAndFailures) {
  EXPECT_EQ(eng::resolve("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(eng::resolve("localhost"), "127.0.0.1");
  EXPECT_EQ(eng::resolve(""), "");
  EXPECT_EQ(eng::resolve("no-such-host.invalid"), "");
}

TEST(Sockets, ConnectSendAndReceiveBothWays) {
  Listener l;
  eng::Sockets s;
  int id = s.create();
  ASSERT_TRUE(s.connect(id, "127.0.0.1", l.port(), 2500));
  int peer = l.accept();
  ASSERT_GE(peer, 0);

  const std::vector<uint8_t> out = {2, 100, 7};
  auto r = s.send(id, out);
  EXPECT_EQ(r.status, eng::Sockets::SendResult::Status::Sent);
  EXPECT_EQ(r.taken, 3u);
  uint8_t in[8];
  ASSERT_EQ(::recv(peer, in, sizeof in, 0), 3);
  EXPECT_EQ(in[1], 100);

  ::send(peer, "hello", 5, 0);
  auto events = poll_until(s, 5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].socket, id);
  EXPECT_EQ(events[0].kind, eng::SocketEvent::Kind::Data);
  EXPECT_EQ(std::string(events[0].bytes.begin(), events[0].bytes.end()), "hello");
}

TEST(Sockets, RefusedConnectLeavesTheSocketUnconnected) {
  Listener l;
  int port = l.port();
  l.close_listener();
  eng::Sockets s;
  int id = s.create();
  EXPECT_FALSE(s.connect(id, "127.0.0.1", port, 2500));
  EXPECT_FALSE(s.connected(id));
  EXPECT_FALSE(s.connect(id, "not an address", 25500, 100));
  EXPECT_FALSE(s.connect(id, "127.0.0.1", 0, 100));
  EXPECT_EQ(s.send(id, std::vector<uint8_t>{1}).status, eng::Sockets::SendResult::Status::Failed);
}

TEST(Sockets, PeerCloseIsOneDisconnectAndSendingAfterwardsFailsQuietly) {
  Listener l;
  eng::Sockets s;
  int id = s.create();
  ASSERT_TRUE(s.connect(id, "127.0.0.1", l.port(), 2500));
  ASSERT_GE(l.accept(), 0);
  l.close_peer();
  std::vector<eng::SocketEvent> events;
  for (int i = 0; i < 2000 && events.empty(); ++i) {
    s.poll([&](eng::SocketEvent e) { events.push_back(std::move(e)); });
    usleep(1000);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, eng::SocketEvent::Kind::Disconnect);
  EXPECT_FALSE(s.connected(id));
  // No SIGPIPE: the process is still here to check the result.
  EXPECT_EQ(s.send(id, std::vector<uint8_t>(100, 1)).status, eng::Sockets::SendResult::Status::Failed);
  s.poll([&](eng::SocketEvent) { ADD_FAILURE() << "a closed socket reports nothing more"; });
}

TEST(Sockets, SendingToAClosedPeerFailsWithoutSigpipe) {
  Listener l;
  eng::Sockets s;
  int id = s.create();
  ASSERT_TRUE(s.connect(id, "127.0.0.1", l.port(), 2500));
  ASSERT_GE(l.accept(), 0);
  l.close_peer();
  // The first sends may still be taken; once the reset is back, the send
  // fails. Without MSG_NOSIGNAL the process would die here.
  auto status = eng::Sockets::SendResult::Status::Sent;
  for (int i = 0; i < 2000 && status != eng::Sockets::SendResult::Status::Failed; ++i) {
    status = s.send(id, std::vector<uint8_t>(64, 7)).status;
    usleep(500);
  }
  EXPECT_EQ(status, eng::Sockets::SendResult::Status::Failed);
}

TEST(Sockets, TablesAreIndependent) {
  eng::Sockets a, b;
  EXPECT_EQ(a.create(), 1);
  EXPECT_EQ(b.create(), 1);
  a.close(1);
  EXPECT_EQ(a.count(), 0u);
  EXPECT_EQ(b.count(), 1u);
}

}  // namespace
