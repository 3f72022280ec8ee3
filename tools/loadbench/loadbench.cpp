// Load bench for corvane-service. Starts the service as a child process on a
// free loopback port, then adds sessions of 12 clients step by step. Every
// client sends 60 positions and 2 P2P messages (to its whole session) a
// second. Each step runs for a fixed time and measures the relay latency of
// every delivery (send to receipt, positions and P2P alike), the deliveries
// against the count expected, the deliveries per second and the service's
// CPU use. A step holds when its 99th percentile stays under the limit and
// it lost no delivery and no connection; the ladder stops at the first step
// that does not hold, or at the step or time bounds, and reports the largest
// number of sessions held. --abuse runs the attacks of abuse.cpp instead.
//
//   options   --start, --step, --sessions-max (sessions), --seconds per step,
//             --threads (client threads), --limit-ms, --service (the program),
//             --max-seconds (the whole run; no new step starts after it),
//             --service-arg A (repeatable: passed on to the service),
//             --plain (no per-address cap flag: a service without it),
//             --meeting (every session in a meeting: each client sends
//             the vote clock to the 11 others by id every frame, no
//             positions),
//             --abuse (with --sessions N bystander sessions, --idle N,
//             --only ATTACK)
//   main      the ladder of steps and the report
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "tools/loadbench/loadbench.h"

namespace {

std::string self_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lb;
  int max_sessions = 64, step = 4, seconds = 4, threads = 4, first = 1, total_seconds = 240;
  double limit_ms = 5;
  bool abuse = false, plain = false, meeting = false;
  AbuseOptions ab;
  std::vector<std::string> service_args;
  std::string service = self_dir() + "/corvane-service";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--abuse") { abuse = true; continue; }
    if (a == "--plain") { plain = true; continue; }
    if (a == "--meeting") { meeting = true; continue; }
    if (i + 1 >= argc) { std::fprintf(stderr, "missing value for %s\n", a.c_str()); return 2; }
    std::string v = argv[++i];
    if (a == "--sessions-max") max_sessions = std::stoi(v);
    else if (a == "--start") first = std::stoi(v);
    else if (a == "--max-seconds") total_seconds = std::stoi(v);
    else if (a == "--step") step = std::stoi(v);
    else if (a == "--seconds") seconds = std::stoi(v);
    else if (a == "--threads") threads = std::stoi(v);
    else if (a == "--limit-ms") limit_ms = std::stod(v);
    else if (a == "--service") service = v;
    else if (a == "--service-arg") service_args.push_back(v);
    else if (a == "--sessions") ab.sessions = std::stoi(v);
    else if (a == "--idle") ab.idle_connections = std::stoi(v);
    else if (a == "--only") ab.only = v;
    else { std::fprintf(stderr, "unknown option %s\n", a.c_str()); return 2; }
  }
  // Every client comes from 127.0.0.1: the per-address cap must make room
  // (--plain leaves it out, for a service without the setting).
  if (!plain) service_args.insert(service_args.begin(), {"--max-connections-per-address", "100000"});
  std::signal(SIGPIPE, SIG_IGN);
  // Thousands of connections need descriptors: up to the hard limit, here only.
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  if (abuse) {
    ab.service = service;
    ab.service_args = service_args;
    ab.seconds = seconds;
    ab.threads = threads;
    return run_abuse(ab);
  }
  std::vector<std::string> args{"--port", "0", "--db", "", "--max-players", "100000"};
  args.insert(args.end(), service_args.begin(), service_args.end());
  Child child = start_service(service, args);
  if (child.pid <= 0 || child.port == 0) {
    std::fprintf(stderr, "could not start %s\n", service.c_str());
    return 1;
  }
  Window window;
  int64_t epoch = now_us();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<Worker>());
    workers.back()->epoch_us = epoch;
    workers.back()->window = &window;
  }

  int sessions = 0, best = 0;
  Figures held;
  std::printf("sessions clients  p50_ms  p99_ms  deliveries/s  lost  lost_conns  service_cpu%%  deliveries/cpu_s\n");
  bool ok = true;
  auto deadline = Clock::now() + std::chrono::seconds(total_seconds);
  while (ok && sessions < max_sessions && Clock::now() < deadline) {
    for (auto& wk : workers) wk->halt();
    int target = std::min(max_sessions, sessions == 0 ? first : sessions + step);
    for (; sessions < target && ok; ++sessions)
      ok = add_session(*workers[static_cast<size_t>(sessions % threads)], child.port, sessions);
    if (!ok) {
      std::fprintf(stderr, "could not set up session %d\n", sessions);
      break;
    }
    for (auto& wk : workers)
      for (auto& c : wk->clients) c->meeting = meeting;
    for (auto& wk : workers) wk->start();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
    Figures f = measure(workers, window, child.pid, seconds);
    double per_cpu = f.cpu_percent > 0 ? f.rate / (f.cpu_percent / 100) : 0;
    std::printf("%8d %7d %7.2f %7.2f %13.0f %5llu %11zu %13.1f %17.0f\n", sessions, sessions * session_size, f.p50_ms,
                f.p99_ms, f.rate, static_cast<unsigned long long>(f.lost), f.lost_connections, f.cpu_percent, per_cpu);
    std::fflush(stdout);
    if (f.p99_ms >= limit_ms || f.deliveries == 0 || f.lost > 0 || f.lost_connections > 0) break;
    best = sessions;
    held = f;
  }
  for (auto& wk : workers) wk->halt();
  stop_service(child);
  double per_cpu = held.cpu_percent > 0 ? held.rate / (held.cpu_percent / 100) : 0;
  std::printf("held %d sessions (%d clients) with p99 %.2f ms < %.1f ms and no loss: %.0f deliveries/s, "
              "service CPU %.1f%%, %.0f deliveries per CPU second\n",
              best, best * session_size, held.p99_ms, limit_ms, held.rate, held.cpu_percent, per_cpu);
  return 0;
}
