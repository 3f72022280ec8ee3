// Any bytes from the service: the client's receive loop and driver never
// crash, never read past a frame, and stay usable afterwards. The fatal
// message ends the game by design (an exception in test mode).
#include <cstddef>
#include <cstdint>

#include "tests/net/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nettest;
  Rig r;
  r.set_up(/*hide_errors=*/false);
  r.log_in("Fuzz", 5000);
  r.peer.presence(0, 1001, "Ann");
  r.client.cvn_bdb_open(3, 1, [](int32_t) {});  // so block messages find a record
  r.serve();
  // The first byte picks the segment size, so splits are fuzzed too.
  const size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  std::vector<uint8_t> bytes(data + (size > 0 ? 1 : 0), data + size);
  try {
    deliver(r.client, bytes, chunk, /*step_each=*/true);
    r.client.cvn_step();
    r.client.cvn_p2p_send(7, 0, {1, "x"});
    r.client.cvn_self_set("global.team", 1);
    r.client.cvn_step();
  } catch (const eng::FatalError&) {
  }
  return 0;
}
