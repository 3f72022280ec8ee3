// Inside the relay: one connection's state and the small rules the
// relay's files share. Not part of the service's interface.
#pragma once

#include <string>
#include <vector>

#include "net/wire/wire.h"
#include "service/relay.h"

namespace svc {

// Presence kinds of s2c_player_presence.
enum : uint8_t { presence_login = 0, presence_logout = 1, presence_enter = 2, presence_leave = 3 };

struct Relay::Conn {
  ConnId id = 0;
  std::string peer;
  bool accepted = false;  // the connection request was good
  bool closing = false;
  std::vector<uint8_t> in;  // received bytes not yet cut into frames
  wire::FrameWriter w;
  wire::EncoderCaches enc;  // what we announced to this client
  wire::DecoderCaches dec;  // what this client announced to us
  PlayerId player = 0;
  int64_t opened_ms = 0;
  int64_t heard_ms = 0;  // when bytes last came
  int64_t next_ping_ms = 0;
  int64_t ping_sent_ms = -1;
  int64_t rtt_ms = 0;
};

template <class F>
void Relay::each_member(const Player& p, bool with_self, F&& f) {
  Session* s = world_.session(p.session);
  if (!s) return;
  for (PlayerId m : s->members) {
    if (m == p.id && !with_self) continue;
    Conn* oc = conn_of(m);
    if (oc && !oc->closing) f(*oc);
  }
}

inline size_t value_bytes(const eng::Value& v) { return v.is_number() ? 8 : v.text().size(); }

inline const std::string& version_key() {
  static const std::string key = "settings>version";
  return key;
}

}  // namespace svc
