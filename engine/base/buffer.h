// Byte buffers with typed little-endian access.
//
//   Buffer  a growable buffer with a cursor, for bytes we build ourselves;
//   Reader  a bounded reader over a slice, for bytes from outside: it never
//           reads past its slice, and the first overrun makes it fail for
//           good, so a parser checks ok() once at the end of a record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace eng {

// Load and store a trivially copyable value in little-endian byte order.
template <class T>
T load_le(const uint8_t* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  uint8_t tmp[sizeof(T)];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(tmp, p, sizeof(T));
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) tmp[i] = p[sizeof(T) - 1 - i];
  }
  T v;
  std::memcpy(&v, tmp, sizeof(T));
  return v;
}

template <class T>
void store_le(uint8_t* p, T v) {
  static_assert(std::is_trivially_copyable_v<T>);
  uint8_t tmp[sizeof(T)];
  std::memcpy(tmp, &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, tmp, sizeof(T));
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = tmp[sizeof(T) - 1 - i];
  }
}

class Reader {
 public:
  Reader() = default;
  explicit Reader(std::span<const uint8_t> bytes) : p_(bytes.data()), n_(bytes.size()) {}
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}

  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  // Marks the reader failed: a parser that finds a bad value gives up the same
  // way as on an overrun.
  void fail() { failed_ = true; pos_ = n_; }
  size_t size() const { return n_; }
  size_t pos() const { return pos_; }
  size_t remaining() const { return n_ - pos_; }
  bool at_end() const { return pos_ >= n_; }
  // True when n more bytes can be read; otherwise the reader fails.
  bool need(size_t n);

  uint8_t u8() { return get<uint8_t>(); }
  int8_t s8() { return get<int8_t>(); }
  uint16_t u16() { return get<uint16_t>(); }
  int16_t s16() { return get<int16_t>(); }
  uint32_t u32() { return get<uint32_t>(); }
  int32_t s32() { return get<int32_t>(); }
  uint64_t u64() { return get<uint64_t>(); }
  int64_t s64() { return get<int64_t>(); }
  float f32() { return get<float>(); }
  double f64() { return get<double>(); }
  // Peeks never move and never fail the reader; they give 0 past the end.
  uint8_t peek_u8(size_t ahead = 0) const { return pos_ + ahead < n_ ? p_[pos_ + ahead] : 0; }

  // A zero-terminated text; a missing terminator fails the reader.
  std::string cstring();
  // n raw bytes as a text (not checked for UTF-8: callers repair it).
  std::string text(size_t n);
  std::span<const uint8_t> bytes(size_t n);
  bool skip(size_t n);
  // A reader over the next n bytes; this one moves past them. When fewer
  // remain, this reader fails and the sub-reader is empty and failed.
  Reader sub(size_t n);
  std::span<const uint8_t> rest() const { return {p_ + pos_, n_ - pos_}; }

 private:
  template <class T>
  T get() {
    if (!need(sizeof(T))) return T{};
    T v = load_le<T>(p_ + pos_);
    pos_ += sizeof(T);
    return v;
  }

  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  const uint8_t* data() const { return data_.data(); }
  uint8_t* data() { return data_.data(); }
  std::span<const uint8_t> bytes() const { return data_; }
  const std::vector<uint8_t>& vec() const { return data_; }

  // The cursor: writes go there (growing the buffer), reads come from there.
  size_t tell() const { return pos_; }
  void seek(size_t pos) { pos_ = pos < data_.size() ? pos : data_.size(); }
  void resize(size_t n);
  void clear() { data_.clear(); pos_ = 0; }
  // Drops the first n bytes (consumed input); the cursor moves with the data.
  void erase_front(size_t n);

  void write_u8(uint8_t v) { put(v); }
  void write_s8(int8_t v) { put(v); }
  void write_u16(uint16_t v) { put(v); }
  void write_s16(int16_t v) { put(v); }
  void write_u32(uint32_t v) { put(v); }
  void write_s32(int32_t v) { put(v); }
  void write_u64(uint64_t v) { put(v); }
  void write_s64(int64_t v) { put(v); }
  void write_f32(float v) { put(v); }
  void write_f64(double v) { put(v); }
  // The text's bytes and a zero terminator.
  void write_cstring(std::string_view s);
  // Raw bytes, no terminator.
  void write_bytes(std::span<const uint8_t> b);
  void write_bytes(std::string_view s);
  // Overwrite at an absolute offset without moving the cursor (for length
  // fields filled in after the body); the buffer grows when needed.
  template <class T>
  void poke(size_t at, T v) {
    if (at + sizeof(T) > data_.size()) data_.resize(at + sizeof(T));
    store_le<T>(data_.data() + at, v);
  }

  // Reads at the cursor with the bounded reader's rules: past the end they
  // give 0 and leave the cursor at the end.
  uint8_t read_u8() { return take<uint8_t>(); }
  int8_t read_s8() { return take<int8_t>(); }
  uint16_t read_u16() { return take<uint16_t>(); }
  int16_t read_s16() { return take<int16_t>(); }
  uint32_t read_u32() { return take<uint32_t>(); }
  int32_t read_s32() { return take<int32_t>(); }
  uint64_t read_u64() { return take<uint64_t>(); }
  int64_t read_s64() { return take<int64_t>(); }
  float read_f32() { return take<float>(); }
  double read_f64() { return take<double>(); }
  std::string read_cstring();
  template <class T>
  T peek(size_t at) const {
    return at + sizeof(T) <= data_.size() ? load_le<T>(data_.data() + at) : T{};
  }

  // A bounded reader over [from, from + n), clipped to the buffer.
  Reader reader(size_t from = 0, size_t n = SIZE_MAX) const;

 private:
  template <class T>
  void put(T v) {
    if (pos_ + sizeof(T) > data_.size()) data_.resize(pos_ + sizeof(T));
    store_le<T>(data_.data() + pos_, v);
    pos_ += sizeof(T);
  }
  template <class T>
  T take() {
    if (pos_ + sizeof(T) > data_.size()) {
      pos_ = data_.size();
      return T{};
    }
    T v = load_le<T>(data_.data() + pos_);
    pos_ += sizeof(T);
    return v;
  }

  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace eng
