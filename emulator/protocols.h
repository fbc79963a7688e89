// Bus traffic for the emulated logic inputs: one SPI transfer, I2C
// transaction, CAN frame or 1-Wire exchange as levels per wire, in slots of
// equal length. The signal language repeats it on a range of channels
// (emulator/README.md, Signals); tests build edge cases from the same pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkemu {

struct TWaveform {
  std::vector<std::vector<uint8_t>> wires; // all of one length
  double rate = 1;                         // slots per second
};

// Clock, MOSI, MISO, chip select (active low): `wires` of them (2..4, in that
// order); one transfer of the bytes, 8 bits MSB first, in SPI mode 0..3, with
// idle time before it.
TWaveform SpiWaveform(double frequency, int mode, const std::vector<uint8_t> &mosi,
                      const std::vector<uint8_t> &miso, int wires);

// SCL, SDA: start, the address (7 bits, or 10 bits above 0x7F) with R/W, ACK
// from the device, the bytes (written and ACKed by the device, or read and
// ACKed by the master except the last), stop. A 10-bit read writes the address
// first and turns round with a repeated start. stretchSlots: extra quarter
// bits the device holds SCL low after each ACK.
TWaveform I2cWaveform(double frequency, uint32_t address, bool read,
                      const std::vector<uint8_t> &data, int stretchSlots = 0);

// One CAN data (or remote) frame on the receive line, recessive high, after
// 11 idle bits; extended when extended is set or the id is above 0x7FF.
// crcXor is XORed into the CRC (0 for a good frame).
TWaveform CanWaveform(double bitrate, uint32_t id, bool extended, bool rtr,
                      const std::vector<uint8_t> &data, uint16_t crcXor = 0);

// Reset, a presence pulse (unless absent), then the bytes LSB first; slots of
// 1 µs (standard) or 0.25 µs (overdrive).
TWaveform OneWireWaveform(bool overdrive, const std::vector<uint8_t> &bytes, bool presence = true);

// Parses HEX (pairs of hex digits, spaces not allowed): false for anything else.
bool ParseHexBytes(const std::string &text, std::vector<uint8_t> &out);

} // namespace velkemu
