// Raw TCP sockets for the engine: non-blocking connections that the runtime
// polls between frames.
//
//   resolve       host name -> dotted address, "" when nothing resolves
//   Sockets       the socket table of one runtime: create, connect with a
//                 time-out, raw send, close, and poll() for what arrived
//   SocketEvent   one asynchronous network event (connect, data, disconnect)
//
// Sockets are numbered per table (from 1), never by the operating system's
// descriptor, so two runtimes in one process never see each other's ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace eng {

// Answers the first IPv4 address of the host in dotted form; "" when the
// name does not resolve. A resolver may also answer "0.0.0.0" for a name it
// does not know; callers treat both as a failure.
std::string resolve(const std::string& host);

struct SocketEvent {
  enum class Kind { Connect, Data, Disconnect };
  int socket = 0;
  Kind kind = Kind::Data;
  std::vector<uint8_t> bytes;  // Data only
};

class Sockets {
 public:
  // What a raw send did: all or part of the bytes were taken, the socket
  // would block (nothing taken), or the connection is gone.
  struct SendResult {
    enum class Status { Sent, WouldBlock, Failed };
    Status status = Status::Failed;
    size_t taken = 0;
  };

  Sockets();
  ~Sockets();
  Sockets(const Sockets&) = delete;
  Sockets& operator=(const Sockets&) = delete;

  // A new TCP socket id; no descriptor is opened until connect.
  int create();
  // Connects to a dotted IPv4 address, waiting at most timeout_ms (a
  // negative time-out waits as long as the system does). False on refusal,
  // time-out or a bad address; the socket then stays unconnected.
  bool connect(int id, const std::string& address, int port, int timeout_ms);
  SendResult send(int id, std::span<const uint8_t> bytes);
  void close(int id);
  bool connected(int id) const;
  size_t count() const { return sockets_.size(); }

  // Reads everything that has arrived on every connected socket, without
  // waiting, and reports it: one Data event per socket with bytes, one
  // Disconnect when the peer closed or reset the connection (the socket is
  // then closed here).
  void poll(const std::function<void(SocketEvent)>& deliver);

 private:
  struct Entry {
    int fd = -1;
  };
  std::map<int, Entry> sockets_;
  int next_id_ = 1;
};

}  // namespace eng
