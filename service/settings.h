// The service's settings: defaults, the small config file and the flags.
//
//   Settings          every knob in one value, with working defaults
//   default_db_path   the database file in the user's data directory
//   load_config       "key = value" lines, '#' comments
//   parse_args        flags override the config file; --help gives usage()
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/wire.h"

namespace svc {

// What the configuration defines of the service features the game never
// calls (service/features.h): none of each by default, and no message
// defines one.
struct HighscoreListDef {
  uint32_t id = 0;
  std::string title;
  bool high = true;  // the highest score first; false: the lowest
};
struct NamedDef {
  uint32_t id = 0;
  std::string short_name, text;
};
struct LocationDef {
  uint32_t isonum = 0;
  std::string code, name, languages;
};
struct FeatureSettings {
  std::vector<HighscoreListDef> highscore_lists;
  std::vector<NamedDef> achievements, statistics;
  std::map<std::string, int32_t> data_versions;  // data update key -> version
  std::vector<int> versus_types;                 // session types that play a versus
  size_t versus_players = 2;
  int versus_seconds = 300;
  std::optional<LocationDef> location;  // sent at login only when named
  size_t max_blocks = 1024;
  size_t max_friends = 100;
  double max_chat_per_second = 5;
  // Seconds of the wall clock (Unix time); the system clock when unset.
  std::function<int64_t()> wall_seconds;
};

struct Settings {
  std::string host = "127.0.0.1";  // loopback unless told otherwise
  int port = 25500;                // 0 picks a free port (reported once bound)
  std::string db_path;             // "" keeps everything in memory
  double game_id = 0;              // the first handshake value the client sends
  double newest_version = 131;     // owns the game ini's "settings>version"

  // Password accounts and registration stay off unless configured. The two
  // login salts (salt A as base64) are the client's defaults; with accounts
  // on, the command line refuses others, as no client could log in.
  bool accounts = false;
  std::string login_salt_a{wire::default_login_salt_a_base64};
  std::string login_salt_b{wire::default_login_salt_b};
  int max_failed_logins = 5;        // then the account waits lockout_ms
  int64_t lockout_ms = 60'000;

  // Limits that keep one client from hurting the others.
  size_t max_frame = 64 * 1024;           // bytes of one frame, prefix excluded
  // Bytes waiting for one slow reader. The largest burst a good client gets
  // is its login: the whole game ini, then the replay of up to 254 hub
  // members' variables (max_variable_bytes each) and the session list.
  size_t max_queued_output = 2 << 20;
  size_t max_players = 4096;
  size_t max_ini_keys = 20'000;           // the whole game ini
  // All keys and values together, so that the game ini pushed at every
  // login stays well inside max_queued_output.
  size_t max_ini_bytes = 512 * 1024;
  // The keys outside session sections last across restarts, so they get a
  // share of their own: filling them never leaves hosts without room for
  // their session keys.
  size_t max_lasting_ini_keys = 2'000;
  size_t max_lasting_ini_bytes = 128 * 1024;
  size_t max_ini_section_keys = 64;       // one session's section
  size_t max_ini_key_bytes = 128;
  size_t max_ini_value_bytes = 1024;
  // One player's ini, pushed at each of its logins; keys and values are
  // capped as in the game ini.
  size_t max_player_ini_keys = 256;
  size_t max_player_ini_bytes = 32 * 1024;
  size_t max_variables = 256;             // own variables of one player
  // Their names and values together: every joiner gets them replayed.
  size_t max_variable_bytes = 2 * 1024;
  size_t max_globals = 256;
  size_t max_name_bytes = 255;            // variable names and tags
  int64_t ping_interval_ms = 2000;
  int64_t handshake_timeout_ms = 10'000;
  // A client answers every ping, so a player that sends nothing for this
  // long has gone without closing (a phone that lost its network); it is
  // logged out so that the others see it leave and a new host can take over.
  int64_t silence_timeout_ms = 60'000;

  // Connections. 0 sizes the cap to the descriptor limit, which the service
  // raises to its hard limit at start, less a reserve for its own files.
  size_t max_connections = 0;
  size_t max_connections_per_address = 64;
  // A connection that is not logged in is dropped after this long, counted
  // from its opening or its last logout; pings do not count as activity.
  // Long enough for a player typing a name on the login screen.
  int64_t login_timeout_ms = 600'000;

  // Rates per connection, as token buckets that hold one second's worth (a
  // minute's for logins and registrations). A game client sends at most one
  // position and a P2P message or two to each other member a frame at 60
  // frames a second, logs in once and writes a handful of lasting keys a
  // round: the defaults are well above that. Over a limit the message is dropped; a connection that
  // drops more than a bucket's worth in each of over_limit_seconds seconds
  // in a row is closed.
  double max_frames_per_second = 3000;
  double max_bytes_per_second = 512 * 1024;
  double max_logins_per_minute = 30;
  double max_registrations_per_minute = 5;
  // A meeting of twelve has each client send its vote clock to the eleven
  // others every frame: 660 a second before any vote or chat line.
  double max_p2p_per_second = 1500;
  double max_p2p_outside_per_second = 20;  // target -1, which reaches every hub
  double max_lasting_ini_writes_per_second = 20;
  // Session creates and joins: each tells every member of two sessions.
  double max_session_moves_per_minute = 60;
  int over_limit_seconds = 3;

  // Frames one connection's read may hand the relay before the loop serves
  // the others.
  size_t max_frames_per_read = 64;
  // Session lists pushed to a member at most this often (the mover's own
  // list goes with its move at once).
  int64_t list_push_interval_ms = 250;
  // Output waiting over all connections; at the budget the connections
  // with the largest queues are dropped first.
  size_t max_total_output = 256u << 20;
  // Password hashes waiting for the worker; logins and registrations over
  // this are answered as refused at once.
  size_t max_pending_hashes = 32;
  // A failed database write is logged and tried again after this long.
  int64_t store_retry_ms = 1000;

  FeatureSettings features;
};

// $XDG_DATA_HOME/airlock/service.db, else ~/.local/share/airlock/service.db.
std::string default_db_path();

// Applies "key = value" lines (keys as the long flags without dashes).
// Returns an error text, or nullopt when every line was understood.
std::optional<std::string> load_config(const std::string& text, Settings& s);

struct ParsedArgs {
  Settings settings;
  bool help = false;
  std::string error;  // non-empty: bad flag or value
};
// The repeatable definition lines (also flags of the same name), one
// definition a line: "highscore_list = ID, TITLE, high|low",
// "achievement = ID, SHORT, TEXT", "statistic = ID, SHORT, TEXT",
// "data_version = KEY, VERSION", "location = ISO, CODE, NAME, LANGUAGES",
// and "versus_types = T1, T2, ...", "versus_players = N",
// "versus_seconds = S", "max_blocks = N". False when the key is none of
// them; `bad` is set when it is one but its value is not understood.
bool apply_feature_setting(FeatureSettings& f, const std::string& key, const std::string& value, bool& bad);

// Flags: --port N, --host A, --db PATH, --game-id X, --version V,
// --config FILE, --accounts, --help, and the limits (see usage()). --config
// is read before the others, so flags always win over the file. Accounts
// with login salts other than the client's are refused.
ParsedArgs parse_args(const std::vector<std::string>& args);
std::string usage();

}  // namespace svc
