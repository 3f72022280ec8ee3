// The resource registry.
//
// Sections: table reading (lines, fields, numbers); one row parser per kind;
// indexing and cross-checks; look-ups; the family rule; file paths.
#include "engine/resources/resources.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/base/text.h"

#ifndef AIRLOCK_BUILT_ASSETS_DIR
// Used when the build defines no directory. Being relative, it is resolved against the working
// directory.
#define AIRLOCK_BUILT_ASSETS_DIR "assets"
#endif

namespace eng {

namespace {

// Table reading --------------------------------------------------------------

// One data line of a table, split at tabs, with its line number for errors.
struct Row {
  int line = 0;
  // Views into the table text, not copies, so the text must outlive the rows.
  std::vector<std::string_view> fields;
};

// Splits a table into its data rows. Empty lines and lines starting with '#' give no row but are
// still counted, so line numbers in errors match the file.
std::vector<Row> table_rows(std::string_view text) {
  std::vector<Row> rows;
  int line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    ++line_no;
    // Stepping past the newline also ends the loop: after the last line pos is text.size() + 1. A
    // last line without a newline is read like the others.
    pos = end + 1;
    // Tables are read in binary mode, so a CRLF line end leaves its '\r' here; it would otherwise
    // become part of the last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    Row row{line_no, {}};
    size_t start = 0;
    while (true) {
      // Empty fields are kept so that later columns hold their places: "a", two tabs and "b" give
      // three fields, the middle one empty.
      size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos) {
        row.fields.push_back(line.substr(start));
        break;
      }
      row.fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Collects the first fault of a table as "<table> line N: <why>".
struct Faults {
  std::string table;
  std::string* error;
  bool failed = false;

  // Returns false in every case, so a parser can report and give up in one return. Later faults
  // leave the first message in place.
  bool fail(int line, const std::string& why) {
    if (!failed && error) *error = table + " line " + std::to_string(line) + ": " + why;
    failed = true;
    return false;
  }
};

// The whole field as one number: nothing may stand before or after it.
template <class T, class... Base>
bool parse_whole(std::string_view s, T& out, Base... base) {
  // from_chars takes no leading blanks or plus sign and stops at the first character it can't use,
  // so "12x" fails the end-pointer test. A number too large for T fails through ec.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base...);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool parse_int(std::string_view s, int& out) { return parse_whole(s, out); }
bool parse_double(std::string_view s, double& out) { return parse_whole(s, out); }

// Leaves out untouched when the field is neither "0" nor "1".
bool parse_flag(std::string_view s, bool& out) {
  if (s == "0" || s == "1") {
    out = s == "1";
    return true;
  }
  return false;
}

// Resource names are ASCII identifiers, except the toolkit's family names,
// which may hold blanks ("Arial Black").
bool valid_name(std::string_view s, bool blanks_allowed) {
  if (s.empty()) return false;
  // Sprite, background and sound names become parts of file paths further down, so a slash or a
  // dot is refused here along with everything else outside the set. The unsigned type keeps bytes
  // above 127 from turning negative.
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || (blanks_allowed && c == ' ');
    if (!ok) return false;
  }
  return true;
}

// Reads hexadecimal code points and ranges separated by commas: "20-7E,A0" gives 0x20 to 0x7E and
// 0xA0 to 0xA0. A lone "-" means no ranges and succeeds with out unchanged.
bool parse_ranges(std::string_view s, std::vector<CodeRange>& out) {
  if (s == "-") return true;
  size_t start = 0;
  // The test includes s.size() so that an empty part after a trailing comma is still parsed, and
  // refused as not a number.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string_view part = s.substr(start, comma == std::string_view::npos ? s.npos : comma - start);
    size_t dash = part.find('-');
    // Without a dash the length is npos, which takes the whole part; the end then equals the
    // start.
    std::string_view a = part.substr(0, dash);
    std::string_view b = dash == std::string_view::npos ? a : part.substr(dash + 1);
    unsigned first = 0, last = 0;
    // Since first may not exceed last, checking last against the highest Unicode code point bounds
    // both.
    if (!parse_whole(a, first, 16) || !parse_whole(b, last, 16) || first > last || last > 0x10FFFF) return false;
    out.push_back({static_cast<char32_t>(first), static_cast<char32_t>(last)});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

// Row parsers ----------------------------------------------------------------

// The first two fields of every table: a number above 0 (0 and -1 mean
// "none" to the game) and the name.
bool parse_number_and_name(const Row& row, Faults& f, size_t fields, int& number,
                           std::string& name, bool blanks_allowed = false) {
  // The count is checked before any field is read, which lets the row parsers index their columns
  // without further tests.
  if (row.fields.size() != fields)
    return f.fail(row.line, "expected " + std::to_string(fields) + " fields");
  name = std::string(row.fields[1]);
  if (!parse_int(row.fields[0], number) || number <= 0) return f.fail(row.line, "bad number");
  if (!valid_name(row.fields[1], blanks_allowed)) return f.fail(row.line, "bad name");
  return true;
}

// Reads the width at column at and the height in the next one; both must lie between 1 and 8192.
bool parse_size(const Row& row, Faults& f, size_t at, int& w, int& h) {
  if (!parse_int(row.fields[at], w) || !parse_int(row.fields[at + 1], h) || w < 1 || h < 1 ||
      w > 8192 || h > 8192)
    return f.fail(row.line, "bad size");
  return true;
}

bool parse_sprite(const Row& row, Faults& f, SpriteInfo& s) {
  if (!parse_number_and_name(row, f, 9, s.number, s.name)) return false;
  const auto& c = row.fields;
  // Frames lie side by side in one picture, so their count is bounded too.
  if (!parse_int(c[2], s.frames) || s.frames < 1 || s.frames > 256)
    return f.fail(row.line, "bad frame count");
  if (!parse_size(row, f, 3, s.width, s.height)) return false;
  // The origin has no range check, so it may be negative or lie outside the frame.
  if (!parse_int(c[5], s.xorigin) || !parse_int(c[6], s.yorigin))
    return f.fail(row.line, "bad origin");
  // The words must match exactly, in lower case; there is no default mask for an empty or unknown
  // one.
  if (c[7] == "none") s.mask = MaskShape::none;
  else if (c[7] == "box") s.mask = MaskShape::box;
  else if (c[7] == "precise") s.mask = MaskShape::precise;
  else return f.fail(row.line, "mask must be none, box or precise");
  if (c[8].empty()) return f.fail(row.line, "no recipe");
  s.recipe = std::string(c[8]);
  return true;
}

bool parse_background(const Row& row, Faults& f, BackgroundInfo& b) {
  if (!parse_number_and_name(row, f, 5, b.number, b.name)) return false;
  const auto& c = row.fields;
  if (!parse_size(row, f, 2, b.width, b.height)) return false;
  if (c[4].empty()) return f.fail(row.line, "no recipe");
  b.recipe = std::string(c[4]);
  return true;
}

bool parse_sound(const Row& row, Faults& f, SoundInfo& s) {
  if (!parse_number_and_name(row, f, 5, s.number, s.name)) return false;
  const auto& c = row.fields;
  // Written as a negated range so that "nan", which from_chars accepts, is refused too: both of
  // its comparisons are false.
  if (!parse_double(c[2], s.seconds) || !(s.seconds > 0 && s.seconds <= 120))
    return f.fail(row.line, "bad length");
  if (!parse_flag(c[3], s.loop)) return f.fail(row.line, "loop must be 0 or 1");
  if (c[4].empty()) return f.fail(row.line, "no recipe");
  s.recipe = std::string(c[4]);
  return true;
}

bool parse_font(const Row& row, Faults& f, FontInfo& ft) {
  const auto& c = row.fields;
  // The name rule depends on the kind, so column 2 is looked at before parse_number_and_name has
  // checked the field count; the size test guards that early read.
  bool family = row.fields.size() > 2 && c[2] == "family";
  if (!parse_number_and_name(row, f, 9, ft.number, ft.name, family)) return false;
  if (c[2] == "file") ft.kind = FontKind::file;
  else if (c[2] == "sprite") ft.kind = FontKind::sprite;
  else if (c[2] == "family") ft.kind = FontKind::family;
  else return f.fail(row.line, "kind must be file, sprite or family");
  if (c[3].empty() || c[3] == "-") return f.fail(row.line, "no source");
  ft.source = std::string(c[3]);
  // "-" stands for no fallback and is stored as an empty string.
  ft.fallback = c[4] == "-" ? "" : std::string(c[4]);
  // Size 0 passes here because sprite and family rows may leave it at that; file fonts are held to
  // a real size at the end.
  if (!parse_int(c[5], ft.size) || ft.size < 0 || ft.size > 512) return f.fail(row.line, "bad size");
  if (!parse_flag(c[6], ft.bold)) return f.fail(row.line, "bold must be 0 or 1");
  if (!parse_ranges(c[7], ft.ranges)) return f.fail(row.line, "bad code-point ranges");
  if (c[8] != "-") {
    // Checked before decoding, so a malformed map is reported with its line number. The map holds
    // one entry per code point, which index later compares with the frame count.
    if (!utf8_valid(c[8])) return f.fail(row.line, "character map is not UTF-8");
    ft.map = utf8_decode(c[8]);
  }
  if (ft.kind == FontKind::sprite && ft.map.empty())
    return f.fail(row.line, "a sprite font needs a character map");
  if (ft.kind == FontKind::file && ft.size == 0) return f.fail(row.line, "a face needs a size");
  return true;
}

// Runs one row parser over a table and keeps the rows in file order, which index relies on for
// font families. It stops at the first bad row; rows before it stay in out, and the caller
// discards them with the registry.
template <class Info>
bool parse_table(std::string_view text, const std::string& table, std::string* error,
                 bool (*parse_row)(const Row&, Faults&, Info&), std::vector<Info>& out) {
  Faults faults{table, error};
  for (const Row& row : table_rows(text)) {
    Info info;
    if (!parse_row(row, faults, info)) return false;
    out.push_back(std::move(info));
  }
  return true;
}

// An empty optional means the file could not be opened; an empty file gives an empty string, which
// parses as a table without rows.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Indexing and cross-checks -------------------------------------------------

std::optional<ResourceRegistry> ResourceRegistry::parse(const ResourceTables& tables,
                                                        std::string* error) {
  ResourceRegistry r;
  // The chain stops at the first failure, so error describes that one. Indexing comes last because
  // fonts refer to sprites, and both tables must be complete by then.
  if (!parse_table(tables.sprites, "sprites.tsv", error, parse_sprite, r.sprites_) ||
      !parse_table(tables.backgrounds, "backgrounds.tsv", error, parse_background,
                   r.backgrounds_) ||
      !parse_table(tables.sounds, "sounds.tsv", error, parse_sound, r.sounds_) ||
      !parse_table(tables.fonts, "fonts.tsv", error, parse_font, r.fonts_) || !r.index(error))
    return std::nullopt;
  return r;
}

std::optional<ResourceRegistry> ResourceRegistry::load(const std::string& dir,
                                                       std::string* error) {
  ResourceTables t;
  // The two arrays are paired by position, so they must be kept in the same order.
  std::string* texts[] = {&t.sprites, &t.backgrounds, &t.sounds, &t.fonts};
  const char* files[] = {"sprites.tsv", "backgrounds.tsv", "sounds.tsv", "fonts.tsv"};
  for (int i = 0; i < 4; ++i) {
    auto text = read_file(dir + "/" + files[i]);
    if (!text) {
      if (error) *error = "cannot read " + dir + "/" + files[i];
      return std::nullopt;
    }
    *texts[i] = std::move(*text);
  }
  auto r = parse(t, error);
  // The PNG and WAV path methods start from this directory; parse does not set it, as it gets text
  // with no directory.
  if (r) r->set_generated_dir(dir);
  return r;
}

// Maps each number and name to the row's position in its vector, then checks fonts against
// sprites. Positions, unlike pointers, still hold when the registry is copied or moved, but the
// vectors must not be reordered afterwards.
bool ResourceRegistry::index(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto add = [&](ResourceKind kind, int number, const std::string& name, size_t i,
                 bool shared_name) {
    // The kind's value selects the map. The look-ups below use 0 to 3 directly for sprite,
    // background, sound and font, so the enum must keep that order.
    int k = static_cast<int>(kind);
    if (!by_number_[k].emplace(number, i).second)
      return fail("number " + std::to_string(number) + " is used twice (" + name + ")");
    // emplace leaves an existing entry alone, so a shared name keeps pointing at its first row.
    // Numbers have no such exception: the bold row of a family needs its own.
    if (!by_name_[k].emplace(name, i).second && !shared_name)
      return fail("name " + name + " is used twice");
    return true;
  };
  for (size_t i = 0; i < sprites_.size(); ++i)
    if (!add(ResourceKind::sprite, sprites_[i].number, sprites_[i].name, i, false)) return false;
  for (size_t i = 0; i < backgrounds_.size(); ++i)
    if (!add(ResourceKind::background, backgrounds_[i].number, backgrounds_[i].name, i, false))
      return false;
  for (size_t i = 0; i < sounds_.size(); ++i)
    if (!add(ResourceKind::sound, sounds_[i].number, sounds_[i].name, i, false)) return false;
  for (size_t i = 0; i < fonts_.size(); ++i) {
    const FontInfo& f = fonts_[i];
    // A family has a regular and a bold row under one name; by name the
    // regular row is found, so it must come first.
    bool family = f.kind == FontKind::family;
    if (!add(ResourceKind::font, f.number, f.name, i, family)) return false;
    // The name leads to this very row just when no earlier row had it, which means the bold row
    // came before the regular one.
    if (family && f.bold && by_name_[3][f.name] == i)
      return fail("font family " + f.name + " needs its regular row first");
  }
  // Each character of a sprite font is drawn from one frame, so the counts must agree: a map of
  // "0123456789" needs a sprite with exactly 10 frames.
  for (const FontInfo& f : fonts_) {
    if (f.kind != FontKind::sprite) continue;
    const SpriteInfo* glyphs = sprite(f.source);
    if (!glyphs) return fail("font " + f.name + " names no sprite " + f.source);
    if (glyphs->frames != static_cast<int>(f.map.size()))
      return fail("font " + f.name + ": " + std::to_string(f.map.size()) + " characters but " +
                  std::to_string(glyphs->frames) + " frames in " + f.source);
  }
  return true;
}

// Look-ups -------------------------------------------------------------------

bool ResourceRegistry::exists(ResourceKind kind, int number) const {
  return by_number_[static_cast<int>(kind)].count(number) != 0;
}

// Gives an empty view for an unknown number. Otherwise the view points into the registry's own
// string and must not outlive it.
std::string_view ResourceRegistry::name(ResourceKind kind, int number) const {
  const auto& map = by_number_[static_cast<int>(kind)];
  auto it = map.find(number);
  if (it == map.end()) return {};
  switch (kind) {
    case ResourceKind::sprite: return sprites_[it->second].name;
    case ResourceKind::background: return backgrounds_[it->second].name;
    case ResourceKind::sound: return sounds_[it->second].name;
    case ResourceKind::font: return fonts_[it->second].name;
  }
  return {};
}

// Returns -1 for an unknown name, which can't clash with a real entry because the tables accept
// numbers above 0 alone. For a font family the result is the number of its regular row.
int ResourceRegistry::number(ResourceKind kind, std::string_view name) const {
  const auto& map = by_name_[static_cast<int>(kind)];
  auto it = map.find(std::string(name));
  if (it == map.end()) return -1;
  switch (kind) {
    case ResourceKind::sprite: return sprites_[it->second].number;
    case ResourceKind::background: return backgrounds_[it->second].number;
    case ResourceKind::sound: return sounds_[it->second].number;
    case ResourceKind::font: return fonts_[it->second].number;
  }
  return -1;
}

namespace {
// Shared by the typed look-ups below. The result is null when nothing matches; otherwise it points
// into the registry's vector and lasts as long as that stays unchanged.
template <class Info>
const Info* find_by(const std::unordered_map<int, size_t>& map, const std::vector<Info>& v,
                    int number) {
  auto it = map.find(number);
  return it == map.end() ? nullptr : &v[it->second];
}
template <class Info>
const Info* find_by(const std::unordered_map<std::string, size_t>& map,
                    const std::vector<Info>& v, std::string_view name) {
  // The map is keyed by std::string, so the view is copied into one for the search.
  auto it = map.find(std::string(name));
  return it == map.end() ? nullptr : &v[it->second];
}
}  // namespace

const SpriteInfo* ResourceRegistry::sprite(int n) const { return find_by(by_number_[0], sprites_, n); }
const SpriteInfo* ResourceRegistry::sprite(std::string_view n) const { return find_by(by_name_[0], sprites_, n); }
const BackgroundInfo* ResourceRegistry::background(int n) const { return find_by(by_number_[1], backgrounds_, n); }
const BackgroundInfo* ResourceRegistry::background(std::string_view n) const { return find_by(by_name_[1], backgrounds_, n); }
const SoundInfo* ResourceRegistry::sound(int n) const { return find_by(by_number_[2], sounds_, n); }
const SoundInfo* ResourceRegistry::sound(std::string_view n) const { return find_by(by_name_[2], sounds_, n); }
const FontInfo* ResourceRegistry::font(int n) const { return find_by(by_number_[3], fonts_, n); }
const FontInfo* ResourceRegistry::font(std::string_view n) const { return find_by(by_name_[3], fonts_, n); }

// Looks for the family in the wanted weight, then for its regular row, then for Verdana. A bold
// request for a family with just a regular row gets that regular row.
const FontInfo* ResourceRegistry::font_family(std::string_view family, bool bold) const {
  const FontInfo* regular = nullptr;
  for (const FontInfo& f : fonts_) {
    if (f.kind != FontKind::family || f.name != family) continue;
    if (f.bold == bold) return &f;
    // Reached when the weights differ, so a regular row is remembered here just for a bold
    // request. The loop goes on, as the bold row may follow.
    if (!f.bold) regular = &f;
  }
  if (regular) return regular;
  // An unknown family still gets text drawn: the toolkit's text face.
  return family == "Verdana" ? nullptr : font_family("Verdana", bold);
}

// Family rule ----------------------------------------------------------------

std::string replace_family_word(std::string_view name, std::string_view from,
                                std::string_view to) {
  // Replaces the first occurrence and keeps the text on both sides: "spr_door_red" with "red" to
  // "blue" gives "spr_door_blue". The result is empty when the word is missing; an empty word is
  // refused as well, since find would match it at position 0.
  size_t at = name.find(from);
  if (from.empty() || at == std::string_view::npos) return {};
  std::string out(name.substr(0, at));
  out += to;
  out += name.substr(at + from.size());
  return out;
}

// Returns what stands between "spr_" and a closing "_" plus a family member: for a member "x",
// "spr_door_x" gives "door". Names of another form give an empty string.
std::string colour_word(std::string_view name) {
  if (name.substr(0, 4) != "spr_") return {};
  for (std::string_view member : family_members) {
    std::string suffix("_");  // appended: g++ 12 warns falsely on "_" + std::string
    suffix += member;
    // The length must exceed prefix and suffix together, so the part between them is never empty
    // and the two can't overlap. The 4 is the length of "spr_".
    if (name.size() > 4 + suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
      return std::string(name.substr(4, name.size() - 4 - suffix.size()));
  }
  return {};
}

// Finds the sprite whose name differs from sprite n's by the one replaced word. An unknown n or a
// name without that word gives -1.
int ResourceRegistry::sprite_sibling(int n, std::string_view from, std::string_view to) const {
  const SpriteInfo* s = sprite(n);
  if (!s) return -1;
  std::string sibling = replace_family_word(s->name, from, to);
  return sibling.empty() ? -1 : sprite_number(sibling);
}

// File paths -----------------------------------------------------------------

std::string ResourceRegistry::sprite_png_path(int n) const {
  // The path is put together from the table's name without looking at the disk, so the file may
  // not exist. An unknown number gives an empty string, as in the two methods below.
  const SpriteInfo* s = sprite(n);
  return s ? generated_dir_ + "/sprites/" + s->name + ".png" : std::string();
}

std::string ResourceRegistry::background_png_path(int n) const {
  const BackgroundInfo* b = background(n);
  return b ? generated_dir_ + "/backgrounds/" + b->name + ".png" : std::string();
}

std::string ResourceRegistry::sound_wav_path(int n) const {
  const SoundInfo* s = sound(n);
  return s ? generated_dir_ + "/sounds/" + s->name + ".wav" : std::string();
}

// The directory is fixed when the program is built; pass it to ResourceRegistry::load to read the
// tables kept there.
std::string built_assets_dir() { return AIRLOCK_BUILT_ASSETS_DIR; }

}  // namespace eng
