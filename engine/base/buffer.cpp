/*
 * Holds the bounds checks and cursor moves behind the byte readers and writers. The Reader calls
 * test the remaining length, or search for a terminator, before they touch memory, and one failure
 * sticks. Buffer grows as it writes and borrows a Reader for its text reads.
 */
#include "engine/base/buffer.h"

#include <algorithm>

namespace eng {

bool Reader::need(size_t n) {
  if (failed_) return false;
  // The subtraction cannot wrap because pos_ never passes n_; with 8 bytes and pos_ at 6, need(4)
  // compares 4 with 2 and fails.
  if (n > n_ - pos_) {
    fail();
    return false;
  }
  return true;
}

std::string Reader::cstring() {
  if (failed_) return {};
  const uint8_t* start = p_ + pos_;
  const void* nul = std::memchr(start, 0, n_ - pos_);
  if (!nul) {
    fail();
    return {};
  }
  size_t len = static_cast<const uint8_t*>(nul) - start;
  pos_ += len + 1;
  return std::string(reinterpret_cast<const char*>(start), len);
}

std::string Reader::text(size_t n) {
  if (!need(n)) return {};
  std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
  pos_ += n;
  return s;
}

std::span<const uint8_t> Reader::bytes(size_t n) {
  if (!need(n)) return {};
  std::span<const uint8_t> s(p_ + pos_, n);
  pos_ += n;
  return s;
}

bool Reader::skip(size_t n) {
  if (!need(n)) return false;
  pos_ += n;
  return true;
}

Reader Reader::sub(size_t n) {
  if (!need(n)) {
    Reader bad;
    bad.fail();
    return bad;
  }
  // The sub-reader views the same memory but keeps its own failure flag, so a bad record leaves
  // this reader usable past it.
  Reader r(p_ + pos_, n);
  pos_ += n;
  return r;
}

void Buffer::resize(size_t n) {
  data_.resize(n);
  pos_ = std::min(pos_, n);
}

void Buffer::erase_front(size_t n) {
  n = std::min(n, data_.size());
  data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
  // After 4 bytes are dropped, a cursor at 6 lands on 2; one inside the dropped part goes to 0.
  pos_ = pos_ > n ? pos_ - n : 0;
}

void Buffer::write_cstring(std::string_view s) {
  write_bytes(s);
  write_u8(0);
}

void Buffer::write_bytes(std::span<const uint8_t> b) {
  if (b.empty()) return;
  if (pos_ + b.size() > data_.size()) data_.resize(pos_ + b.size());
  std::memcpy(data_.data() + pos_, b.data(), b.size());
  pos_ += b.size();
}

void Buffer::write_bytes(std::string_view s) {
  write_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

std::string Buffer::read_cstring() {
  Reader r = reader(pos_);
  std::string s = r.cstring();
  // r counts from the cursor, not from the start of the buffer, so its position is added.
  pos_ = r.ok() ? pos_ + r.pos() : data_.size();
  return s;
}

Reader Buffer::reader(size_t from, size_t n) const {
  from = std::min(from, data_.size());
  n = std::min(n, data_.size() - from);
  return Reader(data_.data() + from, n);
}

}  // namespace eng
