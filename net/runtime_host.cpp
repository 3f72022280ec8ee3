// The network client on the engine runtime.
//
//   RuntimeHost      net::Host answered from the runtime's kinds and instances
//   events           the socket layer's events and the runtime's, both ways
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

namespace {

eng::SocketEvent::Kind socket_kind(eng::AsyncNetwork::Kind k) {
  using K = eng::AsyncNetwork::Kind;
  return k == K::Data         ? eng::SocketEvent::Kind::Data
         : k == K::Disconnect ? eng::SocketEvent::Kind::Disconnect
                              : eng::SocketEvent::Kind::Connect;
}

}  // namespace

eng::SocketEvent to_socket_event(const eng::AsyncNetwork& ev) {
  return eng::SocketEvent{ev.socket, socket_kind(ev.kind), ev.bytes, ev.succeeded};
}

void cvn_network(Client& client, const eng::AsyncNetwork& ev) {
  client.cvn_network(ev.socket, socket_kind(ev.kind), ev.bytes, ev.succeeded);
}

namespace {

// The way in: the received bytes move, they are not copied.
eng::AsyncNetwork to_async_network(eng::SocketEvent ev) {
  using K = eng::SocketEvent::Kind;
  eng::AsyncNetwork out;
  out.socket = ev.socket;
  out.kind = ev.kind == K::Data         ? eng::AsyncNetwork::Kind::Data
             : ev.kind == K::Disconnect ? eng::AsyncNetwork::Kind::Disconnect
                                        : eng::AsyncNetwork::Kind::Connect;
  out.bytes = std::move(ev.bytes);
  out.succeeded = ev.succeeded;
  return out;
}

}  // namespace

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
    sockets.poll([&rt](eng::SocketEvent ev) { rt.post_async_network(to_async_network(std::move(ev))); });
  });
}

}  // namespace net
