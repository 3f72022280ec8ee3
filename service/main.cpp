// corvane-service: the multiplayer service as a program. Settings from the
// flags and an optional config file; stops cleanly on SIGINT and SIGTERM.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "service/service.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  svc::ParsedArgs parsed = svc::parse_args(args);
  if (parsed.help) {
    std::fputs(svc::usage().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "corvane-service: %s\n%s", parsed.error.c_str(), svc::usage().c_str());
    return 2;
  }
  try {
    svc::Service service(parsed.settings);
    uint16_t port = service.start();
    // The chosen port on its own line, for scripts that start us on port 0.
    std::printf("port %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
    service.stop_on_signals();
    service.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
