// The connection: the connection request, the flush and the received bytes.
//
//   cvn_connect      the host name in four spellings, each port in turn;
//                    a connect that waits finishes in a later frame
//   connect_finished the socket's Connect event: flush, or the next port
//   fresh_stream     the buffers and caches of a new connection (and, in
//                    cvn_connect, what the last one was told)
//   XServer_flush    the send buffer to the socket; a failure is a lost
//                    connection
//   cvn_network      received bytes appended; the service closing the
//                    connection is a lost connection too
//   connection_lost  one action_disconnected per connection, socket closed
#include "net/client_parts.h"

namespace net {

namespace {

// The forms of the host-name setting tried in turn.
constexpr const char* host_prefixes[] = {"", "http://", "www.", "http://www."};

bool usable(const std::string& address) { return !address.empty() && address != "0.0.0.0"; }

// Tries the ports from the given one on, each on a fresh socket after the
// first, until one stands or waits; false (and the failure's debug line)
// when none is left.
bool start_connect(Parts& p, size_t port_index) {
  Connection& c = p.connection;
  const std::vector<int>& ports = p.settings.ports;
  for (c.connect_port = port_index; c.connect_port < ports.size(); ++c.connect_port) {
    if (c.connect_port > 0) {
      p.transport.close(c.socket);
      c.socket = p.transport.create();
    }
    auto r = p.transport.connect(c.socket, c.connect_address, ports[c.connect_port], p.settings.connect_timeout_ms);
    if (r == Transport::ConnectStart::failed) continue;
    c.connect_waiting = r == Transport::ConnectStart::waiting;
    return true;
  }
  c.connect_waiting = false;
  p.debug("Socket failed to connect to server!");
  return false;
}

}  // namespace

void Client::cvn_connect() {
  Parts& p = *p_;
  Connection& c = p.connection;
  if (c.up()) return;
  std::string address;
  for (const char* prefix : host_prefixes) {
    address = p.transport.resolve(prefix + p.settings.host);
    if (usable(address)) break;
  }
  if (!usable(address)) return;

  c.fresh_stream();
  // What the service told a lost connection goes with it: the players it
  // listed as present (a login on the new one would still list the old
  // session's players), the sessions, the login. The game ini copy too: a
  // service started again has other keys, and an old copy would hold back
  // every write of a value it already had (only changes travel), so that
  // service would never learn it. The login pushes the new service's keys.
  forget_login(p);
  p.ini.game.clear();
  c.connect_address = address;
  if (!start_connect(p, 0)) return;
  c.connecting = true;
  p.debug("Sending connection request");
  wire::ConnectRequest req;
  req.handshake = {p.settings.game_id, p.settings.handshake[0], p.settings.handshake[1], p.settings.handshake[2],
                   p.settings.handshake[3]};
  wire::send_connect_request(c.writer, req);
}

// A refused or timed-out port is the next port's turn; with none left the
// request is dropped and the client is idle again, as when every port
// refused at once.
void connect_finished(Parts& p, bool succeeded) {
  Connection& c = p.connection;
  if (!c.connect_waiting) return;
  c.connect_waiting = false;
  if (succeeded || start_connect(p, c.connect_port + 1)) return;
  c.connecting = false;
  c.writer.clear_pending();
}

void Connection::fresh_stream() {
  writer.clear_pending();
  receive.clear();
  enc = wire::EncoderCaches{};
  dec = wire::DecoderCaches{};
}

int Client::XServer_flush() {
  Parts& p = *p_;
  Connection& c = p.connection;
  if (c.writer.pending_size() == 0) return 1;
  // Without a connection there is nobody to send to; keeping the bytes would
  // put them in front of the next connection's request.
  if (!c.up()) {
    c.writer.clear_pending();
    return 1;
  }
  if (c.connect_waiting) return 1;  // the bytes leave once the connection stands
  while (c.writer.pending_size() > 0) {
    auto r = p.transport.send(c.socket, c.writer.pending());
    if (r.status == eng::Sockets::SendResult::Status::failed) {
      connection_lost(p);
      return 0;
    }
    if (r.status == eng::Sockets::SendResult::Status::would_block || r.taken == 0) break;
    c.writer.drop_pending(r.taken);
    if (c.writer.pending_size() > 0) p.debug(std::to_string(c.writer.pending_size()) + " bytes left");
  }
  return 1;
}

void Client::cvn_network(const eng::SocketEvent& event) {
  cvn_network(event.socket, event.kind, event.bytes, event.succeeded);
}

void Client::cvn_network(int socket, eng::SocketEvent::Kind kind, std::span<const uint8_t> bytes, bool succeeded) {
  Parts& p = *p_;
  Connection& c = p.connection;
  if (socket != c.socket || c.socket == 0) return;
  switch (kind) {
    case eng::SocketEvent::Kind::data:
      if (!c.up()) return;  // a connection we gave up
      c.connected = true;
      c.connecting = false;
      c.receive.insert(c.receive.end(), bytes.begin(), bytes.end());
      break;
    case eng::SocketEvent::Kind::disconnect:
      connection_lost(p);
      break;
    case eng::SocketEvent::Kind::connect:
      connect_finished(p, succeeded);
      break;
  }
}

// The old socket is closed and a fresh one made, so the next cvn_connect
// starts clean; the game hears of the loss once.
void connection_lost(Parts& p) {
  Connection& c = p.connection;
  if (!c.up()) return;
  c.connecting = c.connected = false;
  c.writer.clear_pending();
  p.transport.close(c.socket);
  c.socket = p.transport.create();
  p.actions.push(Action{action_disconnected, 0, {}, {}});
}

}  // namespace net
