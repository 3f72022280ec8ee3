// Wire library speed: typed values, variable records, frames and position
// forms, encoded and decoded. Items per second are values, records, frames
// or positions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "net/wire/wire.h"

namespace {

// prefix + n, built by appending (g++ 12 warns falsely on "x" + to_string).
std::string numbered(const char* prefix, unsigned long n) {
  std::string s(prefix);
  s.append(std::to_string(n));
  return s;
}

// A mix like the game's traffic: small integers, positions and fractions,
// a few large numbers and short texts.
std::vector<eng::Value> value_mix(size_t n) {
  // The fixed seed gives the encoding and decoding benchmarks the same values on each run; the
  // standard lays down the output of mt19937, so other platforms get them too.
  std::mt19937 rng(3);
  std::vector<eng::Value> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    switch (rng() % 6) {
      // Converted to double before 64 is taken off, as the unsigned result would wrap below zero.
      // The range is -64 to 63.
      case 0: out.emplace_back(static_cast<double>(rng() % 128) - 64); break;
      case 1: out.emplace_back(static_cast<double>(rng() % 4000)); break;
      case 2: out.emplace_back((rng() % 100000) / 100.0); break;
      // Sevenths mostly have no finite decimal form, so this case, up to about 142,857, brings in
      // numbers that do not sit on a round step.
      case 3: out.emplace_back((rng() % 1000000) / 7.0); break;
      // Reaches about 4.29e12, well beyond what 32 bits can hold.
      case 4: out.emplace_back(static_cast<double>(rng()) * 1000.0); break;
      default: out.emplace_back(numbered("name", rng() % 50)); break;
    }
  }
  return out;
}

// Shared by the two benchmarks below, which differ only in the precision handed to write_value.
void encode_values(benchmark::State& state, double precision) {
  const std::vector<eng::Value> values = value_mix(4096);
  eng::Buffer b;
  for (auto _ : state) {
    // Rewinding reuses the same buffer, so later rounds overwrite the bytes of the first. It also
    // makes tell() after the loop the size of one pass, which the bytes-per-second figure
    // multiplies by the iterations.
    b.seek(0);
    for (const eng::Value& v : values) wire::write_value(b, v, precision);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.tell()));
}

void BM_EncodeTypedValues(benchmark::State& state) { encode_values(state, wire::default_precision); }
void BM_EncodeTypedValuesP2P(benchmark::State& state) { encode_values(state, wire::p2p_precision); }

void BM_DecodeTypedValues(benchmark::State& state) {
  const std::vector<eng::Value> values = value_mix(4096);
  eng::Buffer b;
  for (const eng::Value& v : values) wire::write_value(b, v, wire::default_precision);
  for (auto _ : state) {
    // The reader is cut to the bytes written, so at_end() comes right after the last value and one
    // round reads exactly the 4096 values counted below.
    eng::Reader r(b.bytes().first(b.tell()));
    while (!r.at_end()) benchmark::DoNotOptimize(wire::read_value(r));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_EncodeNumbersOnly(benchmark::State& state) {
  std::mt19937 rng(5);
  std::vector<double> numbers(4096);
  // Hundredths from -10,000 to 9,999.99. Dividing by 100.0 first makes the subtraction one of
  // doubles, so it can go negative.
  for (double& d : numbers) d = (rng() % 2000000) / 100.0 - 10000;
  eng::Buffer b;
  for (auto _ : state) {
    b.seek(0);
    for (double d : numbers) wire::write_value(b, d, wire::default_precision);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}

// Own-variable messages through a warm cache: index byte and value bytes.
void BM_WriteCachedRecords(benchmark::State& state) {
  wire::FrameWriter w;
  wire::EncoderCaches caches;
  const char* names[] = {"global.colour", "global.team", "global.hat", "global.rank", "room"};
  // Two untimed passes write each of the five names twice through the same cache slot, so the loop
  // below meets no name for the first time.
  for (int pass = 0; pass < 2; ++pass)
    for (const char* n : names) {
      w.begin();
      wire::write_variable(w, caches.slot(wire::Slot::own_variable), n, 12, 0.01);
      w.send(wire::c2s_own_variable);
    }
  int i = 0;
  for (auto _ : state) {
    // Drops the frames of the warm-up or of the round before, so the pending bytes stay at 256
    // records. The caches are left alone; clearing them would bring the announcements back.
    w.clear_pending();
    // `i` runs on across rounds. As 256 leaves a remainder of 1 when divided by 5, each round
    // starts one name further along.
    for (int k = 0; k < 256; ++k, ++i) {
      w.begin();
      wire::write_variable(w, caches.slot(wire::Slot::own_variable), names[i % 5], 12, 0.01);
      w.send(wire::c2s_own_variable);
    }
    benchmark::DoNotOptimize(w.pending().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 256));
}

// A receive loop over records: cut frames, apply announcements, read each.
void BM_ReadRecordFrames(benchmark::State& state) {
  wire::FrameWriter w;
  wire::EncoderCaches enc;
  std::mt19937 rng(9);
  int records = 0;
  for (int i = 0; i < 4096; ++i) {
    w.begin();
    // Only 64 names for 4096 records, so most records use a name seen before and the announcements
    // are few.
    const std::string name = numbered("k", rng() % 64);
    wire::write_variable(w, enc.slot(wire::Slot::own_variable), name, (rng() % 10000) / 10.0, 0.01);
    w.send(wire::s2c_global_variable);
    // Counts the records alone; the cache entries that the encoder puts between them are left out
    // of the items figure.
    ++records;
  }
  const std::vector<uint8_t> bytes(w.pending().begin(), w.pending().end());
  for (auto _ : state) {
    // The stream holds its announcements from the very first, so each round starts with empty
    // caches and fills them as a new connection would.
    wire::DecoderCaches dec;
    wire::FrameReader fr(bytes);
    wire::Frame f;
    while (fr.next(f) == wire::FrameStatus::frame) {
      // An announcement has to be applied before the next frame is read, since later records refer
      // to the name it brings.
      if (wire::is_name_cache_entry(f.id)) {
        dec.apply(f);
        continue;
      }
      eng::Reader r = f.reader();
      // The slot must be the one the encoder used above, whatever the id of the frame, because the
      // name indexes belong to that slot.
      benchmark::DoNotOptimize(wire::read_variable(r, dec.slot(wire::Slot::own_variable)));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_FrameMessages(benchmark::State& state) {
  wire::FrameWriter w;
  // Payload size in bytes, 2 or 64 from the registrations at the end, to set the fixed cost of a
  // frame against the cost per byte.
  const int payload = static_cast<int>(state.range(0));
  for (auto _ : state) {
    w.clear_pending();
    for (int k = 0; k < 256; ++k) {
      eng::Buffer& b = w.begin();
      for (int i = 0; i < payload; ++i) b.write_u8(static_cast<uint8_t>(i));
      w.send(22);
    }
    benchmark::DoNotOptimize(w.pending().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 256));
}

void BM_CutFrames(benchmark::State& state) {
  wire::FrameWriter w;
  for (int k = 0; k < 4096; ++k) {
    eng::Buffer& b = w.begin();
    // Payloads run from 0 to 39 bytes, so empty frames are cut as well, and the ids go through all
    // 256 values.
    for (int i = 0; i < k % 40; ++i) b.write_u8(static_cast<uint8_t>(i));
    w.send(k % 256);
  }
  const std::vector<uint8_t> bytes(w.pending().begin(), w.pending().end());
  for (auto _ : state) {
    wire::FrameReader fr(bytes);
    wire::Frame f;
    while (fr.next(f) == wire::FrameStatus::frame) benchmark::DoNotOptimize(f.id);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 4096));
}

std::vector<wire::Pos4D> moves() {
  std::mt19937 rng(11);
  std::vector<wire::Pos4D> out(1024);
  // x is 0 to 1999, y 0 to 1199, the third value -4 to 4 and the fourth 0 to 337.5 in steps of
  // 22.5. A braced list is evaluated from left to right, so the fixed seed gives the same
  // positions each time.
  for (wire::Pos4D& p : out)
    p = {static_cast<double>(rng() % 2000), static_cast<double>(rng() % 1200), (rng() % 9) - 4.0,
         (rng() % 16) * 22.5};
  return out;
}

void BM_EncodePositionForms(benchmark::State& state) {
  const std::vector<wire::Pos4D> ms = moves();
  eng::Buffer b;
  for (auto _ : state) {
    b.seek(0);
    for (const wire::Pos4D& p : ms) benchmark::DoNotOptimize(wire::write_position_form(b, wire::dirty_all, p));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ms.size()));
}

void BM_DecodePositionForms(benchmark::State& state) {
  // Each form is read from its own slice, as each arrives in its own frame.
  const std::vector<wire::Pos4D> ms = moves();
  eng::Buffer b;
  std::vector<std::pair<size_t, uint8_t>> starts;
  for (const wire::Pos4D& p : ms) {
    // Taken in a statement of its own: inside the emplace_back call the write could run before
    // tell(), as the order of arguments is not fixed.
    const size_t at = b.tell();
    starts.emplace_back(at, wire::write_position_form(b, wire::dirty_all, p));
  }
  // An end mark, so the length of slice i is starts[i + 1] minus starts[i] for the last form as
  // well. 1024 positions give 1025 entries, and the loop stops one short.
  starts.emplace_back(b.tell(), 0);
  for (auto _ : state) {
    wire::Pos4D target;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      eng::Reader r(b.data() + starts[i].first, starts[i + 1].first - starts[i].first);
      // The form number is not read from the slice; it is what write_position_form returned and is
      // handed over separately.
      wire::read_position_form(r, starts[i].second, target);
    }
    benchmark::DoNotOptimize(target);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ms.size()));
}

void BM_Sha512(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'p');
  for (auto _ : state) benchmark::DoNotOptimize(wire::sha512_hex(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_EncodeTypedValues);
BENCHMARK(BM_EncodeTypedValuesP2P);
BENCHMARK(BM_EncodeNumbersOnly);
BENCHMARK(BM_DecodeTypedValues);
BENCHMARK(BM_WriteCachedRecords);
BENCHMARK(BM_ReadRecordFrames);
BENCHMARK(BM_FrameMessages)->Arg(2)->Arg(64);
BENCHMARK(BM_CutFrames);
BENCHMARK(BM_EncodePositionForms);
BENCHMARK(BM_DecodePositionForms);
BENCHMARK(BM_Sha512)->Arg(64)->Arg(4096);
