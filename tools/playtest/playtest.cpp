// playtest: a scripted online game of N processes on loopback.
//
//   options    --players N, --seed S, --service HOST:PORT, --fault KIND,
//              --goal, --keep, --frames; ./play.sh --playtest N [SEED]
//   scripts    one per player from the seed: the screens' keys and touch
//              rectangles, then walking at random
//   processes  corvane-service on a free port (unless --service), then N
//              airlock --headless --realtime --no-raster processes, each
//              with its own data folder, script and report; the fault on
//              its cue
//   verdict    per client the rooms reached, kills, meetings, outcome and
//              statistics written; exit 0 only when every client got there
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/ini.h"
#include "tools/playtest/flows.h"
#include "tools/playtest/proxy.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

const char* const names[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jo", "Kim", "Lu"};

// Options -------------------------------------------------------------------------

enum class Fault { none, cut, restart, stall };
enum class Goal { lobby, end };
// Infected: the clock ends the round whatever the deal. Chosen sides (from
// 5 players): the last to join picks the imposter's side, the others crew.
enum class Mode { infected, chosen };

struct Options {
  int players = 4;
  uint64_t seed = 1;
  std::string service;  // HOST:PORT; empty: start our own
  Fault fault = Fault::none;
  Goal goal = Goal::end;
  std::optional<Mode> mode;  // unset: infected below 5 players, chosen sides from 5
  bool keep = false;
  int frames = 0;  // 0: as long as the goal needs
};

const char* usage =
    "usage: playtest [--players N] [--seed S] [--service HOST:PORT]\n"
    "                [--fault cut|restart|stall] [--goal lobby|end]\n"
    "                [--mode infected|chosen] [--keep]\n"
    "       playtest N [SEED]\n"
    "  Plays one scripted online game: starts corvane-service on a free\n"
    "  loopback port (unless --service), writes one script per player from\n"
    "  the seed and runs N 'airlock --headless --realtime --no-raster'\n"
    "  processes, each with its own data folder. Prints per client the\n"
    "  rooms reached, kills, meetings, outcome and statistics written.\n"
    "  --players N   4 to 12 (default 4)\n"
    "  --goal end    the host starts the round, which the scripts play to\n"
    "                its end; every client reaches the end screen and comes\n"
    "                back to the lobby (default); lobby: every client in one\n"
    "                lobby, no round\n"
    "  --mode infected  the infected mode: the clock ends the round\n"
    "                (the default below 5 players)\n"
    "  --mode chosen    chosen sides: the last to join is the imposter and\n"
    "                the others vote it out (the default from 5 players)\n"
    "  --fault cut   the last client's connection is cut in the round\n"
    "  --fault restart  the service is stopped and started again on its\n"
    "                database while everyone is on the end screen\n"
    "  --fault stall    the last client stops in the round until the service\n"
    "                drops it\n"
    "  --keep        keep the folder with the scripts, reports and data\n"
    "Exit 0 only when every client reached the goal and every save file holds\n"
    "what the game writes.\n";

std::optional<long> whole(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end) return std::nullopt;
  return v;
}

std::optional<Options> parse(int argc, char** argv, std::string& error) {
  Options o;
  std::vector<std::string> a(argv + 1, argv + argc);
  std::vector<std::string> positional;
  for (size_t i = 0; i < a.size(); ++i) {
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= a.size()) return std::nullopt;
      return a[++i];
    };
    const std::string& f = a[i];
    if (f == "--help" || f == "-h") {
      std::cout << usage;
      std::exit(0);
    } else if (f == "--keep") {
      o.keep = true;
    } else if (f == "--players" || f == "--seed" || f == "--service" || f == "--fault" || f == "--goal" ||
               f == "--mode" || f == "--frames") {
      auto v = value();
      if (!v) return error = f + " needs a value", std::nullopt;
      if (f == "--players") positional.insert(positional.begin(), *v);
      else if (f == "--seed" && whole(*v) && *whole(*v) >= 0) o.seed = static_cast<uint64_t>(*whole(*v));
      else if (f == "--service") o.service = *v;
      else if (f == "--frames" && whole(*v) && *whole(*v) > 0) o.frames = static_cast<int>(*whole(*v));
      else if (f == "--fault" && *v == "cut") o.fault = Fault::cut;
      else if (f == "--fault" && *v == "restart") o.fault = Fault::restart;
      else if (f == "--fault" && *v == "stall") o.fault = Fault::stall;
      else if (f == "--goal" && *v == "lobby") o.goal = Goal::lobby;
      else if (f == "--goal" && *v == "end") o.goal = Goal::end;
      else if (f == "--mode" && *v == "infected") o.mode = Mode::infected;
      else if (f == "--mode" && *v == "chosen") o.mode = Mode::chosen;
      else return error = "bad value for " + f + ": " + *v, std::nullopt;
    } else if (f.rfind("--", 0) == 0) {
      return error = "unknown argument " + f, std::nullopt;
    } else {
      positional.push_back(f);
    }
  }
  if (positional.size() > 2) return error = "too many arguments", std::nullopt;
  if (!positional.empty()) {
    auto n = whole(positional[0]);
    if (!n || *n < 4 || *n > 12) return error = "the players must be 4 to 12, not " + positional[0], std::nullopt;
    o.players = static_cast<int>(*n);
  }
  if (positional.size() == 2) {
    auto s = whole(positional[1]);
    if (!s || *s < 0) return error = "the seed must be a whole number, not " + positional[1], std::nullopt;
    o.seed = static_cast<uint64_t>(*s);
  }
  if (!o.mode) o.mode = o.players < 5 ? Mode::infected : Mode::chosen;
  // The start rules want three crew and the imposter besides the host.
  if (*o.mode == Mode::chosen && o.players < 5) return error = "chosen sides needs 5 players or more", std::nullopt;
  return o;
}

// Scripts ---------------------------------------------------------------------------

// When each phase begins, in frames of every process (all started together,
// each at 60 frames a second). The joiners tap the browser's row well after
// the host has hosted, since a slow start-up delays one process's frames.
constexpr int online_at = 30, login_at = 45, mode_at = 150, rows_at = 360, row_gap = 12;

// A stalled client is dropped after this many seconds of silence; it is
// stopped a little longer, and the others play on meanwhile.
constexpr int stall_silence_s = 5, stall_s = stall_silence_s + 3;

// The lobby goal: everyone in, then walking; the fault once everyone is in.
int lobby_frames(const Options& o) { return rows_at + row_gap * o.players + 360; }
int lobby_fault_at(const Options& o) { return lobby_frames(o) - 120; }

// The whole game, as the scripts are written ahead. Every phase is timed
// generously and every press in it repeated where a repeat does nothing
// once it has worked: the host's Start (the start rules keep it off until
// the session is full; in chosen sides the imposter joins last, so its
// arrival completes the sides), the votes (repeated through the round, so
// a meeting is voted in whenever it opens) and play again.
struct Timeline {
  int imposter_row;  // chosen sides: the imposter's browser tap, after every crew
  int start_from;    // the host's first Start
  int start_tries;   // ... and how many, 120 frames apart
  int round_from;    // the earliest round: the countdown and the fade after the first Start
  int act_until;     // infected: the act key only until then (each infection gives two more minutes)
  int fault_at;      // a cut or a stall, 15 s into the earliest round
  int votes_until;   // the round is decided by then, however late it began
  int again_from;    // play again, joiners; the host 300 frames later
  int rehost_at;     // chosen sides, and after a restart: the mode screen again
};

constexpr int round_clock = 120 * 61;  // two minutes of 61-frame clock seconds

// The client a cut or a stall hits: the last to join (in chosen sides the
// imposter, whose going decides the round for the others at once).
int faulty_client(const Options& o) { return o.fault == Fault::cut || o.fault == Fault::stall ? o.players - 1 : -1; }

Timeline timeline(const Options& o) {
  Timeline t{};
  const int crew_in = rows_at + row_gap * o.players + 120;
  t.imposter_row = crew_in + 240;
  t.start_from = (*o.mode == Mode::chosen ? t.imposter_row : crew_in) + 120;
  t.start_tries = 6;
  t.round_from = t.start_from + 300 + 60;
  t.act_until = t.round_from + 600;
  t.fault_at = t.round_from + 900;
  const int late_start = 120 * t.start_tries, late_infection = *o.mode == Mode::infected ? 600 : 0;
  // The meeting (or the infected clock's end), then its votes, reveal and
  // outcome; or the imposter's going, noticed at once when it is cut and
  // once the service has dropped it when it stalls.
  if (*o.mode == Mode::chosen && faulty_client(o) >= 0)
    t.votes_until = t.fault_at + late_start + (o.fault == Fault::stall ? stall_s * 60 : 0) + 900;
  else
    t.votes_until = t.round_from + round_clock + late_start + late_infection + 1200;
  t.again_from = t.votes_until + 60;
  t.rehost_at = t.again_from + 300 + 600 + 60;
  return t;
}

// The frames every process runs: to its script's last line and 6 s more,
// the scripts' latest.
int run_frames(const Options& o, const std::vector<std::string>& scripts) {
  if (o.frames) return o.frames;
  if (o.goal == Goal::lobby) {
    const int again = o.fault == Fault::cut ? 600 : o.fault == Fault::restart ? 900 : o.fault == Fault::stall ? 1000 : 0;
    return lobby_frames(o) + again + (o.fault == Fault::stall ? stall_s * 60 : 0);
  }
  int last = 0;
  for (const std::string& script : scripts) {
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') last = std::max(last, std::stoi(line));
  }
  return last + 360;
}

// The side each client picks on the mode screen.
char side_of(const Options& o, int i) {
  if (*o.mode == Mode::infected) return 'f';
  return i == o.players - 1 ? 's' : 'd';
}

// The way in from the main menu: ONLINE, the name, and hosting (the mode
// screen's side, players and one imposter) or joining (the side, then the
// browser's first row, tapped `taps` times 120 frames apart: a tap once in
// the lobby only walks a step).
std::string way_in(const Options& o, int i, int from, int row_at, int taps) {
  namespace f = playtest::flows;
  std::string s = f::at(from, f::online());
  s += f::at(from + login_at - online_at, f::log_in(names[i], i == 0));
  if (i == 0) return s + f::at(from + mode_at - online_at, f::host_mode_as(side_of(o, i), o.players, 1));
  s += f::at(from + mode_at - online_at, f::join_mode(side_of(o, i)));
  for (int k = 0; k < taps; ++k) s += f::at(row_at + 120 * k, f::first_row());
  return s;
}

// Walking and acting at random from `from` to `until`: strolls of 10 to 40
// frames, the use key now and then where `uses` allows, the act key where
// `acts` allows, and after each stroll `between` (a vote, say).
std::string round_play(uint64_t seed, int from, int until, bool uses, const std::function<bool(int)>& acts,
                       const std::string& between) {
  namespace f = playtest::flows;
  std::mt19937_64 random(seed);
  std::string s;
  for (int at = from; at < until;) {
    const int length = 10 + static_cast<int>(random() % 31);
    s += f::stroll(at, static_cast<double>(random() % 360), length);
    at += length + 2;
    const uint64_t act = random() % 6;
    if (act == 0 && uses) s += std::to_string(at) + " key_tap shift\n";
    if (act == 1 && acts(at)) s += std::to_string(at) + " key_tap control\n";
    at += 3;
    if (!between.empty()) {
      s += f::at(at, between);
      at += 12;
    }
    at += static_cast<int>(random() % 5);
  }
  return s;
}

std::string script_for_lobby(const Options& o, int i);

std::string script_for(const Options& o, int i) {
  if (o.goal == Goal::lobby) return script_for_lobby(o, i);
  namespace f = playtest::flows;
  const Timeline t = timeline(o);
  const bool host = i == 0, imposter = *o.mode == Mode::chosen && i == o.players - 1;
  const bool faulty = i == faulty_client(o);
  std::string s = "# " + std::string(names[i]) + (host ? ", the host" : ", a joiner") +
                  (imposter ? ", the imposter" : "") + (faulty ? ", the faulty client" : "") + "\n";
  const int row_at = imposter ? t.imposter_row : rows_at + row_gap * i;
  s += way_in(o, i, online_at, row_at, 1);
  const uint64_t seed = o.seed * 1000 + static_cast<uint64_t>(i);
  // Walking in the lobby until the Start (the use key there would open the
  // customise menu); the host presses it.
  s += round_play(seed, row_at + 60, t.start_from - 30, false, [](int) { return false; }, "");
  if (host)
    for (int k = 0; k < t.start_tries; ++k) s += f::at(t.start_from + 120 * k, f::lobby_start());
  // The round. In chosen sides every crew member knows the imposter joined
  // last, so it is the last row of every crew member's meeting (the own row
  // first, the others as they came); the imposter skips.
  std::string vote;
  if (*o.mode == Mode::chosen) vote = imposter ? f::vote_skip() : f::vote_row(o.players - 1);
  const int act_until = t.act_until;
  const auto acts = [&](int at) { return *o.mode == Mode::infected ? at < act_until : !imposter; };
  // The client a fault will hit walks only a little: after the fault it is
  // on the main menu, where a tap would press a button.
  const int play_from = host ? t.start_from + 120 * t.start_tries : t.round_from;
  const int play_until = faulty ? t.round_from + 480 : t.votes_until;
  s += round_play(seed + 500, play_from, play_until, true, acts, vote);
  if (o.fault == Fault::restart) {
    // Everyone on the main menu after the service came back: the way in again.
    s += f::at(t.rehost_at - 150, "0 key_tap escape\n");
    s += way_in(o, i, t.rehost_at - 140, t.rehost_at + 240 + row_gap * i, 8);
    return s;
  }
  if (faulty) {
    // Back from the error panel once the others are back in a lobby.
    const int from = *o.mode == Mode::chosen ? t.rehost_at - 150 : t.again_from + 300 + 60;
    s += f::at(from, "0 key_tap escape\n");
    s += way_in(o, i, from + 10, from + 400, 8);
    return s;
  }
  // Play again, repeated: a joiner waits for the host's call, and the host
  // reopens the lobby once everybody has had time to reach the end screen.
  const int again = host && *o.mode == Mode::infected ? t.again_from + 300 : t.again_from;
  for (int k = 0; k < 10; ++k) s += f::at(again + 60 * k, f::play_again());
  if (*o.mode == Mode::chosen) {
    // In chosen sides everybody is back on the mode screen: the host hosts
    // again and the others join it.
    if (host) s += f::at(t.rehost_at, f::host_mode_as(side_of(o, i), o.players, 1));
    else {
      s += f::at(t.rehost_at + 60, f::join_mode(side_of(o, i)));
      for (int k = 0; k < 8; ++k) s += f::at(t.rehost_at + 240 + row_gap * i + 120 * k, f::first_row());
    }
  }
  return s;
}

// As far as the lobby: everyone in, walking; a fault once everyone is in.
std::string script_for_lobby(const Options& o, int i) {
  namespace f = playtest::flows;
  const bool host = i == 0;
  std::string s = "# " + std::string(names[i]) + (host ? ", the host" : ", a joiner") + "\n";
  s += f::at(online_at, f::online());
  s += f::at(login_at, f::log_in(names[i], host));
  if (host) {
    s += f::at(mode_at, f::host_mode(o.players, 1));
  } else {
    s += f::at(mode_at, f::join_mode());
    s += f::at(rows_at + row_gap * i, f::first_row());
  }
  const int walk_from = rows_at + row_gap * o.players + 40;
  const int walk_until = o.fault == Fault::none ? lobby_frames(o) - 60 : lobby_fault_at(o) - 30;
  s += f::at(walk_from, f::random_walk(o.seed * 1000 + static_cast<uint64_t>(i), walk_until - walk_from));
  const bool faulty = o.fault == Fault::restart || i == o.players - 1;
  if (o.fault != Fault::none && faulty) {
    // Back from the main menu's error panel the way in again: ONLINE, the
    // name, and hosting or joining as before.
    const int again = lobby_fault_at(o) + (o.fault == Fault::restart ? 420 : o.fault == Fault::stall ? 600 : 120);
    s += f::at(again, "0 key_tap escape\n");
    s += f::at(again + 10, f::online());
    s += f::at(again + 25, f::log_in(names[i], host));
    if (host) {
      s += f::at(again + 120, f::host_mode(o.players, 1));
    } else {
      s += f::at(again + 120, f::join_mode());
      s += f::at(again + 210 + row_gap * i, f::first_row());
    }
  }
  return s;
}

// Processes ---------------------------------------------------------------------------

fs::path program_dir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::canonical("/proc/self/exe", ec);
  return ec ? fs::path(argv0).parent_path() : self.parent_path();
}

struct Service {
  pid_t pid = -1;
  int port = 0;
};

// corvane-service on a free port (or on `port`), its log into `log`.
Service start_service(const fs::path& bin, const fs::path& db, const fs::path& log, int port, bool short_silence) {
  Service s;
  int out[2];
  if (pipe(out) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(out[1], 1);
    if (FILE* err = std::fopen(log.c_str(), "a")) dup2(fileno(err), 2);
    close(out[0]);
    const std::string p = std::to_string(port), d = "--db=" + db.string();
    const std::string silence = std::to_string(short_silence ? stall_silence_s : 60);
    execl((bin / "corvane-service").c_str(), "corvane-service", "--port", p.c_str(), d.c_str(), "--silence-timeout",
          silence.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  if (line.rfind("port ", 0) == 0) s.port = std::stoi(line.substr(5));
  return s;
}

void stop(pid_t pid, int sig = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, sig);
  waitpid(pid, nullptr, 0);
}

struct Player {
  std::string name;
  fs::path data, script, report, log;
  pid_t pid = -1;
  int status = -1;
  int port = 0;  // where it connects: the service, or the proxy in front of it
};

pid_t start_player(const fs::path& bin, const Player& p, uint64_t seed, int frames) {
  pid_t pid = fork();
  if (pid == 0) {
    if (FILE* err = std::fopen(p.log.c_str(), "w")) {
      dup2(fileno(err), 2);
      dup2(fileno(err), 1);
    }
    const std::string f = std::to_string(frames), sd = std::to_string(seed), svc = "127.0.0.1:" + std::to_string(p.port);
    // Nobody looks at the players' pixels: their draw events run, nothing
    // is rasterised.
    execl((bin / "airlock").c_str(), "airlock", "--headless", "--realtime", "--no-raster", "--frames", f.c_str(), "--seed", sd.c_str(),
          "--service", svc.c_str(), "--data", p.data.c_str(), "--script", p.script.c_str(), "--report",
          p.report.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// Verdict -----------------------------------------------------------------------------

struct Round {
  int team = 0, result = 0;
};

struct Outcome {
  std::vector<std::string> rooms;
  int kills = 0, meetings = 0;
  std::vector<Round> rounds;
  std::string last_room;
  int64_t session = 0;
  std::map<std::string, double> stats;  // as the save file holds them
  std::string saved_name;
  std::string problem;  // empty: the client got where it had to
};

const char* const stat_keys[] = {"games_started", "games_won", "games_lost", "wins_as_rogue", "wins_as_tamsel"};

Outcome read_outcome(const Player& p) {
  Outcome o;
  std::ifstream in(p.report);
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    o.problem = "no report (exit status " + std::to_string(p.status) + ")";
    return o;
  }
  for (const auto& r : j["rooms"]) o.rooms.push_back(r["room"]);
  for (const auto& r : j["rounds"]) {
    o.kills += r["kills"].get<int>();
    o.meetings += r["meetings"].get<int>();
    o.rounds.push_back({r["team"].get<int>(), r["result"].get<int>()});
  }
  o.last_room = j["room"];
  o.session = j["frontend"]["session"];
  eng::IniFile ini = eng::IniFile::open(p.data / "savedata.ini");
  for (const char* k : stat_keys) o.stats[k] = ini.read_real("stats", k, 0);
  o.saved_name = ini.read_string("settings", "username", "");
  for (const auto& e : fs::directory_iterator(p.data))
    if (e.path().extension() == ".tmp") o.problem = "a temporary file is left: " + e.path().string();
  return o;
}

bool reached(const Outcome& o, const char* room) {
  for (const auto& r : o.rooms)
    if (r == room) return true;
  return false;
}

// `first`, and `then` after it.
bool reached_after(const Outcome& o, const char* first, const char* then) {
  bool seen = false;
  for (const auto& r : o.rooms) {
    if (r == first) seen = true;
    else if (seen && r == then) return true;
  }
  return false;
}

int entered(const Outcome& o, const char* room) {
  return static_cast<int>(std::count(o.rooms.begin(), o.rooms.end(), room));
}

// What the save file must hold: games_started once per countdown (each led
// to the map), and for each decided round the own side's statistics (a win
// for the winning side, else a loss; none after a disconnection). An
// infected round ended by the clock on another client counts nothing here.
std::string statistics_problem(const Options& opt, const Outcome& o) {
  const int started = entered(o, "rm_map1");
  if (o.stats.at("games_started") != started)
    return "games_started " + std::to_string(o.stats.at("games_started")) + " for " + std::to_string(started) +
           " rounds";
  int won_rogue = 0, won_tamsel = 0, lost = 0, unsure = 0;
  for (const Round& r : o.rounds) {
    if (r.result != 1 && r.result != 2) continue;
    const int winners = r.result == 1 ? 1 : -1;
    const bool may_be_unwritten = *opt.mode == Mode::infected && r.result == 2;
    if (may_be_unwritten) ++unsure;
    else if (r.team == winners) (winners == 1 ? won_rogue : won_tamsel) += 1;
    else ++lost;
  }
  const double rogue = o.stats.at("wins_as_rogue"), tamsel = o.stats.at("wins_as_tamsel"), l = o.stats.at("games_lost");
  const double extra = rogue - won_rogue + tamsel - won_tamsel + l - lost;
  if (rogue < won_rogue || tamsel < won_tamsel || l < lost || extra > unsure || extra < 0)
    return "statistics won " + std::to_string(o.stats.at("games_won")) + ", lost " + std::to_string(l);
  if (o.stats.at("games_won") != rogue + tamsel) return "games_won is not the wins of both sides";
  return "";
}

void judge(const Options& opt, std::vector<Outcome>& out, const std::vector<Player>& players) {
  const int faulty = faulty_client(opt);
  for (size_t i = 0; i < out.size(); ++i) {
    Outcome& o = out[i];
    if (!o.problem.empty()) continue;
    const bool hit = static_cast<int>(i) == faulty || opt.fault == Fault::restart;
    if (players[i].status != 0) o.problem = "exit status " + std::to_string(players[i].status);
    else if (o.saved_name != players[i].name) o.problem = "the save file's username is \"" + o.saved_name + "\"";
    else if (opt.goal == Goal::lobby && o.last_room != "rm_lobby")
      o.problem = "ended in " + o.last_room + ", not in the lobby";
    else if (opt.goal == Goal::lobby && !reached(o, "rm_lobby")) o.problem = "never reached the lobby";
    else if (opt.goal == Goal::lobby) continue;
    else if (static_cast<int>(i) == faulty && !reached_after(o, "rm_map1", "rm_main"))
      o.problem = "never went back to the main menu from the round";
    else if (static_cast<int>(i) != faulty && !reached_after(o, "rm_end", "rm_lobby"))
      o.problem = "never came back from the end screen";
    else if (hit && !reached_after(o, "rm_main", "rm_lobby")) o.problem = "never came back to a lobby after the fault";
    else if (o.last_room != "rm_lobby") o.problem = "ended in " + o.last_room + ", not in the lobby";
    else if (std::string why = statistics_problem(opt, o); !why.empty()) o.problem = why;
  }
  // One lobby at the end, and one result everywhere.
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i].problem.empty() && out[i].session != out[0].session)
      out[i].problem = "in session " + std::to_string(out[i].session) + ", the host in " + std::to_string(out[0].session);
  if (opt.goal == Goal::lobby) return;
  std::optional<int> result;
  for (Outcome& o : out) {
    if (o.rounds.empty()) continue;
    if (!result) result = o.rounds[0].result;
    else if (o.problem.empty() && o.rounds[0].result != *result)
      o.problem = "the result " + std::to_string(o.rounds[0].result) + ", elsewhere " + std::to_string(*result);
  }
}

std::string team_name(int team) { return team == 1 ? "imposter" : team == -1 ? "crew" : "none"; }

void print(const std::vector<Player>& players, const std::vector<Outcome>& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const Outcome& o = out[i];
    std::string rooms;
    for (const auto& r : o.rooms) rooms += (rooms.empty() ? "" : " ") + r;
    std::string results;
    for (const Round& r : o.rounds) results += (results.empty() ? "" : ",") + std::to_string(r.result) + " as " + team_name(r.team);
    std::string stats;
    for (const char* k : stat_keys)
      if (o.stats.count(k)) stats += std::string(stats.empty() ? "" : ", ") + k + " " + std::to_string(static_cast<long long>(o.stats.at(k)));
    std::printf("%-4s rooms: %s\n     kills %d, meetings %d, outcome %s; %s: %s\n", players[i].name.c_str(),
                rooms.c_str(), o.kills, o.meetings, results.empty() ? "none" : results.c_str(), stats.c_str(),
                o.problem.empty() ? "ok" : o.problem.c_str());
  }
}

// The run --------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

void wait_frames(int frames) { std::this_thread::sleep_for(std::chrono::milliseconds(frames * 1000 / 60)); }

// Waits until `done` holds, looking every 100 ms, at most until `by`.
bool wait_until(const std::function<bool()>& done, Clock::time_point by) {
  while (!done()) {
    if (Clock::now() >= by) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

Clock::time_point at_frame(Clock::time_point spawned, int frame) {
  return spawned + std::chrono::milliseconds(static_cast<int64_t>(frame) * 1000 / 60);
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The service's log: the game session the host created, and whether every
// joiner has left it (each joiner's end screen takes it to the hub).
bool joiners_left_the_game(const fs::path& log, const std::vector<Player>& players) {
  const std::string text = read_all(log);
  const std::string created = "session ";
  size_t at = text.find(" created by " + players[0].name);
  if (at == std::string::npos) return false;
  const size_t from = text.rfind(created, at) + created.size();
  const std::string game = text.substr(from, at - from);
  for (size_t i = 1; i < players.size(); ++i)
    if (text.find("session change: " + players[i].name + " " + game + " -> ", at) == std::string::npos) return false;
  return true;
}

double games_started(const Player& p) {
  return eng::IniFile::open(p.data / "savedata.ini").read_real("stats", "games_started", 0);
}

// The fault on its cue: a cut or a stall at least 15 s into the faulty
// client's round (its countdown's end is in its save file); the restart
// once every joiner has left the game for the end screen and the scripts'
// votes are over.
void fault(const Options& o, const fs::path& bin, Service& service, const fs::path& db, const fs::path& log,
           playtest::Proxy* proxy, const std::vector<Player>& players, Clock::time_point spawned) {
  const Player* faulty = faulty_client(o) >= 0 ? &players[static_cast<size_t>(faulty_client(o))] : nullptr;
  if (o.goal == Goal::lobby) {
    wait_frames(lobby_fault_at(o));
  } else if (faulty) {
    const Timeline t = timeline(o);
    wait_until([&] { return games_started(*faulty) >= 1; }, at_frame(spawned, t.round_from + 120 * t.start_tries));
    std::this_thread::sleep_until(std::max(Clock::now() + std::chrono::seconds(15), at_frame(spawned, t.fault_at)));
  } else {
    const Timeline t = timeline(o);
    std::this_thread::sleep_until(at_frame(spawned, t.votes_until + 300));
    wait_until([&] { return joiners_left_the_game(log, players); }, at_frame(spawned, t.rehost_at - 900));
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  if (o.fault == Fault::cut) proxy->cut();
  if (o.fault == Fault::stall) {
    // Stopped, it reads nothing and answers no ping until the service
    // drops it.
    kill(faulty->pid, SIGSTOP);
    wait_frames(stall_s * 60);
    kill(faulty->pid, SIGCONT);
  }
  if (o.fault == Fault::restart && service.pid > 0) {
    const int port = service.port;
    stop(service.pid);
    wait_frames(120);
    service = start_service(bin, db, log, port, false);
  }
}

int play(const Options& o, const fs::path& bin, const fs::path& dir) {
  const fs::path db = dir / "service.db", service_log = dir / "service.log";
  Service service;
  int port = 0;
  if (o.service.empty()) {
    service = start_service(bin, db, service_log, 0, o.fault == Fault::stall);
    if (!service.port) {
      std::cerr << "playtest: corvane-service did not start (see " << service_log << ")\n";
      return 1;
    }
    port = service.port;
  } else {
    size_t colon = o.service.rfind(':');
    port = colon == std::string::npos ? 0 : std::atoi(o.service.c_str() + colon + 1);
  }
  // The faulty client of a cut talks through a proxy that can cut its
  // connection.
  std::unique_ptr<playtest::Proxy> proxy;
  if (o.fault == Fault::cut) proxy = std::make_unique<playtest::Proxy>(port);

  std::vector<Player> players(static_cast<size_t>(o.players));
  std::vector<std::string> scripts;
  for (int i = 0; i < o.players; ++i) scripts.push_back(script_for(o, i));
  const int frames = run_frames(o, scripts);
  const int faulty = o.goal == Goal::lobby ? o.players - 1 : faulty_client(o);
  for (int i = 0; i < o.players; ++i) {
    Player& p = players[static_cast<size_t>(i)];
    p.name = names[i];
    p.data = dir / p.name;
    p.script = dir / (p.name + ".script");
    p.report = dir / (p.name + ".json");
    p.log = dir / (p.name + ".log");
    p.port = proxy && i == faulty ? proxy->port() : port;
    fs::create_directories(p.data);
    std::ofstream(p.script) << scripts[static_cast<size_t>(i)];
  }
  const Clock::time_point spawned = Clock::now();
  for (int i = 0; i < o.players; ++i) {
    Player& p = players[static_cast<size_t>(i)];
    // A stalled client runs its frames that much later: the others wait
    // for it at the end.
    const int more = o.fault == Fault::stall && i != faulty ? stall_s * 60 + 120 : 0;
    p.pid = start_player(bin, p, o.seed * 100 + static_cast<uint64_t>(i), frames + more);
  }
  if (o.fault != Fault::none) fault(o, bin, service, db, service_log, proxy.get(), players, spawned);
  for (Player& p : players) {
    int status = 0;
    waitpid(p.pid, &status, 0);
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  proxy.reset();
  stop(service.pid);

  std::vector<Outcome> out;
  for (const Player& p : players) out.push_back(read_outcome(p));
  judge(o, out, players);
  print(players, out);
  for (const Outcome& x : out)
    if (!x.problem.empty()) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto o = parse(argc, argv, error);
  if (!o) {
    std::cerr << "playtest: " << error << "\n" << usage;
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const fs::path dir = fs::temp_directory_path() / ("airlock-playtest-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("playtest: %d players, seed %llu, in %s\n", o->players, static_cast<unsigned long long>(o->seed),
              dir.c_str());
  int code = play(*o, program_dir(argv[0]), dir);
  if (code == 0 && !o->keep) fs::remove_all(dir);
  else std::printf("playtest: scripts, reports and data kept in %s\n", dir.c_str());
  std::printf("playtest: %s\n", code == 0 ? "passed" : "FAILED");
  return code;
}
