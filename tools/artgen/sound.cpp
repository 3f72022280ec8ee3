// artgen's sound synthesis.
//
// Sections: building blocks (noise, filters, envelopes, notes); the
// soundtrack; the effects; WAV files.
#include "tools/artgen/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

namespace artgen {

namespace {

constexpr float pi2 = 6.2831853f;
constexpr float rate = eng::sound_sample_rate;

// Building blocks ------------------------------------------------------------

// A small xorshift generator: the sounds must come out the same on every
// build, so nothing here draws on outside randomness.
struct Noise {
  uint32_t state = 0x9e3779b9u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state >> 8) * (2.f / 16777216.f) - 1;
  }
};

struct LowPass {
  float y = 0;
  float step(float x, float cutoff_hz) {
    float a = 1 - std::exp(-pi2 * cutoff_hz / rate);
    y += a * (x - y);
    return y;
  }
};

float note_hz(int midi) { return 440.f * std::pow(2.f, (midi - 69) / 12.f); }

// Attack, then exponential decay with the given time constant.
float pluck(float t, float attack, float decay) {
  if (t < 0) return 0;
  return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// Writes into a looping buffer: indices wrap, so tails that run past the
// end come back in at the start and the loop has no seam.
struct Track {
  std::vector<float> buf;
  explicit Track(size_t n) : buf(n, 0.f) {}
  void add(size_t at, float v) { buf[at % buf.size()] += v; }
  size_t size() const { return buf.size(); }
};

std::vector<float> normalised(std::vector<float> v, float peak) {
  float m = 1e-6f;
  for (float s : v) m = std::max(m, std::abs(s));
  for (float& s : v) s *= peak / m;
  return v;
}

// Short fades at both ends keep one-shot effects free of clicks.
std::vector<float> faded(std::vector<float> v) {
  size_t n = std::min<size_t>(v.size() / 4, size_t(rate * 0.004f));
  for (size_t i = 0; i < n; ++i) {
    float g = float(i) / n;
    v[i] *= g;
    v[v.size() - 1 - i] *= g;
  }
  return v;
}

std::vector<float> render(float seconds, const std::function<float(float t, Noise&)>& voice) {
  std::vector<float> v(size_t(seconds * rate));
  Noise noise;
  for (size_t i = 0; i < v.size(); ++i) v[i] = voice(i / rate, noise);
  return faded(normalised(std::move(v), 0.85f));
}

// The soundtrack -------------------------------------------------------------

// A calm loop at 112 beats per minute over Am - F - C - G, two bars each:
// a soft pad, a plucked bass, an echoing arpeggio and a light beat. The
// table's length is rounded to whole bars so the loop closes.
std::vector<float> soundtrack(float seconds) {
  const float beat = 60.f / 112;
  // Whole rounds of the four chords (two bars each), so the harmony closes too.
  const int bars = std::max(8, int(std::lround(seconds / (4 * beat) / 8)) * 8);
  Track t(size_t(bars * 4 * beat * rate));
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  Noise noise;
  for (int bar = 0; bar < bars; ++bar) {
    const int* ch = chords[(bar / 2) % 4];
    size_t bar_at = size_t(bar * 4 * beat * rate);
    // Pad: each bar swells and fades into the next.
    if (bar % 2 == 0) {
      size_t len = size_t(8 * beat * rate * 1.15f);
      LowPass lp;
      for (size_t i = 0; i < len; ++i) {
        float s = i / rate, env = std::min(1.f, s / 1.2f) * std::min(1.f, (len - i) / (rate * 1.5f));
        float v = 0;
        for (int k = 0; k < 3; ++k) {
          float f = note_hz(ch[k] + 12 * (k == 0)) , ph = pi2 * f * s;
          v += std::sin(ph) + 0.35f * std::sin(2 * ph + 0.3f * std::sin(pi2 * 0.3f * s)) + 0.15f * std::sin(3 * ph);
        }
        t.add(bar_at + i, 0.06f * env * lp.step(v, 1800));
      }
    }
    for (int b = 0; b < 4; ++b) {
      size_t at = bar_at + size_t(b * beat * rate);
      // Bass on beats 1 and 3, an octave hop on 4.
      if (b != 1) {
        int n = ch[0] - 12 + (b == 3 ? 12 : 0);
        for (size_t i = 0; i < size_t(beat * rate * 1.5f); ++i) {
          float s = i / rate, ph = pi2 * note_hz(n) * s;
          t.add(at + i, 0.22f * pluck(s, 0.005f, 0.28f) * (std::sin(ph) + 0.3f * std::sin(2 * ph)));
        }
      }
      // Soft kick on 1 and 3, a tick on every off-beat.
      if (b % 2 == 0)
        for (size_t i = 0; i < size_t(0.25f * rate); ++i) {
          float s = i / rate, f = 45 + 70 * std::exp(-s * 30);
          t.add(at + i, 0.28f * std::exp(-s * 14) * std::sin(pi2 * f * s));
        }
      LowPass hp;
      size_t off = at + size_t(beat * rate / 2);
      for (size_t i = 0; i < size_t(0.05f * rate); ++i) {
        float n = noise.next();
        t.add(off + i, 0.035f * std::exp(-(i / rate) * 90) * (n - hp.step(n, 5000)));
      }
      // Arpeggio in eighths, two octaves up, with two echoes.
      for (int e = 0; e < 2; ++e) {
        int idx = (b * 2 + e) % 4;
        int n = ch[idx == 3 ? 1 : idx] + 12 + (idx == 3 ? 12 : 0);
        size_t start = at + size_t(e * beat * rate / 2);
        for (int echo = 0; echo < 3; ++echo) {
          float g = 0.07f * std::pow(0.45f, float(echo));
          size_t from = start + size_t(echo * 0.75f * beat * rate);
          for (size_t i = 0; i < size_t(0.4f * rate); ++i) {
            float s = i / rate, ph = note_hz(n) * s;
            float tri = 4 * std::abs(ph - std::floor(ph + 0.5f)) - 1;
            t.add(from + i, g * pluck(s, 0.004f, 0.12f) * tri);
          }
        }
      }
    }
  }
  return normalised(std::move(t.buf), 0.7f);
}

// The effects ----------------------------------------------------------------

// A low thud, a noise slash and a falling tone.
float kill(float t, Noise& n) {
  float thud = std::exp(-t * 9) * std::sin(pi2 * (40 + 90 * std::exp(-t * 12)) * t);
  float slash = t < 0.25f ? std::exp(-t * 18) * n.next() : 0;
  float f = 620 * std::exp(-t * 2.4f) + 110;
  float fall = std::min(1.f, t / 0.03f) * std::exp(-t * 3.2f) * std::sin(pi2 * f * t + 2 * std::sin(pi2 * 7 * t));
  return 0.9f * thud + 0.35f * slash + 0.4f * fall;
}

// Two soft steps on a metal deck.
float footsteps(float t, Noise& n) {
  float v = 0;
  for (float at : {0.f, 0.3f}) {
    float s = t - at;
    if (s < 0 || s > 0.2f) continue;
    v += std::exp(-s * 40) * (0.7f * std::sin(pi2 * 95 * s) + 0.3f * n.next()) +
         0.15f * std::exp(-s * 25) * std::sin(pi2 * 1400 * s);
  }
  return v;
}

// A whoosh whose brightness follows its loudness, ending in a small ring.
float knife(float t, Noise& n) {
  float env = std::sin(std::min(1.f, t / 0.32f) * 3.14159f);
  float whoosh = env * env * n.next() * (0.4f + 0.6f * env);
  float ring = t > 0.22f ? std::exp(-(t - 0.22f) * 14) * std::sin(pi2 * 2900 * t) : 0;
  return 0.7f * whoosh + 0.25f * ring;
}

// Four beeps alternating between two tones, with a quick tremolo.
float alarm(float t, Noise&) {
  int beep = int(t / 0.4f);
  float s = t - beep * 0.4f;
  if (s > 0.32f) return 0;
  float f = beep % 2 ? 660 : 880;
  float sq = std::tanh(3 * std::sin(pi2 * f * t));
  return std::min(1.f, s / 0.01f) * std::min(1.f, (0.32f - s) / 0.03f) * sq * (0.8f + 0.2f * std::sin(pi2 * 12 * t));
}

float vote_pop(float t, Noise&) {
  float f = 300 + 650 * std::exp(-t * 25);
  return std::exp(-t * 16) * std::sin(pi2 * f * t);
}

// A two-note bell.
float chime(float t, Noise&) {
  float v = 0;
  const float at[2] = {0, 0.09f}, hz[2] = {note_hz(88), note_hz(95)};
  for (int k = 0; k < 2; ++k) {
    float s = t - at[k];
    if (s < 0) continue;
    float e = std::min(1.f, s / 0.003f) * std::exp(-s * 11);
    v += e * (std::sin(pi2 * hz[k] * s) + 0.3f * std::sin(pi2 * hz[k] * 2.76f * s) * std::exp(-s * 20));
  }
  return v;
}

}  // namespace

std::vector<float> synthesise(const eng::SoundInfo& s) {
  const std::pair<std::string_view, float (*)(float, Noise&)> effects[] = {
      {"kill", kill}, {"footsteps", footsteps}, {"knife", knife},
      {"alarm", alarm}, {"vote_pop", vote_pop}, {"chime", chime}};
  if (s.recipe == "soundtrack") return soundtrack(float(s.seconds));
  for (const auto& [key, voice] : effects)
    if (s.recipe == key) return render(float(s.seconds), voice);
  return {};
}

// WAV files ------------------------------------------------------------------

namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
}  // namespace

bool write_wav(const std::string& path, const std::vector<float>& samples, std::string* error) {
  std::vector<uint8_t> o;
  const uint32_t data_bytes = uint32_t(samples.size() * 2);
  for (char ch : std::string("RIFF")) o.push_back(uint8_t(ch));
  put32(o, 36 + data_bytes);
  for (char ch : std::string("WAVEfmt ")) o.push_back(uint8_t(ch));
  put32(o, 16);
  put16(o, 1);  // PCM
  put16(o, 1);  // mono
  put32(o, eng::sound_sample_rate);
  put32(o, eng::sound_sample_rate * 2);
  put16(o, 2);
  put16(o, 16);
  for (char ch : std::string("data")) o.push_back(uint8_t(ch));
  put32(o, data_bytes);
  for (float s : samples) put16(o, uint16_t(int16_t(std::lround(std::clamp(s, -1.f, 1.f) * 32767))));
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f || std::fwrite(o.data(), 1, o.size(), f.get()) != o.size()) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace artgen
