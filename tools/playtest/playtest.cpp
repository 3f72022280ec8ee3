// playtest: a scripted online game of N processes on loopback.
//
//   options    --players N, --seed S, --service HOST:PORT, --fault KIND,
//              --goal, --keep, --frames; ./play.sh --playtest N [SEED]
//   scripts    one per player from the seed: the screens' keys and touch
//              rectangles, then walking at random
//   processes  corvane-service on a free port (unless --service), then N
//              airlock --headless --realtime processes, each with its own
//              data folder, script and report; the fault on its cue
//   verdict    per client the rooms reached, kills, meetings, outcome and
//              statistics written; exit 0 only when every client got there
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

struct Options {
  int players = 4;
  uint64_t seed = 1;
  std::string service;  // HOST:PORT; empty: start our own
  Fault fault = Fault::none;
  Goal goal = Goal::end;
  bool keep = false;
  int frames = 0;  // 0: as long as the goal needs
};

const char* usage =
    "usage: playtest [--players N] [--seed S] [--service HOST:PORT]\n"
    "                [--fault cut|restart|stall] [--goal lobby|end] [--keep]\n"
    "       playtest N [SEED]\n"
    "  Plays one scripted online game: starts corvane-service on a free\n"
    "  loopback port (unless --service), writes one script per player from\n"
    "  the seed and runs N 'airlock --headless --realtime' processes, each\n"
    "  with its own data folder. Prints per client the rooms reached, kills,\n"
    "  meetings, outcome and statistics written.\n"
    "  --players N   4 to 12 (default 4)\n"
    "  --goal end    every client reaches the end screen and comes back to\n"
    "                the lobby (default); lobby: every client in one lobby\n"
    "  --fault cut   the last client's connection is cut in the game\n"
    "  --fault restart  the service is stopped and started again on its database\n"
    "  --fault stall    the last client stops until the service drops it\n"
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
               f == "--frames") {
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
  return o;
}

// Scripts ---------------------------------------------------------------------------

// When each phase begins, in frames of every process (all started together,
// each at 60 frames a second). The joiners tap the browser's row well after
// the host has hosted, since a slow start-up delays one process's frames.
constexpr int online_at = 30, login_at = 45, mode_at = 150, rows_at = 360, row_gap = 12;

int imposters_for(int players) { return players >= 12 ? 3 : players >= 8 ? 2 : 1; }

int lobby_frames(const Options& o) { return rows_at + row_gap * o.players + 360; }
// A stalled client is dropped after this many seconds of silence; it is
// stopped a little longer, and the others play on meanwhile.
constexpr int stall_silence_s = 5, stall_s = stall_silence_s + 3;

int run_frames(const Options& o) {
  if (o.frames) return o.frames;
  // Time for the faulty client to log in and join again.
  const int again = o.fault == Fault::cut ? 600 : o.fault == Fault::restart ? 900 : o.fault == Fault::stall ? 1000 : 0;
  return lobby_frames(o) + again + (o.fault == Fault::stall ? stall_s * 60 : 0);
}

// The cut or the stall, and the service's restart, come once everyone is
// in the lobby; the faulty client then logs in again from the main menu.
int fault_at(const Options& o) { return lobby_frames(o) - 120; }

std::string script_for(const Options& o, int i) {
  namespace f = playtest::flows;
  const bool host = i == 0;
  std::string s = "# " + std::string(names[i]) + (host ? ", the host" : ", a joiner") + "\n";
  s += f::at(online_at, f::online());
  s += f::at(login_at, f::log_in(names[i], host));
  if (host) {
    s += f::at(mode_at, f::host_mode(o.players, imposters_for(o.players)));
  } else {
    s += f::at(mode_at, f::join_mode());
    s += f::at(rows_at + row_gap * i, f::first_row());
  }
  const int walk_from = rows_at + row_gap * o.players + 40;
  const int walk_until = o.fault == Fault::none ? lobby_frames(o) - 60 : fault_at(o) - 30;
  s += f::at(walk_from, f::random_walk(o.seed * 1000 + static_cast<uint64_t>(i), walk_until - walk_from));
  const bool faulty = o.fault == Fault::restart || i == o.players - 1;
  if (o.fault != Fault::none && faulty) {
    // Back from the main menu's error panel the way in again: ONLINE, the
    // name, and hosting or joining as before.
    const int again = fault_at(o) + (o.fault == Fault::restart ? 420 : o.fault == Fault::stall ? 600 : 120);
    s += f::at(again, "0 key_tap escape\n");
    s += f::at(again + 10, f::online());
    s += f::at(again + 25, f::log_in(names[i], host));
    if (host) {
      s += f::at(again + 120, f::host_mode(o.players, imposters_for(o.players)));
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
    execl((bin / "airlock").c_str(), "airlock", "--headless", "--realtime", "--frames", f.c_str(), "--seed", sd.c_str(),
          "--service", svc.c_str(), "--data", p.data.c_str(), "--script", p.script.c_str(), "--report",
          p.report.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// Verdict -----------------------------------------------------------------------------

struct Outcome {
  std::vector<std::string> rooms;
  int kills = 0, meetings = 0;
  std::vector<int> results;
  std::string last_room;
  int64_t session = 0;
  double games_started = 0, games_won = 0, games_lost = 0;
  std::string saved_name;
  std::string problem;  // empty: the client got where it had to
};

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
    o.results.push_back(r["result"]);
  }
  o.last_room = j["room"];
  o.session = j["frontend"]["session"];
  eng::IniFile ini = eng::IniFile::open(p.data / "savedata.ini");
  o.games_started = ini.read_real("stats", "games_started", 0);
  o.games_won = ini.read_real("stats", "games_won", 0);
  o.games_lost = ini.read_real("stats", "games_lost", 0);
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

// The end screen, and the lobby after it.
bool back_from_the_end(const Outcome& o) {
  bool end = false;
  for (const auto& r : o.rooms) {
    if (r == "rm_end") end = true;
    else if (end && r == "rm_lobby") return true;
  }
  return false;
}

void judge(const Options& opt, std::vector<Outcome>& out, const std::vector<Player>& players) {
  for (size_t i = 0; i < out.size(); ++i) {
    Outcome& o = out[i];
    if (!o.problem.empty()) continue;
    if (players[i].status != 0) o.problem = "exit status " + std::to_string(players[i].status);
    else if (o.saved_name != players[i].name) o.problem = "the save file's username is \"" + o.saved_name + "\"";
    else if (opt.goal == Goal::lobby && o.last_room != "rm_lobby")
      o.problem = "ended in " + o.last_room + ", not in the lobby";
    else if (opt.goal == Goal::lobby && !reached(o, "rm_lobby")) o.problem = "never reached the lobby";
    else if (opt.goal == Goal::end && !back_from_the_end(o)) o.problem = "never came back from the end screen";
    else if (opt.goal == Goal::end && o.games_started < 1) o.problem = "games_started not written";
  }
  if (opt.goal == Goal::lobby)
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i].problem.empty() && out[i].session != out[0].session)
        out[i].problem = "in session " + std::to_string(out[i].session) + ", the host in " + std::to_string(out[0].session);
}

void print(const std::vector<Player>& players, const std::vector<Outcome>& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const Outcome& o = out[i];
    std::string rooms;
    for (const auto& r : o.rooms) rooms += (rooms.empty() ? "" : " ") + r;
    std::string results;
    for (int r : o.results) results += (results.empty() ? "" : ",") + std::to_string(r);
    std::printf("%-4s rooms: %s\n     kills %d, meetings %d, outcome %s; games_started %g, won %g, lost %g: %s\n",
                players[i].name.c_str(), rooms.c_str(), o.kills, o.meetings, results.empty() ? "none" : results.c_str(),
                o.games_started, o.games_won, o.games_lost, o.problem.empty() ? "ok" : o.problem.c_str());
  }
}

// The run --------------------------------------------------------------------------

void wait_frames(int frames) { std::this_thread::sleep_for(std::chrono::milliseconds(frames * 1000 / 60)); }

int play(const Options& o, const fs::path& bin, const fs::path& dir) {
  const fs::path db = dir / "service.db", service_log = dir / "service.log";
  Service service;
  std::string host = "127.0.0.1";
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
  const int frames = run_frames(o);
  for (int i = 0; i < o.players; ++i) {
    Player& p = players[static_cast<size_t>(i)];
    p.name = names[i];
    p.data = dir / p.name;
    p.script = dir / (p.name + ".script");
    p.report = dir / (p.name + ".json");
    p.log = dir / (p.name + ".log");
    p.port = proxy && i == o.players - 1 ? proxy->port() : port;
    fs::create_directories(p.data);
    std::ofstream(p.script) << script_for(o, i);
  }
  for (int i = 0; i < o.players; ++i) {
    Player& p = players[static_cast<size_t>(i)];
    p.pid = start_player(bin, p, o.seed * 100 + static_cast<uint64_t>(i), frames);
  }
  if (o.fault != Fault::none) {
    wait_frames(fault_at(o));
    if (o.fault == Fault::cut) proxy->cut();
    if (o.fault == Fault::stall) {
      // Stopped, it reads nothing and answers no ping until the service
      // drops it.
      const pid_t faulty = players.back().pid;
      kill(faulty, SIGSTOP);
      wait_frames(stall_s * 60);
      kill(faulty, SIGCONT);
    }
    if (o.fault == Fault::restart && service.pid > 0) {
      stop(service.pid);
      wait_frames(120);
      service = start_service(bin, db, service_log, port, false);
    }
  }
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
