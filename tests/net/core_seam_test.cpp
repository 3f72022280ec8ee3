// The core's seam over the real client: what the controller's network watch
// reads as "connected or connecting" follows the client's connection state,
// including the time between the connect and the service's first bytes.
#include <gtest/gtest.h>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "tests/net/fakes.h"

namespace nettest {
namespace {

TEST(CoreSeam, ConnectingCountsUntilTheConnectionIsLost) {
  eng::Runtime rt;
  Rig r;
  auto seam = game::make_client_network(rt, r.client);
  r.client.cvn_init(controller_kind);
  EXPECT_FALSE(seam->connected_or_connecting());  // idle

  r.client.cvn_settings(1, 131, player_kind, other_player_kind);
  r.client.cvn_step();  // the request has left; the service has said nothing
  EXPECT_EQ(r.client.cvn_info_isconnected(), 0);
  EXPECT_EQ(r.client.socket_connecting(), 1);
  EXPECT_TRUE(seam->connected_or_connecting());

  r.peer.accepted();
  r.serve();
  EXPECT_EQ(r.client.socket_connecting(), 0);
  EXPECT_TRUE(seam->connected_or_connecting());

  r.client.cvn_network(eng::SocketEvent{r.client.socket_id(), eng::SocketEvent::Kind::disconnect, {}});
  EXPECT_FALSE(seam->connected_or_connecting());
}

TEST(CoreSeam, AConnectionThatNeverStoodIsNeitherState) {
  eng::Runtime rt;
  Rig r;
  r.transport.open_ports.clear();
  auto seam = game::make_client_network(rt, r.client);
  r.set_up();
  EXPECT_EQ(r.client.socket_connecting(), 0);
  EXPECT_FALSE(seam->connected_or_connecting());
}

}  // namespace
}  // namespace nettest
