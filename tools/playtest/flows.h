// The screens' keys and touch rectangles as --script lines, for the flows
// every online game goes through: the main menu's ONLINE, the name typed
// through the text entry, Host or Join, the mode screen's tiles and Start,
// the browser's first row; the lobby window's Start, walks and the round's
// use and act keys, a meeting's vote, the end screen's play again.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "engine/base/platform.h"

namespace playtest::flows {

// The logical screen's width on the test display (1138 x 640).
inline double screen_width() { return eng::logical_width_for(1138, 640); }

// The lines moved on by `offset` frames (each line begins with its frame).
inline std::string at(int offset, const std::string& lines) {
  std::string out;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const size_t space = line.find(' ');
    if (space != std::string::npos) out += std::to_string(std::stoi(line.substr(0, space)) + offset) + line.substr(space) + "\n";
    start = end + 1;
  }
  return out;
}

inline std::string touch(int frame, double x, double y) {
  return std::to_string(frame) + " pointer_down " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 1) + " pointer_up " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// On the main menu: Escape closes the Updates panel that a first visit
// opens (and does nothing without it), then ONLINE.
inline std::string online() { return "0 key_tap escape\n4 key_tap enter\n"; }

// On the login screen: the name typed into the text entry, then Host
// (shift) or Join (space).
inline std::string log_in(const std::string& name, bool host) {
  return "0 key_tap tab\n"
         "3 text \"" + name + "\"\n"
         "5 key_tap enter\n"
         "9 key_tap " + (host ? "shift" : "space") + "\n";
}

// On the mode screen: the players and imposters tiles, then Start.
inline std::string host_mode(int players, int imposters) {
  const double c = screen_width() / 2;
  return touch(0, c - 150 + (players - 4) * 38 + 14, 214) + touch(4, c - 150 + (imposters - 1) * 38 + 14, 254) +
         "8 key_tap enter\n";
}

// On the mode screen: a side tile ('A' random, 'D' crew ...), then Start,
// which leads a joiner to the browser.
inline std::string join_mode(char side = 'a') {
  return std::string("0 key_tap ") + side + "\n4 key_tap enter\n";
}

// A walk: the mouse held `distance` px from the screen's centre (where the
// view keeps the player) in `degrees`, for `frames` frames.
inline std::string walk(int frame, double degrees, int frames, double distance = 60) {
  const double rad = degrees * 3.14159265358979323846 / 180;
  const double x = screen_width() / 2 + distance * std::cos(rad), y = eng::logical_height / 2.0 - distance * std::sin(rad);
  return std::to_string(frame) + " pointer_down " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + frames) + " pointer_up " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// Walks in directions drawn from the seed, each 10 to 40 frames with a
// pause after it, for about `frames` frames.
inline std::string random_walk(uint64_t seed, int frames) {
  std::mt19937_64 random(seed);
  std::string out;
  for (int f = 0; f < frames;) {
    const int length = 10 + static_cast<int>(random() % 31);
    out += walk(f, static_cast<double>(random() % 360), length);
    f += length + 1 + static_cast<int>(random() % 5);
  }
  return out;
}

// On the browser: the refresh (Space), since the list is built only on
// entering and on a refresh and the host's session may have come later,
// then the first row.
inline std::string first_row() { return "0 key_tap space\n" + touch(6, screen_width() / 2, 100); }

// On the mode screen: the host's side tile ('a' random, 'd' crew, 's'
// imposter, 'f' infected), then the players and imposters tiles and Start.
inline std::string host_mode_as(char side, int players, int imposters) {
  return std::string("0 key_tap ") + side + "\n" + at(4, host_mode(players, imposters));
}

// In the lobby, the host's Start: the list key opens the lobby window, a
// tap on Start, and the list key closes the window again. A tap while the
// start rules do not hold, or once the countdown runs, does nothing.
inline std::string lobby_start() {
  return "0 key_tap enter\n" + touch(6, screen_width() / 2 - 140, 272) + "12 key_tap enter\n";
}

// A walk that lets go where no screen takes a release: the mouse held
// `distance` px from the screen's centre in `degrees` for `frames` frames,
// then released at the bottom-left corner (outside the meeting window's
// rows and buttons, the lobby window and every on-screen key), so a walk
// that runs into a meeting selects nobody.
inline std::string stroll(int frame, double degrees, int frames, double distance = 60) {
  const double rad = degrees * 3.14159265358979323846 / 180;
  const double x = screen_width() / 2 + distance * std::cos(rad), y = eng::logical_height / 2.0 - distance * std::sin(rad);
  return std::to_string(frame) + " pointer_down " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + frames) + " pointer_up 8 " + std::to_string(eng::logical_height - 8) + "\n";
}

// A meeting's rows: two a line, even rows left of the centre and odd rows
// right of it, 33 px a line from y 70 (the player tag and 5 px); a tap
// selects a row and the confirm button beside it votes.
struct RowPlace {
  double x, y;
};
inline RowPlace meeting_row(int row) {
  const double c = screen_width() / 2;
  return {row % 2 == 0 ? c - 103 : c + 103, 70.0 + (row / 2) * 33};
}

// A vote for the player on meeting row `row`: its tag, then the confirm
// button 40 px right of the tag's place.
inline std::string vote_row(int row) {
  const RowPlace p = meeting_row(row);
  return touch(0, p.x, p.y + 16) + touch(4, p.x + 52, p.y + 14);
}

// A vote to skip: the skip button, then the confirm button beside it.
inline std::string vote_skip() {
  const double c = screen_width() / 2;
  return touch(0, c - 141, 272) + touch(4, c - 58, 274);
}

// On the end screen: play again (Space).
inline std::string play_again() { return "0 key_tap space\n"; }

// Back from the main menu's error panel: Escape closes it, then ONLINE.
inline std::string online_again() { return "0 key_tap escape\n" + at(10, online()); }

}  // namespace playtest::flows
