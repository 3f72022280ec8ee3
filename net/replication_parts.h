// The client's replication, private to net/: the own position with its
// skip test and tuning, and the instance sync records. One Replicator is a
// member of the client's Parts and is plugged in as its net::Replication.
//
//   Tuning        tick length, smoothing method, max skip
//   SentPosition  what the last own-position send carried
//   SyncVariable  a synced variable's value and precision
//   SyncRecord    one extended or full synced instance
//   SyncSlot      one queued variable of the next announcement
//   Replicator    the plug-in: positions (positions.cpp), instance sync
//                 (instance_sync.cpp), the message and action routing
//                 (replicator.cpp)
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/net.h"
#include "net/smoothing.h"

namespace net {

struct Tuning {
  double tick_length_us = 0;  // 0: one frame at the room speed
  int method = smooth_dead_reckoning;
  int max_skip = 3;
};

struct SentPosition {
  wire::Pos4D previous;
  int skips_left = 0;
};

struct SyncVariable {
  eng::Value value;
  double precision = wire::default_precision;
};

struct SyncRecord {
  int64_t sync_id = 0;
  int instance = 0;  // 0 until the received copy is linked
  wire::Pos4D pos;   // the latest position this client set
  Smoothing motion;
  bool full = false;
  PlayerId owner = 0;
  bool has_moved = false;
  std::vector<std::string> variable_changed;  // in order, with repeats
  std::vector<std::string> variable_names;    // in order of first appearance
  std::map<std::string, SyncVariable, std::less<>> vars;  // "room" among them
  uint16_t wire_id() const { return static_cast<uint16_t>(sync_id - sync_id_base); }
  static constexpr int64_t sync_id_base = 1000000;
};

struct SyncSlot {
  std::string name;
  eng::Value value;
  double precision = wire::default_precision;
};

class Replicator : public Replication {
 public:
  explicit Replicator(Client::Parts& p) : p_(p) {}

  // -- Replication ----------------------------------------------------------
  bool receive(Client& c, uint8_t id, eng::Reader& payload) override;
  void send(Client& c, int room) override;
  void smooth(Client& c) override;
  void mirror(Client& c, int room) override;
  void clear(Client& c) override;
  bool handle_action(Client& c, const Action& a) override;
  // A new initialisation: tuning, the sent position and every record.
  void reset();

  // -- Positions (positions.cpp) -------------------------------------------
  void cvn_optimize_set_sendspeed(int preset);
  void cvn_optimize_set_spc(int method) { tuning_.method = method; }
  void cvn_optimize_set_max_skip(int n) { tuning_.max_skip = n; }
  const Tuning& tuning() const { return tuning_; }
  double tick_length_us() const;
  void send_own_position();
  void receive_player_position(uint8_t id, eng::Reader& r);
  void receive_player_position_full(eng::Reader& r);
  void smooth_players();
  void XServer_send_instance4d(uint16_t wire_id, const wire::Pos4D& p);

  // -- Instance sync (instance_sync.cpp) -------------------------------------
  int cvn_instance_sync_var_add(const eng::Value& name, const eng::Value& v, double precision);
  int64_t cvn_instance_sync(const eng::Value& instance, const eng::Value& kind,
                            const std::vector<std::string>& builtins);
  SyncRecord* XServer_instance_find(double instance_or_sync_id);
  const SyncRecord* XServer_instance_find(double instance_or_sync_id) const;
  int cvn_instance_set(double id, const std::string& name, const eng::Value& v);
  int cvn_instance_sync_destroy(double id);
  int cvn_instance_sync_destroy_silent(double id);
  void cvn_instance_handover(double id);
  void cvn_instance_handover_all();
  void XServer_instance4d(int64_t sync_id, const wire::Pos4D& p);
  int XServer_gainSyncID();
  int XServer_linksync(int instance, int64_t sync_id);
  void XServer_clear_instances();
  const std::vector<int64_t>& ids() const { return ids_; }
  const SyncRecord* record(int64_t sync_id) const;
  // The variables of the announcement whose user event 12 runs now.
  const std::vector<SyncSlot>& variable_map() const { return variable_map_; }
  uint16_t range_start() const { return range_start_; }

  void receive_sync(uint8_t id, eng::Reader& r);
  void receive_instance_variable(eng::Reader& r);
  void receive_instance_position(eng::Reader& r);
  void receive_instance_owner(eng::Reader& r);
  void receive_sync_destroy(eng::Reader& r);
  void receive_sync_range(eng::Reader& r);
  void send_sync_records();
  void create_copy(const Action& a);
  void mirror_synced(int room);

 private:
  SyncRecord& add_record(SyncRecord r);
  void remove_record(int64_t sync_id);
  void queue_destroy(int64_t sync_id);
  void send_sync(int kind, bool alt, uint32_t object, int64_t sync_id, const wire::Pos4D& pos, int room);
  void empty_queue();
  void run_user_event_12(int instance, PlayerId owner);

  Client::Parts& p_;
  Tuning tuning_;
  SentPosition sent_;
  std::map<int64_t, SyncRecord> records_;
  std::vector<int64_t> ids_;            // creation order
  std::map<int, int64_t> instance_map_;  // linked instance -> sync id
  std::vector<SyncSlot> slots_;          // the queue of the next announcement
  std::vector<SyncSlot> variable_map_;
  uint16_t range_start_ = 0, range_max_ = 0;
  int range_position_ = 0;
};

}  // namespace net
