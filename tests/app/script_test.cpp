// The program's input script: every form of line it takes and every one it
// refuses, with the file and line in the refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/script.h"
#include "engine/runtime/runtime.h"

namespace app {
namespace {

using K = ScriptEvent::Kind;

// Builds an expected key event by hand. Fields it does not set keep their ScriptEvent defaults,
// and the tables below compare the result with what the parser returns.
ScriptEvent key(uint64_t frame, K kind, int code) {
  ScriptEvent e;
  e.frame = frame;
  e.kind = kind;
  e.key = code;
  return e;
}
ScriptEvent text(uint64_t frame, std::string t) {
  ScriptEvent e;
  e.frame = frame;
  e.kind = K::text;
  e.text = std::move(t);
  return e;
}
ScriptEvent pointer(uint64_t frame, K kind, double x, double y, int device = 0) {
  ScriptEvent e;
  e.frame = frame;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.device = device;
  return e;
}

TEST(ScriptOption, GoodLines) {
  struct Case {
    const char* line;
    std::vector<ScriptEvent> events;
  };
  // A tap is no event of its own: it becomes a key_down and a key_up. Without a count the key is
  // held for one frame, so a tap at frame 2 ends at 3; with a count of 5 it ends at 7. Letter
  // names are lower-case but give the upper-case code, as z gives 90.
  const std::vector<Case> cases = {
      {"0 key_down space", {key(0, K::key_down, 32)}},
      {"3 key_up 65", {key(3, K::key_up, 65)}},
      {"0 key_down 0", {key(0, K::key_down, 0)}},
      {"0 key_down 255", {key(0, K::key_down, 255)}},
      {"1 key_down escape", {key(1, K::key_down, 27)}},
      {"1 key_down left", {key(1, K::key_down, 37)}},
      {"1 key_down z", {key(1, K::key_down, 90)}},
      {"2 key_tap a", {key(2, K::key_down, 65), key(3, K::key_up, 65)}},
      {"2\tkey_tap  enter 5", {key(2, K::key_down, 13), key(7, K::key_up, 13)}},
      {"4 text \"h\xC3\xA9 \\\"x\\\" \\\\\"", {text(4, "h\xC3\xA9 \"x\" \\")}},
      {"4 text \"a # b\"  # the hash inside is text", {text(4, "a # b")}},
      {"4 text \"\"", {text(4, "")}},
      {"5 pointer_down 10.5 -3", {pointer(5, K::pointer_down, 10.5, -3)}},
      {"6 pointer_move 1 2 4", {pointer(6, K::pointer_move, 1, 2, 4)}},
      {"7 pointer_up 0 0 # lift", {pointer(7, K::pointer_up, 0, 0)}},
      {"9 key_down a", {key(9, K::key_down, 65)}},  // the last of 10 frames
      {"# only a comment", {}},
      {"", {}},
      {"   \r", {}},
  };
  for (const Case& c : cases) {
    // The first argument is the script's text itself; "s.txt" only names it in messages. The 10 is
    // the length of the run in frames, so 0 to 9 are valid.
    Script s = parse_script(c.line, "s.txt", 10);
    EXPECT_EQ(s.error, "") << c.line;
    EXPECT_EQ(s.events, c.events) << c.line;
  }
}

TEST(ScriptOption, BadLinesNameTheFileTheLineAndTheReason) {
  struct Case {
    const char* line;
    const char* reason;
  };
  // Each reason is the message after its file and line. Key names are case-sensitive, so "A" is
  // refused where "a" passes. The UTF-8 check covers comments too, as the \xFF after a hash shows,
  // and 1e999 is refused like inf because it overflows a double.
  const std::vector<Case> cases = {
      {"x key_down a", "the frame must be a whole number from 0 up, not \"x\""},
      {"-1 key_down a", "the frame must be a whole number from 0 up, not \"-1\""},
      {"1.5 key_down a", "the frame must be a whole number from 0 up, not \"1.5\""},
      {"10 key_down a", "frame 10 is past the last frame of the run (--frames 10)"},
      {"0", "an event name must follow the frame"},
      {"\"0\" key_down a", "a frame and an event name come first"},
      {"0 jump", "unknown event \"jump\""},
      {"0 key_down", "key_down takes one key"},
      {"0 key_down a b", "key_down takes one key"},
      {"0 key_down 256", "\"256\" is no key: a code 0-255 or a key name"},
      {"0 key_up -1", "\"-1\" is no key: a code 0-255 or a key name"},
      {"0 key_down A", "\"A\" is no key: a code 0-255 or a key name"},
      {"0 key_down spacebar", "\"spacebar\" is no key: a code 0-255 or a key name"},
      {"0 key_tap a 0", "a tap holds the key a whole number of frames from 1 up"},
      {"0 key_tap a 1 2", "key_tap takes a key and an optional frame count"},
      {"0 text hello", "text takes one quoted text"},
      {"0 text \"a\" \"b\"", "text takes one quoted text"},
      {"0 text \"abc", "the text has no closing quote"},
      {"0 text \"a\\nb\"", "a backslash in a text must be followed by \" or \\"},
      {"0 text \"a\"b", "the closing quote must end the word"},
      {"0 text \"\xC3\"", "the line is not valid UTF-8"},
      {"0 key_down a # \xFF", "the line is not valid UTF-8"},
      {"0 pointer_down 1", "pointer_down takes X Y and an optional device"},
      {"0 pointer_up 1 2 3 4", "pointer_up takes X Y and an optional device"},
      {"0 pointer_down inf 1", "the coordinates must be finite numbers"},
      {"0 pointer_move 1 nan", "the coordinates must be finite numbers"},
      {"0 pointer_move 1e999 1", "the coordinates must be finite numbers"},
      {"0 pointer_down 1 2 5", "the device must be 0 to 4"},
      {"0 pointer_down 1 2 -1", "the device must be 0 to 4"},
  };
  for (const Case& c : cases) {
    Script s = parse_script(c.line, "s.txt", 10);
    // The prefix can be fixed because each case is a script of a single line.
    EXPECT_EQ(s.error, std::string("s.txt:1: ") + c.reason) << c.line;
    EXPECT_TRUE(s.events.empty()) << c.line;
  }
}

TEST(ScriptOption, TheFirstBadLineStopsTheWholeScript) {
  Script s = parse_script("# taps\n0 key_tap a\n\n3 key_down 300\n4 key_down b\n", "run/in.txt");
  EXPECT_EQ(s.error, "run/in.txt:4: \"300\" is no key: a code 0-255 or a key name");
  EXPECT_TRUE(s.events.empty());
  // Without --frames any frame up to a billion is taken.
  EXPECT_EQ(parse_script("1000000000 key_down a", "s").error, "");
  // A file that cannot be read has no line to blame, so the message carries only the path.
  EXPECT_EQ(load_script("/nonexistent/in.txt").error, "/nonexistent/in.txt: cannot be read");
}

TEST(ScriptOption, EventsReachTheInputBeforeTheirFrame) {
  // The tap holds space for frames 0 and 1 and lets go at 2. The text arrives at frame 1, and the
  // pointer is down for that frame alone.
  Script s = parse_script("0 key_tap space 2\n1 text \"hi\"\n1 pointer_down 30 40\n2 pointer_up 30 40\n", "s");
  ASSERT_EQ(s.error, "");
  eng::Runtime rt;
  eng::InputScript input = to_input_script(s.events);
  std::vector<std::string> seen;
  auto& kind = rt.define_kind(1, "Watcher");
  kind.on(eng::EventType::step, [&](eng::Runtime& r, eng::Instance&) {
    const eng::Input& in = r.input();
    // One entry is recorded per frame: space held, the keyboard string, pointer 0 held and its x.
    // std::to_string writes a floating-point x with six decimals, hence "30.000000".
    seen.push_back(std::to_string(in.key_held(32)) + " " + in.keyboard_string + " " +
                   std::to_string(in.pointer(0).held) + " " + std::to_string(in.pointer(0).x));
  });
  eng::RoomData room;
  room.name = "r";
  rt.add_room(room);
  rt.start(0);
  // The watcher must exist before the frames run, or its step would miss the events of frame 0.
  rt.create(1, 0, 0);
  eng::run_frames(rt, 4, input);
  // The first entry has two spaces in a row because the keyboard string is still empty. After the
  // release at frame 2 the string and the pointer's last x both stay.
  EXPECT_EQ(seen, (std::vector<std::string>{"1  0 0.000000", "1 hi 1 30.000000", "0 hi 0 30.000000",
                                            "0 hi 0 30.000000"}));
}

// A scripted text is typed as a keyboard types it: each character's key
// goes down and up with it in that frame; a character without a key of its
// own arrives alone.
TEST(ScriptOption, TextTypesKeyByKey) {
  Script s = parse_script("0 text \"aZ 9!é\"\n", "s");
  ASSERT_EQ(s.error, "");
  eng::Runtime rt;
  std::string pressed, released, typed;
  auto& kind = rt.define_kind(1, "Watcher");
  kind.on(eng::EventType::step, [&](eng::Runtime& r, eng::Instance&) {
    const eng::Input& in = r.input();
    // Codes are scanned in rising order, so the strings list keys by code and not in the order
    // typed: "aZ 9" gives 32 57 65 90.
    for (int k = 1; k < eng::key::count; ++k) {
      if (in.key_pressed(k)) pressed += std::to_string(k) + " ";
      if (in.key_released(k)) released += std::to_string(k) + " ";
    }
    // Text is added up over both frames, so a character reported again in the second frame would
    // show as a repeat.
    typed += in.frame_text;
  });
  eng::RoomData room;
  room.name = "r";
  rt.add_room(room);
  rt.start(0);
  rt.create(1, 0, 0);
  eng::run_frames(rt, 2, to_input_script(s.events));
  EXPECT_EQ(pressed, "32 57 65 90 ");
  EXPECT_EQ(released, pressed);
  EXPECT_EQ(typed, "aZ 9!é");
  // The exclamation mark has no key and so is missing from the pressed list, though it is in the
  // typed text. A lower-case letter maps to its upper-case code, q to 81.
  EXPECT_EQ(character_key(U'!'), std::nullopt);
  EXPECT_EQ(character_key(U'q'), 81);
}

}  // namespace
}  // namespace app

#include "app/options.h"

namespace app {
namespace {

TEST(ScriptOption, TheCommandLineTakesScriptSeedAndReport) {
  ParseResult none = parse_command_line({}, "/xdg", "");
  ASSERT_TRUE(none.options);
  EXPECT_TRUE(none.options->script.empty());
  // The seed is optional, so leaving it out differs from giving 0, which is checked further down
  // as a real value.
  EXPECT_FALSE(none.options->seed);
  EXPECT_TRUE(none.options->report.empty());

  // Values may follow a space or an equals sign. This seed is 2^64 - 1, the largest a uint64_t
  // holds; one more is among the refused values below.
  ParseResult all = parse_command_line({"--script", "in.txt", "--seed=18446744073709551615", "--report", "r.json"},
                                       "/xdg", "");
  ASSERT_TRUE(all.options) << all.error;
  EXPECT_EQ(all.options->script, "in.txt");
  EXPECT_EQ(all.options->seed, 18446744073709551615u);
  EXPECT_EQ(all.options->report, "r.json");
  EXPECT_EQ(parse_command_line({"--seed", "0"}, "/xdg", "").options->seed, 0u);
  EXPECT_FALSE(none.options->realtime);
  EXPECT_TRUE(parse_command_line({"--headless", "--realtime"}, "/xdg", "").options->realtime);
  EXPECT_TRUE(none.options->rasterise);
  // Drawing can only be turned off together with --headless. The refused list has --no-raster
  // alone, and also with --shot.
  EXPECT_FALSE(parse_command_line({"--headless", "--no-raster"}, "/xdg", "").options->rasterise);

  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--seed", "-1"}, {"--seed", ""}, {"--seed", "1e3"}, {"--seed", "18446744073709551616"},
           {"--seed"}, {"--script", ""}, {"--script"}, {"--report="}, {"--realtime=1"},
           {"--no-raster"}, {"--no-raster", "--headless", "--shot", "a.png"}}) {
    ParseResult r = parse_command_line(bad, "/xdg", "");
    EXPECT_FALSE(r.options) << bad[0];
    // The message must name the option at fault. Cutting at the equals sign turns "--report=" into
    // "--report"; without one, find gives npos and substr keeps the whole word.
    EXPECT_NE(r.error.find(bad[0].substr(0, bad[0].find('='))), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace app
