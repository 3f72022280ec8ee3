// The screen fixture with game sessions in the fake client's list: a host's
// sessions with every key it writes, and the browser's fields.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen_fixture.h"

namespace game::testing {

class BrowserTest : public ScreenTest {
 protected:
  // A session a host made for 10 players with 2 imposters, `count` in it.
  void put_session(int64_t id, int count, const std::string& host = "Ann") {
    client->sessions.push_back({id, session_game, count});
    for (const auto& [k, v] : std::vector<std::pair<const char*, eng::Value>>{
             {"players", 10}, {"imposters", 2}, {"private", 0}, {"inprogress", 0}, {"hostname", host},
             {"tamselcount", 0}, {"roguecount", 0}, {"gamemode", -1}, {"language", "english"}})
      set_key(id, k, v);
  }
  // One key changed, or taken out (nullopt).
  void set_key(int64_t id, const char* key, const std::optional<eng::Value>& v) {
    const std::string k = session_section(id) + ">" + key;
    if (v) client->ini[k] = *v;
    else client->ini.erase(k);
  }
  void set_count(int64_t id, int count) {
    for (auto& l : client->sessions)
      if (l.id == id) l.count = count;
  }
  JoinFields& join() {
    JoinFields* j = join_screen(rt);
    if (!j) throw std::logic_error("no session browser");
    return *j;
  }
  std::vector<int64_t> listed() {
    std::vector<int64_t> out;
    for (int r = 0; r < join().lobby_list.height(); ++r)
      out.push_back(static_cast<int64_t>(join().lobby_list.num(lobby_col::session, r)));
    return out;
  }
};

}  // namespace game::testing
