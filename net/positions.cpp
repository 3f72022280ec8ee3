// Positions: the own-position send with its skip test, the other players'
// position messages, their smoothing, and the three tuning routines.
//
//   tuning              send speed presets, smoothing method, max skip
//   own position        skip test, form, previous values
//   received            s2c_player_position (190-253), the full one (4)
//   smoothing           every other player once per network step; the
//                       shown values are what readers of "x", "y",
//                       "speed" and "direction" get
//   instance position   c2s_instance_position
#include <cmath>
#include <numbers>

#include "net/client_parts.h"

namespace net {

// -- Tuning ------------------------------------------------------------------------

void Replicator::cvn_optimize_set_sendspeed(int preset) {
  static constexpr double presets_us[] = {1e6 / 30, 1e6 / 15, 50000, 200000, 1000000};
  if (preset >= 0 && preset < static_cast<int>(std::size(presets_us))) tuning_.tick_length_us = presets_us[preset];
}

// One frame until a preset is chosen.
double Replicator::tick_length_us() const {
  if (tuning_.tick_length_us > 0) return tuning_.tick_length_us;
  const double speed = p_.host.room_speed();
  return 1e6 / (speed > 0 ? speed : 60);
}

// -- Own position --------------------------------------------------------------------

void Replicator::send_own_position() {
  OwnPosition& own = p_.players.own_position;
  if (own.dirty == 0) return;
  const wire::Pos4D& prev = sent_.previous;
  const int n = tuning_.max_skip - sent_.skips_left + 1;
  const double a = prev.direction * std::numbers::pi / 180;
  const double px = prev.x + n * prev.speed * std::cos(a);
  const double py = prev.y - n * prev.speed * std::sin(a);
  if (std::round(px) == std::round(own.x) && std::round(py) == std::round(own.y) && sent_.skips_left > 0 &&
      own.speed != 0) {
    --sent_.skips_left;  // the dirty bits stay for the next check
    return;
  }
  const wire::Pos4D now{own.x, own.y, own.speed, own.direction};
  wire::FrameWriter& w = p_.connection.writer;
  const uint8_t form = wire::write_position_form(w.begin(), static_cast<unsigned>(own.dirty), now);
  w.send(wire::c2s_own_position + form);
  if (own.dirty & wire::dirty_x) sent_.previous.x = now.x;
  if (own.dirty & wire::dirty_y) sent_.previous.y = now.y;
  if (own.dirty & wire::dirty_speed) sent_.previous.speed = now.speed;
  if (own.dirty & wire::dirty_direction) sent_.previous.direction = now.direction;
  own.dirty = 0;
  sent_.skips_left = tuning_.max_skip;
}

// -- Received ------------------------------------------------------------------------

namespace {

// The shown values into the player's variables, so every reader of "x",
// "y", "speed" and "direction" sees them. The entries exist from the
// player's arrival, so no step allocates.
void show(Player& pl) {
  const Smoothing& m = pl.motion;
  const std::pair<std::string_view, double> parts[] = {
      {"x", m.shown.x}, {"y", m.shown.y}, {"speed", m.shown.speed}, {"direction", m.shown.direction}};
  for (const auto& [name, v] : parts) {
    auto it = pl.vars.find(name);
    if (it != pl.vars.end()) it->second = v;
    else pl.vars.emplace(std::string(name), v);
  }
}

}  // namespace

// The message applies whole or not at all: a truncated payload changes
// nothing. Bytes after the motion part are skipped.
void Replicator::receive_player_position(uint8_t id, eng::Reader& r) {
  auto pid = p_.connection.dec.players.read(r);
  if (!r.ok()) return;
  auto found = pid ? p_.players.others.find(*pid) : p_.players.others.end();
  if (found == p_.players.others.end()) {
    if (p_.host.debug_mode())
      p_.host.error_box("Server is sending corrupt player info (4D): Player does not exist (id = " +
                        std::to_string(pid ? *pid : 0) + ")");
    return;
  }
  Player& pl = found->second;
  Smoothing& m = pl.motion;
  wire::Pos4D target = m.target;
  if (!wire::read_position_form(r, static_cast<uint8_t>(id - wire::s2c_player_position), target) || !r.ok()) return;
  m.speed_correction =
      m.delay == 0 ? 0 : std::hypot(target.x - m.shown.x, target.y - m.shown.y) / m.delay;
  m.retarget(target);
  XServer_updatecoords(m, p_.host.platform().now_us(), tick_length_us());
  show(pl);
}

void Replicator::receive_player_position_full(eng::Reader& r) {
  auto pid = p_.connection.dec.players.read(r);
  auto target = wire::read_4d(r);
  if (!pid || !target || !r.ok()) return;
  auto found = p_.players.others.find(*pid);
  if (found == p_.players.others.end()) return;  // silently, unlike 190-253
  found->second.motion.retarget(*target);
  XServer_updatecoords(found->second.motion, p_.host.platform().now_us(), tick_length_us());
  show(found->second);
}

// -- Smoothing -------------------------------------------------------------------------

void Replicator::smooth_players() {
  const int64_t now = p_.host.platform().now_us();
  const double tick = tick_length_us();
  for (auto& [id, pl] : p_.players.others) {
    XServer_updateposition(pl.motion, tuning_.method, now, tick);
    show(pl);
  }
}

// -- Instance position -------------------------------------------------------------------

void Replicator::XServer_send_instance4d(uint16_t wire_id, const wire::Pos4D& pos) {
  wire::FrameWriter& w = p_.connection.writer;
  eng::Buffer& b = w.begin();
  b.write_u16(wire_id);
  wire::write_4d(b, pos);
  w.send(wire::c2s_instance_position);
}

}  // namespace net
