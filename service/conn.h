// Inside the relay: one connection's state and the small rules the
// relay's files share. Not part of the service's interface.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "net/wire/wire.h"
#include "service/relay.h"

namespace svc {

// Presence kinds of s2c_player_presence.
enum : uint8_t { presence_login = 0, presence_logout = 1, presence_enter = 2, presence_leave = 3 };

// A token bucket: `capacity` tokens, refilled at `per_ms`. Starts full.
struct Bucket {
  double tokens = -1;  // -1: not used yet, full
  int64_t at_ms = 0;
  uint32_t dropped = 0;  // in the current refusal window
  bool take(double per_ms, double capacity, int64_t now_ms, double n = 1) {
    if (tokens < 0) tokens = capacity;
    else tokens = std::min(capacity, tokens + static_cast<double>(now_ms - at_ms) * per_ms);
    at_ms = now_ms;
    if (tokens < n) {
      ++dropped;
      return false;
    }
    tokens -= n;
    return true;
  }
};

// Refusals of one connection within one second: the first is logged with
// its reason at once, the rest counted and logged as one line at the end.
struct Refusals {
  int64_t window_ms = -1;  // start of the open window, -1 none
  int64_t last_window_end_ms = -1;
  int far_over_seconds = 0;  // windows in a row with a bucket far over
  std::vector<std::pair<const char*, uint64_t>> counts;
};

struct Relay::Conn {
  ConnId id = 0;
  std::string peer;
  bool accepted = false;  // the connection request was good
  bool closing = false;
  bool backlog = false;   // complete frames wait: the read's share was used
  bool waiting = false;   // a job (a password hash) runs for it: input waits
  std::vector<uint8_t> in;  // received bytes not yet cut into frames
  wire::FrameWriter w;
  PlayerId player = 0;
  int64_t opened_ms = 0;
  int64_t heard_ms = 0;  // when bytes last came
  int64_t logged_out_ms = 0;  // opened, or the last logout
  int64_t next_ping_ms = 0;
  int64_t ping_sent_ms = -1;
  int64_t rtt_ms = 0;
  // Session lists: the version last sent, when, and whether a game session's
  // list is owed (hub members are owed every new version).
  uint64_t list_version = 0;
  int64_t list_sent_ms = -1'000'000;
  bool list_owed = false;
  std::array<Bucket, static_cast<size_t>(Rate::count)> buckets;
  Refusals refusals;

  // The caches are made when first needed: a connection that never logs in
  // costs little.
  wire::EncoderCaches& enc() {
    if (!enc_) enc_ = std::make_unique<wire::EncoderCaches>();
    return *enc_;
  }
  wire::DecoderCaches& dec() {
    if (!dec_) dec_ = std::make_unique<wire::DecoderCaches>();
    return *dec_;
  }
  Bucket& bucket(Rate r) { return buckets[static_cast<size_t>(r)]; }

 private:
  std::unique_ptr<wire::EncoderCaches> enc_;
  std::unique_ptr<wire::DecoderCaches> dec_;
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
