// The connection: the connection request, the flush and the received bytes.
//
//   cvn_connect      the host name in four spellings, each port in turn;
//                    a connect that waits finishes in a later frame
//   connect_finished the socket's Connect event: flush, or the next port
//   fresh_stream     the buffers and caches of a new connection
//   XServer_flush    the send buffer to the socket; a failure is a lost
//                    connection
//   cvn_network      received bytes appended; the service closing the
//                    connection is a lost connection too
//   connection_lost  one action_disconnected per connection, socket closed
#include "net/net.h"

namespace net {

namespace {

// The forms of the host-name setting tried in turn.
constexpr const char* kHostPrefixes[] = {"", "http://", "www.", "http://www."};

bool usable(const std::string& address) { return !address.empty() && address != "0.0.0.0"; }

}  // namespace

void Client::cvn_connect() {
  if (socket_connecting_ || socket_connected_) return;
  std::string address;
  for (const char* prefix : kHostPrefixes) {
    address = transport_.resolve(prefix + settings_.host);
    if (usable(address)) break;
  }
  if (!usable(address)) return;

  fresh_stream();
  connect_address_ = address;
  if (!start_connect(0)) return;
  socket_connecting_ = true;
  debug("Sending connection request");
  wire::ConnectRequest req;
  req.handshake = {settings_.game_id, settings_.handshake[0], settings_.handshake[1], settings_.handshake[2],
                   settings_.handshake[3]};
  wire::send_connect_request(writer_, req);
}

// Tries the ports from the given one on, each on a fresh socket after the
// first, until one stands or waits; false (and the failure's debug line)
// when none is left.
bool Client::start_connect(size_t port_index) {
  for (connect_port_ = port_index; connect_port_ < settings_.ports.size(); ++connect_port_) {
    if (connect_port_ > 0) {
      transport_.close(socket_);
      socket_ = transport_.create();
    }
    auto r = transport_.connect(socket_, connect_address_, settings_.ports[connect_port_], settings_.connect_timeout_ms);
    if (r == Transport::ConnectStart::failed) continue;
    connect_waiting_ = r == Transport::ConnectStart::waiting;
    return true;
  }
  connect_waiting_ = false;
  debug("Socket failed to connect to server!");
  return false;
}

// A refused or timed-out port is the next port's turn; with none left the
// request is dropped and the client is idle again, as when every port
// refused at once.
void Client::connect_finished(bool succeeded) {
  if (!connect_waiting_) return;
  connect_waiting_ = false;
  if (succeeded || start_connect(connect_port_ + 1)) return;
  socket_connecting_ = false;
  writer_.clear_pending();
}

// Whatever an earlier connection left behind means nothing to a new one:
// the service starts each connection with empty caches of its own.
void Client::fresh_stream() {
  writer_.clear_pending();
  receive_.clear();
  enc_ = wire::EncoderCaches{};
  dec_ = wire::DecoderCaches{};
}

int Client::XServer_flush() {
  if (writer_.pending_size() == 0) return 1;
  // Without a connection there is nobody to send to; keeping the bytes would
  // put them in front of the next connection's request.
  if (!socket_connecting_ && !socket_connected_) {
    writer_.clear_pending();
    return 1;
  }
  if (connect_waiting_) return 1;  // the bytes leave once the connection stands
  while (writer_.pending_size() > 0) {
    auto r = transport_.send(socket_, writer_.pending());
    if (r.status == eng::Sockets::SendResult::Status::Failed) {
      connection_lost();
      return 0;
    }
    if (r.status == eng::Sockets::SendResult::Status::WouldBlock || r.taken == 0) break;
    writer_.drop_pending(r.taken);
    if (writer_.pending_size() > 0) debug(std::to_string(writer_.pending_size()) + " bytes left");
  }
  return 1;
}

void Client::cvn_network(const eng::SocketEvent& event) {
  cvn_network(event.socket, event.kind, event.bytes, event.succeeded);
}

void Client::cvn_network(int socket, eng::SocketEvent::Kind kind, std::span<const uint8_t> bytes, bool succeeded) {
  if (socket != socket_ || socket_ == 0) return;
  switch (kind) {
    case eng::SocketEvent::Kind::Data:
      if (!socket_connecting_ && !socket_connected_) return;  // a connection we gave up
      socket_connected_ = true;
      socket_connecting_ = false;
      receive_.insert(receive_.end(), bytes.begin(), bytes.end());
      break;
    case eng::SocketEvent::Kind::Disconnect:
      connection_lost();
      break;
    case eng::SocketEvent::Kind::Connect:
      connect_finished(succeeded);
      break;
  }
}

// The old socket is closed and a fresh one made, so the next cvn_connect
// starts clean; the game hears of the loss once.
void Client::connection_lost() {
  if (!socket_connecting_ && !socket_connected_) return;
  socket_connecting_ = socket_connected_ = false;
  writer_.clear_pending();
  transport_.close(socket_);
  socket_ = transport_.create();
  queue_action(Action{action_disconnected, 0, {}, {}});
}

}  // namespace net
