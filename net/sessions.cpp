// Sessions: asking to create or join one, the readers of the last session
// list, and the two messages that change them. The list and the current
// session change only when the service says so.
//
//   requests   create (with a tag), join
//   readers    by id, or by position when no listed session has that id
//   received   the session list, the session change
#include "net/client_parts.h"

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

// -- Readers -------------------------------------------------------------------

int64_t Client::cvn_session_current_id() const { return p_->sessions.current; }
int Client::cvn_session_count() const { return p_->sessions.count(); }

int64_t Client::cvn_session_id(int64_t index) const {
  if (index < 0 || index >= cvn_session_count()) return -1;
  return p_->sessions.list[static_cast<size_t>(index)].id;
}

int Client::cvn_session_exists(int64_t id) const {
  for (const auto& s : p_->sessions.list)
    if (s.id == id) return 1;
  return 0;
}

// The readers take a session id, or, when no listed session has that id, a
// position in the list: the front end relies on both readings.
const Session* Sessions::find(int64_t id_or_index) const {
  for (const auto& s : list)
    if (s.id == id_or_index) return &s;
  if (id_or_index >= 0 && id_or_index < count()) return &list[static_cast<size_t>(id_or_index)];
  return nullptr;
}

int Client::cvn_session_player_count(int64_t id_or_index) const {
  const Session* s = p_->sessions.find(id_or_index);
  return s ? s->players : -1;
}

int Client::cvn_session_type(int64_t id_or_index) const {
  const Session* s = p_->sessions.find(id_or_index);
  return s ? s->type : -1;
}

std::string Client::cvn_session_tag(int64_t id_or_index) const {
  const Session* s = p_->sessions.find(id_or_index);
  return s ? s->tag : "";
}

// -- Received ----------------------------------------------------------------------

void receive_session_list(Parts& p, const wire::Frame&, eng::Reader& r) {
  uint8_t count = r.u8();
  std::vector<Session> list;
  list.reserve(count);
  for (int i = 0; i < count && r.ok(); ++i) {
    Session s;
    s.id = r.u32();
    s.type = r.u8();
    s.players = r.u8();
    auto tag = wire::read_wire_string(r);
    if (!tag) return;
    s.tag = *tag;
    list.push_back(std::move(s));
  }
  if (!r.ok()) return;  // a damaged list leaves the last good one standing
  p.sessions.list = std::move(list);
}

void receive_session_changed(Parts& p, const wire::Frame&, eng::Reader& r) {
  uint16_t sid = r.u16();
  if (!r.ok()) return;
  p.sessions.current = sid;
  p.actions.push(Action{action_session_changed, sid, {}, {}});
}

}  // namespace net
