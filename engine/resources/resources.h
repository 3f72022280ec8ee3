// The resource registry: every sprite, background, sound and font the game
// knows, by number and by name, loaded from the tables under assets/.
//
// Sections: the records of each kind; the family rule of the player
// sprites; the registry itself (loading, look-ups, generated file paths).
//
// Sprite numbers travel between clients (player variables, P2P arguments)
// and into the save file, so they come from a checked-in table and never
// from load order. Number 0 and -1 stand for "none" in every kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng {

// Records --------------------------------------------------------------------

enum class ResourceKind { sprite, background, sound, font };

// What a sprite's collision mask is made of.
enum class MaskShape { none, box, precise };

struct SpriteInfo {
  int number = 0;
  std::string name;
  int frames = 1;
  int width = 0, height = 0;      // one frame, in pixels
  int xorigin = 0, yorigin = 0;   // the point drawn at the instance position
  MaskShape mask = MaskShape::none;
  std::string recipe;             // what tools/artgen draws ("walk:red")
};

struct BackgroundInfo {
  int number = 0;
  std::string name;
  int width = 0, height = 0;
  std::string recipe;
};

struct SoundInfo {
  int number = 0;
  std::string name;
  double seconds = 0;
  bool loop = false;              // made to repeat without a seam
  std::string recipe;
};

enum class FontKind { file, sprite, family };

struct CodeRange {
  char32_t first = 0, last = 0;
  bool operator==(const CodeRange&) const = default;
};

struct FontInfo {
  int number = 0;
  std::string name;               // "fnt_Arial", "font_pixel", or a family
  FontKind kind = FontKind::file;
  std::string source;             // face file, or the glyph sprite's name
  std::string fallback;           // face for code points the source lacks
  int size = 0;                   // pixel size of the face (file kind)
  bool bold = false;
  std::vector<CodeRange> ranges;  // code points the glyph cache must hold
  std::u32string map;             // sprite fonts: one character per frame
};

// Family rule ----------------------------------------------------------------

// The words that end the name of a colour family member:
// "spr_" + colour word + "_" + member.
inline constexpr std::string_view family_members[] = {"head", "walk", "dead",
                                                      "large", "icon", "vent"};

// The name with the first `from` replaced by `to` ("" when `from` is not in
// it). This is how the game moves from a head sprite to its walk sprite.
std::string replace_family_word(std::string_view name, std::string_view from,
                                std::string_view to);
// The colour word of a family member's name ("spr_red_head" -> "red"), or ""
// when the name is not "spr_<word>_<member>".
std::string colour_word(std::string_view name);

// Registry -------------------------------------------------------------------

struct ResourceTables {
  std::string sprites, backgrounds, sounds, fonts;  // the tables' text
};

class ResourceRegistry {
 public:
  // Parses the four tables. On a fault the result is empty and `error` says
  // which table and line, and why.
  static std::optional<ResourceRegistry> parse(const ResourceTables& tables,
                                               std::string* error);
  // Reads sprites.tsv, backgrounds.tsv, sounds.tsv and fonts.tsv from `dir`
  // (the build's assets directory holds copies next to the generated files).
  // Generated files are looked for under `dir` too.
  static std::optional<ResourceRegistry> load(const std::string& dir,
                                              std::string* error);

  // Look-ups by kind: number -> name ("" when none), name -> number (-1 when
  // none), existence. Font names are unique except the toolkit families,
  // which have a regular and a bold row; by name the regular one is found.
  bool exists(ResourceKind kind, int number) const;
  std::string_view name(ResourceKind kind, int number) const;
  int number(ResourceKind kind, std::string_view name) const;

  const SpriteInfo* sprite(int number) const;
  const SpriteInfo* sprite(std::string_view name) const;
  int sprite_number(std::string_view name) const { return number(ResourceKind::sprite, name); }
  std::string_view sprite_name(int n) const { return name(ResourceKind::sprite, n); }
  bool sprite_exists(int n) const { return exists(ResourceKind::sprite, n); }

  const BackgroundInfo* background(int number) const;
  const BackgroundInfo* background(std::string_view name) const;
  const SoundInfo* sound(int number) const;
  const SoundInfo* sound(std::string_view name) const;
  const FontInfo* font(int number) const;
  const FontInfo* font(std::string_view name) const;
  // The face the toolkit gets for a family name ("Arial Black", "Verdana");
  // unknown families get the regular text face.
  const FontInfo* font_family(std::string_view family, bool bold) const;

  // The sibling of a colour family member: sprite_sibling(head, "head",
  // "walk") is the walk sprite of the same colour; -1 when there is none.
  int sprite_sibling(int number, std::string_view from, std::string_view to) const;
  // A head sprite of a colour family: its name holds "head" and it has a
  // walk sibling. The name test alone would also accept spr_head_icon, whose
  // "walk" sibling does not exist.
  bool is_head_sprite(int number) const { return sprite_sibling(number, "head", "walk") > 0; }

  const std::vector<SpriteInfo>& sprites() const { return sprites_; }
  const std::vector<BackgroundInfo>& backgrounds() const { return backgrounds_; }
  const std::vector<SoundInfo>& sounds() const { return sounds_; }
  const std::vector<FontInfo>& fonts() const { return fonts_; }

  // Files the build generates (tools/artgen): one PNG per sprite with its
  // frames side by side, one PNG per background, one WAV per sound.
  void set_generated_dir(std::string dir) { generated_dir_ = std::move(dir); }
  const std::string& generated_dir() const { return generated_dir_; }
  std::string sprite_png_path(int number) const;
  std::string background_png_path(int number) const;
  std::string sound_wav_path(int number) const;

 private:
  std::vector<SpriteInfo> sprites_;
  std::vector<BackgroundInfo> backgrounds_;
  std::vector<SoundInfo> sounds_;
  std::vector<FontInfo> fonts_;
  // name -> index, number -> index, per kind
  std::unordered_map<std::string, size_t> by_name_[4];
  std::unordered_map<int, size_t> by_number_[4];
  std::string generated_dir_;

  bool index(std::string* error);
};

// Where this build writes its generated assets and the copies of the tables
// (<build>/assets). Programs started from the build tree load from here.
std::string built_assets_dir();

// Sample rate and format of the generated sounds (16-bit mono PCM).
inline constexpr int sound_sample_rate = 44100;

}  // namespace eng
