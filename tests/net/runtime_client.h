// A real client on an engine runtime, for the tests that run several
// runtimes against the service in one process: the controller's step and
// asynchronous network event drive the client, remote players are real
// instances, and the client is set up for the service at host:port.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runtime/runtime.h"
#include "net/runtime_host.h"
#include "tests/net/fakes.h"  // the kinds' numbers

namespace nettest {

// Defines the three kinds of fakes.h, enters one room, hangs the client with `toolkit`
// (which must outlive the runtime's client) and sets it up; logging in is
// the caller's.
inline net::Client& hang_runtime_client(eng::Runtime& rt, net::Toolkit& toolkit, uint16_t port,
                                        const std::string& host = "127.0.0.1") {
  rt.define_kind(controller_kind, "CVN").persistent = true;
  rt.define_kind(player_kind, "Player");
  rt.define_kind(other_player_kind, "OtherPlayer");
  rt.kind_mut(controller_kind)
      ->on(eng::EventType::step, [](eng::Runtime& r, eng::Instance&) { r.get<net::RuntimeNetwork>().client.cvn_step(); })
      .on(eng::EventType::async_network, [](eng::Runtime& r, eng::Instance&) {
        r.get<net::RuntimeNetwork>().client.cvn_network(*r.async_network());
      });
  eng::RoomData room;
  room.name = "rm_test";
  rt.add_room(room);
  rt.start();
  net::Settings s;
  s.host = host;
  s.ports = {port};
  net::Client& client = rt.emplace<net::RuntimeNetwork>(rt, toolkit, s).client;
  rt.create(controller_kind, 0, 0);
  client.cvn_init(controller_kind);
  client.cvn_settings(1, 131, player_kind, other_player_kind);
  client.cvn_debug_hide_errors();
  return client;
}

}  // namespace nettest
