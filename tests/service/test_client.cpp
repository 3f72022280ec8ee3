// The tests' client and the in-process loopback.
#include "tests/service/test_client.h"

#include <algorithm>

namespace svc_test {

// Requests -------------------------------------------------------------------

void TestClient::flush() {
  // The sink runs before the pending bytes are cleared, so it must not send through this same
  // client. Loopback keeps to this because its send() only queues output until pump().
  sink_(w_.pending());
  w_.clear_pending();
}

void TestClient::connect(double version) {
  wire::ConnectRequest req;
  req.version = version;
  req.handshake = {game_id_, 1, 2, 3, 4};
  wire::send_connect_request(w_, req);
  flush();
}

void TestClient::login(const std::string& name) {
  eng::Buffer& b = w_.begin();
  // The first byte picks the login form: 0 is followed by the name alone, 1 by the longer set of
  // fields login_password() writes.
  b.write_u8(0);
  wire::write_wire_string(b, name);
  w_.send(wire::c2s_login);
  flush();
}

void TestClient::login_password(const std::string& name, const std::string& digest_b) {
  eng::Buffer& b = w_.begin();
  b.write_u8(1);
  wire::write_wire_string(b, name);
  wire::write_wire_string(b, std::string(128, 'a'));
  b.write_u8(6);
  wire::write_wire_string(b, digest_b);
  w_.send(wire::c2s_login);
  flush();
}

void TestClient::register_account(const std::string& name, const std::string& pass, const std::string& again,
                                  const std::string& mail) {
  eng::Buffer& b = w_.begin();
  for (const auto* s : {&name, &pass, &again, &mail}) wire::write_wire_string(b, *s);
  w_.send(wire::c2s_register);
  flush();
}

void TestClient::admin_kick(int64_t target, const std::string& reason) {
  w_.begin();
  enc_.players.write(w_, target);
  wire::write_wire_string(w_.build(), reason);
  w_.send(wire::c2s_admin_kick);
  flush();
}

void TestClient::message(uint8_t id, const std::function<void(eng::Buffer&)>& fill, std::optional<int64_t> target) {
  w_.begin();
  if (target) enc_.players.write(w_, *target);
  // With neither target nor fill the message goes out with an empty payload, as pong() and
  // logout() do.
  if (fill) fill(w_.build());
  w_.send(id);
  flush();
}

void TestClient::pong() {
  w_.begin();
  w_.send(wire::c2s_pong);
  flush();
}

void TestClient::logout() {
  w_.begin();
  w_.send(wire::c2s_logout);
  flush();
}

void TestClient::create(uint8_t type) {
  eng::Buffer& b = w_.begin();
  b.write_u8(type);
  wire::write_wire_string(b, "");
  w_.send(wire::c2s_session_create);
  flush();
}

void TestClient::join(uint32_t id) {
  // Only the low 16 bits travel: 65541 would go out as 5. Ids taken from session fit, because
  // handle() reads that field as 16 bits.
  w_.begin().write_u16(static_cast<uint16_t>(id));
  w_.send(wire::c2s_session_join);
  flush();
}

void TestClient::own_variable(const std::string& name, const eng::Value& v) {
  w_.begin();
  // Each kind of variable has its own slot in the encoder caches, and handle() decodes with the
  // slot of the same name. A new kind of message must use matching slots on both sides.
  wire::write_variable(w_, enc_.slot(wire::Slot::own_variable), name, v, wire::default_precision);
  w_.send(wire::c2s_own_variable);
  flush();
}

void TestClient::global_variable(const std::string& name, const eng::Value& v) {
  w_.begin();
  wire::write_variable(w_, enc_.slot(wire::Slot::global_variable), name, v, wire::default_precision);
  w_.send(wire::c2s_global_variable);
  flush();
}

void TestClient::position(double x, double y, unsigned dirty) {
  eng::Buffer& b = w_.begin();
  uint8_t form = wire::write_position_form(b, dirty, wire::Pos4D{x, y, 0, 0});
  // The form is part of the message id: form 2 goes out as c2s_own_position + 2. handle() undoes
  // this by subtracting the base id of the position messages it receives.
  w_.send(wire::c2s_own_position + form);
  flush();
}

void TestClient::p2p(int64_t target, uint8_t id, std::vector<eng::Value> values) {
  wire::send_p2p(w_, enc_.players, target, id, values);
  flush();
}

void TestClient::ini_write(const std::string& key, const eng::Value& v) {
  w_.begin();
  wire::write_variable(w_, enc_.slot(wire::Slot::game_ini), key, v, wire::default_precision);
  w_.send(wire::c2s_game_ini_write);
  flush();
  ini[key] = v;  // the client's copy changes at once
}

void TestClient::ini_delete(const std::string& key) {
  wire::write_wire_string(w_.begin(), key);
  w_.send(wire::c2s_game_ini_delete);
  flush();
  ini.erase(key);
}

void TestClient::player_ini_write(const std::string& key, const eng::Value& v) {
  w_.begin();
  wire::write_variable(w_, enc_.slot(wire::Slot::player_ini), key, v, wire::default_precision);
  w_.send(wire::c2s_player_ini_write);
  flush();
  // Changed without awaiting a reply, so the copy shows what this client asked for and does not
  // prove that the service accepted it.
  player_ini[key] = v;
}

void TestClient::player_ini_delete(const std::string& key) {
  wire::write_wire_string(w_.begin(), key);
  w_.send(wire::c2s_player_ini_delete);
  flush();
  player_ini.erase(key);
}

void TestClient::sync_full(uint16_t wire_id, double x, double y, const std::string& var, const eng::Value& v) {
  wire::SyncHeader h;
  h.wire_id = wire_id;
  h.object_index = 7;
  h.pos = wire::Pos4D{x, y, 0, 0};
  // Must equal the number of variable records written after the header, since a reader loops this
  // many times.
  h.variable_count = 1;
  wire::write_sync_header(w_.begin(), h, true);
  wire::write_variable(w_, enc_.slot(wire::Slot::sync_message), var, v, wire::default_precision);
  w_.send(wire::c2s_sync_full);
  flush();
}

void TestClient::sync_destroy(uint16_t wire_id) {
  w_.begin().write_u16(wire_id);
  w_.send(wire::c2s_sync_destroy);
  flush();
}

void TestClient::handover(uint16_t wire_id) {
  w_.begin().write_u16(wire_id);
  w_.send(wire::c2s_instance_handover);
  flush();
}

// What arrived ---------------------------------------------------------------

void TestClient::feed(std::span<const uint8_t> bytes) {
  // TCP may cut a frame anywhere, so bytes collect in in_ until a frame is complete. A 10 byte
  // frame arriving as 6 and 4 is handled on the second call. The reader works on in_ itself, so
  // nothing handle() calls may change it.
  in_.insert(in_.end(), bytes.begin(), bytes.end());
  wire::FrameReader fr(in_);
  wire::Frame f;
  while (fr.next(f) == wire::FrameStatus::frame) handle(f);
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(fr.consumed()));
}

std::vector<Event> TestClient::take() {
  std::vector<Event> out;
  out.swap(events_);
  return out;
}

std::vector<Event> TestClient::of(uint8_t id) const {
  std::vector<Event> out;
  for (const auto& e : events_)
    if (e.id == id) out.push_back(e);
  return out;
}

const Event* TestClient::last(uint8_t id) const {
  // Searches from the newest event back. The pointer refers into events_ and is good only until
  // the next event is added or the list is cleared.
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

void TestClient::handle(const wire::Frame& f) {
  eng::Reader r = f.reader();
  Event e;
  e.id = f.id;
  e.payload.assign(f.payload.begin(), f.payload.end());
  // Reads advance r, so player(), record() and the direct reads below must be called in the order
  // of the fields on the wire. A player that cannot be decoded becomes 0.
  auto player = [&] { return dec_.players.read(r).value_or(0); };
  auto record = [&](wire::Slot s) {
    if (auto rec = wire::read_variable(r, dec_.slot(s))) {
      e.name = rec->name;
      e.value = rec->value;
    }
  };
  // Cache entries only teach dec_ what later frames refer to, so they must be applied in arrival
  // order. They are not recorded as events.
  if (wire::is_name_cache_entry(f.id) || f.id == wire::s2c_player_cache_entry) {
    dec_.apply(f);
    return;
  }
  if (wire::is_position_message(f.id)) {
    e.who = player();
    e.a = f.id - wire::s2c_player_position;
    // A form may carry only some coordinates, so it is read over the last known position: (10, 20)
    // updated by x = 15 alone gives (15, 20). The event thus holds the full position.
    wire::Pos4D& p = positions_[e.who];
    wire::read_position_form(r, static_cast<uint8_t>(e.a), p);
    e.pos = p;
    events_.push_back(e);
    return;
  }
  switch (f.id) {
    case wire::s2c_login_result:
      e.a = r.u8();
      if (e.a == 0) e.b = r.u8();
      break;
    case wire::s2c_player_variable:
      e.who = player();
      record(wire::Slot::own_variable);
      break;
    case wire::s2c_player_position_full:
      e.who = player();
      if (auto p = wire::read_4d(r)) e.pos = positions_[e.who] = *p;
      break;
    case wire::s2c_player_presence: {
      e.a = r.u8();
      e.who = player();
      // Kinds 0 and 2 announce a player and carry a name. Other kinds take the player off the
      // list, and the event's name stays empty.
      if (e.a == 0 || e.a == 2) {
        e.name = wire::read_wire_string(r).value_or("");
        present.push_back(e.who);
      } else {
        present.erase(std::remove(present.begin(), present.end(), e.who), present.end());
      }
      break;
    }
    case wire::s2c_global_variable: record(wire::Slot::global_variable); break;
    case wire::s2c_player_ini_value:
      record(wire::Slot::player_ini);
      player_ini[e.name] = e.value;
      break;
    case wire::s2c_player_ini_delete:
      if (auto k = wire::read_wire_string(r)) e.name = *k;
      player_ini.erase(e.name);
      break;
    case wire::s2c_limits:
      // a: the game ini's byte cap, b: the player ini's, value: the login count
      e.a = static_cast<uint32_t>(r.s32());
      // The signed wire value is stored unsigned, so a cap of -1 would appear as 4294967295.
      e.b = static_cast<uint32_t>(r.s32());
      e.value = static_cast<double>(r.u32());
      break;
    case wire::s2c_game_ini_value:
      record(wire::Slot::game_ini);
      ini[e.name] = e.value;
      break;
    case wire::s2c_game_ini_delete:
      e.name = wire::read_wire_string(r).value_or("");
      ini.erase(e.name);
      break;
    case wire::s2c_p2p:
      if (auto m = wire::read_p2p(r, dec_.players)) {
        e.who = m->peer;
        e.a = m->id;
        e.values = m->values;
      }
      break;
    case wire::s2c_player_id:
      e.who = player_id = wire::read_player_id(r).value_or(0);
      break;
    case wire::s2c_sync_range:
      e.a = r.u16();
      e.b = r.u16();
      break;
    case wire::s2c_sync_full: case wire::s2c_sync_extended: {
      e.who = player();
      if (auto h = wire::read_sync_header(r, true)) {
        e.a = h->wire_id;
        e.pos = h->pos;
        // All values are kept, but name ends up as that of the last variable decoded.
        for (int i = 0; i < h->variable_count; ++i)
          if (auto rec = wire::read_variable(r, dec_.slot(wire::Slot::sync_message))) {
            e.name = rec->name;
            e.values.push_back(rec->value);
          }
      }
      break;
    }
    case wire::s2c_sync_destroy: e.a = r.u16(); break;
    case wire::s2c_instance_owner:
      e.a = r.u16();
      e.who = player();
      break;
    case wire::s2c_session_changed:
      e.a = session = r.u16();
      break;
    case wire::s2c_session_list: {
      int n = r.u8();
      // The count comes from the message, so r.ok() ends the loop early when the payload is
      // shorter than it promises.
      for (int i = 0; i < n && r.ok(); ++i) {
        SessionEntry s;
        s.id = r.u32();
        s.type = r.u8();
        s.players = r.u8();
        s.tag = wire::read_wire_string(r).value_or("");
        e.sessions.push_back(s);
      }
      break;
    }
    case wire::s2c_ping: case wire::s2c_ping_high:
      e.a = r.u8();
      // The answer leaves before the ping is recorded. Clearing answer_pings lets a test play a
      // silent client.
      if (answer_pings) pong();
      break;
    case wire::s2c_fatal:
      e.name = wire::read_wire_string(r).value_or("");
      fatal = true;
      break;
    case wire::s2c_register_result: e.a = r.u8(); break;
    case wire::s2c_kick:
      e.a = r.u8();
      e.name = wire::read_wire_string(r).value_or("");
      break;
    case wire::s2c_has_account:
      e.name = wire::read_wire_string(r).value_or("");
      e.a = static_cast<uint32_t>(r.s32());
      break;
    case wire::s2c_chat:
      e.who = player();
      e.a = static_cast<uint32_t>(r.s32());
      e.name = wire::read_wire_string(r).value_or("");
      break;
    // Ids without a case are still recorded, with their id and raw payload.
    default: break;
  }
  events_.push_back(std::move(e));
}

// Loopback -------------------------------------------------------------------

Loopback::Loopback(svc::Settings s, svc::Store* store) : settings(std::move(s)) {
  // Built in the constructor's body, when every member exists, because the relay gets this object
  // as its transport.
  relay_ = std::make_unique<svc::Relay>(settings, store, *this, [this](const std::string& l) { log.push_back(l); });
}

Loopback::~Loopback() = default;

TestClient& Loopback::client(double game_id) {
  // Ids are index + 1, so the first client is 1 and clients_[id - 1] finds it again. This relies
  // on clients_ never shrinking.
  svc::ConnId id = clients_.size() + 1;
  clients_.push_back(std::make_unique<TestClient>(
      [this, id](std::span<const uint8_t> b) {
        // Once either side has closed, later requests are dropped. The lookup also creates false
        // entries, which pump() skips.
        if (closing_[id]) return;
        relay_->received(id, b, now_);
        drain(id);
      },
      game_id));
  relay_->opened(id, "test", now_);
  return *clients_.back();
}

TestClient& Loopback::connected(const std::string& name) {
  TestClient& c = client();
  c.connect();
  c.login(name);
  pump();
  return c;
}

void Loopback::close(TestClient& c) {
  for (size_t i = 0; i < clients_.size(); ++i)
    if (clients_[i].get() == &c) {
      // Both marks are set before the relay is told, so that pump() does not report the same
      // connection gone a second time.
      closing_[i + 1] = true;
      reported_[i + 1] = true;
      relay_->closed(i + 1, now_);
    }
  pump();
}

// A socket layer goes on reading a busy connection share by share.
void Loopback::drain(svc::ConnId id) {
  while (relay_->busy(id) && !relay_->waiting(id)) relay_->resume(id, now_);
}

void Loopback::post(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> lock(posted_mu_);
    posted_.push_back(std::move(f));
  }
  posted_cv_.notify_all();
}

// Only notes the id. run_posted() drains it after the answers have run, so the relay is not
// entered again from inside its own call.
void Loopback::resume(svc::ConnId conn) { resumed_.push_back(conn); }

// Runs the answers posted so far, after waiting (boundedly) for one when
// jobs are still out; true when any ran.
bool Loopback::run_posted() {
  std::vector<std::function<void()>> now;
  {
    std::unique_lock<std::mutex> lock(posted_mu_);
    // A password hash takes a moment, far longer on a loaded machine: the
    // bound only keeps a lost job from hanging the test.
    if (posted_.empty() && relay_->jobs_in_flight() > 0)
      posted_cv_.wait_for(lock, std::chrono::seconds(120), [&] { return !posted_.empty(); });
    // The answers are taken under the lock but run without it, because one that leads to another
    // post() would otherwise deadlock.
    now.swap(posted_);
  }
  for (auto& f : now) f();
  // Moved aside first, since draining may call resume() and add to resumed_ during the loop.
  auto resumed = std::move(resumed_);
  resumed_.clear();
  for (svc::ConnId id : resumed) drain(id);
  return !now.empty();
}

void Loopback::pump() {
  // Output can make clients answer (pongs), closes tell the others and jobs
  // answer later, so this goes round until nothing moves.
  for (int round = 0; round < 64; ++round) {
    bool moved = run_posted();
    // Feeding a client can make it answer and the relay send more, which changes out_. Working on
    // a moved copy leaves that output for the next round. Last words to a closed connection are
    // delivered before it is marked closed below.
    auto out = std::move(out_);
    out_.clear();
    for (auto& [id, bytes] : out) {
      clients_[id - 1]->feed(bytes);
      moved = true;
    }
    // A connection the relay closed is then reported gone, as a socket would be.
    for (auto& [id, c] : closing_) {
      if (!c) continue;
      clients_[id - 1]->closed = true;
      if (!reported_[id]) {
        reported_[id] = true;
        // This may make the relay close further connections; adding to a std::map keeps the
        // running iteration valid.
        relay_->closed(id, now_);
        moved = true;
      }
    }
    if (!moved) break;
  }
}

void Loopback::advance(int64_t ms) {
  // Time jumps in one step with a single tick: advance(5000) on a new Loopback ticks once at 6000,
  // with nothing in between.
  now_ += ms;
  relay_->tick(now_);
  pump();
}

void Loopback::send(svc::ConnId conn, std::span<const uint8_t> bytes) {
  auto& q = out_[conn];
  q.insert(q.end(), bytes.begin(), bytes.end());
}

// Output already queued still reaches the client; the next pump() delivers it, then sets closed
// and tells the relay.
void Loopback::close(svc::ConnId conn) { closing_[conn] = true; }

}  // namespace svc_test
