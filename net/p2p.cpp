// P2P messages: sending one, and the received message 22 queued as an
// action for the game's P2P callback (actions.cpp).
#include "net/client_parts.h"

namespace net {

// Not checked against the connection or the login: a message sent while not
// connected is framed like any other and dropped by the next flush.
void Client::cvn_p2p_send(int id, PlayerId target, const std::vector<eng::Value>& values) {
  XServer_verify();
  wire::Error e = wire::send_p2p(p_->connection.writer, p_->connection.enc.players, target, id, values);
  if (e != wire::Error::none && e != wire::Error::text_cut)
    XServer_error(std::string("cvn_p2p_send: ") + wire::error_text(e));
}

void receive_p2p(Parts& p, const wire::Frame&, eng::Reader& r) {
  auto m = wire::read_p2p(r, p.connection.dec.players);
  if (!m) return;
  if (p.host.debug_mode()) {
    p.debug("P2p from " + std::to_string(m->peer) + ", " + std::to_string(m->values.size()) + "arguments");
    for (size_t i = 0; i < m->values.size(); ++i)
      p.debug("Type " + std::to_string(m->types[i]) + " => " + m->values[i].str());
  }
  Action a{action_p2p, m->peer, {}, {}};
  a.args.reserve(m->values.size() + 2);
  a.args.emplace_back(static_cast<double>(m->id));
  a.args.emplace_back(static_cast<double>(m->values.size()));
  for (auto& v : m->values) a.args.push_back(std::move(v));
  a.names.assign(a.args.size(), "");
  p.actions.push(std::move(a));
}

}  // namespace net
