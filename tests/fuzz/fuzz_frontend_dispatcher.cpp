// Any P2P message a peer can make: the dispatcher never crashes, never
// reads an argument the message does not carry, and hands its handlers
// only values of the kinds their row promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "tests/frontend/fake_client.h"

namespace {

// Reads the fuzzer's bytes front to back; past the end it gives zeros.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  double f64() {
    uint8_t b[8] = {};
    for (uint8_t& x : b) x = u8();
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
  }
};

// Numbers the schema cares about, and raw doubles besides.
eng::Value number(Bytes& in) {
  static const double picked[] = {-1, 0, 1, 2, 3, 4, 60, 0.5, -0.0, 1e300, 9007199254740993.0, NAN, INFINITY};
  uint8_t k = in.u8();
  // Selectors 0 to 12 pick from the table; 13 to 255 take the next eight bytes as a raw double, so
  // NaN payloads and denormals occur too.
  if (k < sizeof picked / sizeof picked[0]) return picked[k];
  return in.f64();
}

eng::Value text(Bytes& in) {
  static const char* kNames[] = {"Ann", "ann", "Bob", "Cid", "", "Move speed"};
  uint8_t k = in.u8();
  if (k < 6) return kNames[k];
  std::string s;
  // Up to 255 bytes, not necessarily valid UTF-8. Once the input runs out, the remaining
  // characters are NULs.
  for (size_t len = in.u8(); len > 0; --len) s.push_back(static_cast<char>(in.u8()));
  return s;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::Runtime rt;
  auto fake = std::make_unique<game::testing::FakeClient>();
  game::testing::FakeClient& client = *fake;
  client.self_name = "Ann";
  client.self_id = 7;
  client.others = {{8, "Bob"}, {9, "Cid"}};
  client.session = 256;
  client.ini["256>hostname"] = "Bob";
  // Ownership moves to the runtime, but the object stays where it is, so the client reference
  // still works for changing the hostname in the loop.
  game::set_client_routines(rt, std::move(fake));

  game::P2pHandlers& h = game::p2p_handlers(rt);
  // The limits count UTF-8 characters, so a text may hold more bytes than its limit.
  auto text_ok = [](const std::string& s, size_t limit) { check(eng::utf8_length(s) <= limit); };
  h.get_chat = [&](eng::Runtime&, int64_t, const std::string& t, const std::string& n, int64_t) {
    text_ok(t, game::p2p_text_limit);
    text_ok(n, game::p2p_name_limit);
  };
  h.get_vote = [&](eng::Runtime&, int64_t, const std::string& voter, const eng::Value& voted) {
    text_ok(voter, game::p2p_name_limit);
    // A vote is either a name or the number -1; NaN fails this comparison and aborts.
    check(voted.is_text() || voted.num() == -1);
  };
  h.get_team = [](eng::Runtime&, int64_t, const std::string&, int team) { check(team == -1 || team == 1); };
  h.get_setting = [](eng::Runtime&, int64_t, const std::string&, int step) { check(step == -1 || step == 1); };
  h.sync_time = [](eng::Runtime&, int64_t, double m, double s, int kind) {
    check(std::isfinite(m) && std::isfinite(s) && kind >= 1 && kind <= 3);
  };
  // Only the own id and the two listed members may get through; 4242, 0 and -1 from the sender
  // table must be stopped before this handler.
  h.use_vent = [](eng::Runtime&, int64_t sender, int64_t) { check(sender == 7 || sender == 8 || sender == 9); };

  Bytes in{data, size};
  // Each pass takes at least one byte, so the loop ends. A lone last byte 5 still makes a message:
  // the zeros after it select table row 5 % size, sender 7 and no values.
  while (in.n > 0) {
    int id = in.u8();
    // A zero flag byte maps the id onto a known table row; otherwise the raw byte stands, so ids
    // without a row are tried as well.
    if (in.u8() == 0) id = game::p2p_table()[id % game::p2p_table().size()].id;
    static const int64_t senders[] = {7, 8, 9, 4242, 0, -1};
    int64_t sender = senders[in.u8() % 6];
    std::vector<eng::Value> values(in.u8() % 5);
    for (eng::Value& v : values) v = in.u8() % 2 ? number(in) : text(in);
    // The host can change between messages, so later ones meet a different, possibly empty,
    // hostname.
    if (in.u8() == 1) client.ini["256>hostname"] = text(in);
    game::p2p_send_msg(rt, id, sender, values);
  }
  return 0;
}
