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

RuntimeNetwork::RuntimeNetwork(eng::Runtime& rt, Settings settings)
    : sockets(clock_of(rt)),
      host(rt),
      standin(std::make_unique<ToolkitStandIn>(rt.frame_rate())),
      client(host, transport, *standin, std::move(settings)) {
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
