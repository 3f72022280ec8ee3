// Sound: WAV decoding and the mixer's voices.
#include <gtest/gtest.h>

#include "engine/base/buffer.h"
#include "engine/gfx/gfx.h"

namespace eng {
namespace {

// Builds WAV files and flat stereo sounds in memory, then checks what decode_wav and Mixer make of
// them. The decoder tests spoil bytes at fixed offsets in the output of wav, so its header layout
// must stay as it is. The mixer tests play sounds from tone and move time by hand, through advance
// or mix, before they look at voices, the play log or samples.
std::vector<uint8_t> wav(int channels, int rate, int bits, std::vector<int16_t> samples) {
  Buffer b;
  int bytes_per = bits / 8;
  uint32_t data_size = static_cast<uint32_t>(samples.size() * bytes_per);
  b.write_bytes("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36. Three 16-bit samples give 42 in a 50-byte file.
  b.write_u32(36 + data_size);
  b.write_bytes("WAVEfmt ");
  b.write_u32(16);
  b.write_u16(1);
  b.write_u16(static_cast<uint16_t>(channels));
  b.write_u32(static_cast<uint32_t>(rate));
  b.write_u32(static_cast<uint32_t>(rate * channels * bytes_per));
  b.write_u16(static_cast<uint16_t>(channels * bytes_per));
  b.write_u16(static_cast<uint16_t>(bits));
  b.write_bytes("data");
  b.write_u32(data_size);
  for (int16_t s : samples) {
    // 8-bit WAV is unsigned around 128, so 12800 is stored as 178 and decodes back exactly; a
    // sample that is no multiple of 256 would lose its low part.
    if (bits == 8) b.write_u8(static_cast<uint8_t>(s / 256 + 128));
    else b.write_s16(s);
  }
  return b.vec();
}

SoundData tone(size_t frames, int16_t level = 1000) {
  SoundData d;
  d.samples.assign(frames * 2, level);
  return d;
}

TEST(Wav, DecodesPcmAndResamples) {
  auto mono = decode_wav(wav(1, mix_rate, 16, {100, -200, 300}));
  ASSERT_TRUE(mono);
  ASSERT_EQ(mono->frames(), 3u);
  EXPECT_EQ(mono->samples[2], -200);  // mono doubled to both sides
  EXPECT_EQ(mono->samples[3], -200);

  auto half = decode_wav(wav(2, mix_rate / 2, 16, std::vector<int16_t>(200, 50)));
  ASSERT_TRUE(half);
  EXPECT_NEAR(static_cast<double>(half->frames()), 199, 2);  // 100 frames at half the rate

  auto eight = decode_wav(wav(1, mix_rate, 8, {0, 12800}));
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->samples[2], 12800);
}

TEST(Wav, RefusesBadInputWithAReason) {
  std::string err;
  EXPECT_FALSE(decode_wav(std::vector<uint8_t>{'R', 'I'}, &err));
  EXPECT_FALSE(err.empty());
  auto bytes = wav(1, mix_rate, 16, {1, 2, 3});
  // Low byte of the format tag, after the 12-byte RIFF header and the 8-byte chunk header.
  bytes[20] = 3;  // float format
  EXPECT_FALSE(decode_wav(bytes, &err));
  EXPECT_NE(err.find("PCM"), std::string::npos);
  auto bits = wav(1, mix_rate, 16, {1});
  bits[34] = 24;
  EXPECT_FALSE(decode_wav(bits, &err));
  // A data chunk that claims more than the file holds plays what is there.
  auto cut = wav(1, mix_rate, 16, {5, 6, 7, 8});
  // Five of the eight data bytes remain: two whole samples and an odd byte that must be dropped.
  cut.resize(cut.size() - 3);
  auto s = decode_wav(cut);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames(), 2u);
  EXPECT_FALSE(load_wav("/nonexistent.wav", &err));
}

TEST(Mixer, HigherPriorityTakesTheVoiceOfTheLowest) {
  Mixer m(2);
  int snd = m.add_sound(tone(1000));
  int low = m.play(snd, 1, false);
  int mid = m.play(snd, 5, false);
  EXPECT_GE(low, Mixer::instance_base);
  EXPECT_EQ(m.playing_count(), 2);
  // Equal priority never takes a voice; a lower one neither.
  EXPECT_EQ(m.play(snd, 1, false), -1);
  // Both voices are busy, so 9 ends the one at priority 1 and leaves the one at 5.
  int high = m.play(snd, 9, false);
  ASSERT_GE(high, 0);
  EXPECT_FALSE(m.is_playing(low));
  EXPECT_TRUE(m.is_playing(mid));
  EXPECT_TRUE(m.is_playing(high));
  // Refused plays are logged too, with instance -1.
  ASSERT_EQ(m.played().size(), 4u);
  EXPECT_EQ(m.played()[2].instance, -1);
  EXPECT_EQ(m.played()[3].priority, 9);
}

TEST(Mixer, EndsLoopsStopsAndSetsGain) {
  Mixer m(4);
  int once = m.add_sound(tone(100));
  int loop = m.add_sound(tone(100));
  int a = m.play(once, 0, false, 0.5);
  int b = m.play(loop, 0, true, 1);
  m.advance(99);
  EXPECT_TRUE(m.is_playing(a));
  m.advance(1);
  EXPECT_FALSE(m.is_playing(a));
  EXPECT_FALSE(m.is_playing(once));
  m.advance(1000);
  EXPECT_TRUE(m.is_playing(b));
  EXPECT_TRUE(m.is_playing(loop));  // by sound number too
  m.set_gain(loop, 0.25);
  EXPECT_EQ(m.gain_of(b), 0.25);
  m.stop(loop);
  EXPECT_FALSE(m.is_playing(b));
  EXPECT_FALSE(m.is_playing(12345));
  EXPECT_EQ(m.play(77, 1, false), -1);  // unknown sound
}

TEST(Mixer, SoundsUnderFixedNumbers) {
  Mixer m(2);
  EXPECT_TRUE(m.put_sound(12, tone(50)));
  EXPECT_TRUE(m.sound_exists(12));
  EXPECT_FALSE(m.sound_exists(3));  // the gap below is empty, not a sound
  EXPECT_EQ(m.play(3, 1, false), -1);
  int a = m.play(12, 1, true);
  EXPECT_TRUE(m.put_sound(12, tone(10)));  // replacing stops what played
  EXPECT_FALSE(m.is_playing(a));
  // Sound numbers stay below instance_base, since calls such as is_playing and stop take either
  // kind of number.
  EXPECT_FALSE(m.put_sound(Mixer::instance_base, tone(1)));
  EXPECT_FALSE(m.put_sound(-1, tone(1)));
}

TEST(Mixer, MixesWithGainAndClamps) {
  Mixer m(4);
  int s = m.add_sound(tone(10, 20000));
  m.play(s, 0, false, 0.5);
  std::vector<int16_t> out(40);
  m.mix(out.data(), 20);
  EXPECT_EQ(out[0], 10000);
  EXPECT_EQ(out[19], 10000);
  EXPECT_EQ(out[20], 0);  // ended after 10 frames
  EXPECT_EQ(m.playing_count(), 0);
  m.play(s, 0, false, 1);
  m.play(s, 0, false, 1);
  // The two voices sum to 40000, past the 16-bit limit.
  m.mix(out.data(), 1);
  EXPECT_EQ(out[0], 32767);
  // Both voices have 9 frames left and would add to the loop's samples below.
  m.stop_all();
  m.play(s, 0, true, 1);
  m.mix(out.data(), 20);  // a loop wraps without a gap
  // Index 38 is frame 19, the last of the loop's second pass.
  EXPECT_EQ(out[38], 20000);
}

}  // namespace
}  // namespace eng
