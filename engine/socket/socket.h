// Raw TCP sockets for the engine: non-blocking connections that the runtime
// polls between frames.
//
//   resolve       host name -> numeric address, "" when nothing resolves
//   SocketEvent   one asynchronous network event (connect, data, disconnect)
//   Sockets       the socket table of one runtime: create, start a connect
//                 with a time-out, raw send, close, and poll() for what
//                 arrived and for connects that finished
//
// Sockets are numbered per table (from 1), never by the operating system's
// descriptor, so two runtimes in one process never see each other's ids.
// Nothing here waits: a connect is started in one frame and its outcome is
// reported by a poll in a later one, so a service that drops connection
// attempts never freezes the frame loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace eng {

// Answers the host's first IPv4 address in dotted form, or, for a host with
// none, its first IPv6 address ("::1"); "" when the name does not resolve.
// A resolver may also answer "0.0.0.0" for a name it does not know; callers
// treat both as a failure.
std::string resolve(const std::string& host);

struct SocketEvent {
  enum class Kind { connect, data, disconnect };
  int socket = 0;
  Kind kind = Kind::data;
  std::vector<uint8_t> bytes;  // Data only
  bool succeeded = true;       // Connect only: false for a refusal or time-out
};

class Sockets {
 public:
  // What a raw send did: all or part of the bytes were taken, the socket
  // would block (nothing taken), or the connection is gone.
  struct SendResult {
    enum class Status { sent, would_block, failed };
    Status status = Status::failed;
    size_t taken = 0;
  };

  // Milliseconds of a monotonic clock; the connect time-outs run on it.
  using Clock = std::function<int64_t()>;
  // Without a clock the machine's steady clock is used.
  explicit Sockets(Clock now_ms = {});
  ~Sockets();
  Sockets(const Sockets&) = delete;
  Sockets& operator=(const Sockets&) = delete;

  // A new TCP socket id; no descriptor is opened until connect.
  int create();
  // Starts a connect to a numeric IPv4 or IPv6 address and returns at once.
  // False for a bad address or port (nothing was started); otherwise a
  // later poll() reports exactly one Connect event for it: succeeded once
  // the connection stands, not when it was refused or did not stand within
  // timeout_ms of the clock (a negative time-out waits as long as the
  // system does). A failed socket stays unconnected and may connect again.
  bool connect(int id, const std::string& address, int port, int timeout_ms);
  SendResult send(int id, std::span<const uint8_t> bytes);
  void close(int id);
  // The connection stands (its Connect event succeeded).
  bool connected(int id) const;
  // A connect was started and its Connect event is still to come.
  bool connecting(int id) const;
  size_t count() const { return sockets_.size(); }

  // What this table's sockets did since it was made, for a test that steps
  // clients and a service in lock-step and waits until a frame's traffic
  // has arrived: bytes sent and received, connects started, and
  // connections this side closed while they had a peer.
  struct Traffic {
    uint64_t sent = 0, received = 0, connects = 0, closed = 0;
  };
  const Traffic& traffic() const { return traffic_; }
  // What has arrived and is not read yet: bytes over every connected
  // socket, and how many of those sockets the peer has closed.
  struct Unread {
    uint64_t bytes = 0;
    size_t closed = 0;
  };
  Unread unread() const;

  // Without waiting: reports every connect that finished or timed out, then
  // reads everything that has arrived on every connected socket: one Data
  // event per socket with bytes, one Disconnect when the peer closed or
  // reset the connection (the socket is then closed here).
  void poll(const std::function<void(SocketEvent)>& deliver);

 private:
  struct Entry {
    int fd = -1;
    bool connecting = false;
    int64_t deadline_ms = -1;  // -1: no time-out
  };
  // The finished connect of e, if it finished: true once it stands.
  std::optional<bool> connect_outcome(Entry& e);
  // Closes the descriptor, counting it when a peer was there.
  void close_fd(Entry& e);
  std::map<int, Entry> sockets_;
  int next_id_ = 1;
  Clock now_ms_;
  Traffic traffic_;
};

}  // namespace eng
