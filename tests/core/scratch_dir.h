// A scratch directory for the running test. Other runs of the same tests
// (ctest -j, other builds on the machine) use the same names at the same
// time, so the directory carries this process's id.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace game::testing {

inline std::filesystem::path scratch_dir(std::string_view area) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::path(::testing::TempDir()) / area /
         (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
}

// A data folder (made when missing) whose save file holds the current
// version, so the main menu opens with no panel: on a first visit the menu
// shows its update notes, which hold ONLINE and OFFLINE back until Escape.
// A test that walks through the menu starts from one of these. A save file
// already there is left as it is.
inline const std::filesystem::path& with_current_version(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  if (!std::filesystem::exists(dir / "savedata.ini"))
    std::ofstream(dir / "savedata.ini") << "[settings]\nversion=131\n";
  return dir;
}

}  // namespace game::testing
