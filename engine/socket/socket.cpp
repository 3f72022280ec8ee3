// Sockets over POSIX descriptors.
//
//   resolve     getaddrinfo, IPv4 only
//   connect     non-blocking connect finished with poll() and a time-out
//   send        MSG_NOSIGNAL, so a dead peer is an error and never SIGPIPE
//   poll        drains every readable socket into one event per socket
#include "engine/socket/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace eng {

std::string resolve(const std::string& host) {
  if (host.empty()) return "";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::string out = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? text : "";
  freeaddrinfo(found);
  return out;
}

Sockets::Sockets() = default;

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

// Waits for a non-blocking connect to finish; true once it stands.
bool finish_connect(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  int err = 0;
  socklen_t len = sizeof err;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

}  // namespace

bool Sockets::connect(int id, const std::string& address, int port, int timeout_ms) {
  auto it = sockets_.find(id);
  if (it == sockets_.end()) return false;
  if (it->second.fd >= 0) {
    ::close(it->second.fd);
    it->second.fd = -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (r != 0 && !(errno == EINPROGRESS && finish_connect(fd, timeout_ms))) {
    ::close(fd);
    return false;
  }
  // Messages leave in one flush per frame; waiting for more would only add
  // latency.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  it->second.fd = fd;
  return true;
}

Sockets::SendResult Sockets::send(int id, std::span<const uint8_t> bytes) {
  auto it = sockets_.find(id);
  if (it == sockets_.end() || it->second.fd < 0) return {};
  if (bytes.empty()) return {SendResult::Status::Sent, 0};
  ssize_t n;
  do {
    n = ::send(it->second.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return {SendResult::Status::Sent, static_cast<size_t>(n)};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendResult::Status::WouldBlock, 0};
  return {};
}

void Sockets::close(int id) {
  auto it = sockets_.find(id);
  if (it == sockets_.end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  sockets_.erase(it);
}

bool Sockets::connected(int id) const {
  auto it = sockets_.find(id);
  return it != sockets_.end() && it->second.fd >= 0;
}

void Sockets::poll(const std::function<void(SocketEvent)>& deliver) {
  std::vector<SocketEvent> events;
  for (auto& [id, e] : sockets_) {
    if (e.fd < 0) continue;
    SocketEvent data{id, SocketEvent::Kind::Data, {}};
    bool gone = false;
    uint8_t chunk[16384];
    for (;;) {
      ssize_t n = ::recv(e.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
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
      events.push_back(SocketEvent{id, SocketEvent::Kind::Disconnect, {}});
    }
  }
  // Delivered after the scan, so a handler may close or create sockets.
  for (auto& ev : events) deliver(std::move(ev));
}

}  // namespace eng
