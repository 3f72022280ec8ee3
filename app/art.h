// The game's art, sounds and fonts from the resource registry, loaded into
// the renderer's stores. Kept behind this small interface so the program's
// frame code needs only the renderer and the runtime.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace eng {
class BackgroundStore;
class Runtime;
class SpriteStore;
class Mixer;
class FontStore;
class ResourceRegistry;
class StoreSprites;
}  // namespace eng

namespace app {

class Art {
 public:
  // The registry of the assets in `dir` (the tables and the pictures and
  // sounds made from them); null with the reason, naming the path, when a
  // table or the art folder is missing or a table is damaged.
  static std::unique_ptr<Art> load(const std::string& dir, std::string* error);
  // Where the build put its assets.
  static std::string built_dir();
  ~Art();

  std::string sprite_name(int number) const;  // "" for none
  int sprite_number(std::string_view name) const;  // -1 for none
  // A colour's head sprite: one whose family has a walking body.
  bool is_head_sprite(int number) const;
  // Every sprite whose picture the build made, with its collision facts in
  // `facts`; the count loaded.
  int load_sprites(eng::SpriteStore& store, eng::StoreSprites& facts, std::string* first_error) const;
  // Every background of the table under its own number, its name known to
  // the runtime (room files and the game name backgrounds); the count loaded.
  int load_backgrounds(eng::BackgroundStore& store, eng::Runtime& rt, std::string* first_error) const;
  // Every sound of the table into the mixer under its own number (the
  // service's commands name sounds by it); the count loaded.
  int load_sounds(eng::Mixer& mixer, std::string* first_error) const;
  // A loaded sound's number by name, -1 when the table or the mixer lacks it.
  int sound_number(const eng::Mixer& mixer, std::string_view name) const;
  // A font of the registry by name: its font-store id, -1 when none opened.
  int add_font(eng::FontStore& fonts, std::string_view name) const;
  // A sprite font of the registry from its glyph sprite in `sprites`: its
  // font-store id, -1 when the font or its sprite is not there.
  int add_sprite_font(eng::FontStore& fonts, const eng::SpriteStore& sprites, std::string_view name) const;
  // The tables themselves (the window toolkit's fonts come from them).
  const eng::ResourceRegistry& registry() const;

 private:
  struct Impl;
  explicit Art(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
