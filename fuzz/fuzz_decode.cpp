// Fuzzes the protocol decoders: the first 16 bytes choose the decoder, its
// settings (within what the settings text accepts), the sample rate and the
// channel count; the rest are the sample words, in a buffer of exactly their
// size so that a read past the record is caught. Checks the annotations: in
// order of their first sample, each inside the record with first <= last, on
// one of the protocol's rows, with a text; and that the span look-up finds
// every annotation that overlaps a span.
#include "decode.h"
#include "fuzz_artifacts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

velkdecode::TDecoderSettings Settings(const uint8_t *b) {
  velkdecode::TDecoderSettings s;
  s.protocol = static_cast<velkdecode::TProtocol>(b[0] % 5);
  auto ch = [&](int i) { return b[i] % 33 == 32 ? -1 : b[i] % 32; };
  static const double kRates[] = {0, 300, 9600, 115200, 1e6, 3e6, 1e7};
  switch (s.protocol) {
  case velkdecode::TProtocol::Uart:
    s.uart.channel = b[1] % 32;
    s.uart.baud = kRates[b[2] % 7] * (1 + (b[3] % 16) / 64.0);
    s.uart.dataBits = 5 + b[4] % 5;
    s.uart.parity = static_cast<velkdecode::TParity>(b[5] % 5);
    s.uart.stopHalves = 2 + b[6] % 3;
    s.uart.msbFirst = b[7] & 1;
    s.uart.inverted = b[7] & 2;
    break;
  case velkdecode::TProtocol::Spi:
    s.spi.clk = b[1] % 32;
    s.spi.mosi = ch(2);
    s.spi.miso = ch(3);
    s.spi.cs = ch(4);
    if (s.spi.mosi < 0 && s.spi.miso < 0) s.spi.mosi = (s.spi.clk + 1) % 32;
    s.spi.csActiveHigh = b[5] & 1;
    s.spi.cpol = b[5] & 2;
    s.spi.cpha = b[5] & 4;
    s.spi.lsbFirst = b[5] & 8;
    s.spi.wordBits = 4 + b[6] % 29;
    break;
  case velkdecode::TProtocol::I2c:
    s.i2c.scl = b[1] % 32;
    s.i2c.sda = (s.i2c.scl + 1 + b[2] % 31) % 32;
    break;
  case velkdecode::TProtocol::Can:
    s.can.channel = b[1] % 32;
    s.can.bitrate = 1 + kRates[1 + b[2] % 6] * (1 + (b[3] % 16) / 64.0);
    s.can.samplePoint = 0.5 + (b[4] % 41) / 100.0;
    s.can.inverted = b[5] & 1;
    break;
  case velkdecode::TProtocol::OneWire:
    s.onewire.channel = b[1] % 32;
    s.onewire.overdrive = b[2] & 1;
    break;
  }
  return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzArtifactsUnderBuild(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 16) return 0;
  const velkdecode::TDecoderSettings s = Settings(data);
  static const double kSampleRates[] = {0, 1e3, 1e5, 1e6, 2e6, 4e6, 8e6, 5e7};
  velkdecode::TCaptureView v;
  v.sampleRate = kSampleRates[data[8] % 8] * (1 + (data[9] % 8) / 16.0);
  v.channels = 1 + data[10] % 32;
  // Runs: each word of the input may stand for several samples, so short
  // inputs still make long pulses.
  const size_t words = (size - 16) / 4;
  size_t count = 0;
  const int repeat = 1 + data[11] % 64;
  count = words * static_cast<size_t>(repeat);
  std::unique_ptr<uint32_t[]> samples(count ? new uint32_t[count] : nullptr);
  for (size_t i = 0; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, data + 16 + 4 * i, 4);
    for (int k = 0; k < repeat; ++k)
      samples[i * static_cast<size_t>(repeat) + static_cast<size_t>(k)] = w;
  }
  v.words = samples.get();
  v.count = count;
  const velkdecode::TDecodeResult r = velkdecode::Decode(v, s);
  const auto &a = r.annotations;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0 && a[i - 1].first > a[i].first) std::abort();
    if (a[i].first < 0 || a[i].first > a[i].last) std::abort();
    if (count > 0 && a[i].last >= static_cast<int64_t>(count)) std::abort();
    if (a[i].row >= velkdecode::RowCount(s.protocol)) std::abort();
    if (velkdecode::AnnotationText(a[i]).empty()) std::abort();
  }
  if (!a.empty() && count > 0) {
    const int64_t first = static_cast<int64_t>(data[12]) * static_cast<int64_t>(count) / 256;
    const int64_t last = first + static_cast<int64_t>(data[13]) * static_cast<int64_t>(repeat);
    const auto [begin, end] = r.Candidates(first, last);
    if (begin > end || end > a.size()) std::abort();
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].first <= last && a[i].last >= first && (i < begin || i >= end)) std::abort();
  }
  return 0;
}
