// Reading the command line: every flag checked, every refusal explained.
#include "app/options.h"

#include <charconv>

namespace app {

namespace {

// Turns the argument list into either filled Options or one refusal text, and leaves printing to
// the caller. parse_command_line picks a default data directory, then walks the arguments once,
// taking a value from after "=" or from the next argument. parse_long and parse_service check a
// value fully before storing it, and the first problem ends the parse through refuse. Rules that
// join two flags are checked after the walk, so the order of flags does not matter.
bool parse_long(const std::string& text, long lo, long hi, long& out) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so the end must be compared: "60x"
  // reads 60 and is still refused. Empty text fails through ec, and out keeps its old value on
  // every failure.
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// HOST:PORT, with [brackets] around an IPv6 address.
bool parse_service(const std::string& text, std::string& host, int& port) {
  // The last colon is the one before the port: "[::1]:25500" splits into "[::1]" and "25500". A
  // colon at position 0 would leave no host, and refusing it also makes h.front() valid below.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[') {
    // Fewer than three characters means nothing between the brackets, as in "[]".
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string::npos) {
    return false;  // a bare IPv6 address is ambiguous without brackets
  }
  long p = 0;
  if (!parse_long(text.substr(colon + 1), 1, 65535, p)) return false;
  // Stored only once both parts have passed, so a refused address leaves the caller's host and
  // port unchanged.
  host = h;
  port = static_cast<int>(p);
  return true;
}

// Empty options are what mark a failure; the caller tests them before reading the error.
ParseResult refuse(std::string why) { return ParseResult{std::nullopt, std::move(why)}; }

}  // namespace

// This text is written by hand, so a flag or default changed in the parser must be changed here as
// well.
std::string usage_text() {
  return "usage: airlock [options]\n"
         "  --headless          run without a window\n"
         "  --frames N          run N frames, then end the game\n"
         "  --shot FILE         write the last frame as PNG\n"
         "  --data DIR          where savedata.ini and Screens live\n"
         "                      (default: $XDG_DATA_HOME/airlock)\n"
         "  --service HOST:PORT the multiplayer service\n"
         "                      (default: 127.0.0.1, port 25500, then 110)\n"
         "  --script FILE       play the input in FILE (also in a window), one\n"
         "                      event a line: FRAME EVENT ARGS, frame 0 the first,\n"
         "                      '#' starts a comment:\n"
         "                        key_down K | key_up K | key_tap K [FRAMES]\n"
         "                          K a key code 0-255 or a name (space, enter,\n"
         "                          escape, tab, backspace, shift, control, alt,\n"
         "                          left, up, right, down, a-z); a tap holds\n"
         "                          the key FRAMES frames (default 1)\n"
         "                        text \"...\"  typed UTF-8 text, \\\" and \\\\ escaped\n"
         "                        pointer_down | pointer_move | pointer_up X Y [DEVICE]\n"
         "                          screen-layer pixels; DEVICE 0 (the mouse) to 4\n"
         "  --seed N            the random seed, a whole number from 0 up\n"
         "  --report FILE       write the last frame as JSON: frame, room, player\n"
         "                      (x, y, sprite, frame, xscale, speed, direction;\n"
         "                      null without one), view0 (x, y, width, height,\n"
         "                      follow), counts of instances by kind,\n"
         "                      rooms (each room entered, with its first frame),\n"
         "                      rounds (each decided round: own team, result,\n"
         "                      kills and meetings seen)\n"
         "  --realtime          headless frames paced at 60 a second on the wall\n"
         "                      clock, so that several programs play together\n"
         "  --no-raster         headless: every draw event runs, nothing is\n"
         "                      rasterised (no picture, so no --shot)\n"
         "  --help              show this text\n"
         "Headless, time goes by frames at 60 a second, so the seed, the script\n"
         "and --frames fix the report and the picture.\n";
}

ParseResult parse_command_line(const std::vector<std::string>& args, const std::string& env_data_home,
                               const std::string& env_home) {
  Options o;
  // An unset variable arrives as an empty string. With a data home of /x the result is /x/airlock;
  // with neither variable it is a folder relative to the working directory. A later --data
  // replaces it.
  if (!env_data_home.empty()) o.data_dir = std::filesystem::path(env_data_home) / "airlock";
  else if (!env_home.empty()) o.data_dir = std::filesystem::path(env_home) / ".local" / "share" / "airlock";
  else o.data_dir = "airlock-data";

  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i], value;
    bool inline_value = false;
    // Splits at the first "=", so "--data=a=b" gives the value "a=b". Arguments without the
    // leading "--" are left whole.
    if (size_t eq = flag.find('='); flag.starts_with("--") && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      inline_value = true;
    }
    // Advancing i consumes the next argument, so the loop does not read it again as a flag. That
    // argument is taken whatever it looks like: "--frames -5" reaches the range check. An inline
    // value may be empty, as in "--shot=", which is why the file and directory flags test for that
    // themselves.
    auto take_value = [&]() -> bool {
      if (inline_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // A new flag with a value must be named here as well as in the chain below, or it is refused
    // as unknown.
    bool wants_value = flag == "--frames" || flag == "--shot" || flag == "--data" || flag == "--service" ||
                       flag == "--script" || flag == "--seed" || flag == "--report";
    if (!wants_value && inline_value) return refuse(flag + " takes no value");

    if (flag == "--headless") {
      o.headless = true;
    } else if (flag == "--realtime") {
      o.realtime = true;
    } else if (flag == "--no-raster") {
      o.rasterise = false;
    } else if (flag == "--help" || flag == "-h") {
      // Only noted: parsing goes on, so a bad argument after --help is still refused.
      o.help = true;
    } else if (!wants_value) {
      return refuse("unknown argument: " + args[i]);
    } else if (!take_value()) {
      // The test above has already run take_value, so the branches after this one can rely on
      // value being filled.
      return refuse(flag + " needs a value");
    } else if (flag == "--frames") {
      long frames = 0;
      // The upper limit fits a 32-bit int, so the cast below loses nothing.
      if (!parse_long(value, 1, 1000000000L, frames))
        return refuse("--frames needs a whole number of frames from 1 up, not \"" + value + "\"");
      o.frames = static_cast<int>(frames);
    } else if (flag == "--shot") {
      if (value.empty()) return refuse("--shot needs a file name");
      o.shot = value;
    } else if (flag == "--script") {
      if (value.empty()) return refuse("--script needs a file name");
      o.script = value;
    } else if (flag == "--seed") {
      uint64_t seed = 0;
      // Parsed as unsigned because the upper half of the seed range does not fit a long. A minus
      // sign is not accepted, and 18446744073709551616, one past the top, fails as out of range.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size())
        return refuse("--seed needs a whole number from 0 to 18446744073709551615, not \"" + value + "\"");
      o.seed = seed;
    } else if (flag == "--report") {
      if (value.empty()) return refuse("--report needs a file name");
      o.report = value;
    } else if (flag == "--data") {
      if (value.empty()) return refuse("--data needs a directory");
      o.data_dir = value;
    } else if (!parse_service(value, o.service_host, o.service_port)) {
      return refuse("--service needs HOST:PORT with a port from 1 to 65535, not \"" + value + "\"");
    } else {
      // Records that the address was typed, so the caller can replace its list of ports with this
      // one and otherwise keep its defaults.
      o.service_given = true;
    }
  }
  // Checked after the loop because --headless or --shot may come after --no-raster.
  if (!o.rasterise && !o.headless) return refuse("--no-raster needs --headless");
  if (!o.rasterise && !o.shot.empty()) return refuse("--no-raster leaves no picture for --shot");
  return ParseResult{o, {}};
}

}  // namespace app
