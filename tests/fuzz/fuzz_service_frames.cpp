// Fuzzes the service's stream parsing and message handlers: arbitrary bytes
// from one connection, in arbitrary pieces, either from the first byte or
// after a good connection request and login, next to a second client.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/wire/wire.h"
#include "service/relay.h"

namespace {

struct NullTransport : svc::Transport {
  void send(svc::ConnId, std::span<const uint8_t>) override {}
  void close(svc::ConnId) override {}
  void post(std::function<void()> f) override { f(); }  // nothing runs on other threads here
};

std::vector<uint8_t> handshake_and_login(const char* name) {
  wire::FrameWriter w;
  wire::ConnectRequest req;
  wire::send_connect_request(w, req);
  eng::Buffer& b = w.begin();
  b.write_u8(0);
  wire::write_wire_string(b, name);
  w.send(wire::c2s_login);
  auto p = w.pending();
  return std::vector<uint8_t>(p.begin(), p.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The features the game never calls, defined so their handlers run.
  static const svc::Settings settings = [] {
    svc::Settings s;
    svc::load_config("highscore_list = 1, List, high\nachievement = 11, a, A\nstatistic = 21, s, S\n"
                     "data_version = maps, 5\nversus_types = 17\nversus_players = 2\nmax_blocks = 4\n",
                     s);
    return s;
  }();
  NullTransport t;
  svc::Relay relay(settings, nullptr, t, {});
  int64_t now = 0;
  relay.opened(1, "fuzz", now);
  relay.opened(2, "peer", now);
  auto peer = handshake_and_login("Peer");
  relay.received(2, peer, now);
  bool from_start = data[0] & 1;
  size_t piece = 1 + (data[0] >> 1);
  if (!from_start) {
    auto hello = handshake_and_login("Fuzz");
    relay.received(1, hello, now);
  }
  for (size_t at = 1; at < size; at += piece) {
    size_t n = std::min(piece, size - at);
    relay.received(1, std::span<const uint8_t>(data + at, n), now += 7);
    while (relay.busy(1) && !relay.waiting(1)) relay.resume(1, now);
    relay.tick(now);
  }
  relay.closed(1, now);
  relay.closed(2, now);
  return 0;
}
