// The service over loopback TCP on an ephemeral port: three clients log in,
// one hosts, one joins, a P2P message goes round.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "service/service.h"
#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// Drives a service running on its own thread with real sockets, all from the test's thread.
// Requests leave through the write in the sink, while arriving bytes are read only inside wait(),
// which feeds them to the TestClient whose state and events the predicates look at. A client
// nobody waits on is therefore one that does not read, which the queue and budget tests use to
// make output pile up in the service.
struct TcpClient {
  asio::io_context io;
  asio::ip::tcp::socket sock{io};
  TestClient client{[this](std::span<const uint8_t> b) {
    // wait() leaves the socket non-blocking. Without switching back, a write into a full send
    // buffer would fail with would_block, perhaps in the middle of a frame.
    sock.non_blocking(false);
    asio::write(sock, asio::buffer(b.data(), b.size()));
  }};

  bool eof = false;  // the service closed the connection
  // A small receive buffer makes the service queue what this client does
  // not read.
  explicit TcpClient(uint16_t port, int receive_buffer = 0) {
    sock.open(asio::ip::tcp::v4());
    // Has to come between open and connect, since TCP settles its window scaling during the
    // handshake. 0 keeps the system's default.
    if (receive_buffer) sock.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
    sock.connect({asio::ip::make_address("127.0.0.1"), port});
  }
  // Reads until pred holds or the time runs out.
  bool wait(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    std::array<uint8_t, 4096> buf;
    sock.non_blocking(true);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::error_code ec;
      size_t n = sock.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (ec) {
        // Any error but would_block ends the connection here, a reset as well as an orderly close.
        // pred is asked once more, so a wait for eof succeeds and other waits fail without using
        // up their time.
        eof = true;
        return pred();
      }
      client.feed(std::span<const uint8_t>(buf.data(), n));
    }
    return true;
  }
};

TEST(Tcp, ThreeClientsLoginHostJoinAndTalk) {
  svc::ServiceThread service;
  ASSERT_NE(service.port(), 0);
  TcpClient a(service.port()), b(service.port()), c(service.port());
  for (auto* x : {&a, &b, &c}) x->client.connect();
  a.client.login("Alice");
  b.client.login("Bob");
  c.client.login("Carol");
  for (auto* x : {&a, &b, &c}) ASSERT_TRUE(x->wait([&] { return x->client.session != 0; }));
  a.client.create(17);
  // Login has already made session nonzero, so only the higher bound shows that the hosted session
  // has replaced the first one.
  ASSERT_TRUE(a.wait([&] { return a.client.session >= 256; }));
  b.client.join(a.client.session);
  ASSERT_TRUE(b.wait([&] { return b.client.session == a.client.session; }));
  a.client.p2p(0, 1, {eng::Value(5)});
  for (auto* x : {&a, &b}) {
    ASSERT_TRUE(x->wait([&] { return x->client.last(wire::s2c_p2p) != nullptr; }));
    EXPECT_EQ(x->client.last(wire::s2c_p2p)->who, a.client.player_id);
  }
  // A negative check has to sit out its whole limit, hence the short one. Carol is logged in but
  // never joined Alice's session.
  EXPECT_FALSE(c.wait([&] { return c.client.last(wire::s2c_p2p) != nullptr; }, std::chrono::milliseconds(100)));
}

TEST(Tcp, GarbageFromOneClientClosesItAndNobodyElse) {
  svc::ServiceThread service;
  TcpClient a(service.port()), m(service.port());
  a.client.connect();
  a.client.login("Alice");
  ASSERT_TRUE(a.wait([&] { return a.client.session != 0; }));
  m.client.connect();
  // Frames of unknown ids pass quietly; then a length no writer makes.
  std::vector<uint8_t> junk = {4, 13, 1, 2, 99, 0xff, 0xff, 0xff, 0xff, 0x01};
  m.client.raw(junk);
  EXPECT_TRUE(m.wait([&] { return m.eof; }));
  // wait() feeds everything that arrives ahead of the close, so a fatal message sent just before
  // it has been handled by the time eof is set.
  EXPECT_TRUE(m.client.fatal);
  a.client.p2p(0, 2, {eng::Value("still here")});
  ASSERT_TRUE(a.wait([&] { return a.client.last(wire::s2c_p2p) != nullptr; }));
  EXPECT_EQ(a.client.last(wire::s2c_p2p)->values.at(0), eng::Value("still here"));
}

TEST(Tcp, AClientThatStopsReadingIsDroppedAtItsQueueLimit) {
  svc::Settings s;
  s.max_queued_output = 256 * 1024;
  s.max_p2p_per_second = s.max_frames_per_second = s.max_bytes_per_second = 1e12;  // the queue's cap alone
  svc::ServiceThread service(s);
  TcpClient a(service.port()), b(service.port());
  for (auto* x : {&a, &b}) x->client.connect();
  a.client.login("Alice");
  b.client.login("Bob");
  for (auto* x : {&a, &b}) ASSERT_TRUE(x->wait([&] { return x->client.session != 0; }));
  // Bob stops reading; Alice floods him with large messages.
  std::vector<eng::Value> big(16, eng::Value(std::string(250, 'z')));
  bool dropped = false;
  // Each message carries 16 * 250 = 4000 bytes of text, so about 66 of them exceed the 262144 byte
  // cap. The socket buffers fill first, and the 20000 rounds (80 million bytes) leave ample room
  // for that.
  for (int i = 0; i < 20000 && !dropped; ++i) {
    a.client.p2p(b.client.player_id, 4, big);
    if (i % 200 == 199) {
      // Nothing is lost by clearing here: events are added only while wait() reads, and the
      // previous batch has already been searched. The predicate below never holds, which turns
      // wait() into "read for 5 ms".
      a.client.events().clear();
      a.wait([&] { return false; }, std::chrono::milliseconds(5));
      dropped = std::any_of(a.client.events().begin(), a.client.events().end(), [](const Event& e) {
        return e.id == wire::s2c_player_presence && e.a == 1;
      });
    }
  }
  EXPECT_TRUE(dropped) << "Bob should have been logged out";
  a.client.p2p(0, 5, {eng::Value(1)});
  EXPECT_TRUE(a.wait([&] {
    auto p = a.client.last(wire::s2c_p2p);
    return p && p->a == 5;
  }));
}

// The service logs from its own thread while the test reads, so mu guards lines. The sink keeps a
// pointer to this object, so a Log must be declared before the service that uses it and outlive
// it.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  svc::LogSink sink() {
    return [this](const std::string& l) {
      std::lock_guard<std::mutex> lock(mu);
      lines.push_back(l);
    };
  }
  size_t with(const std::string& part) {
    std::lock_guard<std::mutex> lock(mu);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
  // Waits (boundedly) for a line holding part.
  size_t wait_for(const std::string& part) {
    for (int i = 0; i < 300 && with(part) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Counts afresh, so a caller can tell one line from several; after about three seconds without
    // a match this gives 0.
    return with(part);
  }
};

TEST(Tcp, ConnectionsOverTheCapsAreClosedAtOnceAndLoggedOnce) {
  struct Case {
    size_t total, per_address;
    const char* line;
  } cases[] = {{3, 100, "refused 2 connections: at the cap of 3"},
               {100, 3, "refused 2 connections: over 3 from one address"}};
  // Each case puts one cap at 3 and the other out of reach at 100. Of five connections the first
  // three are served and two refused, and a single line must account for both.
  for (const auto& k : cases) {
    Log log;
    svc::Settings s;
    s.max_connections = k.total;
    s.max_connections_per_address = k.per_address;
    svc::ServiceThread service(s, 0, log.sink());
    std::vector<std::unique_ptr<TcpClient>> cs;
    for (int i = 0; i < 5; ++i) cs.push_back(std::make_unique<TcpClient>(service.port()));
    for (size_t i = 0; i < cs.size(); ++i) {
      TcpClient& c = *cs[i];
      if (i < 3) {
        c.client.connect();
        EXPECT_TRUE(c.wait([&] { return c.client.last(wire::s2c_accepted) != nullptr; })) << k.line << " " << i;
      } else {
        EXPECT_TRUE(c.wait([&] { return c.eof; })) << k.line << " " << i;
      }
    }
    EXPECT_EQ(log.wait_for(k.line), 1u) << k.line;
    EXPECT_EQ(log.with("refused"), 1u) << k.line;
    // One that went makes room again.
    cs[0].reset();
    bool accepted = false;
    for (int i = 0; i < 50 && !accepted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // until the service has seen it go
      TcpClient again(service.port());
      try {
        again.client.connect();
      } catch (const std::exception&) {
        continue;  // refused before the request went out
      }
      accepted = again.wait([&] { return again.client.last(wire::s2c_accepted) != nullptr; },
                            std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(accepted) << k.line;
  }
}

// Two clients stop reading: the one with more output waiting is dropped at
// the budget over all connections, the other stays.
TEST(Tcp, TheOutputBudgetDropsTheLargestQueuesFirst) {
  Log log;
  svc::Settings s;
  s.max_total_output = 1 << 20;
  s.max_queued_output = 64 << 20;  // far above: the budget alone acts
  s.max_p2p_per_second = s.max_frames_per_second = s.max_bytes_per_second = 1e12;
  svc::ServiceThread service(s, 0, log.sink());
  TcpClient w(service.port()), big(service.port(), 4096), small(service.port(), 4096);
  w.client.connect();
  big.client.connect();
  small.client.connect();
  w.client.login("Walter");
  big.client.login("Big");
  small.client.login("Small");
  for (auto* x : {&w, &big, &small}) ASSERT_TRUE(x->wait([&] { return x->client.session != 0; }));
  std::vector<eng::Value> values(16, eng::Value(std::string(250, 'z')));
  // Searches all of Walter's events, which this test never clears, so a departure read in an
  // earlier round still counts. It sees only what w.wait() has read.
  auto gone = [&](const TcpClient& who) {
    return std::any_of(w.client.events().begin(), w.client.events().end(), [&](const Event& e) {
      return e.id == wire::s2c_player_presence && e.a == 1 && e.who == who.client.player_id;
    });
  };
  for (int i = 0; i < 40000 && !gone(big) && !gone(small); ++i) {
    // One message in four goes to small: of every 100, big is sent 75 (300000 bytes of text) and
    // small 25 (100000). That keeps big's queue the larger one when the budget is reached.
    w.client.p2p((i % 4 == 0 ? small : big).client.player_id, 4, values);
    if (i % 100 == 99) w.wait([&] { return false; }, std::chrono::milliseconds(2));
  }
  // Gives a second, unwanted drop time to show up before small is checked.
  w.wait([&] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(gone(big));
  EXPECT_FALSE(gone(small));
  EXPECT_EQ(log.wait_for("output budget reached: dropped 1 connections"), 1u);
  // The one that stayed reads its backlog and still hears the others.
  w.client.p2p(small.client.player_id, 5, {eng::Value(1)});
  EXPECT_TRUE(small.wait(
      [&] {
        auto p = small.client.last(wire::s2c_p2p);
        return p && p->a == 5;
      },
      std::chrono::seconds(20)));
  EXPECT_FALSE(small.eof);
}

TEST(Tcp, StopsWithClientsConnected) {
  auto service = std::make_unique<svc::ServiceThread>();
  TcpClient a(service->port());
  a.client.connect();
  // Makes sure the service has taken the connection and answered before it is stopped.
  ASSERT_TRUE(a.wait([&] { return !a.client.events().empty(); }));
  service.reset();  // joins the loop's thread
  EXPECT_TRUE(a.wait([&] { return a.eof; }));
}

}  // namespace
}  // namespace svc_test
