// Transfers as the transport sees them: short reads, failed writes, unplugged
// devices, control faults, purges, pending mode and the transfer log.
#include "emu_test_support.h"

#include <iterator>
#include <thread>

namespace {

using Transfers = TEmuTest;

// Before any test asks for anything: what a program that never calls the
// control API gets.
const int kLogModeAtLoad = velkemu_log_mode(VELKEMU_LOG_OFF);

// The fault cuts device 0's next read to 5 of its 8 bytes, so the read comes back through the
// pending path with ok set and a count of 5, not failed.
TEST_F(Transfers, AShortReadCompletesThroughThePendingPathWithTheBytesThere) {
  // The register write sets 64 to 0x11 first, so the queued 8-byte answer starts with the five
  // 0x11 bytes that the short read delivers.
  ASSERT_TRUE(Write(h, Cat({RegWrite(64, 0x11), ReadCmd(64, 8)})).ok);
  ASSERT_EQ(0, velkemu_fault_short_read(0, 1, 5));
  TBytes answer;
  TTransferResult r = Read(h, answer, 8);
  EXPECT_TRUE(r.pending);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(5u, r.count);
  EXPECT_EQ(TBytes(5, 0x11), answer);
  // The rest arrives late and stays queued until the next purge.
  DWORD queued = 0;
  // The 3 bytes the short read held back are in the receive queue: 8 asked, 5 given.
  ASSERT_EQ(FT_OK, FT_GetQueueStatus(h, &queued));
  EXPECT_EQ(3u, queued);
  // 12 is PURGE_TXCLEAR | PURGE_RXCLEAR, the same pair that is spelled out in the purge test
  // below.
  EXPECT_TRUE(FT_W32_PurgeComm(h, 12));
  // With the queue emptied, a 1-byte read still goes pending and ends ok with no bytes, not with
  // an error.
  r = Read(h, answer, 1);
  EXPECT_TRUE(r.pending && r.ok && r.count == 0) << "nothing queued: the timeout ends the read";
  // A complete read answers at once.
  EXPECT_EQ(0x11, ReadReg(h, 64));
  // A zero-byte read is already satisfied, so it completes without the pending path.
  EXPECT_FALSE(Read(h, answer, 0).pending);
}

TEST_F(Transfers, TheNthWriteFailsAndReachesNothing) {
  // Fault counting starts now: device 0's first write succeeds and its second fails.
  ASSERT_EQ(0, velkemu_fault_failed_write(0, 2));
  EXPECT_TRUE(Write(h, RegWrite(64, 1)).ok);
  TTransferResult r = Write(h, RegWrite(64, 2));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.pending);
  // The failed write reports an error code and leaves register 64 at the 1 written before it.
  EXPECT_NE(0u, r.error);
  EXPECT_EQ(1, velkemu_get_register(0, 64));
  EXPECT_TRUE(Write(h, RegWrite(64, 3)).ok) << "the fault strikes once";
  EXPECT_EQ(3, velkemu_get_register(0, 64));
}

TEST_F(Transfers, UnplugAfterNTransfersAndReplug) {
  SetUpDevices("Brisk,Dorian");
  ASSERT_EQ(0, velkemu_load_image(1, "Dorian"));
  // Device 1 goes away after three transfers. Opening does not count: the write is transfer 1 and
  // ReadReg's command and read are 2 and 3.
  ASSERT_EQ(0, velkemu_fault_unplug_after(1, 3));
  FT_HANDLE dorian = OpenByDescription("Dorian");
  ASSERT_NE(INVALID_HANDLE_VALUE, dorian);
  EXPECT_TRUE(Write(dorian, RegWrite(64, 9)).ok);
  EXPECT_EQ(9, ReadReg(dorian, 64)); // transfers 2 and 3; the device goes after the read
  TTransferResult r = Write(dorian, RegWrite(64, 1));
  EXPECT_FALSE(r.ok);
  // A failed write on the unplugged handle carries error 1167, not the generic failure that an
  // injected write fault gives in pending mode.
  EXPECT_EQ(1167u, r.error);
  TBytes answer;
  EXPECT_FALSE(Read(dorian, answer, 1).ok);
  // Purge and reset on the dead handle fail too, so every call on it fails, not just data
  // transfers.
  EXPECT_NE(FT_OK, FT_Purge(dorian, 3));
  EXPECT_NE(FT_OK, FT_ResetDevice(dorian));

  DWORD n = 0;
  FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY);
  // Enumeration sees only device 0 while device 1 is unplugged, so index 1 and the description
  // both find nothing.
  EXPECT_EQ(1u, n);
  FT_HANDLE other = nullptr;
  EXPECT_EQ(FT_DEVICE_NOT_FOUND, FT_Open(1, &other));
  EXPECT_EQ(INVALID_HANDLE_VALUE, OpenByDescription("Dorian"));
  EXPECT_EQ(0, ReadReg(h, 64)) << "the other device carries on";

  // Replug restores the listing to two devices but does not revive handles opened before the
  // unplug.
  ASSERT_EQ(0, velkemu_replug(1));
  FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY);
  EXPECT_EQ(2u, n);
  EXPECT_FALSE(Write(dorian, RegWrite(64, 1)).ok) << "the old handle stays dead";
  FT_HANDLE fresh = OpenByDescription("Dorian");
  ASSERT_NE(INVALID_HANDLE_VALUE, fresh);
  EXPECT_STREQ("", velkemu_loaded_image(1)) << "plugging in powers the instrument up afresh";
  // Closing the dead handle still succeeds, so it is released like any other.
  EXPECT_EQ(FT_OK, FT_Close(dorian));
  EXPECT_EQ(FT_OK, FT_Close(fresh));
}

// A control fault fails only the call it names, and the settings applied by the calls that succeed
// still hold afterwards.
TEST_F(Transfers, ControlFaultsFailTheirCallOnly) {
  struct {
    int op;
    const char *what;
  } ops[] = {{VELKEMU_OP_RESET, "reset"},
             {VELKEMU_OP_BITMODE, "bit mode"},
             {VELKEMU_OP_USB_PARAMS, "USB parameters"},
             {VELKEMU_OP_TIMEOUTS, "timeouts"},
             {VELKEMU_OP_LATENCY, "latency"},
             {VELKEMU_OP_PURGE, "purge"},
             {VELKEMU_OP_PURGE_COMM, "purge comm"}};
  // Runs all seven control calls and sets bit op in the result for each one that failed, so one
  // fault shows as exactly one bit.
  auto calls = [this] {
    int failed = 0;
    failed |= (FT_ResetDevice(h) != FT_OK) << VELKEMU_OP_RESET;
    failed |= (FT_SetBitMode(h, 0, 0) != FT_OK) << VELKEMU_OP_BITMODE;
    failed |= (FT_SetUSBParameters(h, 4096, 0) != FT_OK) << VELKEMU_OP_USB_PARAMS;
    failed |= (FT_SetTimeouts(h, 10000, 10000) != FT_OK) << VELKEMU_OP_TIMEOUTS;
    failed |= (FT_SetLatencyTimer(h, 2) != FT_OK) << VELKEMU_OP_LATENCY;
    failed |= (FT_Purge(h, 3) != FT_OK) << VELKEMU_OP_PURGE;
    // PurgeComm returns a BOOL and not an FT_STATUS, so failure is its negation.
    failed |= !FT_W32_PurgeComm(h, 12) << VELKEMU_OP_PURGE_COMM;
    return failed;
  };
  EXPECT_EQ(0, calls());
  for (auto &o : ops) {
    ASSERT_EQ(0, velkemu_fault_control(0, o.op, 1));
    EXPECT_EQ(1 << o.op, calls()) << o.what;
    // Clears the fault so that the next round sees only its own op fail.
    velkemu_fault_control(0, o.op, 0);
  }
  // Op 0 faults every control call at once. 0x3F8 sets bits 3 to 9, so the seven ops hold the
  // values 3 to 9.
  velkemu_fault_control(0, 0, 1);
  EXPECT_EQ(0x3F8, calls());
  velkemu_fault_control(0, 0, 0);
  EXPECT_EQ(0, calls());
  // Writes are not control ops; they are faulted through velkemu_fault_failed_write instead.
  EXPECT_EQ(-1, velkemu_fault_control(0, VELKEMU_OP_WRITE, 1));
  UCHAR latency = 0;
  EXPECT_EQ(FT_OK, FT_GetLatencyTimer(h, &latency));
  // The last, unfaulted round's FT_SetLatencyTimer(h, 2) took effect and reads back.
  EXPECT_EQ(2, latency);
}

// Each purge and a reset must drop queued answers but keep a command whose bytes have only partly
// arrived.
TEST_F(Transfers, PurgeAndResetDropAnswersButNotAHalfReceivedCommand) {
  // A register write is 8 bytes; 5 go before the purge and the other 3 after it.
  const TBytes command = RegWrite(64, 0x42);
  DWORD queued = 0;
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    // Zeroing 64 each round means the 0x42 check can only pass through this round's split command.
    velkemu_set_register(0, 64, 0);
    ASSERT_TRUE(Write(h, Cat({ReadCmd(53, 4), TBytes(command.begin(), command.begin() + 5)})).ok);
    FT_GetQueueStatus(h, &queued);
    // The 4 queued bytes are the answer to the read of 53; the 5 command bytes produce nothing
    // yet.
    ASSERT_EQ(4u, queued);
    // way 0 is the Win32 purge, way 1 is FT_Purge and way 2 is a device reset.
    bool done = way == 0   ? FT_W32_PurgeComm(h, PURGE_TXCLEAR | PURGE_RXCLEAR) != 0
                : way == 1 ? FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX) == FT_OK
                           : FT_ResetDevice(h) == FT_OK;
    EXPECT_TRUE(done);
    FT_GetQueueStatus(h, &queued);
    EXPECT_EQ(0u, queued);
    ASSERT_TRUE(Write(h, TBytes(command.begin() + 5, command.end())).ok);
    // The last 3 bytes complete the command, so the first 5 survived the purge or reset.
    EXPECT_EQ(0x42, velkemu_get_register(0, 64));
  }
  EXPECT_STREQ("Dorian", velkemu_loaded_image(0)) << "a reset keeps the configuration";
  EXPECT_TRUE(Write(h, ReadCmd(64, 2)).ok);
  // A transmit-only purge leaves both answer bytes of the read of 64 queued.
  EXPECT_TRUE(FT_W32_PurgeComm(h, PURGE_TXCLEAR)) << "only the receive side drops answers";
  FT_GetQueueStatus(h, &queued);
  EXPECT_EQ(2u, queued);
}

// In pending mode the caller waits on the event's condition variable as the
// transport does; completions come from the emulator's worker thread.
TEST_F(Transfers, PendingModeCompletesEveryTransferFromTheWorker) {
  // From here every transfer completes on the emulator's worker and not inside the call.
  velkemu_set_pending(1);
  for (int i = 0; i < 50; ++i) {
    TTransferResult w = Write(h, Cat({RegWrite(64, uint8_t(i)), ReadCmd(64, 1)}));
    ASSERT_TRUE(w.pending && w.ok);
    // 15 bytes: the 8-byte register write plus the 7-byte read command.
    EXPECT_EQ(15u, w.count);
    TBytes answer;
    TTransferResult r = Read(h, answer, 1);
    ASSERT_TRUE(r.pending && r.ok);
    EXPECT_EQ(TBytes{uint8_t(i)}, answer);
  }
  // Failures and short reads come through the overlapped result.
  velkemu_fault_failed_write(0, 1);
  TTransferResult w = Write(h, RegWrite(64, 1));
  EXPECT_TRUE(w.pending);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(31u, w.error);
  TBytes answer;
  // The failed write carried no read command, so the read finds nothing and ends ok with a count
  // of 0.
  TTransferResult r = Read(h, answer, 4);
  EXPECT_TRUE(r.pending && r.ok && r.count == 0);
}

// Drives the overlapped calls by hand to see a pending result before the worker has finished it.
TEST_F(Transfers, PendingResultsAreIncompleteUntilSignalledAndStoppingFlushesThem) {
  velkemu_set_pending(1);
  TBytes command = RegWrite(64, 7);
  TEvent event;
  OVERLAPPED ov{};
  ov.hEvent = &event.ev;
  DWORD moved = 99, count = 0;
  // The write returns FALSE with ERROR_IO_PENDING, so the result must come from
  // FT_W32_GetOverlappedResult.
  ASSERT_FALSE(FT_W32_WriteFile(h, command.data(), DWORD(command.size()), &moved, &ov));
  ASSERT_EQ(ERROR_IO_PENDING, FT_W32_GetLastError(h));
  // With no wait, the result is either still incomplete (996) or already done, depending on
  // whether the worker got there first.
  if (!FT_W32_GetOverlappedResult(h, &ov, &count, FALSE)) {
    EXPECT_EQ(996u, FT_W32_GetLastError(h)); // unless the worker was already there
  }
  velkemu_set_pending(0); // completes what is still in flight
  EXPECT_TRUE(event.Signalled());
  EXPECT_TRUE(FT_W32_GetOverlappedResult(h, &ov, &count, FALSE));
  // 8 bytes moved, the size of one register write.
  EXPECT_EQ(8u, count);
  EXPECT_FALSE(Write(h, command).pending) << "normal mode answers at once again";

  velkemu_set_pending(1);
  TEvent second;
  OVERLAPPED ov2{};
  ov2.hEvent = &second.ev;
  ASSERT_FALSE(FT_W32_WriteFile(h, command.data(), DWORD(command.size()), &moved, &ov2));
  // Waiting with TRUE blocks until the worker completes the write and sets the event.
  EXPECT_TRUE(FT_W32_GetOverlappedResult(h, &ov2, &count, TRUE)) << "waits for the worker";
  EXPECT_TRUE(second.Signalled());
}

// Two threads on two devices in pending mode must each get all 100 of their own round trips.
TEST_F(Transfers, PendingModeServesSeveralCallersAtOnce) {
  SetUpDevices("Dorian,Brisk");
  FT_HANDLE brisk = nullptr;
  ASSERT_EQ(FT_OK, FT_Open(1, &brisk));
  ASSERT_EQ(0, velkemu_load_image(1, "Brisk"));
  velkemu_set_pending(1);
  // Counts round trips whose write succeeded and whose read-back of register 70 matched the value
  // written.
  auto roundTrips = [](FT_HANDLE handle, int *good) {
    for (int i = 0; i < 100; ++i)
      if (Write(handle, RegWrite(70, uint8_t(i))).ok && ReadReg(handle, 70) == i) ++*good;
  };
  int good0 = 0, good1 = 0;
  std::thread other(roundTrips, brisk, &good1);
  roundTrips(h, &good0);
  other.join();
  EXPECT_EQ(100, good0);
  EXPECT_EQ(100, good1);
}

TEST_F(Transfers, TheLogRecordsEveryCallThatReachesADevice) {
  SetUpDevices("Acme UART,Dorian");
  // The fixture's handle is closed before the log is cleared, so every entry left comes from the
  // handle opened below, on device 1.
  FT_Close(h);
  velkemu_log_clear();
  FT_HANDLE d = OpenByDescription("Dorian");
  FT_SetUSBParameters(d, 4096, 0);
  FT_ResetDevice(d);
  FT_SetTimeouts(d, 10000, 10000);
  FT_SetLatencyTimer(d, 2);
  FT_SetBitMode(d, 0xFF, 1);
  FT_SetBitMode(d, 0, 0);
  FT_W32_PurgeComm(d, 12);
  FT_Purge(d, 3);
  const TBytes command = ReadCmd(60, 3);
  Write(d, command);
  TBytes answer;
  Read(d, answer, 2);
  // Device 1's next write fails; it shows up as the write entry with 8 requested, 0 moved and ok
  // 0.
  velkemu_fault_failed_write(1, 1);
  Write(d, RegWrite(1, 1));
  FT_W32_CloseHandle(d);

  struct {
    int op;
    uint32_t arg, requested, moved;
    int ok;
  } want[] = {
      {VELKEMU_OP_OPEN, 0, 0, 0, 1},    {VELKEMU_OP_USB_PARAMS, 4096, 0, 0, 1},
      {VELKEMU_OP_RESET, 0, 0, 0, 1},   {VELKEMU_OP_TIMEOUTS, 10000, 0, 0, 1},
      {VELKEMU_OP_LATENCY, 2, 0, 0, 1}, {VELKEMU_OP_BITMODE, 0xFF01, 0, 0, 1},
      {VELKEMU_OP_BITMODE, 0, 0, 0, 1}, {VELKEMU_OP_PURGE_COMM, 12, 0, 0, 1},
      {VELKEMU_OP_PURGE, 3, 0, 0, 1},   {VELKEMU_OP_WRITE, 0, 7, 7, 1},
      {VELKEMU_OP_READ, 0, 2, 0, 1},    {VELKEMU_OP_WRITE, 0, 8, 0, 0},
      {VELKEMU_OP_CLOSE, 0, 0, 0, 1},
  };
  ASSERT_EQ(std::size(want), velkemu_log_count());
  for (size_t i = 0; i < std::size(want); ++i) {
    velkemu_transfer t{};
    ASSERT_EQ(0, velkemu_log_entry(i, &t));
    SCOPED_TRACE(i);
    EXPECT_EQ(1, t.dev);
    EXPECT_EQ(want[i].op, t.op);
    EXPECT_EQ(want[i].arg, t.arg);
    EXPECT_EQ(want[i].requested, t.requested);
    EXPECT_EQ(want[i].moved, t.moved);
    EXPECT_EQ(want[i].ok, t.ok);
  }
  velkemu_transfer t{};
  // Entry 9 is the 7-byte write of the read command; the fixture's data mode keeps its bytes.
  velkemu_log_entry(9, &t);
  ASSERT_EQ(command.size(), t.size);
  EXPECT_EQ(command, TBytes(t.data, t.data + t.size));
  // An index equal to the count is past the end and returns -1.
  EXPECT_EQ(-1, velkemu_log_entry(std::size(want), &t));
}

TEST_F(Transfers, LoggedReadsCarryTheirBytesOnlyWhenDataIsAsked) {
  ASSERT_EQ(0, ReadReg(h, 64));
  velkemu_transfer t{};
  ASSERT_EQ(0, velkemu_log_entry(velkemu_log_count() - 1, &t));
  EXPECT_EQ(VELKEMU_OP_READ, t.op);
  // Under the fixture's data mode the read entry carries the one byte it moved.
  ASSERT_EQ(1u, t.size);
  EXPECT_EQ(0, t.data[0]);

  velkemu_log_mode(VELKEMU_LOG_CALLS);
  ReadReg(h, 64);
  velkemu_log_entry(velkemu_log_count() - 1, &t);
  EXPECT_EQ(1u, t.moved);
  // In calls mode the entry still records 1 byte moved but keeps no bytes and a null pointer.
  EXPECT_EQ(0u, t.size);
  EXPECT_EQ(nullptr, t.data);
  velkemu_log_clear();
  EXPECT_EQ(0u, velkemu_log_count());
}

TEST_F(Transfers, TheLogKeepsNothingUntilATestAsksForIt) {
  // velkemu_log_mode returns the previous mode, so the value captured at load is what a program
  // gets before anything sets a mode.
  EXPECT_EQ(VELKEMU_LOG_OFF, kLogModeAtLoad) << "an emulated capture would be kept for good";
  const DWORD bank = DWORD(velkemu_bank_size(0, 2)); // port 27
  TBytes memory(bank);
  for (size_t i = 0; i < memory.size(); ++i)
    memory[i] = uint8_t(i * 7 + i / 251);
  ASSERT_EQ(bank, velkemu_write_bank(0, 2, memory.data(), memory.size()));

  // The fixture asked for the bytes; a program that did not ask moves 25 MB
  // through both transfer paths and leaves nothing behind.
  EXPECT_EQ(VELKEMU_LOG_DATA, velkemu_log_mode(VELKEMU_LOG_OFF));
  velkemu_log_clear();
  // Both immediate and pending reads of the whole bank must leave the log empty while it is off.
  for (int pending : {0, 1}) {
    velkemu_set_pending(pending);
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(memory, Ask(h, ReadCmd(27, bank), bank)) << "read " << i;
  }
  velkemu_set_pending(0);
  EXPECT_EQ(0u, velkemu_log_count());

  // Asked again, it sees every byte of the next read-out.
  EXPECT_EQ(VELKEMU_LOG_OFF, velkemu_log_mode(VELKEMU_LOG_DATA));
  ASSERT_EQ(memory, Ask(h, ReadCmd(27, bank), bank));
  ASSERT_EQ(3u, velkemu_log_count()); // purge, command, read
  velkemu_transfer t{};
  ASSERT_EQ(0, velkemu_log_entry(2, &t));
  EXPECT_EQ(VELKEMU_OP_READ, t.op);
  ASSERT_EQ(memory.size(), t.size);
  EXPECT_EQ(memory, TBytes(t.data, t.data + t.size));
  // An unknown mode returns -1 and, as the next call shows, keeps the current mode.
  EXPECT_EQ(-1, velkemu_log_mode(3));
  EXPECT_EQ(VELKEMU_LOG_DATA, velkemu_log_mode(VELKEMU_LOG_DATA)) << "a bad mode changes nothing";
}

} // namespace
