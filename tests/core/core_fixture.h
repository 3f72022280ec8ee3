// A game state over a fresh data directory of its own, and a recording
// stand-in for the network client.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "scratch_dir.h"

namespace game::testing {

// Records every call the core makes, in order.
class RecordingNetwork : public Network {
 public:
  std::vector<std::string> calls;
  // Set by a test directly. Neither cvn_login_execute nor cvn_logout changes it, so a test that
  // needs the state to flip must assign it.
  bool logged_in = false;
  bool link = false;  // connected or connecting

  void cvn_init() override { calls.push_back("cvn_init"); }
  void cvn_settings(int simple, int version, int player, int other) override {
    // The arguments follow the name, parted by single spaces, so a test must compare the whole
    // text, such as "cvn_settings 1 2 3 4".
    calls.push_back("cvn_settings " + std::to_string(simple) + " " + std::to_string(version) + " " +
                    std::to_string(player) + " " + std::to_string(other));
    // From here connected_or_connecting answers true. No method here sets it back, not even
    // cvn_logout.
    link = true;
  }
  void cvn_script_set_session_change() override { calls.push_back("cvn_script_set_session_change"); }
  void cvn_script_set_p2p() override { calls.push_back("cvn_script_set_p2p"); }
  void cvn_script_set_connection_lost() override { calls.push_back("cvn_script_set_connection_lost"); }
  void cvn_optimize_variables(int a, int b) override {
    calls.push_back("cvn_optimize_variables " + std::to_string(a) + " " + std::to_string(b));
  }
  void cvn_debug_hide_errors() override { calls.push_back("cvn_debug_hide_errors"); }
  void cvn_step() override { calls.push_back("cvn_step"); }
  // Queries only answer from the flags and leave no entry in calls, so a comparison of the whole
  // list is not upset by how often the core asks.
  bool cvn_info_isloggedin() const override { return logged_in; }
  void cvn_logout() override { calls.push_back("cvn_logout"); }
  void cvn_login_set_username(const std::string& name) override {
    calls.push_back("cvn_login_set_username " + name);
  }
  void cvn_login_execute() override { calls.push_back("cvn_login_execute"); }
  bool connected_or_connecting() const override { return link; }
  void cvn_network(const eng::SocketEvent&) override { calls.push_back("cvn_network"); }
  std::string cvn_login_error_tostring(int code) override { return "login error " + std::to_string(code); }

  // Counts entries equal to the whole text. A call recorded with arguments is not found by its
  // bare name.
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch_dir("airlock_core");
    // Clears what an interrupted run may have left, since a stale save file would break the tests
    // of first-run defaults.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    state.data_dir = dir;
    // The state only points at net. Since net is declared before state, it is destroyed after it.
    state.network = &net;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The tables and the save file as the start-up builds them.
  void load_all() {
    // The grids must exist first, because loading the content adds the saved friends to one of
    // them.
    make_grids(state);
    load_content(state);
  }

  // Opens the file anew on each call, so a check sees what was written to disk and not what the
  // state holds in memory.
  eng::IniFile savefile() const { return eng::IniFile::open(savefile_path(state)); }

  std::filesystem::path dir;
  RecordingNetwork net;
  State state;
};

}  // namespace game::testing
