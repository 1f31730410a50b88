/*
 * Stands in for a serial line with two byte queues that the test owns: a read empties one from the
 * front, a write appends to the other, and no call waits.
 */
#pragma once
// An in-memory transport for the protocol core: bytes the test queues are
// what the handheld "sent"; everything the library writes is recorded.
#include <deque>
#include <vector>

#include "links/rdrlink/internal.h"

namespace rdrtest {

class MemTransport final : public rdr::Transport {
 public:
  std::deque<uint8_t>* in;
  std::vector<uint8_t>* out;
  int failWrites = 0;

  MemTransport(std::deque<uint8_t>* i, std::vector<uint8_t>* o) : in(i), out(o) {}

  // An empty queue gives Timeout at once, while a partly filled buffer still counts as Ok.
  rdr::Err read(uint8_t* buf, std::size_t cap, int, std::size_t* got) override {
    *got = 0;
    while (*got < cap && !in->empty()) {
      buf[(*got)++] = in->front();
      in->pop_front();
    }
    return *got ? rdr::Err::Ok : rdr::Err::Timeout;
  }
  rdr::Err write(const uint8_t* buf, std::size_t len, std::size_t* written) override {
    // A failing write uses up one count and records nothing: with failWrites = 2 the third call
    // succeeds.
    if (failWrites > 0) {
      --failWrites;
      *written = 0;
      return rdr::Err::OsFail;
    }
    out->insert(out->end(), buf, buf + len);
    *written = len;
    return rdr::Err::Ok;
  }
  rdr::Err drain() override { return rdr::Err::Ok; }
  rdr::Err discardInput() override { return rdr::Err::Ok; }
  rdr::Err setMode(const rdr::LineMode&) override { return rdr::Err::Ok; }
  rdr::Err setLines(bool, bool) override { return rdr::Err::Unsupported; }
  rdr::Err saveSettings() override { return rdr::Err::Ok; }
  void restoreSettings() override {}
};

}  // namespace rdrtest
