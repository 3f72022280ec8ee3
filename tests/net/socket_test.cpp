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
  // Member initialisers run before this body, so port_ is 0 until the helper writes the chosen
  // port through the pointer.
  Listener() {
    fd_ = testing_support::listen_on_loopback(4, &port_);
  }
  // Closes whichever descriptors are still open. The two close methods below set theirs to -1, so
  // no number is closed twice, which could hit a descriptor the system has since handed out again.
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // Blocks until a connection is queued. Call it once per listener: peer_ holds a single
  // descriptor, which the destructor closes.
  int accept() { return peer_ = ::accept(fd_, nullptr, nullptr); }
  void close_listener() { ::close(fd_); fd_ = -1; }
  void close_peer() { ::close(peer_); peer_ = -1; }

 private:
  int fd_ = -1, peer_ = -1, port_ = 0;
};

// Starts a connect and polls until its Connect event: whether it stood.
bool connect_now(eng::Sockets& s, int id, int port) {
  // A false return means there is no attempt to wait for.
  if (!s.connect(id, "127.0.0.1", port, 2500)) return false;
  // Up to 2000 rounds with a pause of 1 ms bound the wait at a little over two seconds, so a lost
  // event fails the test and does not hang it.
  for (int i = 0; i < 2000; ++i) {
    bool done = false, up = false;
    // Events of other sockets, and other kinds for this one, are dropped here. Don't use this
    // helper while a test still needs them.
    s.poll([&](eng::SocketEvent e) {
      if (e.socket != id || e.kind != eng::SocketEvent::Kind::connect) return;
      done = true;
      up = e.succeeded;
    });
    if (done) return up;
    usleep(1000);
  }
  return false;
}

// Collects events until their payloads add up to bytes_wanted or about two seconds have passed.
// Events without bytes are returned too, so callers check the number of events as well as the
// content.
std::vector<eng::SocketEvent> poll_until(eng::Sockets& s, size_t bytes_wanted) {
  std::vector<eng::SocketEvent> got;
  size_t bytes = 0;
  for (int i = 0; i < 2000 && bytes < bytes_wanted; ++i) {
    s.poll([&](eng::SocketEvent e) {
      // Count the bytes before the event is moved into the list; afterwards e.bytes must not be
      // relied on.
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
  EXPECT_EQ(eng::resolve("::1"), "::1");  // a host with no IPv4 address
  // An empty name and a failed look-up give the same answer, an empty string.
  EXPECT_EQ(eng::resolve(""), "");
  EXPECT_EQ(eng::resolve("no-such-host.invalid"), "");
}

TEST(Sockets, ConnectSendAndReceiveBothWays) {
  Listener l;
  eng::Sockets s;
  int id = s.create();
  // The kernel completes the handshake from the listen queue, so the connect stands before accept
  // is called and one thread can play both ends.
  ASSERT_TRUE(connect_now(s, id, l.port()));
  int peer = l.accept();
  ASSERT_GE(peer, 0);

  const std::vector<uint8_t> out = {2, 100, 7};
  auto r = s.send(id, out);
  EXPECT_EQ(r.status, eng::Sockets::SendResult::Status::sent);
  EXPECT_EQ(r.taken, 3u);
  // Larger than the three bytes sent, so surplus bytes would show in the count.
  uint8_t in[8];
  ASSERT_EQ(::recv(peer, in, sizeof in, 0), 3);
  EXPECT_EQ(in[1], 100);

  ::send(peer, "hello", 5, 0);
  auto events = poll_until(s, 5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].socket, id);
  EXPECT_EQ(events[0].kind, eng::SocketEvent::Kind::data);
  EXPECT_EQ(std::string(events[0].bytes.begin(), events[0].bytes.end()), "hello");
}

TEST(Sockets, RefusedConnectLeavesTheSocketUnconnected) {
  Listener l;
  int port = l.port();
  // With the listener gone nothing answers on this port, so the attempt is refused.
  l.close_listener();
  eng::Sockets s;
  int id = s.create();
  EXPECT_FALSE(connect_now(s, id, port));
  EXPECT_FALSE(s.connected(id));
  EXPECT_FALSE(s.connecting(id));
  // Text that is no address and port 0 are turned down by connect itself, with no event to poll
  // for.
  EXPECT_FALSE(s.connect(id, "not an address", 25500, 100));
  EXPECT_FALSE(s.connect(id, "127.0.0.1", 0, 100));
  EXPECT_EQ(s.send(id, std::vector<uint8_t>{1}).status, eng::Sockets::SendResult::Status::failed);
}

TEST(Sockets, PeerCloseIsOneDisconnectAndSendingAfterwardsFailsQuietly) {
  Listener l;
  eng::Sockets s;
  int id = s.create();
  ASSERT_TRUE(connect_now(s, id, l.port()));
  ASSERT_GE(l.accept(), 0);
  l.close_peer();
  std::vector<eng::SocketEvent> events;
  // Stops after the first poll that delivers something, so a second event in that same poll would
  // fail the count below.
  for (int i = 0; i < 2000 && events.empty(); ++i) {
    s.poll([&](eng::SocketEvent e) { events.push_back(std::move(e)); });
    usleep(1000);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, eng::SocketEvent::Kind::disconnect);
  EXPECT_FALSE(s.connected(id));
  // No SIGPIPE: the process is still here to check the result.
  EXPECT_EQ(s.send(id, std::vector<uint8_t>(100, 1)).status, eng::Sockets::SendResult::Status::failed);
  s.poll([&](eng::SocketEvent) { ADD_FAILURE() << "a closed socket reports nothing more"; });
}

// Unlike the test above, nothing polls between the close and the sends, so the failure has to come
// out of send itself.
TEST(Sockets, SendingToAClosedPeerFailsWithoutSigpipe) {
  Listener l;
  eng::Sockets s;
  int id = s.create();
  ASSERT_TRUE(connect_now(s, id, l.port()));
  ASSERT_GE(l.accept(), 0);
  l.close_peer();
  // The first sends may still be taken; once the reset is back, the send
  // fails. Without MSG_NOSIGNAL the process would die here.
  auto status = eng::Sockets::SendResult::Status::sent;
  for (int i = 0; i < 2000 && status != eng::Sockets::SendResult::Status::failed; ++i) {
    status = s.send(id, std::vector<uint8_t>(64, 7)).status;
    usleep(500);
  }
  EXPECT_EQ(status, eng::Sockets::SendResult::Status::failed);
}

// A listener whose queue is full drops the connection attempts behind it,
// as a service behind a firewall that drops them: the connect is reported
// only when the clock passes its time-out, and nothing waits meanwhile.
TEST(Sockets, ConnectThatNeverStandsTimesOutOnTheClock) {
  int port = 0;
  int fd = testing_support::listen_on_loopback(0, &port);
  // The time-out runs on this variable, not on real time. It is declared before the sockets
  // because their clock holds a reference to it and must not outlive it.
  int64_t now = 1000;
  eng::Sockets s([&now] { return now; });
  int filler = s.create();
  ASSERT_TRUE(connect_now(s, filler, port));  // takes the only place in the queue
  int id = s.create();
  ASSERT_TRUE(s.connect(id, "127.0.0.1", port, 2500));
  std::vector<eng::SocketEvent> events;
  auto poll = [&] { s.poll([&](eng::SocketEvent e) { events.push_back(std::move(e)); }); };
  // Some 50 ms of real time pass while the test's clock stays at 1000, so no time-out may be
  // reported yet.
  for (int i = 0; i < 50; ++i) {
    poll();
    usleep(1000);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(s.connecting(id));
  // A pending connect answers would_block, not failed: the caller may try again later.
  EXPECT_EQ(s.send(id, std::vector<uint8_t>{1}).status, eng::Sockets::SendResult::Status::would_block);
  // The connect began at 1000 with 2500 allowed. At 3499 it is still pending; at 3500, the exact
  // limit, it is reported as failed.
  now += 2499;
  poll();
  EXPECT_TRUE(events.empty());
  now += 1;
  poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].socket, id);
  EXPECT_EQ(events[0].kind, eng::SocketEvent::Kind::connect);
  EXPECT_FALSE(events[0].succeeded);
  EXPECT_FALSE(s.connecting(id));
  EXPECT_FALSE(s.connected(id));
  ::close(fd);
}

TEST(Sockets, ConnectsOverIpv6Loopback) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0)
    GTEST_SKIP() << "no IPv6 loopback here";
  // The address was bound with port 0, so the kernel picked a port; it has to be read back before
  // connecting.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  eng::Sockets s;
  int id = s.create();
  ASSERT_TRUE(s.connect(id, "::1", ntohs(a.sin6_port), 2500));
  bool up = false;
  for (int i = 0; i < 2000 && !up; ++i) {
    s.poll([&](eng::SocketEvent e) { up = e.kind == eng::SocketEvent::Kind::connect && e.succeeded; });
    usleep(1000);
  }
  EXPECT_TRUE(up);
  EXPECT_TRUE(s.connected(id));
  ::close(fd);
}

// Each table numbers its sockets from 1, so the same id in two tables means two different sockets.
TEST(Sockets, TablesAreIndependent) {
  eng::Sockets a, b;
  EXPECT_EQ(a.create(), 1);
  EXPECT_EQ(b.create(), 1);
  a.close(1);
  EXPECT_EQ(a.count(), 0u);
  EXPECT_EQ(b.count(), 1u);
}

}  // namespace
