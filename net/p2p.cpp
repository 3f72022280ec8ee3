// Sending a P2P message. The receiving side is in receive.cpp (message 22)
// and driver.cpp (action_p2p).
#include "net/net.h"

namespace net {

// Not checked against the connection or the login: a message sent while not
// connected is framed like any other and dropped by the next flush.
void Client::cvn_p2p_send(int id, PlayerId target, const std::vector<eng::Value>& values) {
  XServer_verify();
  wire::Error e = wire::send_p2p(writer_, enc_.players, target, id, values);
  if (e != wire::Error::none && e != wire::Error::text_cut)
    XServer_error(std::string("cvn_p2p_send: ") + wire::error_text(e));
}

}  // namespace net
