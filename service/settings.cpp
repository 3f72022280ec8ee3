// Settings: the data directory default, the config file and the flags.
//
//   default_db_path  XDG rules
//   apply            one named setting from text (shared by file and flags)
//   load_config      the file's lines
//   parse_args       the command line
#include "service/settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/text.h"
#include "engine/base/value.h"

namespace svc {

// Turns config file text and command-line flags into one Settings value. Both end in apply, which
// matches a key, checks the value and writes the field; for a plain field a later write replaces
// an earlier one, so the order of calls decides who wins. parse_args sets the default database
// path, sends --config files through load_config, then applies the flags. The first bad entry
// stops the work with an error text. Empty environment variables count as unset here, and without
// a home the path starts at the current directory.
std::string default_db_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/airlock/service.db";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/airlock/service.db";
}

namespace {

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The return value tells whether the word was understood; the answer goes to out, which is left
// alone for an unknown word.
bool parse_bool(const std::string& v, bool& out) {
  std::string l = eng::to_lower(v);
  if (l == "1" || l == "on" || l == "yes" || l == "true") { out = true; return true; }
  if (l == "0" || l == "off" || l == "no" || l == "false") { out = false; return true; }
  return false;
}

// The numeric limits, by their long names (also written with '_').
struct Limit {
  const char* name;
  double least;
  void (*set)(Settings&, double);
};
// The setters convert the user's unit to the field's: login-timeout 1.5 becomes 1500 ms,
// max-total-output-mb 2 becomes 2097152 bytes. Only max-connections accepts 0, since there it asks
// for a cap taken from the descriptor limit.
const Limit kLimits[] = {
    {"max-players", 1, [](Settings& s, double v) { s.max_players = static_cast<size_t>(v); }},
    {"max-connections", 0, [](Settings& s, double v) { s.max_connections = static_cast<size_t>(v); }},
    {"max-connections-per-address", 1,
     [](Settings& s, double v) { s.max_connections_per_address = static_cast<size_t>(v); }},
    {"login-timeout", 1, [](Settings& s, double v) { s.login_timeout_ms = static_cast<int64_t>(v * 1000); }},
    {"silence-timeout", 1, [](Settings& s, double v) { s.silence_timeout_ms = static_cast<int64_t>(v * 1000); }},
    {"max-frames-per-second", 1, [](Settings& s, double v) { s.max_frames_per_second = v; }},
    {"max-bytes-per-second", 1024, [](Settings& s, double v) { s.max_bytes_per_second = v; }},
    {"max-logins-per-minute", 1, [](Settings& s, double v) { s.max_logins_per_minute = v; }},
    {"max-registrations-per-minute", 1, [](Settings& s, double v) { s.max_registrations_per_minute = v; }},
    {"max-p2p-per-second", 1, [](Settings& s, double v) { s.max_p2p_per_second = v; }},
    {"max-p2p-outside-per-second", 1, [](Settings& s, double v) { s.max_p2p_outside_per_second = v; }},
    {"max-lasting-ini-writes-per-second", 1,
     [](Settings& s, double v) { s.max_lasting_ini_writes_per_second = v; }},
    {"max-session-moves-per-minute", 1, [](Settings& s, double v) { s.max_session_moves_per_minute = v; }},
    {"max-total-output-mb", 1, [](Settings& s, double v) { s.max_total_output = static_cast<size_t>(v * (1 << 20)); }},
};

// The table holds only dashed names, so 'max_players' is looked up as 'max-players'. Null means
// that no limit has this name.
const Limit* find_limit(const std::string& key) {
  std::string dashed = key;
  std::replace(dashed.begin(), dashed.end(), '_', '-');
  for (const Limit& l : kLimits)
    if (dashed == l.name) return &l;
  return nullptr;
}

// One setting by its long name; false when the name or value is bad.
bool apply(Settings& s, const std::string& key, const std::string& value) {
  auto num = eng::parse_number(value);
  if (key == "port") {
    // The range test comes first, so the cast is made on a value that fits; the cast then shows up
    // fractions, as 80.5 becomes 80 and is refused.
    if (!num || *num < 0 || *num > 65535 || *num != static_cast<int>(*num)) return false;
    s.port = static_cast<int>(*num);
  } else if (key == "host") {
    if (value.empty()) return false;
    s.host = value;
  } else if (key == "db") {
    s.db_path = value;
  } else if (key == "game-id" || key == "game_id") {
    if (!num) return false;
    s.game_id = *num;
  } else if (key == "version") {
    if (!num) return false;
    s.newest_version = *num;
  } else if (key == "accounts") {
    return parse_bool(value, s.accounts);
  } else if (key == "login-salt-a" || key == "login_salt_a") {
    s.login_salt_a = value;
  } else if (key == "login-salt-b" || key == "login_salt_b") {
    s.login_salt_b = value;
  } else if (bool bad = false; apply_feature_setting(s.features, key, value, bad)) {
    // The key is a feature's own here, so a bad value ends the search; had the call returned
    // false, the key would have gone on to the limits below.
    return !bad;
  } else if (auto* limit = find_limit(key)) {
    if (!num || *num < limit->least) return false;
    limit->set(s, *num);
  } else {
    return false;
  }
  return true;
}

// The client sends digests made with its own salts; a service holding other
// ones would refuse every password however right it was.
std::string salts_error(const Settings& s) {
  const char* differs = s.login_salt_a != wire::default_login_salt_a_base64 ? "login-salt-a"
                        : s.login_salt_b != wire::default_login_salt_b     ? "login-salt-b"
                                                                           : nullptr;
  if (!differs) return "";
  return std::string("accounts need the game client's login salts, but ") + differs +
         " differs from the client's; no password login could succeed";
}

}  // namespace

std::optional<std::string> load_config(const std::string& text, Settings& s) {
  std::istringstream in(text);
  std::string line;
  // Blank lines and comments count too, so the number in an error matches the one an editor shows.
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string t = trim(line);
    // '#' starts a comment only at the front of the trimmed line; 'host = a # b' gives the value
    // 'a # b'.
    if (t.empty() || t[0] == '#') continue;
    // The first '=' splits the line, so a base64 value keeps its padding: 'login-salt-a = abc='
    // gives 'abc='.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return "config line " + std::to_string(n) + ": expected key = value";
    std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
    if (!apply(s, key, value)) return "config line " + std::to_string(n) + ": bad setting '" + key + "'";
  }
  return std::nullopt;
}

ParsedArgs parse_args(const std::vector<std::string>& args) {
  ParsedArgs r;
  r.settings.db_path = default_db_path();
  // The file first, so that flags given next to it win.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    // Several files are read in the order given. A --config at the very end has no file name; the
    // loop bound passes it by and the second pass reports the missing value.
    if (args[i] != "--config") continue;
    std::ifstream f(args[i + 1]);
    if (!f) { r.error = "cannot read config file " + args[i + 1]; return r; }
    std::stringstream ss;
    ss << f.rdbuf();
    if (auto e = load_config(ss.str(), r.settings)) { r.error = *e; return r; }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") { r.help = true; continue; }
    // Taken here because it needs no value; further down it would swallow the next argument.
    // '--accounts=off' does not match and reaches parse_bool through apply.
    if (a == "--accounts") { r.settings.accounts = true; continue; }
    if (a.rfind("--", 0) != 0) { r.error = "unexpected argument " + a; return r; }
    std::string key = a.substr(2), value;
    size_t eq = key.find('=');
    if (eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      r.error = "missing value for " + a;
      return r;
    }
    if (key == "config") continue;
    if (!apply(r.settings, key, value)) { r.error = "bad value for --" + key; return r; }
  }
  // Checked once everything is applied, so accounts and salts may come in any order and from
  // either source. No earlier error is overwritten, as each of them returned at once.
  if (r.settings.accounts) r.error = salts_error(r.settings);
  return r;
}

// The database path shown is worked out for the current user; the other defaults are plain text to
// be kept in step with settings.h.
std::string usage() {
  return "usage: corvane-service [options]\n"
         "  --port N         TCP port (default 25500; 0 picks a free one)\n"
         "  --host ADDR      address to listen on (default 127.0.0.1)\n"
         "  --db PATH        database file (default " + default_db_path() + ";\n"
         "                   an empty path keeps everything in memory)\n"
         "  --game-id X      the game id clients must name (default 0)\n"
         "  --version V      the newest game version (default 131)\n"
         "  --accounts       offer password accounts and registration\n"
         "  --login-salt-a S, --login-salt-b S   the clients' login salts (A as\n"
         "                   base64; accounts need the game client's own)\n"
         "  --max-players N  logged-in players at most (default 4096)\n"
         "  --max-connections N            (default 0: from the descriptor limit)\n"
         "  --max-connections-per-address N (default 64)\n"
         "  --login-timeout SECONDS        a connection not logged in (default 600)\n"
         "  --silence-timeout SECONDS      a player that sends nothing (default 60)\n"
         "  --max-frames-per-second N, --max-bytes-per-second N,\n"
         "  --max-logins-per-minute N, --max-registrations-per-minute N,\n"
         "  --max-p2p-per-second N, --max-p2p-outside-per-second N,\n"
         "  --max-lasting-ini-writes-per-second N,\n"
         "  --max-session-moves-per-minute N        rates per connection\n"
         "  --max-total-output-mb N        output waiting over all connections\n"
         "  --config FILE    read 'key = value' settings (flags win)\n"
         "  --help           this text\n";
}

}  // namespace svc
