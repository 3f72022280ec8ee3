// The game program's command line, for players and for tests alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool headless = false;
  int frames = -1;  // -1: run until the game ends
  std::filesystem::path shot;  // empty: no picture of the last frame
  std::filesystem::path data_dir;
  std::string service_host = "127.0.0.1";
  int service_port = 25500;
  // --service was given: only its port is tried. Without it the client
  // keeps its own ports, 25500 and then 110.
  bool service_given = false;
  std::filesystem::path script;   // empty: no scripted input
  std::optional<uint64_t> seed;   // the random seed; none: a fresh one
  std::filesystem::path report;   // empty: no report of the last frame
  bool realtime = false;          // headless frames paced at 60 a second
  // --no-raster: headless, every draw event runs and nothing is rasterised
  // (for runs whose pixels nobody looks at); no --shot then.
  bool rasterise = true;
  bool help = false;
};

struct ParseResult {
  std::optional<Options> options;  // empty when the line was refused
  std::string error;               // what was wrong, for the player
};

// `env_data_home` and `env_home` stand for $XDG_DATA_HOME and $HOME; the
// data directory defaults to the first of them that is set.
ParseResult parse_command_line(const std::vector<std::string>& args, const std::string& env_data_home,
                               const std::string& env_home);
std::string usage_text();

}  // namespace app
