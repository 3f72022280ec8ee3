// Highscores, achievements and statistics as the configuration defines
// them: the lists pushed at login and after a submit, the guest submit,
// and an account's reached achievements and statistic values.
//
//   lists      one list's clear and its top 100, in its order
//   submit     43 add or replace under the sender's name; 45 the guest form
//   reach/set  41 and 55; an empty one is nothing
#include <cmath>

#include "service/features.h"

namespace svc {

void Relay::send_highscore_list(Conn& to, uint32_t id) {
  const HighscoreList& l = features_->lists.at(id);
  begin(to).build().write_u32(id);
  send(to, wire::s2c_highscore_clear);
  size_t n = 0;
  for (const HighscoreEntry& e : l.entries) {
    if (n++ == highscores_pushed) break;
    eng::Buffer& b = begin(to).build();
    b.write_u32(id);
    wire::write_wire_string(b, e.name);
    b.write_f64(e.score);
    send(to, wire::s2c_highscore_entry);
  }
}

namespace {

// A list, a finite score and a known mode, or nothing is stored.
HighscoreList* submit_target(Relay::FeatureState& f, int32_t list, double score) {
  if (list < 0 || !std::isfinite(score)) return nullptr;
  auto it = f.lists.find(static_cast<uint32_t>(list));
  return it == f.lists.end() ? nullptr : &it->second;
}

}  // namespace

void Relay::on_highscore_submit(Conn& c, uint8_t id, eng::Reader& r) {
  const int32_t list = r.s32();
  std::optional<std::string> guest_name;
  if (id == wire::c2s_guest_highscore && !(guest_name = wire::read_wire_string(r))) return r.fail();
  const double score = r.f64();
  const uint8_t mode = r.u8();
  if (r.failed()) return;
  Player* p = world_.player(c.player);
  FeatureState& f = *features_;
  HighscoreList* l = submit_target(f, list, score);
  // A guest score goes only under the sender's own name.
  const bool refused = !l || mode > 1 || (guest_name && name_key(*guest_name) != name_key(p->name));
  if (guest_name) {
    begin(c).build().write_u8(refused ? 0 : 1);
    send(c, wire::s2c_guest_highscore_result);
  }
  if (refused) return refuse(c, "highscores", "list " + std::to_string(list) + ", mode " + std::to_string(mode));
  const bool replace = mode == 1;
  if (replace) f.drop_name(*l, name_key(p->name));
  const HighscoreEntry& e = f.add_entry(*l, HighscoreEntry{p->name, score, f.next_seq++});
  f.store_entry(l->def.id, e, replace);
  send_highscore_list(c, l->def.id);
}

// The client sends an empty message for a name it does not know: nothing.
void Relay::on_achievement_reach(Conn& c, uint8_t, eng::Reader& r) {
  if (r.at_end()) return;
  const uint32_t id = r.u32();
  if (r.failed()) return;
  bool known = false;
  for (const auto& d : settings_.features.achievements) known = known || d.id == id;
  if (!known) return refuse(c, "achievements", "unknown id " + std::to_string(id));
  LoginFeatures& lf = features_->logins[c.player];
  AccountData& data = lf.account ? features_->accounts[lf.key] : lf.data;
  if (data.reached.insert(id).second && lf.account) features_->store_reached(lf.key, id);
}

void Relay::on_statistic_set(Conn& c, uint8_t, eng::Reader& r) {
  if (r.at_end()) return;
  const uint32_t id = r.u32();
  const double v = r.f64();
  if (r.failed()) return;
  bool known = false;
  for (const auto& d : settings_.features.statistics) known = known || d.id == id;
  if (!known || !std::isfinite(v)) return refuse(c, "statistics", "id " + std::to_string(id));
  LoginFeatures& lf = features_->logins[c.player];
  AccountData& data = lf.account ? features_->accounts[lf.key] : lf.data;
  data.values[id] = v;
  if (lf.account) features_->store_value(lf.key, id, v);
}

}  // namespace svc
