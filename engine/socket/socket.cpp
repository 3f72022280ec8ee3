// Sockets over POSIX descriptors.
//
//   resolve     getaddrinfo, IPv4 first, then IPv6
//   connect     a non-blocking connect started; poll() reports its outcome
//   send        MSG_NOSIGNAL, so a dead peer is an error and never SIGPIPE
//   poll        finished connects and time-outs, then every readable socket
//               drained into one event per socket
#include "engine/socket/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace eng {

namespace {

// The first address of the family in numeric form; "" for none.
std::string first_address(const std::string& host, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[INET6_ADDRSTRLEN] = {};
  const void* addr = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr)
                                       : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr);
  std::string out = inet_ntop(family, addr, text, sizeof text) ? text : "";
  freeaddrinfo(found);
  return out;
}

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string resolve(const std::string& host) {
  if (host.empty()) return "";
  std::string v4 = first_address(host, AF_INET);
  return v4.empty() ? first_address(host, AF_INET6) : v4;
}

Sockets::Sockets(Clock now_ms) : now_ms_(now_ms ? std::move(now_ms) : Clock(steady_ms)) {}

Sockets::~Sockets() {
  for (auto& [id, e] : sockets_)
    if (e.fd >= 0) ::close(e.fd);
}

int Sockets::create() {
  int id = next_id_++;
  sockets_[id] = Entry{};
  return id;
}

namespace {

// A numeric IPv4 or IPv6 address with the port; false when it is neither.
bool socket_address(const std::string& address, int port, sockaddr_storage& to, socklen_t& len) {
  if (port <= 0 || port > 65535) return false;
  to = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

bool Sockets::connect(int id, const std::string& address, int port, int timeout_ms) {
  auto it = sockets_.find(id);
  if (it == sockets_.end()) return false;
  Entry& e = it->second;
  close_fd(e);
  e = Entry{};
  sockaddr_storage to;
  socklen_t len = 0;
  if (!socket_address(address, port, to, len)) return false;
  int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), len);
  } while (r != 0 && errno == EINTR);
  // A refusal noticed at once is reported by the next poll like any other,
  // so the caller meets one way of failing.
  e.fd = fd;
  e.connecting = true;
  ++traffic_.connects;
  e.deadline_ms = timeout_ms < 0 ? -1 : now_ms_() + timeout_ms;
  return true;
}

// Nothing when the connect is still under way.
std::optional<bool> Sockets::connect_outcome(Entry& e) {
  pollfd p{e.fd, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  int err = 0;
  socklen_t len = sizeof err;
  return r > 0 && getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

Sockets::SendResult Sockets::send(int id, std::span<const uint8_t> bytes) {
  auto it = sockets_.find(id);
  if (it == sockets_.end() || it->second.fd < 0) return {};
  if (it->second.connecting) return {SendResult::Status::would_block, 0};  // not yet standing
  if (bytes.empty()) return {SendResult::Status::sent, 0};
  ssize_t n;
  do {
    n = ::send(it->second.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    traffic_.sent += static_cast<uint64_t>(n);
    return {SendResult::Status::sent, static_cast<size_t>(n)};
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendResult::Status::would_block, 0};
  return {};
}

void Sockets::close(int id) {
  auto it = sockets_.find(id);
  if (it == sockets_.end()) return;
  close_fd(it->second);
  sockets_.erase(it);
}

void Sockets::close_fd(Entry& e) {
  if (e.fd < 0) return;
  sockaddr_storage peer;
  socklen_t len = sizeof peer;
  if (getpeername(e.fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) ++traffic_.closed;
  ::close(e.fd);
  e.fd = -1;
}

Sockets::Unread Sockets::unread() const {
  Unread u;
  for (const auto& [id, e] : sockets_) {
    if (e.fd < 0 || e.connecting) continue;
    int n = 0;
    if (ioctl(e.fd, FIONREAD, &n) == 0 && n > 0) u.bytes += static_cast<uint64_t>(n);
    pollfd p{e.fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ++u.closed;
  }
  return u;
}

bool Sockets::connected(int id) const {
  auto it = sockets_.find(id);
  return it != sockets_.end() && it->second.fd >= 0 && !it->second.connecting;
}

bool Sockets::connecting(int id) const {
  auto it = sockets_.find(id);
  return it != sockets_.end() && it->second.connecting;
}

void Sockets::poll(const std::function<void(SocketEvent)>& deliver) {
  std::vector<SocketEvent> events;
  const int64_t now = now_ms_();
  for (auto& [id, e] : sockets_) {
    if (e.connecting) {
      std::optional<bool> up = connect_outcome(e);
      if (!up && (e.deadline_ms < 0 || now < e.deadline_ms)) continue;  // still under way
      e.connecting = false;
      if (!up.value_or(false)) {
        ::close(e.fd);
        e.fd = -1;
        events.push_back(SocketEvent{id, SocketEvent::Kind::connect, {}, false});
        continue;
      }
      // Messages leave in one flush per frame; waiting for more would only
      // add latency.
      int one = 1;
      setsockopt(e.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      events.push_back(SocketEvent{id, SocketEvent::Kind::connect, {}, true});
    }
    if (e.fd < 0) continue;
    SocketEvent data{id, SocketEvent::Kind::data, {}};
    bool gone = false;
    uint8_t chunk[16384];
    for (;;) {
      ssize_t n = ::recv(e.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        traffic_.received += static_cast<uint64_t>(n);
        data.bytes.insert(data.bytes.end(), chunk, chunk + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    if (!data.bytes.empty()) events.push_back(std::move(data));
    if (gone) {
      ::close(e.fd);
      e.fd = -1;
      events.push_back(SocketEvent{id, SocketEvent::Kind::disconnect, {}});
    }
  }
  // Delivered after the scan, so a handler may close or create sockets.
  for (auto& ev : events) deliver(std::move(ev));
}

}  // namespace eng
