// A network client seam of the test's own: the own player, the other
// present players, the game ini, every P2P message sent and every
// instance synced.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/text.h"
#include "frontend/frontend.h"

namespace game::testing {

class FakeClient : public ClientRoutines {
 public:
  std::string self_name;
  int64_t self_id = 0;
  std::vector<std::pair<int64_t, std::string>> others;  // in order of arrival
  int64_t session = 0;
  std::map<std::string, eng::Value> ini;  // section + ">" + key
  struct Sent {
    int id;
    int64_t target;
    std::vector<eng::Value> values;
  };
  std::vector<Sent> sent;
  std::map<std::string, eng::Value> own;
  // The session list, in order: id, type, player count.
  struct Listed {
    int64_t id;
    int type, count;
  };
  std::vector<Listed> sessions;
  std::vector<int64_t> joins;
  std::vector<int> creates;
  std::vector<std::string> writes;  // "section>key=value", texts quoted
  int logouts = 0;
  // Numeric variables of the other players ("sprite_index" ...).
  std::map<std::pair<int64_t, std::string>, double> reals;
  int ping = 0;
  // Every instance synced, with the variables queued before it; the fake
  // reaches no service, so it announces nothing (the sync gives 0).
  struct Synced {
    int64_t instance;
    int kind;
    std::vector<std::pair<std::string, eng::Value>> variables;
  };
  std::vector<Synced> synced;
  std::vector<std::pair<std::string, eng::Value>> queued;
  // What a received copy's user event 12 reads.
  std::map<std::string, eng::Value> sync_variables;

  std::string cvn_self_name() const override { return self_name; }
  int64_t cvn_self_playerid() const override { return self_id; }
  void cvn_self_set(const std::string& variable, const eng::Value& v) override { own[variable] = v; }
  int cvn_other_count() const override { return static_cast<int>(others.size()); }
  int64_t cvn_other_find(int64_t index) const override {
    return index >= 0 && index < cvn_other_count() ? others[static_cast<size_t>(index)].first : 0;
  }
  int64_t cvn_other_find_by_name(const std::string& name) const override {
    for (const auto& [id, n] : others)
      if (eng::equals_nocase(n, name)) return id;
    return -1;
  }
  double cvn_other_get_real(int64_t player, const std::string& variable) const override {
    auto it = reals.find({player, variable});
    return it == reals.end() ? 0 : it->second;
  }
  std::string cvn_other_get_string(int64_t player, const std::string& variable) const override {
    if (variable != "name") return "";
    for (const auto& [id, n] : others)
      if (id == player) return n;
    return "";
  }
  void cvn_p2p_send(int id, int64_t target, const std::vector<eng::Value>& values) override {
    sent.push_back({id, target, values});
  }
  int64_t cvn_session_current_id() const override { return session; }
  void cvn_session_create(int type) override { creates.push_back(type); }
  // The answer to a join comes later, as the test's session change.
  void cvn_session_join(int64_t s) override { joins.push_back(s); }
  int cvn_session_count() const override { return static_cast<int>(sessions.size()); }
  int64_t cvn_session_id(int64_t position) const override {
    return position >= 0 && position < cvn_session_count() ? sessions[static_cast<size_t>(position)].id : -1;
  }
  const Listed* listed(int64_t id) const {
    for (const Listed& l : sessions)
      if (l.id == id) return &l;
    return nullptr;
  }
  int cvn_session_type(int64_t s) const override { return listed(s) ? listed(s)->type : -1; }
  int cvn_session_player_count(int64_t s) const override { return listed(s) ? listed(s)->count : -1; }
  eng::Value cvn_ini_game_read(const std::string& section, const std::string& key) override {
    auto it = ini.find(section + ">" + key);
    return it == ini.end() ? eng::Value("") : it->second;
  }
  void cvn_ini_game_write(const std::string& section, const std::string& key, const eng::Value& v) override {
    writes.push_back(section + ">" + key + "=" + (v.is_text() ? "'" + v.text() + "'" : v.str()));
    ini[section + ">" + key] = v;
  }
  bool cvn_ini_game_exists(const std::string& section, const std::string& key) const override {
    return ini.count(section + ">" + key) > 0;
  }
  bool cvn_info_isloggedin() const override { return self_id != 0; }
  void cvn_logout() override { ++logouts; }
  int cvn_info_ping() const override { return ping; }
  int cvn_instance_sync_var_add(const std::string& name, const eng::Value& v) override {
    queued.emplace_back(name, v);
    return 1;
  }
  int64_t cvn_instance_sync(int64_t instance, int kind) override {
    synced.push_back({instance, kind, std::move(queued)});
    queued.clear();
    return 0;
  }
  eng::Value cvn_instance_sync_variable(const std::string& name) const override {
    auto it = sync_variables.find(name);
    return it == sync_variables.end() ? eng::Value(0) : it->second;
  }
};

}  // namespace game::testing
