// A scratch directory for the running test. Other runs of the same tests
// (ctest -j, other builds on the machine) use the same names at the same
// time, so the directory carries this process's id.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace game::testing {

inline std::filesystem::path scratch_dir(std::string_view area) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::path(::testing::TempDir()) / area /
         (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
}

}  // namespace game::testing
