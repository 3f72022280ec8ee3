// A loopback TCP proxy in front of the service for one client, on its own
// thread: every connection the client opens is passed through to the
// service until cut() closes both ends of the ones that stand (later
// connections pass again).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace playtest {

// The constructor and destructor run on the owner's thread and run() on the proxy's own. The two
// meet only through the atomic flags, so pairs_ needs no lock: run() alone touches it until the
// destructor has joined the thread.
class Proxy {
 public:
  explicit Proxy(int service_port) : service_port_(service_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port, which getsockname reads back below. Listening
    // starts before the thread does, so a client may connect to port() as soon as the constructor
    // returns.
    sockaddr_in a = loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Proxy() {
    // The join has to come before the closes, because run() uses the listener and the pairs until
    // it returns.
    done_ = true;
    thread_.join();
    ::close(listener_);
    for (auto& [a, b] : pairs_) close_pair(a, b);
  }
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  int port() const { return port_; }
  // Only leaves a request: the connections close at the top of run()'s next turn, so they may
  // still stand when this returns.
  void cut() { cut_ = true; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }
  static void close_pair(int a, int b) {
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    ::close(a);
    ::close(b);
  }
  // Copies what is there from one end to the other; false when it ended.
  static bool pass(int from, int to) {
    char buf[16384];
    ssize_t n = ::recv(from, buf, sizeof buf, 0);
    // Zero is an orderly end and a negative value an error; either way the caller drops the whole
    // pair, both directions at once.
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
      // send may take fewer bytes than offered, so the loop goes on from done. MSG_NOSIGNAL turns
      // a write to a closed peer into an error return instead of a SIGPIPE that would end the
      // process.
      ssize_t w = ::send(to, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += w;
    }
    return true;
  }
  void run() {
    while (!done_) {
      // Reading and clearing in one step keeps a cut() that arrives during the closing for the
      // next turn.
      if (cut_.exchange(false)) {
        for (auto& [a, b] : pairs_) close_pair(a, b);
        pairs_.clear();
      }
      // Slot 0 is the listener and pair i has slots 1 + 2i and 2 + 2i, so pair 1 sits at 3 and 4.
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto& [a, b] : pairs_) {
        fds.push_back({a, POLLIN, 0});
        fds.push_back({b, POLLIN, 0});
      }
      // The 20 ms limit bounds how long an idle proxy takes to notice done_ or cut_.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::vector<std::pair<int, int>> kept;
      for (size_t i = 0; i < pairs_.size(); ++i) {
        auto [a, b] = pairs_[i];
        bool ok = true;
        // Any event counts, not just POLLIN, so a hangup or error also reaches recv, which reports
        // the end.
        if (fds[1 + 2 * i].revents) ok = pass(a, b);
        if (ok && fds[2 + 2 * i].revents) ok = pass(b, a);
        if (ok) kept.emplace_back(a, b);
        else close_pair(a, b);
      }
      pairs_ = std::move(kept);
      // New connections are taken last, since a pair added before the loop above would have no
      // slot in fds.
      if (fds[0].revents & POLLIN) {
        int client = ::accept(listener_, nullptr, nullptr);
        int service = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = loopback(service_port_);
        if (client >= 0 && ::connect(service, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
          pairs_.emplace_back(client, service);
        else if (client >= 0)
          close_pair(client, service);
      }
    }
  }

  int service_port_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<std::pair<int, int>> pairs_;
  std::atomic<bool> done_{false}, cut_{false};
  std::thread thread_;
};

}  // namespace playtest
