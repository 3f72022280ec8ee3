// The registry tables as checked in: the numbers that travel between clients,
// the colour family rule, and that every resource name the code uses exists.
//
// Sections: fixture (the checked-in tables); fixed numbers; family rule;
// look-ups; names used in the source tree; table faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/resources/resources.h"

namespace {

using eng::ResourceKind;
using eng::ResourceRegistry;

// A file that cannot be opened gives an empty string and no error, so a missing table shows up
// only in the checks that need its rows.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the tables from the source tree, so these tests need no generated pictures or sounds. The
// order of the four texts must follow the fields of ResourceTables: sprites, backgrounds, sounds,
// fonts.
eng::ResourceTables checked_in_tables() {
  std::filesystem::path dir = AIRLOCK_SOURCE_DIR "/assets";
  return {read(dir / "sprites.tsv"), read(dir / "backgrounds.tsv"), read(dir / "sounds.tsv"),
          read(dir / "fonts.tsv")};
}

class CheckedInTables : public ::testing::Test {
 protected:
  // The registry is parsed afresh for each test, and a parse error stops the test before its body
  // runs.
  void SetUp() override {
    std::string error;
    auto r = ResourceRegistry::parse(checked_in_tables(), &error);
    ASSERT_TRUE(r) << error;
    reg = std::move(*r);
  }
  ResourceRegistry reg;
};

// The colours table's walk sprites, in row order, and the menu's icons.
constexpr int walk_sprites[13] = {1, 6, 3, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37};
// Paired with walk_sprites by position, not by size: row 1 is walk 6 with icon 57, row 2 is walk 3
// with icon 56. Sorting either list would break the pairs.
constexpr int icon_sprites[13] = {55, 57, 56, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67};

// Fixed numbers --------------------------------------------------------------

TEST_F(CheckedInTables, FixedNumbersHold) {
  for (int i = 0; i < 13; ++i) {
    const auto* walk = reg.sprite(walk_sprites[i]);
    ASSERT_TRUE(walk) << walk_sprites[i];
    // Row 0 takes the name of sprite 1, swaps "walk" for "icon" and expects the result to be the
    // name of sprite 55.
    EXPECT_EQ(eng::replace_family_word(walk->name, "walk", "icon"),
              reg.sprite_name(icon_sprites[i]))
        << "row " << i << ": the menu icon must stand for the same colour";
  }
  const auto* head = reg.sprite(43);
  ASSERT_TRUE(head);
  EXPECT_NE(head->name.find("head"), std::string::npos);
  // The offline roster takes the head sprites 43 to 48.
  std::set<std::string> roster;
  // Each roster head needs a walk sprite of the same colour. The set keeps a colour once, so two
  // heads sharing one would leave fewer than six entries.
  for (int n = 43; n <= 48; ++n) {
    ASSERT_TRUE(reg.sprite(n)) << n;
    EXPECT_NE(reg.sprite(n)->name.find("_head"), std::string::npos) << n;
    EXPECT_GE(reg.sprite_sibling(n, "head", "walk"), 1) << n;
    roster.insert(eng::colour_word(reg.sprite(n)->name));
  }
  EXPECT_EQ(roster.size(), 6u);
  for (int n = 103; n <= 116; ++n) {
    ASSERT_TRUE(reg.sprite(n)) << n;
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(reg.sprite(n)->name.rfind("spr_hat_", 0), 0u) << n;
  }
  const char* perks[] = {"spr_perk_footprints", "spr_perk_footsteps", "spr_perk_proxy_scan",
                         "spr_perk_electrostatic"};
  // The four perks must keep these consecutive numbers in this order, from 198 for footprints to
  // 201 for electrostatic.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reg.sprite_number(perks[i]), 198 + i);
  // 0 and -1 mean "none" in every kind.
  for (auto kind : {ResourceKind::sprite, ResourceKind::background, ResourceKind::sound,
                    ResourceKind::font}) {
    EXPECT_FALSE(reg.exists(kind, 0));
    EXPECT_FALSE(reg.exists(kind, -1));
  }
}

// Hats are drawn with the wearer's frame, so they need as many frames as the
// longest player sprite.
TEST_F(CheckedInTables, HatsCoverEveryFrameOfTheirWearers) {
  int most = 0;
  for (const auto& s : reg.sprites())
    if (!eng::colour_word(s.name).empty()) most = std::max(most, s.frames);
  for (int n = 103; n <= 116; ++n) EXPECT_GE(reg.sprite(n)->frames, most) << n;
}

// Family rule ----------------------------------------------------------------

TEST_F(CheckedInTables, FamilyRuleWorksForEveryColour) {
  std::set<std::string> words;
  for (int walk : walk_sprites) {
    std::string word = eng::colour_word(reg.sprite_name(walk));
    ASSERT_FALSE(word.empty()) << walk;
    words.insert(word);
    // Siblings are found by replacing the first occurrence of a member word. A colour that
    // contained one, say "headred", would have its own name changed instead of the ending.
    for (std::string_view member : eng::family_members)
      EXPECT_EQ(word.find(member), std::string::npos) << word << " holds " << member;
    int head = reg.sprite_number("spr_" + word + "_head");
    ASSERT_GT(head, 0) << word;
    // Going from the walk name to the head and back must end at the same number, or two sprites
    // would share a place in the family.
    EXPECT_EQ(reg.sprite_sibling(head, "head", "walk"), walk);
    int dead = reg.sprite_sibling(walk, "walk", "dead");
    int large = reg.sprite_sibling(head, "head", "large");
    int vent = reg.sprite_sibling(walk, "walk", "vent");
    int icon = reg.sprite_sibling(walk, "walk", "icon");
    // A sibling that is not registered comes back as -1, so a positive number shows that the row
    // exists.
    for (int n : {dead, large, vent, icon}) EXPECT_GT(n, 0) << word;
    EXPECT_EQ(reg.sprite_sibling(vent, "vent", "walk"), walk);
    EXPECT_EQ(reg.sprite_sibling(icon, "icon", "walk"), walk);
    EXPECT_EQ(reg.sprite_sibling(walk, "walk", "head"), head);
    // The vent picture's frame 5 is the hidden pose: 0-4 down, 6+ up again.
    EXPECT_GE(reg.sprite(vent)->frames, 7) << word;
    EXPECT_EQ(reg.sprite(icon)->frames, 2) << word;  // free, taken
    EXPECT_GE(reg.sprite(walk)->frames, 3) << word;  // standing + a walk cycle
    // Sprites that another's name contains once only: "walk" exactly once.
    EXPECT_EQ(reg.sprite_name(walk).find("walk"), reg.sprite_name(walk).rfind("walk"));
  }
  // The set drops repeats, so 13 entries mean that no two walk sprites share a colour.
  EXPECT_EQ(words.size(), 13u);
  // The infected look has a body the same way.
  int zombie = reg.sprite_number("spr_zombie_walk");
  ASSERT_GT(zombie, 0);
  EXPECT_GT(reg.sprite_sibling(zombie, "walk", "dead"), 0);
  EXPECT_GT(reg.sprite_number("spr_zombie_large"), 0);
}

// These two functions work on the text alone and need no registry.
TEST(FamilyWords, ReplaceTheFirstOccurrenceOnly) {
  EXPECT_EQ(eng::replace_family_word("spr_red_head", "head", "walk"), "spr_red_walk");
  // When the word to replace is absent the result is empty, not the unchanged name, so a caller
  // cannot take the original for its sibling.
  EXPECT_EQ(eng::replace_family_word("spr_red_head", "walk", "head"), "");
  EXPECT_EQ(eng::colour_word("spr_lime_large"), "lime");
  // A colour word needs the "spr_" prefix and a colour before the member word. This name has
  // nothing between the two, and the next one has the wrong prefix.
  EXPECT_EQ(eng::colour_word("spr_large"), "");
  EXPECT_EQ(eng::colour_word("bg_red_head"), "");
}

// Look-ups -------------------------------------------------------------------

TEST_F(CheckedInTables, NamesAndNumbersRoundTrip) {
  // Looks each row up by name and by number. A name leading to another row, or a number to another
  // name, would fail here.
  for (const auto& s : reg.sprites()) {
    EXPECT_EQ(reg.sprite_number(s.name), s.number);
    EXPECT_EQ(reg.sprite_name(s.number), s.name);
  }
  for (const auto& s : reg.sounds())
    EXPECT_EQ(reg.name(ResourceKind::sound, reg.number(ResourceKind::sound, s.name)), s.name);
  // Misses have fixed answers: -1 for an unknown name, an empty string for an unknown number, and
  // -1 for a sibling of -1, so a failed look-up can be passed on without a check in between.
  EXPECT_EQ(reg.sprite_number("spr_nothing_like_it"), -1);
  EXPECT_EQ(reg.sprite_name(100000), "");
  EXPECT_EQ(reg.sprite_sibling(-1, "head", "walk"), -1);
}

TEST_F(CheckedInTables, HeadSpritesAreTheColourHeadsOnly) {
  EXPECT_TRUE(reg.is_head_sprite(43));
  EXPECT_TRUE(reg.is_head_sprite(reg.sprite_number("spr_grey_head")));
  // Holding the word "head" is not enough: this name has it in the colour's place.
  EXPECT_FALSE(reg.is_head_sprite(reg.sprite_number("spr_head_icon")));
  EXPECT_FALSE(reg.is_head_sprite(1));  // a walk sprite
  EXPECT_FALSE(reg.is_head_sprite(0));
  EXPECT_FALSE(reg.is_head_sprite(999999));
}

TEST_F(CheckedInTables, FontsMapToTheFreeFaces) {
  const auto* arial = reg.font("fnt_Arial");
  const auto* comic = reg.font("fnt_Comic");
  ASSERT_TRUE(arial && comic);
  EXPECT_NE(arial->source.find("DejaVuSans"), std::string::npos);
  EXPECT_NE(comic->source.find("ComicNeue"), std::string::npos);
  EXPECT_FALSE(comic->fallback.empty()) << "Comic Neue has no Cyrillic";
  for (const auto* f : {arial, comic}) {
    bool cyrillic = false, latin1 = false;
    // The results build up over all ranges of the font, but each script must fit inside one range:
    // U+0416 to U+044F for Cyrillic, U+00BF to U+00F1 for Latin. Splitting a range between those
    // ends in the table would fail this test.
    for (auto r : f->ranges) {
      cyrillic |= r.first <= U'Ж' && U'я' <= r.last;
      latin1 |= r.first <= U'¿' && U'ñ' <= r.last;
    }
    EXPECT_TRUE(cyrillic && latin1) << f->name;
  }
  const auto* pixel = reg.font("font_pixel");
  ASSERT_TRUE(pixel);
  EXPECT_EQ(pixel->kind, eng::FontKind::sprite);
  EXPECT_EQ(pixel->source, "spr_pixel_font");
  // The 77 of the banner's first lettering, then what the banner and the
  // end screen need in the other languages.
  EXPECT_EQ(pixel->map, U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,'!?+=-_[]/\\|"
                        U"óЗИПСЧабвгдежзиклмнопртцчыэюё");
  // One frame per character of the map: 77 + 29 = 106. A character added to the map needs a frame
  // in the sprite too.
  EXPECT_EQ(reg.sprite("spr_pixel_font")->frames, 106);
  const auto* black = reg.font_family("Arial Black", true);
  const auto* verdana = reg.font_family("Verdana", false);
  const auto* verdana_bold = reg.font_family("Verdana", true);
  ASSERT_TRUE(black && verdana && verdana_bold);
  EXPECT_TRUE(verdana_bold->bold);
  EXPECT_FALSE(verdana->bold);
  // Compares pointers: asking for Fantasy must return the very entry that serves regular Verdana.
  EXPECT_EQ(reg.font_family("Fantasy", false), verdana);
}

TEST_F(CheckedInTables, FontFilesAreInstalled) {
  for (const auto& f : reg.fonts()) {
    // For a sprite font the source is a sprite's name, not a path, so there is no file to look
    // for.
    if (f.kind == eng::FontKind::sprite) continue;
    EXPECT_TRUE(std::filesystem::exists(f.source)) << f.source;
    if (!f.fallback.empty()) {
      EXPECT_TRUE(std::filesystem::exists(f.fallback)) << f.fallback;
    }
  }
}

// Names used in the source tree ------------------------------------------------

// The resource names in a source text: every whole word that starts with
// spr_, snd_ or fnt_ (and does not end in "_", which is a name being built),
// font_pixel, and bg_ names inside double quotes (bg_ alone is too common a
// prefix for other identifiers).
std::vector<std::string> resource_tokens(const std::string& text) {
  // Plain ASCII ranges, independent of the locale. The bytes of a non-ASCII character end a word.
  auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && word_char(text[end])) ++end;
    std::string word = text.substr(i, end - i);
    // True only when the quotes touch the word on both sides. "bg_space" counts; the same name
    // after a slash inside a longer string does not.
    bool quoted = i > 0 && text[i - 1] == '"' && end < text.size() && text[end] == '"';
    bool prefixed = word.rfind("spr_", 0) == 0 || word.rfind("snd_", 0) == 0 ||
                    word.rfind("fnt_", 0) == 0 || (quoted && word.rfind("bg_", 0) == 0);
    // In "spr_" + word + "_head" the first piece ends in an underscore and the last has no known
    // prefix, so neither is taken for a resource name.
    if ((prefixed && word.back() != '_' && word.size() > 4) || word == "font_pixel")
      out.push_back(word);
    // Continue behind the whole word; stepping by one character would find prefixes in the middle
    // of longer identifiers.
    i = end;
  }
  return out;
}

// Every spr_/snd_/fnt_ token in the code, font_pixel, and every quoted bg_
// name must be a registered resource of its kind: a name that is not there
// would only show up as a missing picture or a silent sound in play.
TEST_F(CheckedInTables, EveryNameTheCodeUsesIsRegistered) {
  namespace fs = std::filesystem;
  const fs::path root = AIRLOCK_SOURCE_DIR;
  std::vector<std::string> missing;
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path rel = fs::relative(it->path(), root);
    // The first part of the relative path. The rules for build, hidden and test directories
    // therefore look only at the top level, not at a directory of the same name further down.
    const std::string top = rel.begin()->string();
    // Tests must stay out of the scan: this very file uses names such as spr_nothing_like_it that
    // are not registered on purpose.
    if (it->is_directory() && (top.rfind("build", 0) == 0 || top[0] == '.' || top == "tests" ||
                               rel == fs::path("tools/artgen"))) {
      // Must be called before the loop advances, since the increment is what would enter the
      // directory. It is skipped whole.
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    const std::string text = read(it->path());
    auto check = [&](const std::string& name) {
      // The prefix decides the kind. What remains after the first three tests is fnt_ names and
      // font_pixel, both fonts.
      ResourceKind kind = name.rfind("spr_", 0) == 0   ? ResourceKind::sprite
                          : name.rfind("snd_", 0) == 0 ? ResourceKind::sound
                          : name.rfind("bg_", 0) == 0  ? ResourceKind::background
                                                       : ResourceKind::font;
      // Collected, not asserted, so one run lists all the unregistered names with their files.
      if (reg.number(kind, name) < 0) missing.push_back(rel.string() + ": " + name);
    };
    for (const std::string& name : resource_tokens(text)) check(name);
  }
  // Without this a wrong root would find no files, hence no missing names, and the test would pass
  // without checking anything.
  EXPECT_GT(files, 0);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Table faults -----------------------------------------------------------------

TEST(TableFaults, AreReportedWithTableAndLine) {
  // A valid first row for the case below that needs its fault in the second row of the fonts
  // table.
  const std::string font_ok =
      "1\tfnt_Arial\tfile\t/x.ttf\t-\t32\t1\t20-7E\t-\n";
  struct Case {
    const char* what;
    eng::ResourceTables tables;
    const char* expected;
  };
  const Case cases[] = {
      {"duplicate number", {"1\tspr_a\t1\t1\t1\t0\t0\tnone\tx\n1\tspr_b\t1\t1\t1\t0\t0\tnone\tx\n", "", "", ""},
       "number 1 is used twice"},
      {"duplicate name", {"1\tspr_a\t1\t1\t1\t0\t0\tnone\tx\n2\tspr_a\t1\t1\t1\t0\t0\tnone\tx\n", "", "", ""},
       "name spr_a is used twice"},
      {"number zero", {"# c\n0\tspr_a\t1\t1\t1\t0\t0\tnone\tx\n", "", "", ""},
       "sprites.tsv line 2: bad number"},
      {"negative number", {"-1\tspr_a\t1\t1\t1\t0\t0\tnone\tx\n", "", "", ""}, "bad number"},
      {"no frames", {"1\tspr_a\t0\t1\t1\t0\t0\tnone\tx\n", "", "", ""}, "bad frame count"},
      {"huge size", {"1\tspr_a\t1\t99999\t1\t0\t0\tnone\tx\n", "", "", ""}, "bad size"},
      {"unknown mask", {"1\tspr_a\t1\t1\t1\t0\t0\tround\tx\n", "", "", ""}, "mask must be"},
      {"short row", {"1\tspr_a\t1\n", "", "", ""}, "expected 9 fields"},
      {"bad name", {"1\tspr a\t1\t1\t1\t0\t0\tnone\tx\n", "", "", ""}, "bad name"},
      {"sound loop flag", {"", "", "1\tsnd_a\t1\t2\tx\n", ""}, "sounds.tsv line 1: loop must be"},
      {"sound length", {"", "", "1\tsnd_a\tlong\t0\tx\n", ""}, "bad length"},
      {"font ranges", {"", "", "", "1\tfnt_a\tfile\t/x.ttf\t-\t32\t1\t7E-20\t-\n"},
       "bad code-point ranges"},
      {"sprite font without sprite", {"", "", "", font_ok + "2\tfont_pixel\tsprite\tspr_g\t-\t0\t0\t-\tAB\n"},
       "names no sprite spr_g"},
      {"sprite font frame count",
       {"1\tspr_g\t3\t8\t8\t0\t0\tnone\tx\n", "", "", "2\tfont_pixel\tsprite\tspr_g\t-\t0\t0\t-\tAB\n"},
       "2 characters but 3 frames"},
      {"bold family first", {"", "", "", "1\tVerdana\tfamily\t/x.ttf\t-\t0\t1\t-\t-\n"},
       "needs its regular row first"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a message from an earlier case cannot satisfy a later one.
    std::string error;
    EXPECT_FALSE(ResourceRegistry::parse(c.tables, &error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

// Loading reports an unreadable directory through the error text and a false result, the same way
// as a fault in a table.
TEST(TableFaults, MissingDirectoryIsAnError) {
  std::string error;
  EXPECT_FALSE(ResourceRegistry::load("/nonexistent/assets", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(Tables, CommentsBlankLinesAndCrlfAreAccepted) {
  std::string error;
  auto r = ResourceRegistry::parse(
      {"# header\r\n\r\n7\tspr_a\t2\t4\t5\t1\t2\tprecise\tx:y\r\n", "", "", ""}, &error);
  ASSERT_TRUE(r) << error;
  const auto* s = r->sprite(7);
  ASSERT_TRUE(s);
  // The recipe is the last field of the row, so a carriage return left from the CRLF ending would
  // show up here as "x:y\r".
  EXPECT_EQ(s->recipe, "x:y");
  EXPECT_EQ(s->mask, eng::MaskShape::precise);
  // Paths are built from this directory, the kind's folder and the sprite's name. Number 8 has no
  // row, so its path is empty and not a file name without a sprite.
  r->set_generated_dir("/g");
  EXPECT_EQ(r->sprite_png_path(7), "/g/sprites/spr_a.png");
  EXPECT_EQ(r->sprite_png_path(8), "");
}

}  // namespace
