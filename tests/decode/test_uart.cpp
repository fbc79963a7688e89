// UART: characters at their bit centres, parity, stop bits, breaks and the
// baud-rate check against the line.
#include "decode_support.h"

#include <gtest/gtest.h>

using namespace decodetest;
using velkdecode::TKind;

namespace {

constexpr double kRate = 1e6; // 10 samples per bit at 100000 baud

// Returns the parity bit's level. The count of ones in the low bits, taken mod 2, makes the total
// even, and odd flips it. For 0x43 over 7 bits (three ones), even parity gives 1 and odd gives 0.
int ParityLevel(uint32_t v, int bits, bool odd) {
  int ones = 0;
  for (int k = 0; k < bits; ++k)
    ones += v >> k & 1;
  return (ones & 1) ^ (odd ? 1 : 0);
}

} // namespace

// Each case draws a line on channel 2, then checks the decoded data values and, in order, the kind
// of every error annotation.
TEST(Uart, FramesAndTheirFaults) {
  struct TCase {
    const char *name;
    const char *settings;
    std::vector<uint32_t> (*line)();
    std::vector<uint64_t> data;
    std::vector<TKind> errors;
  };
  const TCase cases[] = {
      {"8N1 at 10 samples per bit",
       "uart:ch=2,baud=100000",
       [] {
         TLine l(2);
         l.Hold(true, 25);
         for (char c : std::string("Hi!"))
           UartFrame(l, 10, static_cast<uint8_t>(c), 8);
         l.Hold(true, 30);
         return l.words;
       },
       {'H', 'i', '!'},
       {}},
      {"7E1 with a wrong parity bit on the second character",
       "uart:ch=2,baud=100000,bits=7,parity=even",
       [] {
         TLine l(2);
         l.Hold(true, 20);
         UartFrame(l, 10, 0x41, 7, ParityLevel(0x41, 7, false));
         // The second character's parity level is inverted, so exactly one UartParityError is
         // expected while its value 0x43 is still reported.
         UartFrame(l, 10, 0x43, 7, !ParityLevel(0x43, 7, false));
         UartFrame(l, 10, 0x44, 7, ParityLevel(0x44, 7, false));
         l.Hold(true, 20);
         return l.words;
       },
       {0x41, 0x43, 0x44},
       {TKind::UartParityError}},
      {"odd parity, two stop bits",
       "uart:ch=2,baud=100000,parity=odd,stop=2",
       [] {
         TLine l(2);
         l.Hold(true, 20);
         for (uint32_t v : {0x00u, 0xFFu, 0x5Au})
           UartFrame(l, 10, v, 8, ParityLevel(v, 8, true), 2);
         l.Hold(true, 20);
         return l.words;
       },
       {0x00, 0xFF, 0x5A},
       {}},
      {"a missing stop bit, then the line recovers",
       "uart:ch=2,baud=100000",
       [] {
         TLine l(2);
         l.Hold(true, 20);
         // After the character without its stop bit, 5 more low samples and 40 idle ones precede
         // the next start edge. 0x31 is still reported, with one UartFrameError.
         UartFrame(l, 10, 0x31, 8, -1, 1, false);
         l.Hold(false, 5).Hold(true, 40);
         UartFrame(l, 10, 0x32, 8);
         l.Hold(true, 20);
         return l.words;
       },
       {0x31, 0x32},
       {TKind::UartFrameError}},
      {"a break between characters",
       "uart:ch=2,baud=100000",
       [] {
         TLine l(2);
         l.Hold(true, 20);
         UartFrame(l, 10, 'a', 8);
         // 250 low samples are 25 bit times, far longer than a 100-sample character, so a
         // UartBreak is expected rather than data.
         l.Hold(false, 250).Hold(true, 30);
         UartFrame(l, 10, 'b', 8);
         l.Hold(true, 20);
         return l.words;
       },
       {'a', 'b'},
       {TKind::UartBreak}},
      {"inverted line, MSB first, 9 data bits",
       "uart:ch=2,baud=100000,bits=9,order=msb,invert=1",
       [] {
         TLine l(2);
         // With invert=1 the line idles low and the start bit is high. Each of the 9 data bits,
         // from bit 8 down, is drawn inverted; 0x1A5 has data bits 1 1 0 1 0 0 1 0 1.
         l.Hold(false, 20);
         for (uint32_t v : {0x1A5u, 0x003u}) {
           l.Hold(true, 10);
           for (int k = 8; k >= 0; --k)
             l.Hold(!(v >> k & 1), 10);
           l.Hold(false, 10);
         }
         l.Hold(false, 20);
         return l.words;
       },
       {0x1A5, 0x003},
       {}},
      {"a character cut off by the record's end is not decoded",
       "uart:ch=2,baud=100000",
       [] {
         TLine l(2);
         l.Hold(true, 20);
         UartFrame(l, 10, 'x', 8);
         l.Hold(false, 10).Hold(true, 30); // start bit and three data bits, then the end
         return l.words;
       },
       {'x'},
       {}},
      {"a line that starts low waits for idle",
       "uart:ch=2,baud=100000",
       [] {
         TLine l(2);
         // The 35 low samples at the very start must produce no character; only 'k', after the
         // high stretch, may be decoded.
         l.Hold(false, 35).Hold(true, 30);
         UartFrame(l, 10, 'k', 8);
         l.Hold(true, 20);
         return l.words;
       },
       {'k'},
       {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    const velkdecode::TDecodeResult r = DecodeWords(c.line(), kRate, Settings(c.settings));
    EXPECT_EQ(Values(r, TKind::UartData), c.data);
    std::vector<TKind> errors;
    for (const velkdecode::TAnnotation &a : r.annotations)
      if (a.error) errors.push_back(a.kind);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(Uart, CharacterCellRunsFromTheStartEdgeToTheEndOfTheStopBit) {
  TLine l(0);
  l.Hold(true, 17);
  UartFrame(l, 10, 'A', 8);
  l.Hold(true, 10);
  const velkdecode::TDecodeResult r =
      DecodeWords(l.words, kRate, Settings("uart:ch=0,baud=100000"));
  const auto data = OfKind(r, TKind::UartData);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]->first, 17);
  // The frame begins at sample 17. One start, eight data and one stop bit at 10 samples each make
  // 100 samples, so the cell ends at 116.
  EXPECT_EQ(data[0]->last, 17 + 100 - 1);
  EXPECT_EQ(velkdecode::AnnotationText(*data[0]), "'A'");
}

TEST(Uart, AWrongBaudRateSaysSoWithTheLinesRateInsteadOfGarbage) {
  // 115200 baud at 8 MHz sampling, read as 9600.
  const double spb = 8e6 / 115200;
  // spb is about 69.4 samples, a fractional bit width, while 9600 baud would expect about 833
  // samples a bit.
  TLine l(1);
  l.Hold(true, 200);
  for (char c : std::string("Wrong rate test, with enough characters"))
    UartFrame(l, spb, static_cast<uint8_t>(c), 8);
  l.Hold(true, 200);
  velkdecode::TDecodeResult r = DecodeWords(l.words, 8e6, Settings("uart:ch=1,baud=9600"));
  EXPECT_TRUE(OfKind(r, TKind::UartData).empty());
  auto mismatch = OfKind(r, TKind::UartBaudMismatch);
  ASSERT_EQ(mismatch.size(), 1u);
  // value holds the rate measured on the line and extra the rate that was set.
  EXPECT_EQ(mismatch[0]->value, 115200u);
  EXPECT_EQ(mismatch[0]->extra, 9600u);
  EXPECT_TRUE(mismatch[0]->error);
  EXPECT_NE(velkdecode::AnnotationText(*mismatch[0]).find("115200"), std::string::npos);

  // The same line read too slowly: 57600 for a 115200 line.
  r = DecodeWords(l.words, 8e6, Settings("uart:ch=1,baud=57600"));
  EXPECT_TRUE(OfKind(r, TKind::UartData).empty());
  EXPECT_EQ(Values(r, TKind::UartBaudMismatch), std::vector<uint64_t>{115200});

  // A line at half the set rate.
  TLine slow(1);
  slow.Hold(true, 200);
  // Bits twice as long put this line at 57600, which is the rate the mismatch has to report.
  for (char c : std::string("Slower than it is set"))
    UartFrame(slow, 2 * spb, static_cast<uint8_t>(c), 8);
  slow.Hold(true, 200);
  r = DecodeWords(slow.words, 8e6, Settings("uart:ch=1,baud=115200"));
  EXPECT_TRUE(OfKind(r, TKind::UartData).empty());
  EXPECT_EQ(Values(r, TKind::UartBaudMismatch), std::vector<uint64_t>{57600});

  // Estimated: the line decodes at the rate it shows.
  r = DecodeWords(l.words, 8e6, Settings("uart:ch=1,baud=auto"));
  // The estimated rate is reported once, and with it every character decodes.
  EXPECT_EQ(Values(r, TKind::UartBaud), std::vector<uint64_t>{115200});
  std::string text;
  for (uint64_t v : Values(r, TKind::UartData))
    text += static_cast<char>(v);
  EXPECT_EQ(text, "Wrong rate test, with enough characters");
}

TEST(Uart, LinesItCannotReadAreReported) {
  TLine l(0);
  l.Hold(true, 20);
  UartFrame(l, 10, 'A', 8);
  l.Hold(true, 20);
  // External clock: no time base.
  auto r = DecodeWords(l.words, 0, Settings("uart:ch=0,baud=9600"));
  // With a sample rate of 0, that single annotation is all the result holds.
  ASSERT_EQ(r.annotations.size(), 1u);
  EXPECT_EQ(r.annotations[0].kind, TKind::NoTimeBase);
  // A channel the capture does not have.
  velkdecode::TCaptureView v{l.words.data(), l.words.size(), kRate, 8};
  auto bad = velkdecode::Decode(v, Settings("uart:ch=12,baud=100000"));
  ASSERT_EQ(bad.annotations.size(), 1u);
  EXPECT_EQ(bad.annotations[0].kind, TKind::BadChannel);
  // Two samples a bit.
  r = DecodeWords(l.words, kRate, Settings("uart:ch=0,baud=500000"));
  // No data comes out, and every annotation returned is an error.
  EXPECT_TRUE(OfKind(r, TKind::UartData).empty());
  EXPECT_FALSE(r.annotations.empty());
  for (const auto &a : r.annotations)
    EXPECT_TRUE(a.error);
}
