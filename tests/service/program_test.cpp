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

namespace svc_test {
namespace {

struct Program {
  pid_t pid = -1;
  uint16_t port = 0;
  std::filesystem::path log_file;

  explicit Program(const std::string& log_name) {
    log_file = std::filesystem::temp_directory_path() / log_name;
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      FILE* err = std::fopen(log_file.c_str(), "w");
      if (err) dup2(fileno(err), 2);
      close(out[0]);
      execl(CORVANE_SERVICE_BIN, CORVANE_SERVICE_BIN, "--port", "0", "--db=", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The program names its bound port on its first line.
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    if (line.rfind("port ", 0) == 0) port = static_cast<uint16_t>(std::stoi(line.substr(5)));
  }
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(log_file, ignored);
  }
  // The exit status, or -1 when it does not end within a few seconds.
  int stop(int sig) {
    kill(pid, sig);
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string log() const {
    std::ifstream f(log_file);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

TEST(Program, LogsItsEventsAndStopsCleanlyOnSignals) {
  for (int sig : {SIGINT, SIGTERM}) {
    Program p(numbered(numbered("corvane-service-", getpid()) + "-", sig) + ".log");
    ASSERT_GT(p.pid, 0);
    ASSERT_NE(p.port, 0) << "no port line";
    {
      asio::io_context io;
      asio::ip::tcp::socket sock(io);
      sock.connect({asio::ip::make_address("127.0.0.1"), p.port});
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
