// The per-frame driver: window upkeep, simple-mode publishing, the network
// step, the action loop, and the mirroring of remote players onto their
// instances.
//
//   cvn_step            the frame, in order
//   publishing          the own player's instance into own variables
//   mirroring           remote players (simple mode)
#include <utility>

#include "net/client_parts.h"

namespace net {

namespace {

// The sprite fields simple mode publishes and mirrors, in order.
constexpr const char* sprite_fields[] = {"sprite_index", "image_speed", "image_xscale", "image_yscale",
                                         "image_alpha",  "image_angle", "image_blend"};

int step_room(Parts& p) { return p.actions.room ? p.actions.room() : p.host.current_room(); }

void publish_simple_mode(Parts& p, int room) {
  Players& pl = p.players;
  pl.set_own_real("room", room);
  const int kind = p.options.own_player_kind;
  if (kind < 0) return;
  for (int inst : p.host.instances_of(kind)) {
    p.host.set(inst, "player_id", static_cast<double>(pl.own_id));
    pl.set_own_real("x", p.host.get(inst, "x").num());
    pl.set_own_real("y", p.host.get(inst, "y").num());
    if (!p.options.sync_sprite) continue;
    if (p.options.sync_imageindex) pl.set_own_real("image_index", p.host.get(inst, "image_index").num());
    for (const char* f : sprite_fields) pl.set_own_real(f, p.host.get(inst, f).num());
  }
}

}  // namespace

void Client::cvn_step() {
  Parts& p = *p_;
  p.toolkit.XWindow_totalstep();
  if (!p.options.set) return;
  const int room = step_room(p);
  if (p.options.simple_mode) publish_simple_mode(p, room);
  XServer_step(p, room);
  if (p.options.hide_login > 0) --p.options.hide_login;
  if (!p.actions.in_loop) action_loop(p);
  if (p.options.simple_mode) {
    if (p.replication) p.replication->mirror(*this, room);
    mirror_remote_players(p, room);
  }
}

// -- Mirroring ---------------------------------------------------------------------

void mirror_remote_players(Parts& p, int room) {
  const int kind = p.options.remote_player_kind;
  if (kind < 0) return;
  Host& host = p.host;
  for (int inst : host.instances_of(kind)) {
    auto found = p.players.others.find(static_cast<PlayerId>(host.get(inst, "player_id").num()));
    Player* pl = found == p.players.others.end() ? nullptr : &found->second;
    // A player the client no longer knows reads as all zeroes.
    auto real = [pl](std::string_view name) { return pl ? pl->real(name) : 0.0; };
    const double room_id = real("room");
    host.set(inst, "room_id", room_id);
    if (room_id != room) {
      // Parked out of sight until the player is in this room again.
      host.set(inst, "x", -1000);
      host.set(inst, "y", -1000);
      host.set(inst, "visible", false);
      continue;
    }
    for (const char* f : {"x", "y", "direction", "speed"}) host.set(inst, f, real(f));
    host.set(inst, "visible", true);
    if (p.options.sync_sprite) {
      // The marker is read and cleared, so image_index follows only new values.
      if (pl && std::exchange(pl->image_index_marker, false) && p.options.sync_imageindex)
        host.set(inst, "image_index", real("image_index"));
      for (const char* f : sprite_fields) {
        double v = real(f);
        const std::string_view field = f;
        if ((field == "image_xscale" || field == "image_yscale") && v == 0) v = 0.0001;
        host.set(inst, f, v);
      }
    }
    // As text whatever its kind: a "name" published as a number still names.
    auto name = pl ? pl->vars.find("name") : decltype(pl->vars)::iterator{};
    host.set(inst, "name", pl && name != pl->vars.end() ? name->second.str() : "");
  }
}

}  // namespace net
