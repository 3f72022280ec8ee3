// Scripted input for the game program (--script FILE): one event a line,
// FRAME EVENT ARGS, frame 0 the first; '#' starts a comment.
//
//   key_down K | key_up K | key_tap K [FRAMES]   K: a code 0-255 or a name
//   text "..."                                   UTF-8, \" and \\ escaped; each
//                                                character's key goes down and
//                                                up with it
//   pointer_down | pointer_move | pointer_up X Y [DEVICE]   screen-layer pixels
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
struct InputScript;
}  // namespace eng

namespace app {

struct ScriptEvent {
  enum class Kind { key_down, key_up, text, pointer_down, pointer_move, pointer_up };
  uint64_t frame = 0;
  Kind kind = Kind::key_down;
  int key = 0;           // key events
  std::string text;      // text
  double x = 0, y = 0;   // pointer events
  int device = 0;
  bool operator==(const ScriptEvent&) const = default;
};

struct Script {
  std::vector<ScriptEvent> events;  // in file order; a tap is its down and its up
  std::string error;                // "FILE:LINE: reason"; "" when it was read
};

// The key code of a key name ("space", "a", ...) or of a code 0-255; none
// for anything else.
std::optional<int> script_key(std::string_view word);

// Reads the script's text; `file` names it in the errors. With `frames`
// (>= 0) no event may fall on frame `frames` or later. Stops at the first
// bad line.
Script parse_script(std::string_view text, const std::string& file, int64_t frames = -1);
// The same from a file; an unreadable file is an error too.
Script load_script(const std::filesystem::path& path, int64_t frames = -1);

// The key a character is typed with (letters, digits, the blank); none for
// the others, which arrive as text alone.
std::optional<int> character_key(char32_t ch);

// The events as the engine's input script, frame by frame.
eng::InputScript to_input_script(const std::vector<ScriptEvent>& events);

}  // namespace app
