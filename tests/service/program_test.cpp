// The corvane-service program itself: started on a free port with its
// database in memory, it logs its events and stops cleanly on SIGINT and
// SIGTERM, also with a client logged in.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/service/test_client.h"
#include "tests/support/service_process.h"

namespace svc_test {
namespace {

using Program = testing_support::ServiceProcess;

TEST(ServiceProgram, LogsItsEventsAndStopsCleanlyOnSignals) {
  for (int sig : {SIGINT, SIGTERM}) {
    Program p(CORVANE_SERVICE_BIN, std::filesystem::temp_directory_path() /
                                       (numbered(numbered("corvane-service-", getpid()) + "-", sig) + ".log"));
    ASSERT_GT(p.pid(), 0);
    ASSERT_NE(p.port(), 0) << "no port line";
    {
      asio::io_context io;
      asio::ip::tcp::socket sock(io);
      sock.connect({asio::ip::make_address("127.0.0.1"), p.port()});
      timeval limit{5, 0};  // a silent service fails the read instead of hanging the test
      setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      TestClient c([&](std::span<const uint8_t> b) { asio::write(sock, asio::buffer(b.data(), b.size())); });
      c.connect();
      c.login("Alice");
      std::array<uint8_t, 4096> buf;
      while (!c.last(wire::s2c_session_changed)) c.feed(std::span<const uint8_t>(buf.data(), sock.read_some(asio::buffer(buf))));
      EXPECT_EQ(p.stop(sig), 0) << sig;
    }
    std::string log = p.log();
    for (const char* want : {"connection 1 from", "login: Alice", "session change: Alice", "stopping on "})
      EXPECT_NE(log.find(want), std::string::npos) << want << " in:\n" << log;
  }
}

}  // namespace
}  // namespace svc_test
