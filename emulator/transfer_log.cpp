/*
 * Appends one entry per call unless logging is off, copying the bytes only in VELKEMU_LOG_DATA
 * mode; Entry copies out the stored header and points its data at the entry's own buffer.
 */
#include "transfer_log.h"

namespace velkemu {

void TTransferLog::Add(int dev, int op, uint32_t arg, uint32_t requested, uint32_t moved, bool ok,
                       const uint8_t *data, size_t size) {
  if (mode_ == VELKEMU_LOG_OFF) return;
  TEntry &e = entries_.emplace_back();
  e.head = velkemu_transfer{dev, op, arg, requested, moved, ok ? 1 : 0, nullptr, 0};
  if (mode_ == VELKEMU_LOG_DATA && data && size) e.bytes.assign(data, data + size);
}

bool TTransferLog::Entry(size_t i, velkemu_transfer *out) const {
  if (i >= entries_.size() || !out) return false;
  const TEntry &e = entries_[i];
  *out = e.head;
  out->data = e.bytes.empty() ? nullptr : e.bytes.data();
  out->size = e.bytes.size();
  return true;
}

} // namespace velkemu
