/*
 * Turns one capture and one set of decoder settings into a list of annotations, and renders and
 * parses what surrounds that. Decode checks the capture and the watched channels, then hands the
 * capture to the protocol's decoder, which writes annotations through TSink. It then orders the
 * annotations by first sample and builds a per-block running maximum of their last samples, so
 * that Candidates can find the ones overlapping a sample range without scanning everything. The
 * same file holds the CRC helpers the decoders use, the texts shown for each annotation kind, and
 * the parser for settings written as "protocol:key=value,...".
 */
#include "decode_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace velkdecode {

namespace {

// The upper limit of 32 matches the decoders building a mask as 1u << channel over 32-bit sample
// words.
bool ChannelUsable(int channel, const TCaptureView &v) {
  return channel >= 0 && channel < v.channels && channel < 32;
}

} // namespace

TDecodeResult Decode(const TCaptureView &capture, const TDecoderSettings &s) {
  TDecodeResult result;
  result.protocol = s.protocol;
  TCaptureView v = capture;
  // A capture without words is treated as empty, so no decoder ever reads through a null pointer.
  if (!v.words) v.count = 0;
  // NaN fails the comparison and infinity fails isfinite, so both become 0, like a negative rate;
  // decoders that need a time base report that on 0.
  if (!(v.sampleRate > 0) || !std::isfinite(v.sampleRate)) v.sampleRate = 0;
  TSink out(result.annotations, v.count);
  // The error row is always the last row, the same rule RowName uses to name it "errors".
  const int errorRow = RowCount(s.protocol) - 1;
  // Every channel the decoder watches must be in the capture.
  std::vector<int> used;
  // For SPI only the clock is mandatory; data and select lines set to -1 ("none") are not checked.
  switch (s.protocol) {
  case TProtocol::Uart:
    used = {s.uart.channel};
    break;
  case TProtocol::Spi:
    used = {s.spi.clk};
    for (int c : {s.spi.mosi, s.spi.miso, s.spi.cs})
      if (c >= 0) used.push_back(c);
    break;
  case TProtocol::I2c:
    used = {s.i2c.scl, s.i2c.sda};
    break;
  case TProtocol::Can:
    used = {s.can.channel};
    break;
  case TProtocol::OneWire:
    used = {s.onewire.channel};
    break;
  }
  // The first unusable channel ends decoding: the result holds just a BadChannel annotation over
  // the whole capture, or over sample 0 when it is empty, and reach stays empty.
  for (int c : used)
    if (!ChannelUsable(c, v)) {
      out.Add(0, v.count ? static_cast<int64_t>(v.count) - 1 : 0, static_cast<uint8_t>(errorRow),
              TKind::BadChannel, static_cast<uint64_t>(c), static_cast<uint32_t>(v.channels), true);
      return result;
    }
  // With fewer than two samples nothing is decoded, and the result has no annotations.
  if (v.count >= 2) {
    switch (s.protocol) {
    case TProtocol::Uart:
      DecodeUart(v, s.uart, out);
      break;
    case TProtocol::Spi:
      DecodeSpi(v, s.spi, out);
      break;
    case TProtocol::I2c:
      DecodeI2c(v, s.i2c, out);
      break;
    case TProtocol::Can:
      DecodeCan(v, s.can, out);
      break;
    case TProtocol::OneWire:
      DecodeOneWire(v, s.onewire, out);
      break;
    }
  }
  std::vector<TAnnotation> &a = result.annotations;
  // Decoders emit a field's summary after its parts; order by first sample.
  auto byFirst = [](const TAnnotation &x, const TAnnotation &y) { return x.first < y.first; };
  // The sort is stable, so annotations with equal first samples keep their emission order; a CAN
  // start-of-frame field emitted at the frame's start stays ahead of the frame summary that begins
  // at the same sample.
  if (!std::is_sorted(a.begin(), a.end(), byFirst)) std::stable_sort(a.begin(), a.end(), byFirst);
  a.shrink_to_fit();
  // One reach entry per block of kBlock annotations, with a final partial block rounded up.
  result.reach.reserve((a.size() + TDecodeResult::kBlock - 1) / TDecodeResult::kBlock);
  int64_t reach = INT64_MIN;
  for (size_t i = 0; i < a.size(); ++i) {
    // reach is a running maximum of last samples, so the stored values never decrease and can be
    // binary searched; lasts 5, 3, 9 give running values 5, 5, 9.
    reach = std::max(reach, a[i].last);
    if ((i + 1) % TDecodeResult::kBlock == 0 || i + 1 == a.size()) result.reach.push_back(reach);
  }
  return result;
}

// Returns a half-open index range of annotations that may overlap [first, last]; the caller still
// has to test each one, since a long annotation earlier in a block can keep the block's reach
// high.
std::pair<size_t, size_t> TDecodeResult::Candidates(int64_t first, int64_t last) const {
  // The first block whose running reach gets to `first`: nothing before it overlaps.
  size_t block =
      static_cast<size_t>(std::lower_bound(reach.begin(), reach.end(), first) - reach.begin());
  // When every reach is below first, block equals reach.size(), and begin becomes the annotation
  // count, giving an empty range.
  size_t begin = std::min(block * kBlock, annotations.size());
  size_t end = static_cast<size_t>(
      std::upper_bound(annotations.begin() + static_cast<std::ptrdiff_t>(begin), annotations.end(),
                       last, [](int64_t v, const TAnnotation &x) { return v < x.first; }) -
      annotations.begin());
  return {begin, std::max(begin, end)};
}

// ---- checks ----

uint16_t CanCrc15(const uint8_t *bits, size_t count) {
  // CAN CRC-15: register starts at 0, bits go in one per byte (low bit used), and each bit is
  // compared with register bit 14 before shifting; on a mismatch the polynomial 0x4599 is applied.
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    const bool top = (crc >> 14 & 1) != (bits[i] & 1);
    crc = static_cast<uint16_t>((crc << 1) & 0x7FFF);
    if (top) crc ^= 0x4599;
  }
  return crc;
}

// Dallas/Maxim CRC-8 in reflected form: initial value 0, bytes fed LSB first, polynomial 0x8C
// (0x31 reversed).
uint8_t Crc8Maxim(const uint8_t *bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    for (int k = 0; k < 8; ++k) {
      const bool mix = ((crc ^ b) & 1) != 0;
      crc >>= 1;
      if (mix) crc ^= 0x8C;
      b >>= 1;
    }
  }
  return crc;
}

// ---- names and texts ----

const char *ProtocolName(TProtocol p) {
  // An enum value outside the listed cases gives "?".
  switch (p) {
  case TProtocol::Uart:
    return "uart";
  case TProtocol::Spi:
    return "spi";
  case TProtocol::I2c:
    return "i2c";
  case TProtocol::Can:
    return "can";
  case TProtocol::OneWire:
    return "onewire";
  }
  return "?";
}

// Every protocol's last row is its error row, so UART and I2C have one data row and one error row.
int RowCount(TProtocol p) {
  switch (p) {
  case TProtocol::Spi:
    return 4;
  case TProtocol::Can:
  case TProtocol::OneWire:
    return 3;
  default:
    return 2;
  }
}

// For SPI, rows 0..3 are mosi, miso, transfers and errors; a row outside 0..RowCount-1 gives "?".
const char *RowName(TProtocol p, int row) {
  if (row < 0 || row >= RowCount(p)) return "?";
  if (row == RowCount(p) - 1) return "errors";
  switch (p) {
  case TProtocol::Uart:
    return "data";
  case TProtocol::Spi:
    return row == 0 ? "mosi" : row == 1 ? "miso" : "transfers";
  case TProtocol::Can:
    return row == 0 ? "fields" : "frames";
  case TProtocol::OneWire:
    return row == 0 ? "events" : "bits";
  default:
    return "events";
  }
}

namespace {

std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 159 characters is cut off by vsnprintf, which always ends the buffer with a
// NUL.
std::string Format(const char *fmt, ...) {
  char buffer[160];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Pads with zeros to at least digits characters and never truncates: Hex(0x1A, 3) is "01A",
// Hex(0x1234, 2) is "1234".
std::string Hex(uint64_t v, int digits) {
  return Format("%0*llX", digits, static_cast<unsigned long long>(v));
}

// Names of the 1-Wire ROM command bytes; any other byte is shown as unknown.
const char *RomCommandName(uint64_t c) {
  switch (c) {
  case 0x33:
    return "Read ROM";
  case 0x55:
    return "Match ROM";
  case 0xF0:
    return "Search ROM";
  case 0xEC:
    return "Alarm search";
  case 0xCC:
    return "Skip ROM";
  case 0x3C:
    return "Overdrive skip ROM";
  case 0x69:
    return "Overdrive match ROM";
  case 0xA5:
    return "Resume";
  default:
    return "Unknown ROM command";
  }
}

} // namespace

// Each kind reads value and extra in its own way; the cases below show how each is packed by its
// decoder.
std::string AnnotationText(const TAnnotation &a) {
  const uint64_t v = a.value;
  switch (a.kind) {
  case TKind::NoTimeBase:
    return "no sample rate (external clock): this decoder needs a time base";
  case TKind::RateTooLow:
    // extra picks the protocol; otherwise value is samples per bit times 100, so a CAN bit of 2.5
    // samples arrives as 250 and reads "2.50".
    if (a.extra == 1)
      return Format("sample rate too low: SCL and SDA changed in the same sample %llu times",
                    static_cast<unsigned long long>(v));
    if (a.extra == 2) return "sample rate too low for the 1-Wire time slots";
    return Format("sample rate too low: %.2f samples per bit", static_cast<double>(v) / 100.0);
  case TKind::BadChannel:
    return Format("channel %llu is not in the capture (%u channels)",
                  static_cast<unsigned long long>(v), a.extra);
  case TKind::UartData:
    // Printable ASCII is shown as a quoted character; other values in hex, with three digits when
    // extra is above 8.
    if (v >= 32 && v < 127) return Format("'%c'", static_cast<char>(v));
    return "0x" + Hex(v, a.extra > 8 ? 3 : 2);
  case TKind::UartParityError:
    return "parity error";
  case TKind::UartFrameError:
    return "frame error: stop bit missing";
  case TKind::UartBreak:
    return "break";
  case TKind::UartBaudMismatch:
    return Format("baud rate mismatch: the line looks like %llu baud, set %u",
                  static_cast<unsigned long long>(v), a.extra);
  case TKind::UartBaud:
    return Format("baud rate %llu (estimated)", static_cast<unsigned long long>(v));
  case TKind::SpiMosi:
  case TKind::SpiMiso:
    // Digits are extra divided by 4 and rounded up: a 12-bit word shows three digits, a 5-bit word
    // two.
    return "0x" + Hex(v, static_cast<int>((a.extra + 3) / 4));
  case TKind::SpiTransfer:
    return Format("transfer of %llu words", static_cast<unsigned long long>(v));
  case TKind::SpiIncomplete:
    return Format("incomplete word: %llu of %u bits", static_cast<unsigned long long>(v), a.extra);
  case TKind::SpiClockIdle:
    return Format("clock is %s at chip select: check CPOL", v ? "high" : "low");
  case TKind::I2cStart:
    return "start";
  case TKind::I2cRepeatedStart:
    return "repeated start";
  case TKind::I2cStop:
    return "stop";
  case TKind::I2cAddress:
    // Bit 0 of extra marks a read, bit 1 a 10-bit address, which gets three digits.
    return Format("address %s 0x%s%s", (a.extra & 1) ? "read" : "write",
                  Hex(v, (a.extra & 2) ? 3 : 2).c_str(), (a.extra & 2) ? " (10-bit)" : "");
  case TKind::I2cData:
    return Format("data %s 0x%s", (a.extra & 1) ? "read" : "write", Hex(v, 2).c_str());
  case TKind::I2cAck:
    return "ACK";
  case TKind::I2cNack:
    return "NACK";
  case TKind::I2cStretch:
    return Format("clock stretched for %llu samples", static_cast<unsigned long long>(v));
  case TKind::I2cIncomplete:
    return Format("incomplete byte: %llu bits", static_cast<unsigned long long>(v));
  case TKind::CanSof:
    return "start of frame";
  case TKind::CanId:
    return Format("%s identifier 0x%s", a.extra ? "extended" : "standard",
                  Hex(v, a.extra ? 8 : 3).c_str());
  case TKind::CanRtr:
    return v ? "remote frame" : "data frame";
  case TKind::CanDlc:
    return Format("DLC %llu", static_cast<unsigned long long>(v));
  case TKind::CanData:
    return "0x" + Hex(v, 2);
  case TKind::CanCrc:
    return Format("CRC 0x%s %s", Hex(v, 4).c_str(), v == a.extra ? "ok" : "wrong");
  case TKind::CanCrcError:
    return Format("CRC error: received 0x%s, computed 0x%s", Hex(v, 4).c_str(),
                  Hex(a.extra, 4).c_str());
  case TKind::CanAck:
    return "ACK";
  case TKind::CanNoAck:
    return "no ACK";
  case TKind::CanEof:
    return "end of frame";
  case TKind::CanStuffError:
    return "stuff error";
  case TKind::CanFormError:
    return "form error";
  case TKind::CanErrorFrame:
    return "error frame";
  case TKind::CanFrame:
    // extra packs DLC in bits 0..7, RTR in bit 8, IDE in bit 9 and a good CRC in bit 10; a
    // standard data frame with DLC 12 and a good CRC is extra 0x40C and reads "8 bytes".
    return Format("%s %s frame 0x%s, %u bytes%s", (a.extra >> 9 & 1) ? "extended" : "standard",
                  (a.extra >> 8 & 1) ? "remote" : "data",
                  Hex(v, (a.extra >> 9 & 1) ? 8 : 3).c_str(),
                  (a.extra >> 8 & 1) ? 0 : std::min(a.extra & 0xFF, 8u),
                  (a.extra >> 10 & 1) ? "" : ", CRC wrong");
  case TKind::OwReset:
    return "reset";
  case TKind::OwPresence:
    return "presence";
  case TKind::OwNoPresence:
    return "no presence pulse";
  case TKind::OwRomCommand:
    return Format("%s (0x%s)", RomCommandName(v), Hex(v, 2).c_str());
  case TKind::OwRomCode:
    // The family code is the low byte of the 64-bit ROM code.
    return Format("ROM code %s, family 0x%s", Hex(v, 16).c_str(), Hex(v & 0xFF, 2).c_str());
  case TKind::OwCrcError:
    return Format("ROM CRC error: received 0x%s, computed 0x%s", Hex(v, 2).c_str(),
                  Hex(a.extra, 2).c_str());
  case TKind::OwData:
    return "0x" + Hex(v, 2);
  case TKind::OwTiming:
    // value is in thousandths of a microsecond: 480000 reads "480.0 us".
    return Format("low pulse of %.1f us fits no slot", static_cast<double>(v) / 1000.0);
  case TKind::OwOverdrive:
    return "overdrive speed";
  case TKind::OwBit:
    return v ? "1" : "0";
  }
  // Reached only for a kind outside the listed cases.
  return "?";
}

// ---- settings ----

namespace {

struct TOption {
  std::string key, value;
};

// Base 0 takes "0x" hex and leading-zero octal, and the whole text must be used: "0x1F" gives 31,
// "08" fails because parsing stops at the 8; out-of-range values clamp and then fail the range
// check.
bool Integer(const std::string &text, long long lo, long long hi, long long &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  out = std::strtoll(text.c_str(), &end, 0);
  return *end == '\0' && out >= lo && out <= hi;
}

// Accepts forms such as "1e6"; "inf" and "nan" parse but isfinite rejects them.
bool Real(const std::string &text, double lo, double hi, double &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(out) && out >= lo && out <= hi;
}

} // namespace

const char *DecoderOptionsHelp() {
  return "  uart:ch=N,baud=N|auto,bits=5..9,parity=none|even|odd|mark|space,stop=1|1.5|2,\n"
         "       order=lsb|msb,invert=0|1\n"
         "  spi:clk=N,mosi=N|none,miso=N|none,cs=N|none,cs_active=low|high,\n"
         "      mode=0..3 (or cpol=0|1,cpha=0|1),order=msb|lsb,bits=4..32\n"
         "  i2c:scl=N,sda=N\n"
         "  can:ch=N,bitrate=N,sample_point=50..90 (% of the bit),invert=0|1\n"
         "  onewire:ch=N,speed=standard|overdrive";
}

// The text before the first colon (all of it when there is none) names the protocol; settings
// start from TDecoderSettings defaults, and out is written only when everything passes.
bool ParseDecoder(std::string_view text, TDecoderSettings &out, std::string &error) {
  const size_t colon = text.find(':');
  const std::string kind(text.substr(0, colon));
  TDecoderSettings s;
  if (kind == "uart")
    s.protocol = TProtocol::Uart;
  else if (kind == "spi")
    s.protocol = TProtocol::Spi;
  else if (kind == "i2c")
    s.protocol = TProtocol::I2c;
  else if (kind == "can")
    s.protocol = TProtocol::Can;
  else if (kind == "onewire" || kind == "1wire")
    s.protocol = TProtocol::OneWire;
  else {
    error = "unknown protocol '" + kind + "' (uart, spi, i2c, can, onewire)";
    return false;
  }
  std::vector<TOption> options;
  if (colon != std::string_view::npos) {
    std::string_view rest = text.substr(colon + 1);
    // Empty items are skipped, so "uart:ch=1,,baud=auto," is accepted.
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty()) continue;
      const size_t eq = item.find('=');
      // A missing "=" or an empty key is an error; an empty value is passed on and then fails its
      // own check.
      if (eq == std::string_view::npos || eq == 0) {
        error = kind + ": option '" + std::string(item) + "' needs the form NAME=VALUE";
        return false;
      }
      options.push_back({std::string(item.substr(0, eq)), std::string(item.substr(eq + 1))});
    }
  }
  bool haveBitrate = false, haveMode = false, haveCpolCpha = false;
  // Options are applied in order, so a repeated key takes its last value.
  for (const TOption &o : options) {
    const std::string &k = o.key, &val = o.value;
    long long n = 0;
    double x = 0;
    auto bad = [&](const char *what) {
      error = kind + ": option '" + k + "' " + what + " (got '" + val + "')";
      return false;
    };
    auto channel = [&](int &c, bool optional) {
      // Only data and select lines are optional and accept "none" or "-1".
      if (optional && (val == "none" || val == "-1")) {
        c = -1;
        return true;
      }
      if (!Integer(val, 0, 31, n)) return bad("takes a channel number 0..31");
      c = static_cast<int>(n);
      return true;
    };
    auto flag = [&](bool &f) {
      if (val != "0" && val != "1") return bad("takes 0 or 1");
      f = val == "1";
      return true;
    };
    bool ok = true, known = true;
    switch (s.protocol) {
    case TProtocol::Uart: {
      TUartSettings &u = s.uart;
      if (k == "ch" || k == "rx" || k == "tx")
        ok = channel(u.channel, false);
      else if (k == "baud") {
        if (val == "auto")
          u.baud = 0;
        else if (Real(val, 1, 1e9, x))
          u.baud = x;
        else
          ok = bad("takes a rate in bit/s or auto");
      } else if (k == "bits") {
        if (Integer(val, 5, 9, n))
          u.dataBits = static_cast<int>(n);
        else
          ok = bad("takes 5..9");
      } else if (k == "parity") {
        if (val == "none")
          u.parity = TParity::None;
        else if (val == "even")
          u.parity = TParity::Even;
        else if (val == "odd")
          u.parity = TParity::Odd;
        else if (val == "mark")
          u.parity = TParity::Mark;
        else if (val == "space")
          u.parity = TParity::Space;
        else
          ok = bad("takes none, even, odd, mark or space");
      } else if (k == "stop") {
        // Stop length is stored in half bits: 1, 1.5 and 2 become 2, 3 and 4.
        if (val == "1")
          u.stopHalves = 2;
        else if (val == "1.5")
          u.stopHalves = 3;
        else if (val == "2")
          u.stopHalves = 4;
        else
          ok = bad("takes 1, 1.5 or 2");
      } else if (k == "order") {
        if (val == "lsb" || val == "msb")
          u.msbFirst = val == "msb";
        else
          ok = bad("takes lsb or msb");
      } else if (k == "invert")
        ok = flag(u.inverted);
      else
        known = false;
      break;
    }
    case TProtocol::Spi: {
      TSpiSettings &p = s.spi;
      if (k == "clk")
        ok = channel(p.clk, false);
      else if (k == "mosi")
        ok = channel(p.mosi, true);
      else if (k == "miso")
        ok = channel(p.miso, true);
      else if (k == "cs")
        ok = channel(p.cs, true);
      else if (k == "cs_active") {
        if (val == "low" || val == "high")
          p.csActiveHigh = val == "high";
        else
          ok = bad("takes low or high");
      } else if (k == "mode") {
        // mode 0..3 splits into CPOL (values 2 and 3) and CPHA (odd values); mode 3 sets both.
        if (Integer(val, 0, 3, n)) {
          p.cpol = n >= 2;
          p.cpha = (n & 1) != 0;
          haveMode = true;
        } else
          ok = bad("takes 0..3");
      } else if (k == "cpol") {
        ok = flag(p.cpol);
        haveCpolCpha = true;
      } else if (k == "cpha") {
        ok = flag(p.cpha);
        haveCpolCpha = true;
      } else if (k == "order") {
        if (val == "lsb" || val == "msb")
          p.lsbFirst = val == "lsb";
        else
          ok = bad("takes msb or lsb");
      } else if (k == "bits") {
        if (Integer(val, 4, 32, n))
          p.wordBits = static_cast<int>(n);
        else
          ok = bad("takes 4..32");
      } else
        known = false;
      break;
    }
    case TProtocol::I2c:
      if (k == "scl")
        ok = channel(s.i2c.scl, false);
      else if (k == "sda")
        ok = channel(s.i2c.sda, false);
      else
        known = false;
      break;
    case TProtocol::Can:
      if (k == "ch" || k == "rx")
        ok = channel(s.can.channel, false);
      else if (k == "bitrate") {
        if (Real(val, 1, 1e7, x)) {
          s.can.bitrate = x;
          haveBitrate = true;
        } else
          ok = bad("takes a rate in bit/s up to 10000000");
      } else if (k == "sample_point") {
        if (Real(val, 50, 90, x))
          s.can.samplePoint = x / 100.0;
        else
          ok = bad("takes 50..90 (% of the bit)");
      } else if (k == "invert")
        ok = flag(s.can.inverted);
      else
        known = false;
      break;
    case TProtocol::OneWire:
      if (k == "ch")
        ok = channel(s.onewire.channel, false);
      else if (k == "speed") {
        if (val == "standard" || val == "overdrive")
          s.onewire.overdrive = val == "overdrive";
        else
          ok = bad("takes standard or overdrive");
      } else
        known = false;
      break;
    }
    if (!known) {
      error = kind + ": unknown option '" + k + "'";
      return false;
    }
    if (!ok) return false;
  }
  // Checked after all options, so the conflict is found whatever their order.
  if (haveMode && haveCpolCpha) {
    error = "spi: option 'mode' and options 'cpol'/'cpha' say the same thing: give one";
    return false;
  }
  // CAN has no usable default bit rate, so one must be given.
  if (s.protocol == TProtocol::Can && !haveBitrate) {
    error = "can: option 'bitrate' is required";
    return false;
  }
  if (s.protocol == TProtocol::Spi) {
    const TSpiSettings &p = s.spi;
    // An SPI decoder with neither data line would have nothing to decode.
    if (p.mosi < 0 && p.miso < 0) {
      error = "spi: option 'mosi' or 'miso' must name a channel";
      return false;
    }
    // Pairs are compared in clk, mosi, miso, cs order, and unused lines (-1) are skipped;
    // "clk=2,miso=2" reports that 'miso' uses the channel of 'clk'.
    const int chans[] = {p.clk, p.mosi, p.miso, p.cs};
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        if (chans[i] >= 0 && chans[i] == chans[j]) {
          static const char *const names[] = {"clk", "mosi", "miso", "cs"};
          error =
              std::string("spi: option '") + names[j] + "' uses the channel of '" + names[i] + "'";
          return false;
        }
  }
  // SCL and SDA on one channel cannot be told apart.
  if (s.protocol == TProtocol::I2c && s.i2c.scl == s.i2c.sda) {
    error = "i2c: option 'sda' uses the channel of 'scl'";
    return false;
  }
  // Only reached when every check passed; on any error out keeps its previous contents.
  out = s;
  return true;
}

} // namespace velkdecode
