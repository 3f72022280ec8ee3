// A stand-in for the window toolkit's entry points until the toolkit exists:
// it keeps the message window's queue and timing (5 s per notice at the
// frame rate, later notices waiting their turn) and records every call, so
// the client's notices can be checked without any drawing.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "net/net.h"

namespace net {

class ToolkitStandIn : public Toolkit {
 public:
  explicit ToolkitStandIn(double frame_rate = 60) : frame_rate_(frame_rate) {}

  void wle_init() override;
  void cvn_show_set_position(double x1, double y1, double x2, double y2) override;
  void XWindow_totalstep() override;
  void cvn_show_message(const std::string& text) override;
  void XHandler_login_callback(int code) override { login_results.push_back(code); }
  void XHandler_register_callback(int code) override { register_results.push_back(code); }

  // What a test looks at.
  int inits = 0, steps = 0;
  double region[4] = {0, 0, -1, -1};
  std::vector<std::string> shown;  // every notice, in the order it opened
  std::string showing;             // the notice open now, "" when none
  std::vector<int> login_results, register_results;

 private:
  double frame_rate_;
  int frames_left_ = 0;
  std::deque<std::string> waiting_;
  void open(const std::string& text);
};

}  // namespace net
