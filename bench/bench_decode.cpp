// The protocol decoders over busy traffic: each decoder over 32 × 524288
// samples, and UART, SPI and I2C over a record of 128 M samples (the first
// record repeated). The other channels carry a counter, so the words change
// all the time. Figures: samples/s, annotations, and the bytes the
// annotations take. Run: build/bench/bench_decode
#include "decode.h"
#include "protocols.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

// kShort is 16,777,216 samples and kLong is 134,217,728, exactly eight short records.
constexpr size_t kShort = 32 * 524288;
constexpr size_t kLong = size_t{128} << 20;

// The rate at which a protocol's traffic is rendered, and the decoder settings string that reads
// it back at that rate.
struct TTraffic {
  double sampleRate;
  const char *settings;
};

// Busy traffic on channels 0.. of one protocol, back to back, rendered at
// the sample rate, with channels 8..31 counting.
std::vector<uint32_t> Busy(velkdecode::TProtocol p, double rate, size_t count) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 rng(11);
  std::vector<uint32_t> words;
  words.reserve(count);
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t &x : b)
      x = static_cast<uint8_t>(rng());
    return b;
  };
  // Each pass renders one burst of a single protocol and appends its samples; the last burst is
  // cut off mid-way once `count` words exist.
  while (words.size() < count) {
    velkemu::TWaveform w;
    switch (p) {
    case velkdecode::TProtocol::Uart: {
      // 115200 baud 8N1, characters back to back: start, data, stop.
      w.wires.resize(1);
      w.rate = 115200;
      // 64 characters of 10 slots each: a 0 start slot, 8 data bits with the lowest first, then a
      // 1 stop slot; `w.rate` is slots per second.
      for (uint8_t c : bytes(64)) {
        w.wires[0].push_back(0);
        for (int k = 0; k < 8; ++k)
          w.wires[0].push_back(c >> k & 1);
        w.wires[0].push_back(1);
      }
      break;
    }
    case velkdecode::TProtocol::Spi:
      w = velkemu::SpiWaveform(1e6, 0, bytes(64), bytes(64), 4);
      break;
    case velkdecode::TProtocol::I2c:
      w = velkemu::I2cWaveform(400e3, rng() & 0x7F, false, bytes(32));
      break;
    case velkdecode::TProtocol::Can:
      w = velkemu::CanWaveform(500e3, rng() & 0x7FF, false, false, bytes(8));
      break;
    case velkdecode::TProtocol::OneWire: {
      std::vector<uint8_t> b = bytes(16);
      b[0] = 0xCC;
      w = velkemu::OneWireWaveform(false, b);
      break;
    }
    }
    // Slots per output sample: for UART, 115200 / 2e6 = 0.0576, so each bit slot spans about 17
    // samples.
    const double perSample = w.rate / rate;
    const size_t slots = w.wires[0].size();
    for (size_t k = 0; words.size() < count; ++k) {
      const size_t slot = static_cast<size_t>(static_cast<double>(k) * perSample);
      if (slot >= slots) break;
      // The counter is the sample index divided by 16, placed from bit 8 up: sample 48 gives 3 <<
      // 8 = 0x300. The wires are ORed into the bits below it.
      uint32_t word = static_cast<uint32_t>(words.size() >> 4) << 8;
      for (size_t i = 0; i < w.wires.size(); ++i)
        word |= static_cast<uint32_t>(w.wires[i][slot]) << i;
      words.push_back(word);
    }
  }
  return words;
}

const TTraffic &Traffic(velkdecode::TProtocol p) {
  static const std::map<velkdecode::TProtocol, TTraffic> t = {
      {velkdecode::TProtocol::Uart, {2e6, "uart:ch=0,baud=115200"}},
      {velkdecode::TProtocol::Spi, {8e6, "spi:clk=0,mosi=1,miso=2,cs=3"}},
      {velkdecode::TProtocol::I2c, {4e6, "i2c:scl=0,sda=1"}},
      {velkdecode::TProtocol::Can, {4e6, "can:ch=0,bitrate=500000"}},
      {velkdecode::TProtocol::OneWire, {1e6, "onewire:ch=0"}},
  };
  // `at` throws for a protocol that has no entry in the table.
  return t.at(p);
}

// Records are cached per (protocol, count), so repeated benchmarks reuse them; references into the
// map stay valid as more entries are added.
const std::vector<uint32_t> &Record(velkdecode::TProtocol p, size_t count) {
  static std::map<std::pair<int, size_t>, std::vector<uint32_t>> cache;
  auto key = std::make_pair(static_cast<int>(p), count);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::vector<uint32_t> words;
  if (count <= kShort) {
    words = Busy(p, Traffic(p).sampleRate, count);
  } else {
    // The long record is built from the cached short one, so the 16M and 128M benchmarks of a
    // protocol share the same generated traffic.
    const std::vector<uint32_t> &part = Record(p, kShort);
    words.reserve(count);
    while (words.size() < count)
      words.insert(words.end(), part.begin(),
                   part.begin() +
                       static_cast<std::ptrdiff_t>(std::min(part.size(), count - words.size())));
  }
  return cache.emplace(key, std::move(words)).first->second;
}

void BM_Decode(benchmark::State &state, velkdecode::TProtocol p, size_t count) {
  const std::vector<uint32_t> &words = Record(p, count);
  velkdecode::TDecoderSettings s;
  std::string error;
  if (!velkdecode::ParseDecoder(Traffic(p).settings, s, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The view covers all 32 channels, at the rate the traffic was rendered, so the decoder's
  // settings match the timing.
  const velkdecode::TCaptureView v{words.data(), words.size(), Traffic(p).sampleRate, 32};
  size_t annotations = 0, bytes = 0, errors = 0;
  for (auto _ : state) {
    velkdecode::TDecodeResult r = velkdecode::Decode(v, s);
    // Every iteration decodes the same input, so keeping the last iteration's figures loses
    // nothing.
    annotations = r.annotations.size();
    // Capacity, not size, so the count includes reserved space the annotations do not fill.
    bytes = r.annotations.capacity() * sizeof(velkdecode::TAnnotation) +
            r.reach.capacity() * sizeof(int64_t);
    errors = 0;
    for (const auto &a : r.annotations)
      errors += a.error;
    benchmark::DoNotOptimize(r);
  }
  // kIsRate divides the total samples over all iterations by the elapsed time, giving samples per
  // second.
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(words.size()) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
  state.counters["annotations"] = static_cast<double>(annotations);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["errors"] = static_cast<double>(errors);
}

using P = velkdecode::TProtocol;
BENCHMARK_CAPTURE(BM_Decode, uart_16M, P::Uart, kShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, spi_16M, P::Spi, kShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, i2c_16M, P::I2c, kShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, can_16M, P::Can, kShort)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, onewire_16M, P::OneWire, kShort)->Unit(benchmark::kMillisecond);
// Only UART, SPI and I2C are also run on the 128M record.
BENCHMARK_CAPTURE(BM_Decode, uart_128M, P::Uart, kLong)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, spi_128M, P::Spi, kLong)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, i2c_128M, P::I2c, kLong)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
