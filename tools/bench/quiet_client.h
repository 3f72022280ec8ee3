// The client seam as the benches fake it: the own player "Me" beside
// `others` members numbered from `first_other`, logged in, in session 256,
// and quiet otherwise (nothing recorded, so a bench's loop allocates
// nothing here). A bench overrides what its members publish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"

namespace bench {

// Answers the game's questions about the network with fixed values, so game code can run in a
// bench with no connection behind it. The constructor's three numbers decide who is present; the
// other getters return constants, and the setters, sends and session calls discard their
// arguments. A derived class overrides the lookups its scene needs and inherits the rest.
class QuietClient : public game::ClientRoutines {
 public:
  QuietClient(int64_t own_id, int64_t first_other, int others)
      : own_id_(own_id), first_other_(first_other), others_(others) {}

  std::string cvn_self_name() const override { return "Me"; }
  int64_t cvn_self_playerid() const override { return own_id_; }
  void cvn_self_set(const std::string&, const eng::Value&) override {}
  int cvn_other_count() const override { return others_; }
  // Indexes run from 0 to others_ - 1, and outside that range the answer is 0. With first_other_
  // 1001 and 11 others, index 10 gives 1011 and index 11 gives 0.
  int64_t cvn_other_find(int64_t i) const override { return i >= 0 && i < others_ ? first_other_ + i : 0; }
  // No name is found here, not even "Me"; a scene that looks members up by name must override
  // this.
  int64_t cvn_other_find_by_name(const std::string&) const override { return -1; }
  double cvn_other_get_real(int64_t, const std::string&) const override { return 0; }
  std::string cvn_other_get_string(int64_t, const std::string&) const override { return ""; }
  void cvn_p2p_send(int, int64_t, const std::vector<eng::Value>&) override {}
  int64_t cvn_session_current_id() const override { return 256; }
  void cvn_session_create(int) override {}
  void cvn_session_join(int64_t) override {}
  // The list is empty although a session is current, so the lookups by index below answer -1 for
  // every index.
  int cvn_session_count() const override { return 0; }
  int64_t cvn_session_id(int64_t) const override { return -1; }
  int cvn_session_type(int64_t) const override { return -1; }
  int cvn_session_player_count(int64_t) const override { return -1; }
  eng::Value cvn_ini_game_read(const std::string&, const std::string&) override { return ""; }
  void cvn_ini_game_write(const std::string&, const std::string&, const eng::Value&) override {}
  bool cvn_ini_game_exists(const std::string&, const std::string&) const override { return false; }
  bool cvn_info_isloggedin() const override { return true; }
  void cvn_logout() override {}
  int cvn_info_ping() const override { return 0; }
  int cvn_instance_sync_var_add(const std::string&, const eng::Value&) override { return 1; }
  int64_t cvn_instance_sync(int64_t, int) override { return 0; }
  eng::Value cvn_instance_sync_variable(const std::string&) const override { return 0; }

 protected:
  // Nothing checks that own_id_ lies outside first_other_ to first_other_ + others_ - 1; an
  // overlap would give the own player and a member the same id.
  const int64_t own_id_, first_other_;
  const int others_;
};

}  // namespace bench
