// The frame layer and the packet layouts, over an in-memory line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "links/rdrlink/internal.h"
#include "tests/links/rdrlink/MemTransport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A frame as the handheld sends it: its check runs in arrival order.
Bytes handheldFrame(uint16_t addr, uint8_t type, uint8_t seq, const Bytes& payload) {
  Bytes f = {0x01, 0x01, uint8_t(addr), uint8_t(addr >> 8), type, seq, uint8_t(payload.size()),
             uint8_t(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  const uint16_t crc = rdr::crc16(f.data() + 2, f.size() - 2);
  f.push_back(uint8_t(crc));
  f.push_back(uint8_t(crc >> 8));
  return f;
}

// The acknowledgement for address 0: a frame of type 'A' without payload, 10 bytes in all.
const Bytes kAck(rdr::kAckPack, rdr::kAckPack + 10);

// Opens the port over two byte queues: tests put the handheld's answers into in before the call
// and read what the PC wrote from out. No second party runs, so an answer that is not queued
// counts as silence.
class FrameLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("AQ_LINK_TIME_SCALE", "0.001", 1);
    auto t = std::make_unique<rdrtest::MemTransport>(&in, &out);
    // The port takes ownership in the next line; this plain pointer serves to set faults and is
    // valid only until closePort.
    mem = t.get();
    ASSERT_EQ(rdr::openPortOn(std::move(t), 0), 0);
    // The link state is shared by the whole program, so values set by an earlier test would
    // otherwise stay.
    rdr::link().station = 0;
    rdr::link().address = 0;
  }
  void TearDown() override { rdr::closePort(); }

  void queue(const Bytes& b) { in.insert(in.end(), b.begin(), b.end()); }

  std::deque<uint8_t> in;
  Bytes out;
  rdrtest::MemTransport* mem = nullptr;
};

TEST(FrameCheck, KnownValues) {
  const char* digits = "123456789";
  EXPECT_EQ(rdr::crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0xBEEF);
  // The acknowledgement without its mark and check. The result 0x3EFD appears as FD 3E at the end
  // of kAck.
  const uint8_t ackBody[6] = {0x00, 0x00, 'A', 0x00, 0x00, 0x00};
  EXPECT_EQ(rdr::crc16(ackBody, 6), 0x3EFD);
  EXPECT_EQ(kAck, (Bytes{0x01, 0x01, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0xFD, 0x3E}));
}

TEST(FrameCheck, PcFramesCheckTheAddressHighByteFirst) {
  const Bytes payload = {0x05};
  const Bytes f = rdr::buildFrame(0x0102, 'D', 7, payload.data(), payload.size());
  const Bytes head = {0x01, 0x01, 0x02, 0x01, 'D', 7, 0x01, 0x00, 0x05};
  ASSERT_EQ(f.size(), 11u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin()));
  // Address 0x0102 travels as 02 01 but enters the check as 01 02. Only an address whose two bytes
  // are equal gives the same check in both orders.
  const Bytes senderOrder = {0x01, 0x02, 'D', 7, 0x01, 0x00, 0x05};
  const uint16_t crc = rdr::crc16(senderOrder.data(), senderOrder.size());
  EXPECT_EQ(f[9], uint8_t(crc));
  EXPECT_EQ(f[10], uint8_t(crc >> 8));
  // Address 0: both orders give the same check, so the handheld's own frame
  // and the PC's frame are identical.
  const Bytes f0 = rdr::buildFrame(0, 'D', 7, payload.data(), payload.size());
  EXPECT_EQ(f0, handheldFrame(0, 'D', 7, payload));
}

TEST(FrameReader, DropsOversizeLengthAndResynchronises) {
  rdr::Reader r;
  Bytes big = {0x01, 0x01, 0x00, 0x00, 'D', 1, 0xBC, 0x02};  // length 700
  for (uint8_t b : big) EXPECT_FALSE(r.feed(b));
  // 0x02BC = 700 is over the limit of 600, so the reader starts afresh on the last length byte
  // instead of taking the next 700 bytes as payload.
  EXPECT_EQ(r.state, 1);
  bool ready = false;
  // ready keeps the result of the last byte only, so the frame must be complete exactly there.
  for (uint8_t b : handheldFrame(0, 'D', 2, {'x', 'y'})) ready = r.feed(b);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(r.crcOk());
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(r.payload[0], 'x');
}

TEST_F(FrameLayer, PutPackOverLimitTouchesNothing) {
  Bytes big(601, 0x55);
  EXPECT_EQ(rdr::putPack(big.data(), 601, 3), rdr::kTooLong);
  EXPECT_TRUE(out.empty());
}

TEST_F(FrameLayer, PutPackSendsOneFrameAndTakesTheAcknowledgement) {
  // Sequence numbers run up to 255 and go on with 1; 0 is left out.
  rdr::link().seq = 255;
  const Bytes payload = {1, '*'};
  queue(kAck);
  ASSERT_EQ(rdr::putPack(payload.data(), 2, 3), 0);
  EXPECT_EQ(out, rdr::buildFrame(0, 'D', 255, payload.data(), 2));
  out.clear();
  queue(kAck);
  ASSERT_EQ(rdr::putPack(payload.data(), 2, 3), 0);
  EXPECT_EQ(out[5], 1) << "after sequence 255 comes 1";
}

TEST_F(FrameLayer, PutPackWithoutAnswerFailsEachTry) {
  const uint8_t b = 0x05;
  EXPECT_EQ(rdr::putPack(&b, 1, 2), rdr::kTimeout);
  EXPECT_EQ(rdr::link().retries, 2);
  // Two tries, each with the full frame of 8 + 1 + 2 = 11 bytes.
  EXPECT_EQ(out.size(), 2 * 11u);
}

TEST_F(FrameLayer, PutPackWhoseWriteFailsIsNoSuccess) {
  // As many failing writes as tries, so no frame ever gets out.
  mem->failWrites = 3;
  const uint8_t b = 0x05;
  EXPECT_EQ(rdr::putPack(&b, 1, 3), rdr::kPortError);
}

TEST_F(FrameLayer, DataFrameInsteadOfAcknowledgementIsKeptForTheNextReceive) {
  queue(handheldFrame(0, 'D', 9, {'a'}));
  const uint8_t b = 2;
  // With a single try the send fails, yet the frame that came instead of the acknowledgement is
  // held back for getPack. Callers must still fetch it after this error.
  EXPECT_EQ(rdr::putPack(&b, 1, 1), rdr::kLinkError);
  // The handheld's frame was acknowledged at once...
  ASSERT_GE(out.size(), 11u + 10u);
  EXPECT_TRUE(std::equal(kAck.begin(), kAck.end(), out.end() - 10));
  // ...and is delivered, not lost.
  uint8_t buf[600];
  EXPECT_EQ(rdr::getPack(buf), 1);
  EXPECT_EQ(buf[0], 'a');
}

TEST_F(FrameLayer, GetPackDeliversARepeatedFrameOnceAndAcknowledgesBoth) {
  queue(handheldFrame(0, 'D', 4, {'a', 'b', 'c'}));
  queue(handheldFrame(0, 'D', 4, {'a', 'b', 'c'}));
  uint8_t buf[600];
  EXPECT_EQ(rdr::getPack(buf), 3);
  // The second copy has the same sequence number 4, so it is acknowledged again, which stops the
  // handheld from repeating it, but it is not delivered.
  EXPECT_EQ(rdr::getPack(buf), rdr::kTimeout);
  Bytes twoAcks = kAck;
  twoAcks.insert(twoAcks.end(), kAck.begin(), kAck.end());
  EXPECT_EQ(out, twoAcks);
}

TEST_F(FrameLayer, GetPackRefusesDamagedFramesAndSkipsLateAcknowledgements) {
  Bytes bad = handheldFrame(0, 'D', 5, {'z'});
  // Spoils the high byte of the check and leaves the rest of the frame whole.
  bad.back() ^= 0xFF;
  queue(bad);
  uint8_t buf[600];
  EXPECT_EQ(rdr::getPack(buf), rdr::kLinkError);
  EXPECT_EQ(rdr::link().retries, 1);
  EXPECT_TRUE(out.empty()) << "a damaged frame is not acknowledged";
  // An acknowledgement that comes too late is passed over within the same call, which goes on to
  // the data frame.
  queue(handheldFrame(0, 'A', 0, {}));
  queue(handheldFrame(0, 'D', 6, {'q'}));
  EXPECT_EQ(rdr::getPack(buf), 1);
  EXPECT_EQ(buf[0], 'q');
}

TEST_F(FrameLayer, GetPackOnASilentLineTimesOut) {
  uint8_t buf[600];
  EXPECT_EQ(rdr::getPack(buf), rdr::kTimeout);
  // After a timeout the buffer starts with blanks, not with what it held before.
  EXPECT_EQ(std::memcmp(buf, "    ", 4), 0);
}

TEST_F(FrameLayer, StationFiltersTheHandheldsFrames) {
  rdr::link().station = 7;
  // The frame is sound but comes from station 8, so it counts as a link error and is not
  // delivered.
  queue(handheldFrame(8, 'D', 11, {'x'}));
  uint8_t buf[600];
  EXPECT_EQ(rdr::getPack(buf), rdr::kLinkError);
  queue(handheldFrame(7, 'D', 12, {'y'}));
  EXPECT_EQ(rdr::getPack(buf), 1);
}

// Payloads of the PC's data frames in the order written.
std::vector<Bytes> sentPayloads(const Bytes& wire) {
  std::vector<Bytes> out;
  rdr::Reader r;
  for (uint8_t b : wire)
    if (r.feed(b) && r.type == 'D') out.emplace_back(r.payload, r.payload + r.length);
  return out;
}

TEST_F(FrameLayer, ExFilePacketsAreLaidOutAsTheHandheldReadsThem) {
  // Station and address differ, and so do their bytes, so a swap of either kind shows.
  rdr::link().station = 0x0102;
  rdr::link().address = 0x0304;
  const Bytes ack = handheldFrame(0x0102, 'A', 0, {});
  Bytes h = {'H'};
  for (int i = 0; i < 22; ++i) h.push_back(uint8_t(i));
  // Answers are queued in the order of the exchange: 'R' acknowledged, header delivered, 'A'
  // acknowledged, 'R' acknowledged once more.
  queue(ack);                                // for 'R'
  queue(handheldFrame(0x0102, 'D', 1, h));   // the header
  queue(ack);                                // for 'A'
  queue(ack);                                // for 'R' again
  uint8_t header[23];
  ASSERT_EQ(rdr::openExFile(0, header, sizeof header), 23);
  EXPECT_EQ(Bytes(header, header + 23), h);
  const auto sent = sentPayloads(out);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Bytes{'R', 0x02, 0x01, 0x04, 0x03}));
  EXPECT_EQ(sent[1], Bytes{'A'});
  EXPECT_EQ(sent[2], sent[0]);
  // The PC's frames carry its own address.
  EXPECT_EQ(out[2], 0x04);
  EXPECT_EQ(out[3], 0x03);

  out.clear();
  rdr::link().block = 0x0201;
  rdr::link().sent = true;  // the previous block was accepted: this one goes at once
  queue(ack);
  queue(handheldFrame(0x0102, 'D', 2, {'A'}));
  const Bytes data = {9, 8, 7};
  ASSERT_EQ(rdr::writeExFile(data.data(), 3), 3);
  ASSERT_EQ(sentPayloads(out).size(), 1u);
  // 'D', the data length 3 low byte first, block 0x0201 as 01 02, then the data.
  EXPECT_EQ(sentPayloads(out)[0], (Bytes{'D', 3, 0, 0x01, 0x02, 9, 8, 7}));
}

// The stem is padded with blanks to 8 and the suffix to 3, without the dot. A longer stem or
// suffix is refused, not cut, and so is an empty stem.
TEST(ExFileHeader, NamesAreLaidOutEightPlusThree) {
  struct Case {
    const char* name;
    const char* laid;
    bool ok;
  } cases[] = {
      {"TASK01", "TASK01     ", true},
      {"A.DBF", "A       DBF", true},
      {"READINGS.TXT", "READINGSTXT", true},
      {"TOOLONGNAME.DBF", "", false},
      {"TASK.DBFX", "", false},
      {".DBF", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t h[22];
    ASSERT_EQ(rdr::buildHeaderName(c.name, h), c.ok);
    if (c.ok) {
      // The laid-out name has no closing zero, so its length of 11 is given.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 11), c.laid);
    }
  }
}

}  // namespace
