#include "net/runtime_host.h"

namespace net {

double RuntimeHost::room_speed() {
  return rt_.room() >= 0 ? rt_.room_data(rt_.room()).speed : 60;
}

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

eng::SocketEvent to_socket_event(const eng::AsyncNetwork& ev) {
  using K = eng::AsyncNetwork::Kind;
  eng::SocketEvent out;
  out.socket = ev.socket;
  out.kind = ev.kind == K::Data         ? eng::SocketEvent::Kind::Data
             : ev.kind == K::Disconnect ? eng::SocketEvent::Kind::Disconnect
                                        : eng::SocketEvent::Kind::Connect;
  out.bytes = ev.bytes;
  return out;
}

RuntimeNetwork::RuntimeNetwork(eng::Runtime& rt, Toolkit& toolkit, Settings settings)
    : host(rt), client(host, transport, toolkit, std::move(settings)) {
  rt.add_poller([this, &rt] {
    sockets.poll([&rt](eng::SocketEvent ev) {
      using K = eng::SocketEvent::Kind;
      eng::AsyncNetwork out;
      out.socket = ev.socket;
      out.kind = ev.kind == K::Data         ? eng::AsyncNetwork::Kind::Data
                 : ev.kind == K::Disconnect ? eng::AsyncNetwork::Kind::Disconnect
                                            : eng::AsyncNetwork::Kind::Connect;
      out.bytes = std::move(ev.bytes);
      rt.post_async_network(std::move(out));
    });
  });
}

}  // namespace net
