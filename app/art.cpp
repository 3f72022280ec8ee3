// Loading the registry's sprites, sounds and fonts into the renderer.
#include "app/art.h"

#include <filesystem>

#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/resources/resources.h"
#include "engine/runtime/runtime.h"

namespace app {

// Holds one loaded registry and copies what it lists into stores that the caller owns. Art::load
// builds the registry and checks the art folders; the loaders then walk its tables and put entries
// into the stores under the registry's own numbers, so a number looked up by name fits the stored
// asset. A failed entry does not stop a loader, which returns how many succeeded. Sprites must be
// loaded before add_sprite_font and sounds before sound_number, because both also look in the
// store.
struct Art::Impl {
  eng::ResourceRegistry registry;
};

Art::Art(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

const eng::ResourceRegistry& Art::registry() const { return impl_->registry; }
// Defined here, where Impl is complete: the header only declares it, and unique_ptr cannot delete
// an incomplete type.
Art::~Art() = default;

std::unique_ptr<Art> Art::load(const std::string& dir, std::string* error) {
  auto registry = eng::ResourceRegistry::load(dir, error);
  if (!registry) return nullptr;
  // Without the pictures every screen would be empty.
  for (const char* folder : {"sprites", "backgrounds"}) {
    std::error_code ec;
    std::filesystem::path art = std::filesystem::path(dir) / folder;
    // With an error_code a failed check returns false instead of throwing, so a folder that cannot
    // be examined is reported as missing too.
    if (!std::filesystem::is_directory(art, ec)) {
      if (error) *error = "the art folder " + art.string() + " is missing";
      return nullptr;
    }
  }
  registry->set_generated_dir(dir);
  // The constructor is private, so make_unique could not call it for Art.
  return std::unique_ptr<Art>(new Art(std::make_unique<Impl>(Impl{std::move(*registry)})));
}

std::string Art::built_dir() { return eng::built_assets_dir(); }

std::string Art::sprite_name(int number) const { return std::string(impl_->registry.sprite_name(number)); }

int Art::sprite_number(std::string_view name) const { return impl_->registry.sprite_number(name); }

bool Art::is_head_sprite(int number) const { return impl_->registry.is_head_sprite(number); }

namespace {

// The registry's mask shapes in the runtime's collision terms; a sprite
// registered without a mask still draws but never collides.
eng::MaskKind collision_mask(eng::MaskShape shape) {
  switch (shape) {
    case eng::MaskShape::precise: return eng::MaskKind::precise;
    case eng::MaskShape::box: return eng::MaskKind::bounding_box;
    case eng::MaskShape::none: break;
  }
  return eng::MaskKind::empty;
}

}  // namespace

// first_error is written only while empty, so a caller reusing the string must clear it between
// loads.
int Art::load_sprites(eng::SpriteStore& store, eng::StoreSprites& facts, std::string* first_error) const {
  int loaded = 0;
  for (const eng::SpriteInfo& info : impl_->registry.sprites()) {
    std::filesystem::path png = impl_->registry.sprite_png_path(info.number);
    std::error_code ec;
    // A listed sprite without a picture file is passed over: neither counted nor reported.
    if (!std::filesystem::exists(png, ec)) continue;
    std::string why;
    if (store.load(info.number, {png, info.frames, info.xorigin, info.yorigin, std::nullopt}, &why)) {
      // Collision facts are added only after the picture has loaded.
      facts.add(info.number, collision_mask(info.mask));
      ++loaded;
    } else if (first_error && first_error->empty()) *first_error = info.name + ": " + why;
  }
  return loaded;
}

int Art::load_backgrounds(eng::BackgroundStore& store, eng::Runtime& rt, std::string* first_error) const {
  int loaded = 0;
  for (const eng::BackgroundInfo& info : impl_->registry.backgrounds()) {
    // Registered before the load, so the name resolves even when the picture fails.
    rt.add_background_name(info.name, info.number);
    std::string why;
    if (store.load(info.number, impl_->registry.background_png_path(info.number), &why)) ++loaded;
    else if (first_error && first_error->empty()) *first_error = info.name + ": " + why;
  }
  return loaded;
}

int Art::load_sounds(eng::Mixer& mixer, std::string* first_error) const {
  int loaded = 0;
  for (const eng::SoundInfo& info : impl_->registry.sounds()) {
    std::string why;
    auto data = eng::load_wav(impl_->registry.sound_wav_path(info.number), &why);
    // The null test comes first, so failed data is never dereferenced.
    if (data && mixer.put_sound(info.number, std::move(*data))) ++loaded;
    else if (first_error && first_error->empty()) *first_error = info.name + ": " + why;
  }
  return loaded;
}

int Art::sound_number(const eng::Mixer& mixer, std::string_view name) const {
  const eng::SoundInfo* info = impl_->registry.sound(name);
  // The mixer is asked too, since a listed sound may have failed to load.
  return info && mixer.sound_exists(info->number) ? info->number : -1;
}

int Art::add_font(eng::FontStore& fonts, std::string_view name) const {
  const eng::FontInfo* info = impl_->registry.font(name);
  if (!info || info->kind != eng::FontKind::file) return -1;
  // The registry gives the face's pixel size; the store takes points at 96 dpi.
  return fonts.add_font_file(info->source, info->size * 72.0 / 96.0, info->fallback);
}

int Art::add_sprite_font(eng::FontStore& fonts, const eng::SpriteStore& sprites, std::string_view name) const {
  const eng::FontInfo* info = impl_->registry.font(name);
  if (!info || info->kind != eng::FontKind::sprite) return -1;
  // For this kind of font, source is the name of the glyph sprite, not a file.
  const eng::Sprite* glyphs = sprites.find(sprite_number(info->source));
  return glyphs ? fonts.add_sprite_font(*glyphs, info->map) : -1;
}

}  // namespace app
