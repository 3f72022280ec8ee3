// The service steering the client: resource uploads, sound and room
// commands; the sending policy and data-update requests; and the stand-ins
// for resource replacement and file downloads, which this client does not
// offer.
//
//   uploads     resource names, sprite descriptions, the upload of a kind
//   tuning      sending policy, data update request
//   stand-ins   request_resource / request_file (fatal), sound replacement,
//               screen capture
//   received    every command becomes one action
//   actions     carried out through the Host, each only when its target exists
#include "net/client_parts.h"

namespace net {

// -- Uploads ----------------------------------------------------------------------

void Client::XServer_set_resource(int kind, int index, const std::string& name) {
  eng::Buffer& b = XServer_preparesend();
  b.write_u8(static_cast<uint8_t>(kind));
  b.write_s32(index);
  wire::write_wire_string(b, name);
  XServer_send(wire::c2s_resource_name);
}

void Client::XServer_set_resource_spritename(const std::string& name) {
  p_->features.commands.sprite_resource = name;
}

void Client::XServer_set_resource_sprite(int index, int width, int height, int xoffset, int yoffset, int bbox_top,
                                         int bbox_left, int bbox_right, int bbox_bottom) {
  eng::Buffer& b = XServer_preparesend();
  b.write_s32(index);
  wire::write_wire_string(b, p_->features.commands.sprite_resource);
  for (int v : {width, height, xoffset, yoffset, bbox_top, bbox_left, bbox_right, bbox_bottom}) b.write_s32(v);
  XServer_send(wire::c2s_sprite_resource);
}

namespace {

constexpr int resource_kind_sprites = 4;
constexpr int resource_indices = 1000;

void upload_resources(Parts& p, int kind) {
  if (kind < 0 || kind > resource_kind_sprites) return;
  for (int i = 0; i < resource_indices; ++i) {
    const std::string name = p.host.resource_name(kind, i);
    if (name.empty()) continue;
    if (kind != resource_kind_sprites) {
      p.client.XServer_set_resource(kind, i, name);
      continue;
    }
    auto m = p.host.sprite_metrics(i);
    if (!m) continue;
    p.client.XServer_set_resource_spritename(name);
    p.client.XServer_set_resource_sprite(i, m->width, m->height, m->xoffset, m->yoffset, m->bbox_top, m->bbox_left,
                                         m->bbox_right, m->bbox_bottom);
  }
}

}  // namespace

// -- Tuning ------------------------------------------------------------------------

void Client::cvn_optimize_set_sending_policy(int32_t a, int b) {
  eng::Buffer& buf = XServer_preparesend();
  buf.write_s32(a);
  buf.write_u8(static_cast<uint8_t>(b));
  XServer_send(wire::c2s_sending_policy);
}

// The answer carries no request id: matching it is the caller's business.
int32_t Client::cvn_optimize_request_data_update(int32_t a, int32_t b, const std::string& text) {
  const auto request = static_cast<int32_t>(p_->host.platform().random.integer_range(1, 2147483647));
  eng::Buffer& buf = XServer_preparesend();
  buf.write_s32(request);
  buf.write_s32(a);
  buf.write_s32(b);
  wire::write_wire_string(buf, text);
  XServer_send(wire::c2s_data_update_request);
  return request;
}

void Client::cvn_script_set_data_update_result(NumberCallback f) {
  if (!f) {
    return p_->error(
        "server_script_*: The script provided does not exist. Please make sure you haven't got a resource with "
        "the same name as the script");
  }
  p_->features.commands.data_update = std::move(f);
}

// -- Stand-ins ------------------------------------------------------------------------

// No path is built and no file requested: downloads do not exist here.
void Client::cvn_request_resource(const eng::Value& a, const eng::Value& b, const eng::Value& c, const std::string&) {
  XServer_request_file(c, "", a, b);
}

void Client::XServer_request_file(const eng::Value&, const std::string&, const eng::Value&, const eng::Value&) {
  p_->host.platform().fatal("File downloading is not supported in this edition of Corvane Server :(");
}

int Client::XServer_sound_replace(int, const std::string&, int, int) { return 1; }
int Client::XServer_sound_get_preload(int sound) const { return sound == -10 ? 1 : 0; }
void Client::XServer_screen_capture() { p_->features.commands.screen_capture = -10000; }

// -- Received ----------------------------------------------------------------------------

void receive_command(Parts& p, const wire::Frame& f, eng::Reader& r) {
  auto queue = [&](int type, PlayerId from, std::vector<eng::Value> args = {}) {
    std::vector<std::string> names(args.size());
    p.actions.push(Action{type, from, std::move(args), std::move(names)});
  };
  switch (f.id) {
    case wire::s2c_resource_request: {
      uint8_t kind = r.u8();
      if (r.ok()) queue(action_resource_list, kind);
      return;
    }
    case wire::s2c_sound: {
      int32_t sound = r.s32();
      uint8_t command = r.u8();
      // Above 2, the action type 7 + command would name an unrelated action.
      if (r.ok() && command <= 2) queue(action_sound_play + command, sound);
      return;
    }
    case wire::s2c_room_goto:
    case wire::s2c_sound_stop: {
      int32_t v = r.s32();
      if (r.ok()) queue(f.id == wire::s2c_room_goto ? action_command_room_goto : action_command_sound_stop, 0, {v});
      return;
    }
    case wire::s2c_room_next: return queue(action_command_room_next, 0);
    case wire::s2c_room_previous: return queue(action_command_room_previous, 0);
    case wire::s2c_room_restart: return queue(action_command_room_restart, 0);
    case wire::s2c_sound_stop_all: return queue(action_command_sound_stop_all, 0);
    case wire::s2c_data_update_result: {
      int32_t v = r.s32();
      if (r.ok()) queue(action_data_update_result, v);
      return;
    }
    default: return;
  }
}

// -- Actions --------------------------------------------------------------------------------

namespace {

int first_number(const Action& a) { return a.args.empty() ? 0 : static_cast<int>(a.args[0].num()); }

// Next, previous and restart go nowhere when there is no such room.
void room_step(Parts& p, int by, const char* line) {
  const int room = p.host.current_room() + by;
  if (!p.host.room_exists(room)) return;
  p.debug(std::string("Server command: ") + line);
  if (by == 0) p.host.room_restart();
  else p.host.room_goto(room);
}

}  // namespace

bool handle_command_action(Parts& p, const Action& a) {
  Host& h = p.host;
  const int sound = static_cast<int>(a.from);
  switch (a.type) {
    case action_resource_list: upload_resources(p, static_cast<int>(a.from)); return true;
    case action_sound_play:
    case action_sound_loop:
      if (h.sound_exists(sound)) h.sound_play(sound, a.type == action_sound_loop);
      return true;
    case action_sound_stop:
      if (h.sound_exists(sound)) h.sound_stop(sound);
      return true;
    case action_command_sound_stop:
      if (h.sound_exists(first_number(a))) h.sound_stop(first_number(a));
      return true;
    case action_command_sound_stop_all: h.sound_stop_all(); return true;
    case action_command_room_goto:
      if (!h.room_exists(first_number(a))) return true;
      p.debug("Server command: " + std::to_string(first_number(a)));
      h.room_goto(first_number(a));
      return true;
    case action_command_room_next: room_step(p, 1, "room_goto_next()"); return true;
    case action_command_room_previous: room_step(p, -1, "room_goto_previous()"); return true;
    case action_command_room_restart: room_step(p, 0, "room_restart()"); return true;
    case action_data_update_result:
      if (p.features.commands.data_update) p.features.commands.data_update(static_cast<double>(a.from));
      return true;
    default: return false;  // action_resource_loaded among them: never queued, answered as unknown
  }
}

}  // namespace net
