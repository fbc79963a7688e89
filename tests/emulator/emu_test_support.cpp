/*
 * Support for the emulator tests: a mutex and condition variable pair serves as the completion
 * event of overlapped reads and writes made through the D2XX Win32-style calls. Helpers frame
 * register commands, load device images and turn them into bit-bang streams for download. Every
 * command starts with 'A','D','C', a register byte whose high bit marks a write, and a 24-bit
 * little-endian length. The fixtures reset the emulator and open device 0 into h, so SetUpDevices
 * or Use must run before any helper that talks to h.
 */
#include "emu_test_support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

TEvent::TEvent() {
  pthread_cond_init(&ev.eCondVar, nullptr);
  pthread_mutex_init(&ev.eMutex, nullptr);
  // The flag starts clear; Wait blocks until it is set nonzero elsewhere, re-checking it after
  // each wake-up.
  ev.iVar = 0;
}

TEvent::~TEvent() {
  pthread_cond_destroy(&ev.eCondVar);
  pthread_mutex_destroy(&ev.eMutex);
}

bool TEvent::Signalled() {
  pthread_mutex_lock(&ev.eMutex);
  bool set = ev.iVar != 0;
  pthread_mutex_unlock(&ev.eMutex);
  return set;
}

void TEvent::Wait() {
  pthread_mutex_lock(&ev.eMutex);
  while (!ev.iVar)
    pthread_cond_wait(&ev.eCondVar, &ev.eMutex);
  pthread_mutex_unlock(&ev.eMutex);
}

// A call that completes at once returns its count. Any error other than ERROR_IO_PENDING returns
// with ok false. A pending call waits on the event, then collects its result without waiting
// again.
static TTransferResult Transfer(FT_HANDLE h, bool write, void *buf, DWORD n) {
  // A fresh event per call, so a flag left set by an earlier transfer cannot end this wait early.
  TEvent event;
  OVERLAPPED ov{};
  ov.hEvent = &event.ev;
  DWORD moved = 0;
  TTransferResult r;
  BOOL done =
      write ? FT_W32_WriteFile(h, buf, n, &moved, &ov) : FT_W32_ReadFile(h, buf, n, &moved, &ov);
  if (done) {
    r.ok = true;
    r.count = moved;
    return r;
  }
  r.error = FT_W32_GetLastError(h);
  if (r.error != ERROR_IO_PENDING) return r;
  r.pending = true;
  event.Wait();
  r.ok = FT_W32_GetOverlappedResult(h, &ov, &r.count, FALSE) != 0;
  r.error = r.ok ? 0 : FT_W32_GetLastError(h);
  return r;
}

TTransferResult Write(FT_HANDLE h, const TBytes &data) {
  return Transfer(h, true, const_cast<uint8_t *>(data.data()), DWORD(data.size()));
}

TTransferResult Read(FT_HANDLE h, TBytes &out, DWORD n) {
  // The buffer is filled with 0xEE first; on failure it is emptied, and on success it is cut to
  // the bytes actually read.
  out.assign(n, 0xEE);
  TTransferResult r = Transfer(h, false, out.data(), n);
  out.resize(r.ok ? r.count : 0);
  return r;
}

static TBytes Header(int reg, uint32_t length) {
  // The length goes out little-endian in three bytes, so bits above 24 are dropped. BlockWrite(5,
  // three bytes) sends 'A','D','C',0x85,3,0,0 and then the data.
  return {
      'A', 'D', 'C', uint8_t(reg), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
}

TBytes RegWrite(int reg, uint8_t value) {
  return Cat({Header(reg | 0x80, 1), {value}});
}
TBytes BlockWrite(int reg, const TBytes &data) {
  return Cat({Header(reg | 0x80, uint32_t(data.size())), data});
}
TBytes ReadCmd(int reg, uint32_t length) {
  return Header(reg & 0x7F, length);
}

TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TBytes Ask(FT_HANDLE h, const TBytes &command, DWORD n) {
  // Both queues are purged first, so bytes left from earlier commands cannot be taken as this
  // answer. Anything but exactly n bytes yields an empty result.
  FT_W32_PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR);
  if (!Write(h, command).ok) return {};
  TBytes answer;
  TTransferResult r = Read(h, answer, n);
  return r.ok && r.count == n ? answer : TBytes{};
}

int ReadReg(FT_HANDLE h, int reg) {
  TBytes answer = Ask(h, ReadCmd(reg, 1), 1);
  // Yields 0..255 on success and -1 when the one-byte answer did not arrive.
  return answer.size() == 1 ? answer[0] : -1;
}

TBytes ImageFile(const std::string &name) {
  std::ifstream in(std::filesystem::path(VELK_TEST_BIN_DIR) / "Lib" / (name + ".v10"),
                   std::ios::binary);
  TBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Each byte is XORed with a fixed constant; a file that cannot be opened gives an empty image.
  for (uint8_t &b : bytes)
    b ^= 0x3C;
  return bytes;
}

TBytes BitBangStream(const TBytes &image) {
  TBytes stream;
  // Each image bit becomes a pair of bytes chosen by its value, 16 per image byte. A zero byte is
  // clocked in after the image, hence 16 × (size + 1).
  stream.reserve(16 * (image.size() + 1));
  auto clockIn = [&stream](uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
      bool one = byte >> bit & 1;
      stream.push_back(one ? 0x85 : 0x04);
      stream.push_back(one ? 0x87 : 0x06);
    }
  };
  for (uint8_t b : image)
    clockIn(b);
  clockIn(0);
  return stream;
}

void Download(FT_HANDLE h, const TBytes &stream, size_t chunk) {
  ASSERT_EQ(FT_OK, FT_ResetDevice(h));
  ASSERT_EQ(FT_OK, FT_SetBitMode(h, 0xFF, FT_BITMODE_ASYNC_BITBANG));
  // chunk must be above zero for the loop to advance. The last part holds what remains: 100 bytes
  // in chunks of 64 go as 64 and 36.
  for (size_t at = 0; at < stream.size(); at += chunk) {
    TBytes part(stream.begin() + at, stream.begin() + std::min(stream.size(), at + chunk));
    ASSERT_TRUE(Write(h, part).ok);
  }
  ASSERT_EQ(FT_OK, FT_SetBitMode(h, 0, FT_BITMODE_RESET));
}

FT_HANDLE OpenByDescription(const char *description) {
  // The overlapped flag lets Transfer's pending path work on this handle.
  return FT_W32_CreateFile(description, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FT_OPEN_BY_DESCRIPTION,
                           nullptr);
}

void TEmuTest::SetUpDevices(const char *list, bool configure) {
  velkemu_set_pending(0);
  velkemu_log_mode(VELKEMU_LOG_DATA);
  velkemu_reset(list);
  ASSERT_EQ(FT_OK, FT_Open(0, &h));
  // Model numbers index the image table. Model 0 loads nothing, and models 5 and 6 both load
  // Dorian-12.
  if (configure && velkemu_model(0) > 0) {
    const char *image[] = {"", "Ardent", "Brisk", "Cobalt", "Dorian", "Dorian-12", "Dorian-12"};
    ASSERT_EQ(0, velkemu_load_image(0, image[velkemu_model(0)]));
  }
}

void TEmuTest::TearDown() {
  velkemu_set_pending(0);
  velkemu_reset("");
}

void TCaptureTest::Use(const char *model, const char *image, const char *signals) {
  SetUpDevices(model, false);
  ASSERT_EQ(0, velkemu_load_image(0, image));
  velkemu_set_speed(0);
  velkemu_set_noise(0);
  ASSERT_EQ(0, velkemu_set_signals(signals)) << signals;
}

void TCaptureTest::Set(const TRegs &regs) {
  TBytes batch;
  for (auto [reg, value] : regs)
    batch = Cat({batch, RegWrite(reg, uint8_t(value))});
  ASSERT_TRUE(Write(h, batch).ok);
}

void TCaptureTest::Memory(uint32_t positions, uint32_t post) {
  // positions - 1 goes to registers 3 to 5 and post to 0 to 2, low byte first. For example, 8000
  // gives 0x3F, 0x1F, 0. positions must be at least 1.
  uint32_t last = positions - 1;
  Set({{3, last & 0xFF},
       {4, last >> 8 & 0xFF},
       {5, last >> 16 & 0xFF},
       {0, post & 0xFF},
       {1, post >> 8 & 0xFF},
       {2, post >> 16 & 0xFF}});
}

bool TCaptureTest::WaitFor(int bits) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Polls Status without pause and gives up after one second.
  while ((Status() & bits) != bits)
    if (std::chrono::steady_clock::now() > deadline) return false;
  return true;
}

std::vector<int> TCaptureTest::StepUntil(int bits, int64_t limit) {
  std::vector<int> seen{Status()};
  // The first entry is the status before stepping, and only changes are recorded. Stepping ends
  // once all bits are set or after limit steps.
  for (int64_t i = 0; i < limit && (seen.back() & bits) != bits; ++i) {
    velkemu_advance(0, 1);
    int s = Status();
    if (s != seen.back()) seen.push_back(s);
  }
  return seen;
}

velkemu_capture TCaptureTest::Info() {
  velkemu_capture c{};
  EXPECT_EQ(0, velkemu_get_capture(0, &c));
  return c;
}

std::vector<uint32_t> TCaptureTest::LogicCapture(uint32_t positions) {
  Memory(positions, positions / 2);
  Set({{15, 0}, {40, 9}, {41, 0}, {11, 12}});
  Start();
  EXPECT_EQ(0x01, Status() & 0x01);
  std::vector<uint32_t> words(positions, 0);
  for (int b = 0; b < 4; ++b) {
    TBytes bank = Bank(25 + b, positions);
    // Bank 25 + b fills byte b of each word, so bank 25 gives bits 0 to 7 and bank 28 bits 24 to
    // 31. A shorter bank leaves the rest of its lane zero.
    for (uint32_t i = 0; i < bank.size(); ++i)
      words[i] |= uint32_t(bank[i]) << (8 * b);
  }
  return words;
}
