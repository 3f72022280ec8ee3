// The multiplayer service: one TCP listener, one event loop, the relay.
// Two helper threads keep slow work off the loop: the store's writer
// (SQLite) and the password hasher (Argon2id); their answers come back to
// the loop. This is the header the program, the tests and the client's
// end-to-end tests include.
//
//   Settings, parse_args     (settings.h) what the service is told
//   Relay, Transport         (relay.h) the protocol engine without sockets
//   Service                  the relay on real sockets, stepped or run
//   ServiceThread            a Service running on its own thread, for tests
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "service/relay.h"
#include "service/settings.h"

namespace svc {

class Service {
 public:
  // Opens the database (Settings::db_path; "" keeps it in memory). The log
  // sink gets one line per event; without one, lines go to standard error.
  explicit Service(Settings settings, LogSink log = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds and listens on Settings::host and the given port (0: any free
  // one). Returns the bound port; throws std::runtime_error on failure.
  uint16_t start();
  uint16_t start(uint16_t port);
  uint16_t port() const;

  // Runs the handlers that are ready, without waiting; returns how many ran.
  size_t poll();
  // Runs the loop for about that long.
  void run_for(std::chrono::milliseconds d);
  // Runs until stop(), or SIGINT/SIGTERM once stop_on_signals() was called.
  void run();
  // Safe from any thread and from a signal's handler chain.
  void stop();
  void stop_on_signals();

  // The relay, for tests that look inside; only from the loop's thread.
  Relay& relay();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts a Service on its own thread on the given port (0: a free one, the
// tests' choice) and stops it when destroyed. port() is valid once the
// constructor returns. The log is silent unless a sink is given.
class ServiceThread {
 public:
  explicit ServiceThread(Settings settings = {}, uint16_t port = 0,
                         LogSink log = [](const std::string&) {});
  ~ServiceThread();
  uint16_t port() const { return port_; }

 private:
  std::unique_ptr<Service> service_;
  std::thread thread_;
  uint16_t port_ = 0;
};

}  // namespace svc
