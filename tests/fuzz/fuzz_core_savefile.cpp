// Any save file loads without a crash, and what it yields stays in range.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/core.h"

// Stores the fuzz input as the save file in a temp directory named by process id, loads it into a
// fresh State, then runs the friend, win and language updates on top. A value left outside its
// range aborts the process, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game::State s;
  s.data_dir = std::filesystem::temp_directory_path() / ("airlock_fuzz_core_" + std::to_string(getpid()));
  std::filesystem::create_directories(s.data_dir);
  std::ofstream(game::savefile_path(s), std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  game::make_grids(s);
  game::load_content(s);
  // This predicate accepts a single sprite number, which is why the check below can demand exactly
  // default_head_sprite for s.colour.
  game::sanitize_preferences(s, [](int sprite) { return sprite == game::default_head_sprite; });
  (void)game::read_username(s);
  game::add_friend(s, "Fuzz", 1);
  game::remove_friend(s, "Fuzz");
  game::save_win(s, game::team_crew);
  game::save_language(s, "russian");

  bool in_range = s.volume >= 0 && s.volume <= 1 && s.sound >= 0 && s.sound <= 1 &&
                  s.hats_list.find(game::hats_col::item, s.hat) >= 0 && s.colour == game::default_head_sprite &&
                  s.friends.height() <= 1000 && !game::language_text(s, 1).empty() &&
                  s.language == "russian";
  if (!in_range) std::abort();
  return 0;
}
