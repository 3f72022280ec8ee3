// Sessions: asking to create or join one, and the readers of the last
// session list. The list and the current session change only when the
// service says so (receive.cpp).
#include "net/net.h"

namespace net {

void Client::cvn_session_create_ext(int type, const std::string& tag) {
  eng::Buffer& b = XServer_preparesend();
  b.write_u8(static_cast<uint8_t>(type));
  wire::write_wire_string(b, tag);
  XServer_send(wire::c2s_session_create);
}

void Client::cvn_session_join(int64_t id) {
  XServer_preparesend().write_u16(static_cast<uint16_t>(id));
  XServer_send(wire::c2s_session_join);
}

int64_t Client::cvn_session_id(int64_t index) const {
  if (index < 0 || index >= cvn_session_count()) return -1;
  return session_list_[static_cast<size_t>(index)].id;
}

int Client::cvn_session_exists(int64_t id) const {
  for (const auto& s : session_list_)
    if (s.id == id) return 1;
  return 0;
}

// The readers take a session id, or, when no listed session has that id, a
// position in the list: the front end relies on both readings.
const Client::Session* Client::find_session(int64_t id_or_index) const {
  for (const auto& s : session_list_)
    if (s.id == id_or_index) return &s;
  if (id_or_index >= 0 && id_or_index < cvn_session_count()) return &session_list_[static_cast<size_t>(id_or_index)];
  return nullptr;
}

int Client::cvn_session_player_count(int64_t id_or_index) const {
  const Session* s = find_session(id_or_index);
  return s ? s->players : -1;
}

int Client::cvn_session_type(int64_t id_or_index) const {
  const Session* s = find_session(id_or_index);
  return s ? s->type : -1;
}

std::string Client::cvn_session_tag(int64_t id_or_index) const {
  const Session* s = find_session(id_or_index);
  return s ? s->tag : "";
}

}  // namespace net
