// The network client on the engine runtime.
//
//   RuntimeHost      net::Host answered from the runtime's kinds and instances
//   events           the runtime's event (the socket layer's) to the client
//   RuntimeNetwork   the sockets polled before every frame
#include "net/runtime_host.h"

namespace net {

double RuntimeHost::room_speed() { return rt_.frame_rate(); }

bool RuntimeHost::object_persistent(int kind) {
  const eng::ObjectKind* k = rt_.kind(kind);
  return k && k->persistent;
}

void RuntimeHost::make_persistent(int kind) {
  if (eng::ObjectKind* k = rt_.kind_mut(kind)) k->persistent = true;
}

std::vector<int> RuntimeHost::instances_of(int kind) {
  std::vector<int> out;
  for (eng::Instance* i : rt_.instances(kind)) out.push_back(static_cast<int>(i->id));
  return out;
}

int RuntimeHost::create_instance(int kind, double x, double y) {
  return static_cast<int>(rt_.create(kind, x, y).id);
}

void RuntimeHost::run_user_event(int instance, int n) {
  if (eng::Instance* i = rt_.find(instance)) rt_.event_user(*i, n);
}

std::string RuntimeHost::object_name(int kind) {
  const eng::ObjectKind* k = rt_.kind(kind);
  return k ? k->name : std::string();
}

eng::Value RuntimeHost::get(int instance, const std::string& field) {
  eng::Instance* i = rt_.find(instance);
  if (!i) return 0;
  if (auto v = rt_.builtin_get(*i, field)) return *v;
  return i->var(field);
}

void RuntimeHost::set(int instance, const std::string& field, const eng::Value& v) {
  eng::Instance* i = rt_.find(instance);
  if (!i || rt_.builtin_set(*i, field, v)) return;
  i->set_var(field, v);
}

// -- Commands and resources ------------------------------------------------------

void RuntimeHost::sound_play(int sound, bool loop) {
  if (mixer_) mixer_->play(sound, 0, loop);
}
void RuntimeHost::sound_stop(int sound) {
  if (mixer_) mixer_->stop(sound);
}
void RuntimeHost::sound_stop_all() {
  if (mixer_) mixer_->stop_all();
}

std::string RuntimeHost::resource_name(int kind, int index) {
  switch (kind) {
    case 0: return registry_ ? std::string(registry_->name(eng::ResourceKind::sound, index)) : "";
    case 1: {
      const eng::ObjectKind* k = index >= 0 && index <= eng::max_kind ? rt_.kind(index) : nullptr;
      return k ? k->name : "";
    }
    case 2: return room_exists(index) ? rt_.room_data(index).name : "";
    case 4: return registry_ ? std::string(registry_->sprite_name(index)) : "";
    default: return "";  // 3: scripts are not numbered here
  }
}

// The drawn sprite's facts when the renderer has them, else the table's.
std::optional<Host::SpriteMetrics> RuntimeHost::sprite_metrics(int index) {
  if (const eng::SpriteFacts* f = rt_.sprite_facts(index))
    return SpriteMetrics{f->width,    f->height,    f->xorigin,    f->yorigin,
                         f->bbox_top, f->bbox_left, f->bbox_right, f->bbox_bottom};
  const eng::SpriteInfo* s = registry_ ? registry_->sprite(index) : nullptr;
  if (!s) return std::nullopt;
  return SpriteMetrics{s->width, s->height, s->xorigin, s->yorigin, 0, 0, s->width - 1, s->height - 1};
}

// -- Events ------------------------------------------------------------------

void cvn_network(Client& client, const eng::SocketEvent& ev) { client.cvn_network(ev); }

// -- RuntimeNetwork ------------------------------------------------------------

namespace {

// The connect time-outs run on the platform's monotonic clock, so a test
// drives them with the test clock.
eng::Sockets::Clock clock_of(eng::Runtime& rt) {
  return [&rt] { return rt.platform().now_ms(); };
}

}  // namespace

RuntimeNetwork::RuntimeNetwork(eng::Runtime& rt, Toolkit& toolkit, Settings settings)
    : sockets(clock_of(rt)), host(rt), client(host, transport, toolkit, std::move(settings)) {
  poll_before_frames(rt);
}

// The socket layer's bytes become the runtime's asynchronous network
// events, delivered to the controller between frames.
void RuntimeNetwork::poll_before_frames(eng::Runtime& rt) {
  rt.add_poller([this, &rt] {
    sockets.poll([&rt](eng::SocketEvent ev) { rt.post_async_network(std::move(ev)); });
  });
}

}  // namespace net
