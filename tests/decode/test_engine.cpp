// What every decoder shares: the settings text, annotations in sample order
// and the span look-up a window draws from.
#include "decode_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace decodetest;

TEST(DecoderSettings, RefusedOptionsAreNamed) {
  struct TCase {
    const char *text;
    const char *named; // must appear in the message
  };
  // Each case pairs a settings text that ParseDecoder must refuse with the quoted option name its
  // message has to contain. A missing option is blamed as well: "can:ch=0" names 'bitrate'. A mode
  // given together with cpol is blamed on 'mode'.
  const TCase cases[] = {
      {"usb:ch=1", "'usb'"},
      {"uart:ch=40", "'ch'"},
      {"uart:baud=fast", "'baud'"},
      {"uart:bits=4", "'bits'"},
      {"uart:parity=maybe", "'parity'"},
      {"uart:stop=3", "'stop'"},
      {"uart:speed=1", "'speed'"},
      {"uart:ch", "'ch'"},
      {"spi:clk=0,mosi=none,miso=none", "'mosi'"},
      {"spi:clk=0,mosi=0", "'mosi'"},
      {"spi:mode=4", "'mode'"},
      {"spi:mode=1,cpol=1", "'mode'"},
      {"spi:bits=33", "'bits'"},
      {"spi:cs_active=maybe", "'cs_active'"},
      {"i2c:scl=3,sda=3", "'sda'"},
      {"can:ch=0", "'bitrate'"},
      {"can:bitrate=125000,sample_point=99", "'sample_point'"},
      {"onewire:speed=fast", "'speed'"},
  };
  for (const TCase &c : cases) {
    velkdecode::TDecoderSettings s;
    std::string error;
    EXPECT_FALSE(velkdecode::ParseDecoder(c.text, s, error)) << c.text;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << ": " << error;
  }
  velkdecode::TDecoderSettings s;
  std::string error;
  // An accepted text maps its values: mosi=none is stored as -1, mode=2 gives cpol set and cpha
  // clear, and order=lsb and cs_active=high set their flags.
  ASSERT_TRUE(velkdecode::ParseDecoder(
      "spi:clk=3,mosi=none,miso=4,cs=5,cs_active=high,mode=2,order=lsb,bits=12", s, error));
  EXPECT_EQ(s.protocol, velkdecode::TProtocol::Spi);
  EXPECT_EQ(s.spi.mosi, -1);
  EXPECT_TRUE(s.spi.cpol && !s.spi.cpha && s.spi.lsbFirst && s.spi.csActiveHigh);
  EXPECT_EQ(s.spi.wordBits, 12);
  // The same settings object is parsed again: stop=1.5 is kept in half bits as 3, and baud=auto is
  // stored as 0.
  ASSERT_TRUE(velkdecode::ParseDecoder("uart:ch=7,baud=auto,stop=1.5,parity=mark", s, error));
  EXPECT_EQ(s.uart.stopHalves, 3);
  EXPECT_EQ(s.uart.baud, 0);
}

TEST(DecodeResult, SortedAndEverySpanFoundByItsCandidates) {
  // Busy CAN traffic: frame summaries begin before their fields and end after them.
  velkemu::TWaveform w;
  w.wires.resize(1);
  // The waveform's rate equals the bitrate, so each element is one CAN bit; rendering at 2 MHz
  // then gives 8 samples a bit.
  w.rate = 250e3;
  // The fixed seed keeps both the frames and the later probes repeatable.
  std::mt19937 rng(7);
  for (int f = 0; f < 40; ++f) {
    // rng() % 9 gives 0 to 8 data bytes, and the 0x7FF mask keeps the identifier to 11 bits.
    std::vector<uint8_t> data(rng() % 9);
    for (uint8_t &b : data)
      b = static_cast<uint8_t>(rng());
    const auto frame = velkemu::CanWaveform(250e3, rng() & 0x7FF, false, false, data);
    w.wires[0].insert(w.wires[0].end(), frame.wires[0].begin(), frame.wires[0].end());
  }
  const auto words = Render(w, 2e6, 0);
  const auto r = DecodeWords(words, 2e6, Settings("can:ch=0,bitrate=250000"));
  for (const auto &a : r.annotations)
    if (a.error) ADD_FAILURE() << a.first << " " << velkdecode::AnnotationText(a);
  ASSERT_EQ(OfKind(r, velkdecode::TKind::CanFrame).size(), 40u);
  const auto &a = r.annotations;
  // Annotations must be ordered by first sample; equal starts are allowed.
  for (size_t i = 1; i < a.size(); ++i)
    ASSERT_LE(a[i - 1].first, a[i].first);
  for (int probe = 0; probe < 300; ++probe) {
    // Each probe is a window of up to 3000 samples from a random start, and it may run past the
    // last sample.
    const int64_t first = static_cast<int64_t>(rng() % words.size());
    const int64_t last = first + static_cast<int64_t>(rng() % 3000);
    const auto [begin, end] = r.Candidates(first, last);
    for (size_t i = 0; i < a.size(); ++i) {
      // Inclusive spans overlap when each starts no later than the other ends, e.g. 10..20 and
      // 20..30 share sample 20.
      const bool overlaps = a[i].first <= last && a[i].last >= first;
      if (overlaps) {
        // Every overlapping annotation has to fall in the half-open index range [begin, end) that
        // Candidates returns.
        ASSERT_TRUE(i >= begin && i < end) << first << ".." << last << " #" << i;
      }
    }
    // Candidates may include annotations that do not overlap, but never more than two blocks and
    // 40 more.
    ASSERT_LE(end - begin, velkdecode::TDecodeResult::kBlock * 2 + 40)
        << "candidates stay close to what is visible";
  }
}

TEST(DecodeResult, SpansStayInsideARecordCutAnywhere) {
  // A bit's time may run past the last sample (found by the fuzz target:
  // a CAN frame cut inside its end of frame).
  struct TCase {
    const char *settings;
    velkemu::TWaveform w;
    double rate;
  };
  velkemu::TWaveform uart;
  uart.rate = 115200;
  // Drawn by hand at one element per bit, since the rate equals the baud; rendered at 1 MHz that
  // is about 8.7 samples a bit.
  uart.wires = {{1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1}};
  const TCase cases[] = {
      {"uart:ch=0,baud=115200", uart, 1e6},
      {"spi:clk=0,mosi=1,miso=2,cs=3", velkemu::SpiWaveform(1e5, 0, {0xA5}, {0x5A}, 4), 1e6},
      {"i2c:scl=0,sda=1", velkemu::I2cWaveform(1e5, 0x50, true, {0x12}), 1e6},
      {"can:ch=0,bitrate=125000", velkemu::CanWaveform(125e3, 0x222, false, false, {1}), 1e6},
      {"onewire:ch=0", velkemu::OneWireWaveform(false, {0xCC}), 1e6},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.settings);
    const std::vector<uint32_t> words = Render(c.w, c.rate, 0, 0);
    // Each record is decoded again from prefixes of 2, 5, 8, ... samples, and every span must lie
    // within 0..cut-1 of that prefix.
    for (size_t cut = 2; cut <= words.size(); cut += 3) {
      const std::vector<uint32_t> part(words.begin(), words.begin() + static_cast<long>(cut));
      for (const auto &a : DecodeWords(part, c.rate, Settings(c.settings)).annotations)
        ASSERT_TRUE(a.first >= 0 && a.first <= a.last && a.last < static_cast<int64_t>(cut))
            << cut << ": " << a.first << ".." << a.last << " " << velkdecode::AnnotationText(a);
    }
  }
}
