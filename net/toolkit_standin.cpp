/*
 * A notice opens at once when none is showing and otherwise waits in line; each step counts the
 * open one down, and the step that closes it also opens the next.
 */
#include "net/toolkit_standin.h"

namespace net {

void ToolkitStandIn::wle_init() {
  ++inits;
  showing.clear();
  frames_left_ = 0;
  waiting_.clear();
}

void ToolkitStandIn::cvn_show_set_position(double x1, double y1, double x2, double y2) {
  region[0] = x1;
  region[1] = y1;
  region[2] = x2;
  region[3] = y2;
}

void ToolkitStandIn::XWindow_totalstep() {
  ++steps;
  // At 60 frames per second the 300th step brings the count to 0.
  if (showing.empty() || --frames_left_ > 0) return;
  showing.clear();
  if (!waiting_.empty()) {
    std::string next = std::move(waiting_.front());
    waiting_.pop_front();
    open(next);
  }
}

void ToolkitStandIn::cvn_show_message(const std::string& text) {
  if (showing.empty()) open(text);
  else waiting_.push_back(text);
}

void ToolkitStandIn::open(const std::string& text) {
  showing = text;
  shown.push_back(text);
  frames_left_ = static_cast<int>(frame_rate_ * 5);
}

}  // namespace net
