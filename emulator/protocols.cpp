#include "protocols.h"

#include <algorithm>
#include <cctype>

namespace velkemu {

namespace {

// Appends `count` slots with the given levels, one per wire.
void Put(TWaveform &w, std::initializer_list<int> levels, int count = 1) {
  size_t k = 0;
  for (int level : levels) {
    if (k >= w.wires.size()) break;
    std::vector<uint8_t> &wire = w.wires[k++];
    wire.insert(wire.end(), static_cast<size_t>(count), static_cast<uint8_t>(level != 0));
  }
}

uint8_t Last(const std::vector<uint8_t> &wire) {
  return wire.empty() ? 1 : wire.back();
}

uint16_t Crc15(const std::vector<uint8_t> &bits) {
  uint16_t crc = 0;
  for (uint8_t b : bits) {
    const bool top = (crc >> 14 & 1) != (b & 1);
    crc = static_cast<uint16_t>((crc << 1) & 0x7FFF);
    if (top) crc ^= 0x4599;
  }
  return crc;
}

} // namespace

bool ParseHexBytes(const std::string &text, std::vector<uint8_t> &out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      return false;
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  out = std::move(bytes);
  return true;
}

TWaveform SpiWaveform(double frequency, int mode, const std::vector<uint8_t> &mosi,
                      const std::vector<uint8_t> &miso, int wires) {
  TWaveform w;
  w.wires.resize(static_cast<size_t>(wires));
  w.rate = frequency * 2; // two slots per bit
  const int cpol = mode >= 2 ? 1 : 0;
  const bool cpha = (mode & 1) != 0;
  // Idle with chip select high, then selected for a half bit before the clock.
  Put(w, {cpol, 0, 0, 1}, 8);
  Put(w, {cpol, 0, 0, 0}, 1);
  for (size_t i = 0; i < mosi.size(); ++i) {
    const uint8_t o = mosi[i], in = i < miso.size() ? miso[i] : 0;
    for (int b = 7; b >= 0; --b) {
      const int bo = o >> b & 1, bi = in >> b & 1;
      if (!cpha) {
        Put(w, {cpol, bo, bi, 0});  // data set up while the clock idles
        Put(w, {!cpol, bo, bi, 0}); // leading edge: sampled
      } else {
        Put(w, {!cpol, bo, bi, 0}); // leading edge: shifted out
        Put(w, {cpol, bo, bi, 0});  // trailing edge: sampled
      }
    }
  }
  Put(w, {cpol, 0, 0, 0}, 1);
  Put(w, {cpol, 0, 0, 1}, 4);
  return w;
}

TWaveform I2cWaveform(double frequency, uint32_t address, bool read,
                      const std::vector<uint8_t> &data, int stretchSlots) {
  TWaveform w;
  w.wires.resize(2);
  w.rate = frequency * 4; // quarter bits
  auto &sda = w.wires[1];
  // A bit: SDA changes while SCL is low, then SCL high for half the bit.
  auto bit = [&](int b) {
    Put(w, {0, Last(sda)});
    Put(w, {0, b});
    Put(w, {1, b}, 2);
  };
  auto byte = [&](uint32_t v, int ack) {
    for (int k = 7; k >= 0; --k)
      bit(static_cast<int>(v >> k & 1));
    bit(ack);
    if (stretchSlots > 0) Put(w, {0, Last(sda)}, stretchSlots);
  };
  auto start = [&](bool repeated) {
    if (repeated) {
      Put(w, {0, Last(sda)});
      Put(w, {0, 1});
      Put(w, {1, 1});
    }
    Put(w, {1, 0}, 2); // SDA falls while SCL is high
  };
  Put(w, {1, 1}, 8);
  start(false);
  const bool tenBit = address > 0x7F;
  if (tenBit) {
    const uint32_t high = 0xF0 | (address >> 7 & 6);
    byte(high, 0);
    byte(address & 0xFF, 0);
    if (read) {
      start(true);
      byte(high | 1, 0);
    }
  } else {
    byte((address & 0x7F) << 1 | (read ? 1 : 0), 0);
  }
  for (size_t i = 0; i < data.size(); ++i)
    byte(data[i], read && i + 1 == data.size() ? 1 : 0);
  // Stop: SDA low, SCL high, then SDA rises.
  Put(w, {0, Last(sda)});
  Put(w, {0, 0});
  Put(w, {1, 0});
  Put(w, {1, 1}, 8);
  return w;
}

TWaveform CanWaveform(double bitrate, uint32_t id, bool extended, bool rtr,
                      const std::vector<uint8_t> &data, uint16_t crcXor) {
  extended |= id > 0x7FF;
  std::vector<uint8_t> bits; // SOF to the end of the data, unstuffed
  auto field = [&](uint32_t v, int count) {
    for (int k = count - 1; k >= 0; --k)
      bits.push_back(static_cast<uint8_t>(v >> k & 1));
  };
  const size_t dlc = rtr ? data.size() : std::min<size_t>(data.size(), 8);
  field(0, 1); // SOF
  if (extended) {
    field(id >> 18 & 0x7FF, 11);
    field(1, 1); // SRR
    field(1, 1); // IDE
    field(id & 0x3FFFF, 18);
    field(rtr ? 1 : 0, 1);
    field(0, 2); // r1, r0
  } else {
    field(id & 0x7FF, 11);
    field(rtr ? 1 : 0, 1);
    field(0, 1); // IDE
    field(0, 1); // r0
  }
  field(static_cast<uint32_t>(dlc), 4);
  if (!rtr)
    for (size_t i = 0; i < dlc; ++i)
      field(data[i], 8);
  field((Crc15(bits) ^ crcXor) & 0x7FFF, 15);
  // Stuffing: after five equal bits, one of the other level.
  std::vector<uint8_t> wire(11, 1);
  int same = 0, last = -1;
  for (uint8_t b : bits) {
    wire.push_back(b);
    same = b == last ? same + 1 : 1;
    last = b;
    if (same == 5) {
      wire.push_back(static_cast<uint8_t>(!b));
      last = !b;
      same = 1;
    }
  }
  for (uint8_t b : {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) // delimiters, ACK, EOF, pause
    wire.push_back(b);
  TWaveform w;
  w.wires.push_back(std::move(wire));
  w.rate = bitrate;
  return w;
}

TWaveform OneWireWaveform(bool overdrive, const std::vector<uint8_t> &bytes, bool presence) {
  TWaveform w;
  w.wires.resize(1);
  // Slot lengths in units: 1 µs standard, 0.25 µs overdrive.
  const int reset = overdrive ? 280 : 480, wait = overdrive ? 10 : 30, pulse = overdrive ? 40 : 120,
            recovery = overdrive ? 240 : 480;
  const int slot = overdrive ? 40 : 70, one = overdrive ? 4 : 6, zero = overdrive ? 30 : 60;
  w.rate = overdrive ? 4e6 : 1e6;
  Put(w, {1}, overdrive ? 40 : 100);
  Put(w, {0}, reset);
  if (presence) {
    Put(w, {1}, wait);
    Put(w, {0}, pulse);
    Put(w, {1}, recovery - wait - pulse);
  } else {
    Put(w, {1}, recovery);
  }
  for (uint8_t b : bytes)
    for (int k = 0; k < 8; ++k) {
      const int low = (b >> k & 1) ? one : zero;
      Put(w, {0}, low);
      Put(w, {1}, slot - low);
    }
  Put(w, {1}, overdrive ? 40 : 100);
  return w;
}

} // namespace velkemu
