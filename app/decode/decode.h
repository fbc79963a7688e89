// Protocol decoders (UART, SPI, I2C, CAN, 1-Wire) over a logic capture, without
// Qt. A decoder reads a plain view of the sample words and one decoder's
// settings and returns annotations sorted by their first sample, errors
// included as annotations of their own. Decoders jump from one change of the
// channels they watch to the next, so their cost follows the traffic on the
// line, not the length of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkdecode {

// Samples 0 .. count - 1 of a capture; bit n of a word is channel n.
struct TCaptureView {
  const uint32_t *words = nullptr;
  size_t count = 0;
  double sampleRate = 0; // Hz; 0 for an external clock (no time base)
  int channels = 32;
};

enum class TProtocol : uint8_t { Uart, Spi, I2c, Can, OneWire };

enum class TParity : uint8_t { None, Even, Odd, Mark, Space };

struct TUartSettings {
  int channel = 0;
  double baud = 0;  // 0: estimated from the line
  int dataBits = 8; // 5..9
  TParity parity = TParity::None;
  int stopHalves = 2; // stop bits × 2: 2, 3 or 4
  bool msbFirst = false;
  bool inverted = false; // idle low, start bit high
};

struct TSpiSettings {
  int clk = 0, mosi = 1, miso = -1, cs = -1; // -1: not connected
  bool csActiveHigh = false;
  bool cpol = false, cpha = false;
  bool lsbFirst = false;
  int wordBits = 8; // 4..32
};

struct TI2cSettings {
  int scl = 0, sda = 1;
};

struct TCanSettings {
  int channel = 0;
  double bitrate = 0;        // bit/s, required
  double samplePoint = 0.75; // share of the bit time
  bool inverted = false;     // recessive low
};

struct TOneWireSettings {
  int channel = 0;
  bool overdrive = false; // the speed before the first overdrive command
};

struct TDecoderSettings {
  TProtocol protocol = TProtocol::Uart;
  TUartSettings uart;
  TSpiSettings spi;
  TI2cSettings i2c;
  TCanSettings can;
  TOneWireSettings onewire;
};

// What an annotation says. The text is made from kind, value and extra on
// demand (AnnotationText), so an annotation costs 32 bytes.
enum class TKind : uint16_t {
  // every decoder
  NoTimeBase, // the decoder needs the sample rate
  RateTooLow, // value: samples per bit × 100 (I2C: simultaneous edges)
  BadChannel, // value: the channel
  // UART
  UartData,        // value: the character; extra: data bits
  UartParityError, // value: the character
  UartFrameError,  // value: the character
  UartBreak,
  UartBaudMismatch, // value: estimated baud; extra: set baud
  UartBaud,         // value: the baud rate estimated and used
  // SPI
  SpiMosi,
  SpiMiso,       // value: the word; extra: bits
  SpiTransfer,   // value: words in the transfer
  SpiIncomplete, // value: bits received; extra: word size
  SpiClockIdle,  // value: the clock's level at chip select
  // I2C
  I2cStart,
  I2cRepeatedStart,
  I2cStop,
  I2cAddress, // value: address; extra: bit 0 read, bit 1 10-bit
  I2cData,    // value: byte; extra: bit 0 read
  I2cAck,
  I2cNack,
  I2cStretch,    // value: samples SCL was held low
  I2cIncomplete, // value: bits received
  // CAN
  CanSof,
  CanId,       // value: identifier; extra: 1 extended
  CanRtr,      // value: 1 remote frame, 0 data frame
  CanDlc,      // value: DLC
  CanData,     // value: byte
  CanCrc,      // value: received CRC; extra: computed CRC
  CanCrcError, // value: received; extra: computed
  CanAck,
  CanNoAck,
  CanEof,
  CanStuffError,
  CanFormError,
  CanErrorFrame,
  CanFrame, // value: identifier; extra: DLC | RTR << 8 | extended << 9 | CRC good << 10
  // 1-Wire
  OwReset,
  OwPresence,
  OwNoPresence,
  OwRomCommand, // value: command byte
  OwRomCode,    // value: 64-bit ROM code, family code in the low byte
  OwCrcError,   // value: received CRC; extra: computed
  OwData,       // value: byte
  OwTiming,     // value: low time in ns
  OwOverdrive,  // the bus switched to overdrive speed
  OwBit,        // value: the bit
};

struct TAnnotation {
  int64_t first = 0, last = 0; // samples, inclusive
  uint64_t value = 0;
  uint32_t extra = 0;
  TKind kind = TKind::NoTimeBase;
  uint8_t row = 0;
  uint8_t error = 0; // 1: the annotation reports a fault
};

struct TDecodeResult {
  TProtocol protocol = TProtocol::Uart;
  // Sorted by first sample; equal firsts keep the order of decoding.
  std::vector<TAnnotation> annotations;
  // reach[b]: the greatest last sample of annotations 0 .. (b + 1) × kBlock - 1.
  static constexpr size_t kBlock = 64;
  std::vector<int64_t> reach;

  // Indexes [begin, end) of the annotations that may overlap first .. last:
  // every one that does lies inside, plus at most a block's worth that do not
  // (check their spans). Cost: two binary searches, whatever the record's length.
  std::pair<size_t, size_t> Candidates(int64_t first, int64_t last) const;
};

TDecodeResult Decode(const TCaptureView &capture, const TDecoderSettings &settings);

// "uart:ch=3,baud=9600,parity=even" and the like. False with a message that
// names the option when the text is refused.
bool ParseDecoder(std::string_view text, TDecoderSettings &out, std::string &error);
// The options each kind takes, for usage texts.
const char *DecoderOptionsHelp();

const char *ProtocolName(TProtocol protocol);
// The rows of a protocol, by number; the last is "errors".
const char *RowName(TProtocol protocol, int row);
int RowCount(TProtocol protocol);
std::string AnnotationText(const TAnnotation &a);

// Checks used by the decoders and the emulator's generators.
uint16_t CanCrc15(const uint8_t *bits, size_t count); // one bit per byte
uint8_t Crc8Maxim(const uint8_t *bytes, size_t count);

} // namespace velkdecode
