// Sounds: WAV decoding and the mixer.
//
//   WAV      RIFF chunks through the bounded reader, PCM to 16-bit stereo
//   voices   play with priority and voice taking, stop, gain, is-playing
//   mixing   summing the voices, clamped; headless runs only advance
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/base/buffer.h"
#include "engine/gfx/gfx.h"

namespace eng {

// WAV ------------------------------------------------------------------------

namespace {

// Writes the reason when the caller passed a place for it; a null error is allowed. Callers join
// it to their return value with the comma operator, so one statement both reports and returns an
// empty optional.
void fail(std::string* error, const char* why) {
  if (error) *error = why;
}

struct Format {
  int channels = 0, rate = 0, bits = 0;
};

// Linear resampling to the mixer rate, mono doubled to both sides.
SoundData convert(const Format& f, std::span<const uint8_t> data) {
  // One input frame holds one sample per channel, so 16-bit stereo takes 2 * 2 = 4 bytes. The
  // division below drops a partial frame at the end of the data.
  size_t bytes_per = static_cast<size_t>(f.bits / 8) * f.channels;
  size_t in_frames = data.size() / bytes_per;
  auto sample = [&](size_t frame, int chan) -> double {
    // The remainder maps both output sides to channel 0 of a mono sound and leaves stereo sides as
    // they are.
    const uint8_t* p = data.data() + frame * bytes_per + static_cast<size_t>(chan % f.channels) * (f.bits / 8);
    // 8-bit WAV samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    if (f.bits == 8) return (p[0] - 128) * 256.0;
    return static_cast<int16_t>(p[0] | p[1] << 8);
  };
  SoundData out;
  if (in_frames == 0) return out;
  // Input frames passed per output frame. The last output frame must not lie beyond the last input
  // frame: 3 input frames at step 0.5 give floor(2 / 0.5) + 1 = 5 outputs, at 0, 0.5, 1, 1.5 and
  // 2.
  double step = static_cast<double>(f.rate) / mix_rate;
  size_t out_frames = static_cast<size_t>(std::floor((in_frames - 1) / step)) + 1;
  out.samples.resize(out_frames * 2);
  for (size_t i = 0; i < out_frames; ++i) {
    double at = i * step;
    size_t a = std::min(static_cast<size_t>(at), in_frames - 1);
    // At the last frame there is no neighbour to blend with, so it is blended with itself.
    size_t b = std::min(a + 1, in_frames - 1);
    double t = at - static_cast<double>(a);
    for (int c = 0; c < 2; ++c) {
      double v = sample(a, c) * (1 - t) + sample(b, c) * t;
      out.samples[i * 2 + c] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
  }
  return out;
}

}  // namespace

// Walks the chunks until the first data chunk, which ends the decoding; anything after it is not
// read. Chunks with other ids are passed over, and fmt has to come before data because the samples
// can't be read without it.
std::optional<SoundData> decode_wav(std::span<const uint8_t> bytes, std::string* error) {
  Reader r(bytes);
  if (r.text(4) != "RIFF") return fail(error, "not a RIFF file"), std::nullopt;
  r.u32();
  if (r.text(4) != "WAVE") return fail(error, "not a WAVE file"), std::nullopt;
  std::optional<Format> fmt;
  while (r.ok() && r.remaining() >= 8) {
    std::string id = r.text(4);
    uint32_t size = r.u32();
    // A chunk that claims more than the file holds is cut to what is there.
    size_t n = std::min<size_t>(size, r.remaining());
    Reader chunk = r.sub(n);
    // RIFF pads chunks to an even length, so the byte after an odd-sized chunk has to go before
    // the next id is read.
    if (size % 2 == 1 && r.remaining() > 0) r.skip(1);
    if (id == "fmt ") {
      uint16_t tag = chunk.u16();
      Format f;
      f.channels = chunk.u16();
      f.rate = static_cast<int>(chunk.u32());
      // The byte rate and block align are read just to reach the bit depth; convert works out the
      // frame size from channels and bits.
      chunk.u32();
      chunk.u16();
      f.bits = chunk.u16();
      // The extensible format keeps its real tag further on: 8 bytes of extension size, valid bits
      // and channel mask, then the sub-format, hence the 10 bytes asked for.
      if (tag == 0xFFFE && chunk.remaining() >= 10) {
        chunk.skip(8);
        tag = chunk.u16();  // the sub-format's first two bytes name PCM as 1
      }
      if (!chunk.ok()) return fail(error, "short fmt chunk"), std::nullopt;
      if (tag != 1) return fail(error, "only PCM WAV files are supported"), std::nullopt;
      if (f.channels < 1 || f.channels > 2) return fail(error, "only mono and stereo are supported"), std::nullopt;
      if (f.bits != 8 && f.bits != 16) return fail(error, "only 8- and 16-bit samples are supported"), std::nullopt;
      // The lower bound also catches rates that turned negative in the cast to int, and keeps the
      // resampling step above zero.
      if (f.rate < 1000 || f.rate > 384000) return fail(error, "unsupported sample rate"), std::nullopt;
      fmt = f;
    } else if (id == "data") {
      if (!fmt) return fail(error, "data chunk before fmt chunk"), std::nullopt;
      return convert(*fmt, chunk.rest());
    }
  }
  return fail(error, "no data chunk"), std::nullopt;
}

std::optional<SoundData> load_wav(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, "cannot read file"), std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto s = decode_wav(bytes, error);
  if (!s && error) *error = path.string() + ": " + *error;
  return s;
}

// Voices ---------------------------------------------------------------------

Mixer::Mixer(int voices) : voices_(static_cast<size_t>(std::max(1, voices))) {}

int Mixer::add_sound(SoundData data) {
  sounds_.push_back(std::move(data));
  return static_cast<int>(sounds_.size()) - 1;
}

// Stores a sound under a chosen number, filling any gap with empty sounds: number 5 in a mixer
// with 2 sounds leaves 2 to 4 empty, and sound_exists denies those. Numbers from instance_base up
// are refused because stop, is_playing and set_gain read them as instances.
bool Mixer::put_sound(int number, SoundData data) {
  if (number < 0 || number >= instance_base) return false;
  // A sound replaced while it plays must not leave voices past its end.
  stop(number);
  if (static_cast<size_t>(number) >= sounds_.size()) sounds_.resize(static_cast<size_t>(number) + 1);
  sounds_[static_cast<size_t>(number)] = std::move(data);
  return true;
}

bool Mixer::sound_exists(int sound) const {
  return sound >= 0 && sound < static_cast<int>(sounds_.size()) && !sounds_[static_cast<size_t>(sound)].samples.empty();
}

// Takes a free voice first. With none free it takes the voice of lowest priority below the new
// one, the oldest among equals: with voices at 1, 1 and 3, a play at 2 replaces the older 1. A
// voice of equal priority is not taken, and the result is -1 when no voice was found.
int Mixer::play(int sound, int priority, bool loop, double gain) {
  int instance = -1;
  if (sound_exists(sound)) {  // a sound without samples never takes a voice
    Voice* slot = nullptr;
    for (Voice& v : voices_)
      if (v.instance < 0) {
        slot = &v;
        break;
      }
    if (!slot) {
      for (Voice& v : voices_)
        if (v.priority < priority &&
            (!slot || v.priority < slot->priority || (v.priority == slot->priority && v.started < slot->started)))
          slot = &v;
    }
    if (slot) {
      instance = next_instance_++;
      *slot = {instance, sound, priority, loop, std::max(0.0, gain), 0, ++starts_};
    }
  }
  // Requests that got no voice are recorded too, with instance -1, and the gain is kept as passed.
  played_.push_back({sound, priority, loop, gain, instance});
  return instance;
}

Mixer::Voice* Mixer::find_instance(int instance) {
  for (Voice& v : voices_)
    if (v.instance == instance) return &v;
  return nullptr;
}

const Mixer::Voice* Mixer::find_instance(int instance) const {
  for (const Voice& v : voices_)
    if (v.instance == instance) return &v;
  return nullptr;
}

// An id from instance_base up names one playing instance; a lower one names a sound and stops all
// its voices. Setting instance to -1 is what frees a voice.
void Mixer::stop(int id) {
  for (Voice& v : voices_)
    if (v.instance >= 0 && (id >= instance_base ? v.instance == id : v.sound == id)) v.instance = -1;
}

void Mixer::stop_all() {
  for (Voice& v : voices_) v.instance = -1;
}

bool Mixer::is_playing(int id) const {
  if (id >= instance_base) return find_instance(id) != nullptr;
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.instance >= 0 && v.sound == id; });
}

// Changes voices already playing; a later play starts with its own gain.
void Mixer::set_gain(int id, double gain) {
  for (Voice& v : voices_)
    if (v.instance >= 0 && (id >= instance_base ? v.instance == id : v.sound == id)) v.gain = std::max(0.0, gain);
}

double Mixer::gain_of(int instance) const {
  const Voice* v = find_instance(instance);
  return v ? v->gain : 0;
}

int Mixer::playing_count() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.instance >= 0; }));
}

// Mixing ---------------------------------------------------------------------

void Mixer::mix(int16_t* out, size_t frames) {
  // Sums are kept in 32 bits, left and right interleaved, so loud voices can cancel out before the
  // final clamp.
  std::vector<int32_t> acc(frames * 2, 0);
  for (Voice& v : voices_) {
    if (v.instance < 0) continue;
    const std::vector<int16_t>& s = sounds_[static_cast<size_t>(v.sound)].samples;
    size_t len = s.size() / 2;
    // Fixed-point gain with 256 as 1.0: a gain of 0.5 gives 128, and a sample of 1000 becomes 1000
    // * 128 / 256 = 500. The cap of 4.0 keeps the product well inside 32 bits.
    int32_t g = static_cast<int32_t>(std::lround(std::min(v.gain * master_, 4.0) * 256));
    for (size_t i = 0; i < frames; ++i) {
      if (v.pos >= len) {
        if (!v.loop) {
          v.instance = -1;
          break;
        }
        v.pos = 0;
      }
      acc[i * 2] += s[v.pos * 2] * g / 256;
      acc[i * 2 + 1] += s[v.pos * 2 + 1] * g / 256;
      ++v.pos;
    }
    // A sound that ends exactly with the buffer frees its voice now, not at the next call, as
    // advance does.
    if (v.pos >= len && !v.loop) v.instance = -1;
  }
  for (size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

void Mixer::advance(size_t frames) {
  // Headless voices move on without samples: a looping voice wraps and a
  // finished one frees its voice at the same frame it would with output.
  for (Voice& v : voices_) {
    if (v.instance < 0) continue;
    size_t len = sounds_[static_cast<size_t>(v.sound)].frames();
    v.pos += frames;
    if (v.pos >= len) {
      // The remainder covers several loops in one step: length 100, position 90 and 130 frames
      // give 220 % 100 = 20.
      if (v.loop && len > 0) v.pos %= len;
      else v.instance = -1;
    }
  }
}

}  // namespace eng
