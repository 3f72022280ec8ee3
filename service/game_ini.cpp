// The game ini: writes and deletes with the rules of who may change which
// key, and the answer that puts a refused writer's copy right again.
#include "engine/base/text.h"
#include "service/conn.h"

namespace svc {

void Relay::on_game_ini_write(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec().slot(wire::Slot::game_ini));
  if (!rec) return r.fail();
  if (world_.ini().lasting(rec->name) && !within(c, Rate::lasting_writes))
    return refuse(c, "lasting ini writes", "over its rate");
  TypedValue v{rec->value, rec->type};
  std::string why;
  Player* p = world_.player(c.player);
  if (!ini_write_allowed(p, rec->name, &v, why)) return ini_refused(c, rec->name, why);
  world_.ini().put(rec->name, v);
  for (auto& [id, oc] : conns_)
    if (id != c.id && oc->accepted && !oc->closing) send_ini_value(*oc, rec->name, v);
}

void Relay::on_game_ini_delete(Conn& c, uint8_t, eng::Reader& r) {
  auto key = wire::read_wire_string(r);
  if (!key) return r.fail();
  if (world_.ini().lasting(*key) && !within(c, Rate::lasting_writes))
    return refuse(c, "lasting ini writes", "over its rate");
  std::string why;
  Player* p = world_.player(c.player);
  if (!ini_write_allowed(p, *key, nullptr, why)) return ini_refused(c, *key, why);
  if (!world_.ini().erase(*key)) return;
  for (auto& [id, oc] : conns_)
    if (id != c.id && oc->accepted && !oc->closing) send_ini_delete(*oc, *key);
}

// A session's section belongs to its members; the version key to the
// configuration alone (a client's write is put back); sizes are capped.
bool Relay::ini_write_allowed(const Player* p, const std::string& key, const TypedValue* v, std::string& why) {
  if (!p) { why = "not logged in"; return false; }
  if (key.empty() || key.size() > settings_.max_ini_key_bytes) { why = "key size"; return false; }
  auto [section, name] = GameIni::split(key);
  if (auto sid = session_section(section); sid && *sid != p->session) {
    why = "not a member of session " + section;
    return false;
  }
  if (auto sid = session_section(section); sid && !session_key_allowed(*p, *sid, section, name, v, why)) return false;
  if (key == version_key()) { why = "the version is the configuration's"; return false; }
  const auto* old = world_.ini().find(key);
  if (!v) return true;
  if (value_bytes(v->value) > settings_.max_ini_value_bytes) { why = "value size"; return false; }
  // The old entry (if any) is counted in both totals, so each loses it.
  const size_t was = old ? GameIni::entry_bytes(key, old->value) : 0;
  const size_t comes = GameIni::entry_bytes(key, *v);
  if (world_.ini().bytes() + comes - was > settings_.max_ini_bytes) { why = "the game ini is full"; return false; }
  bool lasting = world_.ini().lasting(key);
  if (lasting && world_.ini().lasting_bytes() + comes - was > settings_.max_lasting_ini_bytes) {
    why = "no room for lasting keys";
    return false;
  }
  if (!old) {
    if (world_.ini().size() >= settings_.max_ini_keys) { why = "too many keys"; return false; }
    if (lasting && world_.ini().lasting_size() >= settings_.max_lasting_ini_keys) {
      why = "too many lasting keys";
      return false;
    }
    if (session_section(section) && world_.ini().section_size(section) >= settings_.max_ini_section_keys) {
      why = "too many keys in the section";
      return false;
    }
  }
  return true;
}

// A game session's keys come from its host. "hostname" names the host:
// it is taken only holding the writer's own name, and only from the
// session's creator or when no member bears the name it holds (the host
// has gone, a handover). The first name is the creator's to write, so no
// joiner can name itself before the host's keys arrive. While it is there every other key comes only
// from the member it names; before it, only from the creator. So no member
// passes a host test by writing another's name, or by renaming the host.
bool Relay::session_key_allowed(const Player& p, SessionId sid, const std::string& section, const std::string& name,
                                const TypedValue* v, std::string& why) {
  const Session* s = world_.session(sid);
  if (!s || s->hub()) return true;
  const auto* held = world_.ini().find(section + ">hostname");
  std::string host;
  if (held && held->value.value.is_text()) host = held->value.value.text();
  auto bears = [](const Player& who, const std::string& n) { return !n.empty() && eng::equals_nocase(who.name, n); };
  if (name == "hostname") {
    if (!v || !v->value.is_text() || !bears(p, v->value.text())) {
      why = "hostname must be the writer's own name";
      return false;
    }
    if (p.id == s->creator) return true;
    if (host.empty()) {
      why = "the creator names the first host";
      return false;
    }
    for (PlayerId m : s->members)
      if (const Player* o = world_.player(m); o && bears(*o, host)) {
        why = "the host named by hostname is still a member";
        return false;
      }
    return true;
  }
  if (held ? bears(p, host) : p.id == s->creator) return true;
  why = "only the session's host writes its keys";
  return false;
}

// The writer's copy already holds the refused change; the stored value (or
// its absence) goes back so that the copy matches the service again.
void Relay::ini_refused(Conn& c, const std::string& key, const std::string& why) {
  refuse(c, "game ini changes", "'" + eng::utf8_cut_bytes(key, 60) + "': " + why);
  if (const auto* e = world_.ini().find(key)) send_ini_value(c, key, e->value);
  else send_ini_delete(c, key);
}

}  // namespace svc
