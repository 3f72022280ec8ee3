// Reading a script of input events and handing it to the engine.
//
//   keys      the key names
//   words     splitting a line, numbers, the quoted text
//   lines     one event a line
//   engine    to_input_script
#include "app/script.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/base/text.h"
#include "engine/runtime/runtime.h"

namespace app {

// Keys ---------------------------------------------------------------------------

namespace {

struct KeyName {
  const char* name;
  int code;
};
// Names for keys that have no single letter; letters and numeric codes are handled in script_key
// before this table is searched. The comparison is exact, so "Enter" is not found.
constexpr KeyName key_names[] = {
    {"backspace", eng::key::backspace}, {"tab", eng::key::tab},       {"enter", eng::key::enter},
    {"shift", eng::key::shift},         {"control", eng::key::control}, {"alt", eng::key::alt},
    {"escape", eng::key::escape},       {"space", eng::key::space},   {"left", eng::key::left},
    {"up", eng::key::up},               {"right", eng::key::right},   {"down", eng::key::down},
};

// The whole word must be the number: "12x" fails because parsing stops at the x, and a value too
// large for 64 bits fails through the error code. `lo` and `hi` are both allowed, and `out` is
// left as it was on failure.
bool parse_whole(std::string_view w, int64_t lo, int64_t hi, int64_t& out) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (w.empty() || ec != std::errc() || end != w.data() + w.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

std::optional<int> script_key(std::string_view word) {
  int64_t code = 0;
  // Numbers are tried first, so "7" means key code 7 and not the key that types the digit, which
  // is code 55. A number above 255 matches nothing further down and gives no key.
  if (parse_whole(word, 0, 255, code)) return static_cast<int>(code);
  if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') return eng::key::a + (word[0] - 'a');
  for (const KeyName& k : key_names)
    if (word == k.name) return k.code;
  return std::nullopt;
}

// Words --------------------------------------------------------------------------

namespace {

// A line cut into words at blanks; a '"' starts a quoted word (kept with its
// escapes undone) and '#' outside one ends the line.
struct Words {
  // `words` and `quoted` grow together, one flag per word. When `error` is set they hold just what
  // came before the bad spot.
  std::vector<std::string> words;
  std::vector<bool> quoted;
  std::string error;
};

// Each round of the loop skips a blank, stops at a comment or takes one word. A quote has its
// special meaning only at the start of a word; inside an unquoted word it is an ordinary
// character. An empty quoted text still counts as a word.
Words split(std::string_view line) {
  Words out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // The carriage return counts as a blank, so files with Windows line ends read the same as
    // others.
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == '#') break;
    std::string word;
    if (c == '"') {
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') { closed = true; ++i; break; }
        if (line[i] == '\\') {
          // The length is tested first, so a backslash at the very end of the line is refused
          // without reading past it.
          if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\')) {
            out.error = "a backslash in a text must be followed by \" or \\";
            return out;
          }
          // Steps over the backslash so that the push below takes the character after it: a\"b
          // between quotes is kept as a"b.
          ++i;
        }
        word.push_back(line[i]);
      }
      if (!closed) { out.error = "the text has no closing quote"; return out; }
      // Something stuck to the closing quote, as in "ab"c, is refused rather than read as two
      // words. A comment may follow directly.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
        out.error = "the closing quote must end the word";
        return out;
      }
      out.words.push_back(word);
      out.quoted.push_back(true);
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') word.push_back(line[i++]);
    out.words.push_back(word);
    out.quoted.push_back(false);
  }
  return out;
}

bool parse_coordinate(const std::string& w, double& out) {
  double v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // from_chars also reads "inf" and "nan" as numbers, hence the finite test. Negative and
  // fractional values pass.
  if (w.empty() || ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Lines --------------------------------------------------------------------------

constexpr int64_t max_frame = 1000000000;

struct EventName {
  const char* name;
  ScriptEvent::Kind kind;
};
constexpr EventName pointer_events[] = {{"pointer_down", ScriptEvent::Kind::pointer_down},
                                        {"pointer_move", ScriptEvent::Kind::pointer_move},
                                        {"pointer_up", ScriptEvent::Kind::pointer_up}};

// One line's events into `out`; the reason when the line is bad.
std::string parse_line(std::string_view line, int64_t frames, std::vector<ScriptEvent>& out) {
  // Checked on the raw line before it is split, so the words taken from it, and the messages that
  // quote them, are valid UTF-8 as well.
  if (!eng::utf8_valid(line)) return "the line is not valid UTF-8";
  Words w = split(line);
  if (!w.error.empty()) return w.error;
  // A blank line or one holding just a comment adds no event and is no error.
  if (w.words.empty()) return "";
  const std::vector<std::string>& a = w.words;
  if (w.quoted[0] || (a.size() > 1 && w.quoted[1])) return "a frame and an event name come first";
  int64_t frame = 0;
  if (!parse_whole(a[0], 0, max_frame, frame)) return "the frame must be a whole number from 0 up, not \"" + a[0] + "\"";
  // A negative `frames` means the run has no set end. With 60, frames 0 to 59 are accepted and 60
  // is refused.
  if (frames >= 0 && frame >= frames)
    return "frame " + a[0] + " is past the last frame of the run (--frames " + std::to_string(frames) + ")";
  if (a.size() < 2) return "an event name must follow the frame";
  const std::string& name = a[1];
  // Unsigned, so it relies on the check above that there are at least two words.
  size_t args = a.size() - 2;
  ScriptEvent e;
  e.frame = static_cast<uint64_t>(frame);

  if (name == "key_down" || name == "key_up" || name == "key_tap") {
    size_t most = name == "key_tap" ? 2 : 1;
    if (args < 1 || args > most) return name + " takes " + (most == 2 ? "a key and an optional frame count" : "one key");
    std::optional<int> key = script_key(a[2]);
    if (!key) return "\"" + a[2] + "\" is no key: a code 0-255 or a key name";
    e.key = *key;
    if (name != "key_tap") {
      e.kind = name == "key_down" ? ScriptEvent::Kind::key_down : ScriptEvent::Kind::key_up;
      out.push_back(e);
      return "";
    }
    int64_t held = 1;
    if (args == 2 && !parse_whole(a[3], 1, max_frame, held)) return "a tap holds the key a whole number of frames from 1 up";
    e.kind = ScriptEvent::Kind::key_down;
    out.push_back(e);
    e.kind = ScriptEvent::Kind::key_up;
    // The release is a separate event `held` frames after the press: a tap at frame 10 held for 3
    // goes down at 10 and up at 13. Without a count it comes up on the next frame.
    e.frame += static_cast<uint64_t>(held);
    out.push_back(e);
    return "";
  }
  if (name == "text") {
    // The count is tested first, since `quoted[2]` exists only when there is a third word.
    if (args != 1 || !w.quoted[2]) return "text takes one quoted text";
    e.kind = ScriptEvent::Kind::text;
    e.text = a[2];
    out.push_back(e);
    return "";
  }
  for (const EventName& p : pointer_events) {
    if (name != p.name) continue;
    if (args < 2 || args > 3) return name + " takes X Y and an optional device";
    if (!parse_coordinate(a[2], e.x) || !parse_coordinate(a[3], e.y)) return "the coordinates must be finite numbers";
    int64_t device = 0;
    if (args == 3 && !parse_whole(a[4], 0, eng::pointer_count - 1, device))
      return "the device must be 0 to " + std::to_string(eng::pointer_count - 1);
    e.kind = p.kind;
    e.device = static_cast<int>(device);
    out.push_back(e);
    return "";
  }
  return "unknown event \"" + name + "\"";
}

}  // namespace

Script parse_script(std::string_view text, const std::string& file, int64_t frames) {
  Script s;
  int number = 0;
  size_t start = 0;
  // The bound includes the end of the text, so what follows the last newline is read as a line
  // too; it is often empty and adds nothing. The loop ends because `end` is then the text's size
  // and `start` moves one past it.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    std::string why = parse_line(text.substr(start, end - start), frames, s.events);
    if (!why.empty()) {
      // Events from the good lines before the bad one are dropped, so a script with an error has
      // none to play.
      s.events.clear();
      s.error = file + ":" + std::to_string(number) + ": " + why;
      return s;
    }
    start = end + 1;
  }
  return s;
}

Script load_script(const std::filesystem::path& path, int64_t frames) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // Some platforms let a directory be opened as a stream, so it is tested for separately. The
  // overload with an error code keeps that test from throwing.
  if (!in || std::filesystem::is_directory(path, ec)) {
    Script s;
    s.error = path.string() + ": cannot be read";
    return s;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return parse_script(ss.str(), path.string(), frames);
}

// Engine -------------------------------------------------------------------------

std::optional<int> character_key(char32_t ch) {
  // Both cases give the same key, so 'A' and 'a' differ only in the text that arrives, not in the
  // key pressed.
  if (ch >= 'a' && ch <= 'z') return eng::key::a + static_cast<int>(ch - 'a');
  if (ch >= 'A' && ch <= 'Z') return eng::key::a + static_cast<int>(ch - 'A');
  if (ch >= '0' && ch <= '9') return 48 + static_cast<int>(ch - '0');
  if (ch == ' ') return eng::key::space;
  return std::nullopt;
}

namespace {

// Typed as a keyboard types: each character's key goes down, the
// character arrives, the key goes up; a character without a key of its
// own arrives alone.
void type_as_keyboard(eng::Input& in, const std::string& text) {
  // Decoded first, so that a character of several bytes arrives in one piece. Press, character and
  // release all happen within the one call, and no shift is pressed for a capital.
  for (char32_t ch : eng::utf8_decode(text)) {
    const std::optional<int> key = character_key(ch);
    if (key) in.key_down(*key);
    in.type_text(eng::utf8_encode(ch));
    if (key) in.key_up(*key);
  }
}

}  // namespace

eng::InputScript to_input_script(const std::vector<ScriptEvent>& events) {
  using K = ScriptEvent::Kind;
  eng::InputScript script;
  for (const ScriptEvent& e : events) {
    // The event is captured by value because the callback is kept in the script and runs later,
    // when the caller's list may be gone.
    script.at(e.frame, [e](eng::Input& in) {
      switch (e.kind) {
        case K::key_down: in.key_down(e.key); break;
        case K::key_up: in.key_up(e.key); break;
        case K::text: type_as_keyboard(in, e.text); break;
        case K::pointer_down: in.pointer_down(e.device, e.x, e.y); break;
        case K::pointer_move: in.pointer_move(e.device, e.x, e.y); break;
        case K::pointer_up: in.pointer_up(e.device, e.x, e.y); break;
      }
    });
  }
  return script;
}

}  // namespace app
