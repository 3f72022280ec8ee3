// Digests of one frame, for telling two runs apart frame by frame.
//
//   client_digest   one client: its room, the game's grids and globals,
//                   every live instance's kind, position, sprite and frame,
//                   and the client's session and players
//   log_digest      the service's log lines (they carry no wall times)
#pragma once

#include <cstdint>
#include <string>
#include <string>
#include <vector>

namespace eng {
class Runtime;
}  // namespace eng

namespace e2e {

// With `text`, the digested values are also written there, for finding
// where two runs part.
uint64_t client_digest(eng::Runtime& rt, std::string* text = nullptr);
inline constexpr uint64_t log_digest_start = 14695981039346656037ull;
// Lines from `from` on, carried on from the digest of the lines before.
uint64_t log_digest(const std::vector<std::string>& lines, size_t from = 0, uint64_t before = log_digest_start);

}  // namespace e2e
