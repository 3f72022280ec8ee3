// The bytes the game client and the multiplayer service both speak. One
// library, no engine in it, so both ends are the same code and cannot drift.
//
//   errors        Error codes; every writer and reader reports through them
//   message ids   the protocol's ids, both directions, and their names
//   framing       length prefix, FrameWriter (build one message, frame it),
//                 FrameReader (cut received bytes into frames), the special
//                 frame and the connection request
//   texts         wire strings and raw texts
//   typed values  the type byte, its choice by precision, write and read
//   caches        the six variable-name caches and the player-id cache, each
//                 with an encoder side (what we announced) and a decoder side
//                 (what the peer announced), one set per connection
//   records       variable records, P2P messages, the 64-bit player id
//   positions     the 64 position forms, the motion encodings, the full 4D
//                 layout and the sync message header
//   digest        SHA-512
//
// Conventions. Multi-byte fields are little-endian except the two 3-byte
// packings of positions, which are big-endian. Texts are UTF-8 counted in
// bytes. A send buffer is an eng::Buffer whose cursor marks the end of the
// bytes waiting to leave; writers append at the cursor.
//
// Readers work through the eng::Reader of one frame's payload. A reader that
// meets a damaged length, count or index fails that Reader (so nothing after
// it in the frame is read, and nothing past the frame ever is) and returns
// nullopt; received text is cut at its first zero byte and its invalid UTF-8
// repaired. Nothing in here throws and nothing holds process-wide state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/base/value.h"

namespace wire {

// ===========================================================================
// Errors
// ===========================================================================

enum class Error : uint8_t {
  none = 0,
  frame_too_large,   // a frame's length L would reach 2^28 (or the reader's limit)
  damaged_length,    // a received length prefix that no writer produces
  text_cut,          // a text above 65,535 bytes was cut on a UTF-8 boundary
                     // and written (the message is still valid)
  too_many_values,   // more than 16 P2P values
  id_out_of_range,   // a message id outside 0-255
  count_out_of_range,// a count above what its field holds
  bad_index,         // a cache index outside 2-255, or one never announced
  truncated,         // a field ends past the end of its frame
};

// A short English description for logs ("frame too large" ...).
const char* error_text(Error e);

// ===========================================================================
// Message ids
// ===========================================================================
// A message in each direction may share an id. Where the protocol gives one
// name to a range, the constant is the first id of the range.

// Client to service.
inline constexpr uint8_t c2s_connect = 1;  // special frame
inline constexpr uint8_t c2s_login = 2;
inline constexpr uint8_t c2s_own_variable = 3;
inline constexpr uint8_t c2s_global_variable = 6;
inline constexpr uint8_t c2s_team_score = 7;
inline constexpr uint8_t c2s_sync_extended = 8;
inline constexpr uint8_t c2s_sync_destroy = 9;
inline constexpr uint8_t c2s_chat = 10;
inline constexpr uint8_t c2s_chat_mode = 11;
inline constexpr uint8_t c2s_player_ini_write = 12;
inline constexpr uint8_t c2s_game_ini_write = 14;
inline constexpr uint8_t c2s_player_ini_delete = 17;
inline constexpr uint8_t c2s_game_ini_delete = 18;
inline constexpr uint8_t c2s_resource_name = 20;
inline constexpr uint8_t c2s_p2p = 22;
inline constexpr uint8_t c2s_has_account = 23;
inline constexpr uint8_t c2s_sync_once = 26;
inline constexpr uint8_t c2s_sync_once_alt = 27;
inline constexpr uint8_t c2s_sync_extended_alt = 28;
inline constexpr uint8_t c2s_sync_full = 29;
inline constexpr uint8_t c2s_sync_full_alt = 30;
inline constexpr uint8_t c2s_sprite_resource = 31;
inline constexpr uint8_t c2s_admin_kick = 32;
inline constexpr uint8_t c2s_admin_ban = 33;
inline constexpr uint8_t c2s_admin_unban = 34;
inline constexpr uint8_t c2s_achievement_reach = 41;
inline constexpr uint8_t c2s_highscore_submit = 43;
inline constexpr uint8_t c2s_guest_highscore = 45;
inline constexpr uint8_t c2s_register = 52;
inline constexpr uint8_t c2s_statistic_set = 55;
inline constexpr uint8_t c2s_friend_request = 58;
inline constexpr uint8_t c2s_instance_variable = 61;
inline constexpr uint8_t c2s_instance_position = 62;
inline constexpr uint8_t c2s_instance_handover = 63;
inline constexpr uint8_t c2s_game_version = 65;
inline constexpr uint8_t c2s_block_open = 75;
inline constexpr uint8_t c2s_block_open_locked = 76;
inline constexpr uint8_t c2s_block_close = 77;
inline constexpr uint8_t c2s_versus_end = 91;
inline constexpr uint8_t c2s_session_create = 92;
inline constexpr uint8_t c2s_session_join = 93;
inline constexpr uint8_t c2s_pong = 100;
inline constexpr uint8_t c2s_name_cache_entry = 133;  // 133 + record slot (133-138)
inline constexpr uint8_t c2s_player_cache_entry = 140;
inline constexpr uint8_t c2s_sending_policy = 143;
inline constexpr uint8_t c2s_data_update_request = 144;
inline constexpr uint8_t c2s_own_position = 190;  // 190 + position form (190-253)
inline constexpr uint8_t c2s_logout = 255;

// Service to client.
inline constexpr uint8_t s2c_accepted = 1;
inline constexpr uint8_t s2c_login_result = 2;
inline constexpr uint8_t s2c_player_variable = 3;
inline constexpr uint8_t s2c_player_position_full = 4;
inline constexpr uint8_t s2c_player_presence = 5;
inline constexpr uint8_t s2c_global_variable = 6;
inline constexpr uint8_t s2c_team_score = 7;
inline constexpr uint8_t s2c_sync_extended = 8;
inline constexpr uint8_t s2c_sync_destroy = 9;
inline constexpr uint8_t s2c_chat = 10;
inline constexpr uint8_t s2c_player_ini_value = 12;
inline constexpr uint8_t s2c_game_ini_value = 14;
inline constexpr uint8_t s2c_server_error = 16;
inline constexpr uint8_t s2c_player_ini_delete = 17;
inline constexpr uint8_t s2c_game_ini_delete = 18;
inline constexpr uint8_t s2c_versus_begin = 19;
inline constexpr uint8_t s2c_resource_request = 20;
inline constexpr uint8_t s2c_sound = 21;
inline constexpr uint8_t s2c_p2p = 22;
inline constexpr uint8_t s2c_has_account = 23;
inline constexpr uint8_t s2c_player_id = 24;
inline constexpr uint8_t s2c_sync_range = 25;
inline constexpr uint8_t s2c_sync_once = 26;
inline constexpr uint8_t s2c_sync_once_alt = 27;
inline constexpr uint8_t s2c_sync_extended_alt = 28;
inline constexpr uint8_t s2c_sync_full = 29;
inline constexpr uint8_t s2c_sync_full_alt = 30;
inline constexpr uint8_t s2c_limits = 35;
inline constexpr uint8_t s2c_achievement_def = 40;
inline constexpr uint8_t s2c_achievement_reached = 41;
inline constexpr uint8_t s2c_highscore_list = 42;
inline constexpr uint8_t s2c_highscore_entry = 43;
inline constexpr uint8_t s2c_highscore_clear = 44;
inline constexpr uint8_t s2c_guest_highscore_result = 45;
inline constexpr uint8_t s2c_friend = 46;
inline constexpr uint8_t s2c_friend_online = 47;
inline constexpr uint8_t s2c_friend_offline = 48;
inline constexpr uint8_t s2c_admin_rights = 49;
inline constexpr uint8_t s2c_guest = 50;
inline constexpr uint8_t s2c_player_admin_rights = 51;
inline constexpr uint8_t s2c_register_result = 52;
inline constexpr uint8_t s2c_master_player = 53;
inline constexpr uint8_t s2c_statistic_def = 54;
inline constexpr uint8_t s2c_statistic_value = 55;
inline constexpr uint8_t s2c_server_time = 56;
inline constexpr uint8_t s2c_friend_request_result = 58;
inline constexpr uint8_t s2c_ignored = 60;
inline constexpr uint8_t s2c_instance_variable = 61;
inline constexpr uint8_t s2c_instance_position = 62;
inline constexpr uint8_t s2c_instance_owner = 63;
inline constexpr uint8_t s2c_update_available = 65;
inline constexpr uint8_t s2c_update_none = 66;
inline constexpr uint8_t s2c_block_data = 75;
inline constexpr uint8_t s2c_block_lock = 76;
inline constexpr uint8_t s2c_room_goto = 80;
inline constexpr uint8_t s2c_room_next = 81;
inline constexpr uint8_t s2c_room_previous = 82;
inline constexpr uint8_t s2c_room_restart = 83;
inline constexpr uint8_t s2c_sound_stop = 84;
inline constexpr uint8_t s2c_sound_stop_all = 85;
inline constexpr uint8_t s2c_versus_time = 90;
inline constexpr uint8_t s2c_versus_end = 91;
inline constexpr uint8_t s2c_session_changed = 92;
inline constexpr uint8_t s2c_session_list = 94;
inline constexpr uint8_t s2c_udp_info = 97;
// The second id that the service may send and the client never reads; it
// carries the same name as 60 in the protocol.
inline constexpr uint8_t s2c_ignored_98 = 98;
inline constexpr uint8_t s2c_ping = 100;
inline constexpr uint8_t s2c_ping_high = 101;
inline constexpr uint8_t s2c_own_name = 131;
inline constexpr uint8_t s2c_location = 132;
inline constexpr uint8_t s2c_name_cache_entry = 133;  // 133 + record slot (133-138)
inline constexpr uint8_t s2c_player_cache_entry = 140;
inline constexpr uint8_t s2c_data_update_result = 144;
inline constexpr uint8_t s2c_auth_token = 145;
inline constexpr uint8_t s2c_player_position = 190;  // 190 + position form (190-253)
inline constexpr uint8_t s2c_fatal = 254;
inline constexpr uint8_t s2c_kick = 255;

inline constexpr int position_form_count = 64;
inline constexpr int record_slot_count = 6;

// True for the position messages 190-253 (both directions).
constexpr bool is_position_message(uint8_t id) { return id >= 190 && id <= 253; }
// True for the name-cache announcements 133-138 (both directions).
constexpr bool is_name_cache_entry(uint8_t id) { return id >= 133 && id <= 138; }

enum class Direction : uint8_t { to_service, to_client };

// The protocol's name of a message ("c2s_p2p", "s2c_player_position" ...),
// or "" when the id has no message in that direction. For debug output.
std::string_view message_name(Direction dir, uint8_t id);

// The login result code of s2c_login_result (after login status 0), one
// code space for both ends. 8 and 12 are service codes this service never
// sends; 13 and 24 are the client's own and never travel.
enum LoginResult : uint8_t {
  login_ok = 0,
  login_password_required = 1,
  login_no_account = 2,
  login_wrong_password = 3,
  login_server_full = 4,
  login_name_in_use = 5,
  login_already_logged_in = 6,
  login_banned_game = 7,
  login_banned_service = 8,
  login_invalid_name = 11,
  login_name_in_highscores = 12,
  login_no_server = 13,
  login_not_connected = 24,
};

// ===========================================================================
// Framing
// ===========================================================================
// Frame: length prefix L (1 + payload bytes), u8 message id, payload.
// The prefix holds L in groups of 7 bits, lowest first, each group shifted
// left by one; bit 0 is set on every byte but the last. At most 4 bytes.

// L must stay below this.
inline constexpr uint32_t max_frame_length = 1u << 28;

// Bytes of the prefix for L: 1 below 128, 2 below 16384, 3 below 2097152,
// else 4. L must be below max_frame_length.
int length_prefix_size(uint32_t length);

// Appends the prefix of L at the cursor. Refuses L >= 2^28
// (Error::frame_too_large) and then writes nothing.
Error write_length_prefix(eng::Buffer& out, uint32_t length);

// Builds one message alone and frames it into the send buffer it owns.
// Cache announcements made while the message is built go straight into the
// send buffer, so on the wire they come before the message that uses them.
//
//   eng::Buffer& b = w.begin();       // rewinds the build buffer
//   b.write_u8(...);                  // payload
//   w.send(wire::c2s_pong);           // frames it
//   sock.write(w.pending()); w.clear_pending();
class FrameWriter {
 public:
  FrameWriter();

  // Rewinds the build buffer and returns it, ready for a payload.
  eng::Buffer& begin();
  // The build buffer: the payload of the message being built (bytes up to
  // its cursor).
  eng::Buffer& build() { return build_; }
  // The send buffer: framed messages waiting (bytes up to its cursor).
  eng::Buffer& out() { return out_; }

  // Frames the build buffer's payload with the id into the send buffer.
  // Refuses an id outside 0-255 and a frame of 2^28 bytes or more; then
  // nothing is appended.
  Error send(int id);
  // The same with the special frame: u16 (payload + 1), u8 id, payload.
  // Only the connection request uses it; refuses payloads above 65,534.
  Error send_special(int id);

  // The framed bytes waiting to leave.
  std::span<const uint8_t> pending() const;
  size_t pending_size() const { return out_.tell(); }
  // After a partial send: drops the first n waiting bytes, keeps the rest.
  void drop_pending(size_t n);
  void clear_pending();

 private:
  eng::Buffer build_;
  eng::Buffer out_;
};

// Appends one complete frame (prefix, id, payload) at the cursor of out.
Error append_frame(eng::Buffer& out, int id, std::span<const uint8_t> payload);

// One frame cut from received bytes. The span points into the bytes given
// to the FrameReader and lives as long as they do.
struct Frame {
  uint8_t id = 0;
  uint32_t length = 0;                   // L of the prefix: 1 + payload bytes
  std::span<const uint8_t> payload;
  // A bounded reader over exactly this frame's payload.
  eng::Reader reader() const { return eng::Reader(payload); }
};

enum class FrameStatus : uint8_t {
  frame,       // a complete frame was returned
  incomplete,  // the rest has not arrived yet; keep it for the next read
  damaged,     // a length no writer produces or above the limit: the stream
               // cannot be resynchronised; error() says which
};

// Cuts received bytes into complete frames. Frames of length 0 (a prefix
// holding L = 0, no id) are skipped. The caller keeps the bytes from
// consumed() on for the next time.
class FrameReader {
 public:
  // max_length lets the service refuse large frames sooner than 2^28.
  explicit FrameReader(std::span<const uint8_t> bytes,
                       uint32_t max_length = max_frame_length - 1);

  FrameStatus next(Frame& out);
  // The special frame of the connection request (u16 L, id, payload).
  FrameStatus next_special(Frame& out);

  // Bytes up to the end of the last complete (or skipped) frame.
  size_t consumed() const { return pos_; }
  Error error() const { return error_; }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t max_length_;
  size_t pos_ = 0;
  Error error_ = Error::none;
};

// Reads a length prefix at the start of bytes: the status, L and the number
// of prefix bytes. A fourth byte with bit 0 set is damaged.
struct LengthPrefix {
  FrameStatus status = FrameStatus::incomplete;
  uint32_t length = 0;
  int size = 0;
};
LengthPrefix read_length_prefix(std::span<const uint8_t> bytes);

// The connection request c2s_connect (49 payload bytes in a special frame).
inline constexpr double package_version = 2.14;
struct ConnectRequest {
  double version = package_version;
  uint8_t constant = 1;
  std::array<double, 5> handshake{};  // settings of the client; the first names the game
};
void write_connect_request(eng::Buffer& payload, const ConnectRequest& req);
std::optional<ConnectRequest> read_connect_request(eng::Reader& r);
// Builds the request and frames it (special frame) into w.
Error send_connect_request(FrameWriter& w, const ConnectRequest& req);

// ===========================================================================
// Texts
// ===========================================================================

inline constexpr size_t max_wire_text = 65535;

// A wire string: u16 byte length, then the bytes. A longer text is cut on a
// UTF-8 boundary to 65,535 bytes and written; the result is Error::text_cut.
Error write_wire_string(eng::Buffer& out, std::string_view text);
// Reads a wire string; the text ends at its first zero byte, all bytes are
// consumed, and invalid UTF-8 is repaired. nullopt when the length runs past
// the frame.
std::optional<std::string> read_wire_string(eng::Reader& r);

// A raw text: the bytes alone, the length comes from elsewhere.
void write_raw_text(eng::Buffer& out, std::string_view text);
// Reads n bytes as text (cut at the first zero, repaired). n <= 0 gives "".
std::optional<std::string> read_raw_text(eng::Reader& r, size_t n);

// ===========================================================================
// Typed values
// ===========================================================================
// Type byte T:
//   128-255  small integer (T AND 127) - 64, no further bytes
//   0-119    scaled integer: vt = (T >> 3) AND 15, b = ((T >> 1) AND 3) + 1
//            bytes of magnitude R, value R / F(vt), negative when bit 0 set
//   120-123  short text of T - 120 bytes
//   124      u8 length, text;   125  u16 length, text
//   126      f32;               127  f64

inline constexpr uint8_t tv_short_text = 120;
inline constexpr uint8_t tv_text8 = 124;
inline constexpr uint8_t tv_text16 = 125;
inline constexpr uint8_t tv_f32 = 126;
inline constexpr uint8_t tv_f64 = 127;
inline constexpr uint8_t tv_small_int = 128;  // the type byte of -64

enum class TypeClass : uint8_t { small_int, scaled_int, short_text, text8, text16, f32, f64 };
TypeClass type_class(uint8_t type);

// Precisions in use.
inline constexpr double default_precision = 0.01;
inline constexpr double p2p_precision = 0.00001;

// F(vt) = (1, 2, 5)[vt mod 3] x 10^floor(vt / 3) for vt 0-14.
double divide_factor(int vt);

// The type byte of the shortest form that keeps v within the precision.
// A number that an f32 would carry with an error above the precision, and
// every non-finite number, goes as f64.
uint8_t best_way_to_send(const eng::Value& v, double precision);

// Writes the type byte chosen by best_way_to_send, then the value.
// Error::text_cut when a text had to be cut (it was still written).
Error write_value(eng::Buffer& out, const eng::Value& v, double precision);
// Writes the value bytes of class `type` without the type byte (a cached
// record). The type should come from best_way_to_send for this value.
Error write_value_as(eng::Buffer& out, const eng::Value& v, uint8_t type);

// Reads a type byte, then the value.
std::optional<eng::Value> read_value(eng::Reader& r);
// Reads the value bytes of a known class (a cached record).
std::optional<eng::Value> read_value_as(eng::Reader& r, uint8_t type);

// ===========================================================================
// Name caches and the player-id cache
// ===========================================================================
// Each side of a connection has one encoder side (the indices it announced
// to the peer) and one decoder side (the indices the peer announced to it).
// The client keeps one of each; the service keeps one of each per client.

// Record slots, each with its own variable-name cache; the announcement of
// slot s has message id 133 + s.
enum class Slot : uint8_t {
  own_variable = 0,     // messages 3
  global_variable = 1,  // messages 6
  player_ini = 2,       // messages 12
  game_ini = 3,         // messages 14
  sync_message = 4,     // messages 8, 26-30
  sync_record = 5,      // messages 61
};

inline constexpr int first_cache_index = 2;   // 0 and 1 mark uncached records
inline constexpr int cache_index_count = 254; // indices 2-255

// The announcement of a name: u8 index, wire string name, u8 type byte.
struct NameCacheEntry {
  Slot slot = Slot::own_variable;
  uint8_t index = 0;
  std::string name;
  uint8_t type = 0;
};
// Appends the complete frame (id 133 + slot) to a send buffer.
Error write_name_cache_entry(eng::Buffer& send, const NameCacheEntry& e);
// Reads the payload of a message 133-138; the slot comes from the id.
// Refuses indices 0 and 1, which stay reserved for uncached records.
std::optional<NameCacheEntry> read_name_cache_entry(uint8_t id, eng::Reader& r);

// The announcement of a player id: u8 index, u32 low half, u32 high half.
struct PlayerCacheEntry {
  uint8_t index = 0;
  int64_t id = 0;
};
Error write_player_cache_entry(eng::Buffer& send, const PlayerCacheEntry& e);
std::optional<PlayerCacheEntry> read_player_cache_entry(eng::Reader& r);

// The reuse order of the indices 2-255, least recently used first.
class ReuseOrder {
 public:
  ReuseOrder();
  // Takes the least recently used index and makes it the most recent.
  uint8_t take_oldest();
  // Makes the index the most recent; the others keep their order.
  void touch(uint8_t index);
  // The indices from least to most recently used (for tests).
  std::vector<uint8_t> order() const;

 private:
  std::array<uint8_t, 256> prev_{}, next_{};  // a ring through the sentinel 0
};

// Send side of one slot's name cache. The key is the pair (name, type byte).
// A name is sent uncached at its first sight, announced and cached at its
// second; an evicted key stays seen, so its next use announces it at once.
class NameCacheEncoder {
 public:
  // The seen-once set forgets everything when it would grow past
  // max_seen keys (the service keeps one per client, filled with names
  // other clients chose); forgotten keys simply go uncached once more.
  explicit NameCacheEncoder(Slot slot = Slot::own_variable, size_t max_seen = 1u << 16);

  Slot slot() const { return slot_; }
  // The index for (name, type): on a hit, the index; at a second sight, a
  // new index whose announcement is appended to `send`; at a first sight, 0
  // (write the record uncached).
  uint8_t use(std::string_view name, uint8_t type, eng::Buffer& send);
  // The cached index of (name, type), 0 when none; changes nothing.
  uint8_t find(std::string_view name, uint8_t type) const;
  const ReuseOrder& reuse_order() const { return order_; }

 private:
  // Keys are looked up by view, so a hit allocates nothing.
  struct KeyView {
    std::string_view name;
    uint8_t type;
  };
  struct Key {
    std::string name;
    uint8_t type;
    operator KeyView() const { return {name, type}; }
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(KeyView k) const;
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(KeyView a, KeyView b) const { return a.type == b.type && a.name == b.name; }
  };
  Slot slot_;
  size_t max_seen_;
  std::unordered_map<Key, uint8_t, KeyHash, KeyEq> index_of_;
  std::array<std::optional<Key>, 256> key_of_{};
  ReuseOrder order_;
  std::unordered_set<Key, KeyHash, KeyEq> seen_;
};

// Receive side of one slot's name cache: what the peer announced.
class NameCacheDecoder {
 public:
  NameCacheDecoder();
  void announce(uint8_t index, std::string name, uint8_t type);
  void apply(const NameCacheEntry& e) { announce(e.index, e.name, e.type); }
  const std::string& name(uint8_t index) const { return names_[index]; }
  // The type byte of an index: 125 for 0 (a text record's wire string),
  // 127 for 1 (a number record's f64), 0 for one never announced.
  uint8_t type(uint8_t index) const { return types_[index]; }
  bool announced(uint8_t index) const { return announced_[index]; }

 private:
  std::array<std::string, 256> names_;
  std::array<uint8_t, 256> types_{};
  std::array<bool, 256> announced_{};
};

// Send side of the player-id cache. Ids are announced at their first sight.
// The P2P targets 0, -1 and -2 go through it as 64-bit two's complement.
class PlayerCacheEncoder {
 public:
  // The index for id; a new id takes the least recently used index and its
  // announcement (bytes 20, 140, index, low, high) is appended to `send`.
  uint8_t use(int64_t id, eng::Buffer& send);
  // Writes the player index byte of id into the message being built.
  void write(FrameWriter& w, int64_t id) { w.build().write_u8(use(id, w.out())); }
  uint8_t find(int64_t id) const;
  const ReuseOrder& reuse_order() const { return order_; }

 private:
  std::unordered_map<int64_t, uint8_t> index_of_;
  std::array<std::optional<int64_t>, 256> id_of_{};
  ReuseOrder order_;
};

// Receive side of the player-id cache.
class PlayerCacheDecoder {
 public:
  void announce(uint8_t index, int64_t id);
  void apply(const PlayerCacheEntry& e) { announce(e.index, e.id); }
  int64_t id(uint8_t index) const { return ids_[index]; }
  bool announced(uint8_t index) const { return announced_[index]; }
  // Reads a player index byte. An index never announced gives nullopt and
  // fails the reader.
  std::optional<int64_t> read(eng::Reader& r) const;

 private:
  std::array<int64_t, 256> ids_{};
  std::array<bool, 256> announced_{};
};

// The caches of one direction of one connection.
struct EncoderCaches {
  EncoderCaches();
  std::array<NameCacheEncoder, record_slot_count> names;
  PlayerCacheEncoder players;
  NameCacheEncoder& slot(Slot s) { return names[static_cast<size_t>(s)]; }
};
struct DecoderCaches {
  std::array<NameCacheDecoder, record_slot_count> names;
  PlayerCacheDecoder players;
  NameCacheDecoder& slot(Slot s) { return names[static_cast<size_t>(s)]; }
  const NameCacheDecoder& slot(Slot s) const { return names[static_cast<size_t>(s)]; }
  // Takes a received frame 133-138 or 140 into the caches. A damaged entry
  // changes nothing; a frame of any other id gives Error::id_out_of_range.
  Error apply(const Frame& f);
};

// ===========================================================================
// Records
// ===========================================================================

// A variable record. Uncached: u8 1 (number) or 0 (text), wire string name,
// f64 or wire string value. Cached: u8 index 2-255, then the value in the
// class of the cached type byte without a type byte of its own.
// Writes into w.build(); an announcement goes to w.out() first.
Error write_variable(FrameWriter& w, NameCacheEncoder& cache, std::string_view name,
                     const eng::Value& value, double precision);

// The same with the value's type byte given instead of chosen by precision
// (a service relaying a record it read keeps the class the sender chose).
Error write_variable_as(FrameWriter& w, NameCacheEncoder& cache, std::string_view name,
                        const eng::Value& value, uint8_t type);

struct VariableRecord {
  uint8_t first_byte = 0;  // 0, 1 or the cache index
  uint8_t type = 0;        // the type byte the value was read with (125 / 127 uncached)
  std::string name;
  eng::Value value;
};
// Reads a record through the peer's announcements for its slot. A cache
// index never announced fails the reader (Error::bad_index).
std::optional<VariableRecord> read_variable(eng::Reader& r, const NameCacheDecoder& cache);

// A 64-bit player id as u32 low half, u32 high half (s2c_player_id).
void write_player_id(eng::Buffer& out, int64_t id);
std::optional<int64_t> read_player_id(eng::Reader& r);

// P2P messages (c2s_p2p / s2c_p2p, id 22): player index byte of the target
// (sent) or the sender (received), u8 message id, u8 count, typed values at
// precision 0.00001.
inline constexpr int max_p2p_values = 16;
struct P2PMessage {
  int64_t peer = 0;  // target when sent, sender when received
  uint8_t id = 0;
  std::vector<eng::Value> values;
  std::vector<uint8_t> types;  // when read: the type byte of each value
};
// Builds and frames one c2s_p2p (or, for the service, s2c_p2p with the
// sender as peer). Refuses more than 16 values and an id outside 0-255
// before anything is written.
Error send_p2p(FrameWriter& w, PlayerCacheEncoder& players, int64_t peer, int id,
               std::span<const eng::Value> values, uint8_t message = c2s_p2p);
// The two halves of send_p2p, for a service that relays one message to
// many: the part after the player index byte (u8 id, u8 count, values) is
// encoded once, and framed behind each recipient's index for the sender.
// write_p2p_body refuses what send_p2p refuses, before writing anything.
Error write_p2p_body(eng::Buffer& out, int id, std::span<const eng::Value> values);
Error send_p2p_body(FrameWriter& w, PlayerCacheEncoder& players, int64_t peer, std::span<const uint8_t> body,
                    uint8_t message);
// Reads the payload of a message 22. The count may go up to 255.
std::optional<P2PMessage> read_p2p(eng::Reader& r, const PlayerCacheDecoder& players);

// ===========================================================================
// Positions
// ===========================================================================
// x, y in room pixels, speed in pixels per frame, direction in degrees
// counter-clockwise with y growing downward.

struct Pos4D {
  double x = 0, y = 0, speed = 0, direction = 0;
  bool operator==(const Pos4D&) const = default;
};

// Dirty bits: the parts of the own position changed since the last send.
inline constexpr unsigned dirty_x = 1, dirty_y = 2, dirty_speed = 4, dirty_direction = 8;
inline constexpr unsigned dirty_all = 15;

// Motion byte: low nibble speed + 8, high nibble direction / 22.5.
// The direction is normalised into [0, 360), the speed clamped to -8..7.
uint8_t encode_motion_byte(double speed, double direction);
void decode_motion_byte(uint8_t b, double& speed, double& direction);

// Packed motion bytes: d = direction x 11, s = (speed + 25.6) x 80, 12 bits
// each, v = d + s x 4096 as 3 bytes big-endian. The direction is
// normalised into [0, 360), the speed clamped to -25.6..25.5875.
uint32_t encode_packed_motion(double speed, double direction);
void decode_packed_motion(uint32_t v, double& speed, double& direction);
void write_packed_motion(eng::Buffer& out, double speed, double direction);
bool read_packed_motion(eng::Reader& r, double& speed, double& direction);

// Direction-only byte: 256 steps per turn. Speed-only byte: (speed + 16) x 8,
// the speed clamped to -16..15.875.
uint8_t encode_direction_byte(double direction);
double decode_direction_byte(uint8_t b);
uint8_t encode_speed_byte(double speed);
double decode_speed_byte(uint8_t b);

// Chooses the shortest position form for the dirty parts of p, appends its
// payload to out and returns the form (0-63); the message id is 190 + form.
// Coordinates are clamped to the field they go into.
uint8_t write_position_form(eng::Buffer& out, unsigned dirty, const Pos4D& p);
// Reads the payload of form `form` into target: parts that are not sent keep
// their values; the motion part is read only when bytes remain in r.
bool read_position_form(eng::Reader& r, uint8_t form, Pos4D& target);

// Full 4D layout: s32 x, s32 y, packed motion bytes (11 bytes).
void write_4d(eng::Buffer& out, const Pos4D& p);
std::optional<Pos4D> read_4d(eng::Reader& r);

// The head of a sync message (8, 26-30), after the sender's player index
// byte on the inbound side: u16 wire id (not for the once kinds 26 and 27),
// u8 flags, object index (u8, or u32 with flag 0x08), x and y by flags
// bits 7-4, motion byte or packed motion bytes (flag 0x04), and the variable
// count (in flag bits 1-0, or a u8 after the motion part when 3 or more).
// The variable records (slot 4) follow.
struct SyncHeader {
  uint16_t wire_id = 0;
  uint32_t object_index = 0;
  Pos4D pos;
  int variable_count = 0;  // 0-255
};
// Refuses a variable count outside 0-255 (Error::count_out_of_range) and
// then writes nothing. with_wire_id is false for 26 and 27.
Error write_sync_header(eng::Buffer& out, const SyncHeader& h, bool with_wire_id);
std::optional<SyncHeader> read_sync_header(eng::Reader& r, bool with_wire_id);

// ===========================================================================
// Digest
// ===========================================================================

// The login salts of the password digests (salt A as base64). A password
// login proves the password only where client and service hold the same
// ones, so these are the defaults of both.
inline constexpr std::string_view default_login_salt_a_base64 =
    "QWlybG9jayBsb2dpbiBzYWx0IEEgLSBrZXB0IGluIHN0ZXAgd2l0aCB0aGUgc2VydmljZSdzIG93biBzZXR0aW5nLg==";
inline constexpr std::string_view default_login_salt_b =
    "Q2x1ZGdpbmdTYWx0QnJlYWRDcnVtYnNGb3JUaGVTZWNvbmREaWdlc3RPZlRoZVBhc3N3b3JkTG9naW5"
    "PZkFpcmxvY2tXaGljaFRoZVNlcnZpY2VNdXN0QWxzb0hvbGRUb0NoZWNrUGFzc3dvcmRzMDEyMzQ1Njc4Q";

using Sha512Digest = std::array<uint8_t, 64>;
// SHA-512 of bytes as FIPS 180-4 defines it.
Sha512Digest sha512(std::span<const uint8_t> bytes);
// SHA-512 of a text's UTF-8 bytes as 128 lowercase hexadecimal digits; for
// ASCII this is the standard's digest of the text.
std::string sha512_hex(std::string_view text);

}  // namespace wire
