// The simulated host as the module sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sim/host/SimHost.h"

namespace {

using sim::SimHost;

TEST(SimHost, SettingsByExactName) {
  SimHost h;
  // A numeric setting must be readable both ways: 7 comes back as the number 7 and as the text
  // "7". A text setting reads as a number only if it parses as one, so "0x1F" gives 31 while
  // "boot" gives none.
  h.SettingSet("Bad block handling type", 7);
  h.SettingSetText("QMP Partition 1 Name", "boot");
  h.SettingSetText("Hex value", "0x1F");
  uint32_t v = 0xDEAD;
  char* text = nullptr;
  EXPECT_EQ(h.SFValueGet("Bad block handling type", &v), 1);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(h.SFStringGet("Bad block handling type", &text), 1);
  EXPECT_STREQ(text, "7");
  EXPECT_EQ(h.SFValueGet("Hex value", &v), 1);
  EXPECT_EQ(v, 0x1Fu);
  // A marker value is put back because the lookups above overwrote v; one check after both failing
  // calls then shows that neither wrote to it.
  v = 0xDEAD;
  // Absent, differently spelt, or not a number: 0 and the value untouched.
  EXPECT_EQ(h.SFValueGet("bad block handling type", &v), 0);
  EXPECT_EQ(h.SFValueGet("QMP Partition 1 Name", &v), 0);
  EXPECT_EQ(v, 0xDEADu);
  EXPECT_EQ(h.SFStringGet("QMP Partition 1 Name", &text), 1);
  EXPECT_STREQ(text, "boot");
  text = nullptr;
  EXPECT_EQ(h.SFStringGet("Missing", &text), 0);
  EXPECT_EQ(text, nullptr);
  // Failed lookups count too: four by value and three by string make 7. Adding a lookup above
  // changes this number.
  EXPECT_EQ(h.SettingLookups().size(), 7u);
}

TEST(SimHost, JobParametersImageAndSelection) {
  SimHost h;
  h.ImageSet(std::vector<uint8_t>(1000, 0xA5));
  EXPECT_STREQ(h.JobParamStrGet(sim::kJobParamImageSize), "1000");
  // A parameter that was not set gives a null string, so callers must check before using it.
  EXPECT_EQ(h.JobParamStrGet(3), nullptr);
  h.JobParamSet(sim::kJobParamByteOrder, 1);
  EXPECT_EQ(h.JobParamGet(sim::kJobParamByteOrder), 1u);
  EXPECT_EQ(h.JobTypeGet(), 1);
  h.CurOpSet(3);
  EXPECT_EQ(h.CurOpInfoGet()->opCode, 3u);

  uint8_t buf[16] = {};
  // The host receives the address of this pointer, but the checks read buf, so they rely on the
  // bytes being copied to where dst points.
  void* dst = buf;
  EXPECT_EQ(h.ImageBufGet(990, &dst, 16), 10u);  // clamped at the image end
  EXPECT_EQ(buf[9], 0xA5);
  EXPECT_EQ(buf[10], 0);
  EXPECT_EQ(h.ImageBufGet(1000, &dst, 16), 0u);
  // With an image area past the image, the rest of the area reads erased
  // and reads stop at the area's end.
  h.ImageAreaSet(1020);
  // Clearing the buffer stops the 0xA5 bytes of the first read from satisfying the checks below.
  std::fill_n(buf, 16, 0);
  // 990 + 16 = 1006 lies inside the 1020-byte area, so the full count returns: ten image bytes,
  // then six of 0xFF. From 1010 only 1020 - 1010 = 10 remain.
  EXPECT_EQ(h.ImageBufGet(990, &dst, 16), 16u);
  EXPECT_EQ(buf[9], 0xA5);
  EXPECT_EQ(buf[10], 0xFF);
  EXPECT_EQ(buf[15], 0xFF);
  EXPECT_EQ(h.ImageBufGet(1010, &dst, 16), 10u);
  EXPECT_EQ(h.ImageBufGet(1020, &dst, 16), 0u);

  EXPECT_EQ(h.SectorEnableGet(1, 123), 1);  // all selected by default
  h.SectorEnableSet(1, 123, 0);
  h.SectorEnableCommit();
  EXPECT_EQ(h.SectorEnableGet(1, 123), 0);
  EXPECT_EQ(h.SectorEnableGet(0, 123), 1);  // per class
  h.SectorSelectAll(0, false);
  h.SectorSelect(0, 5, true);
  EXPECT_EQ(h.SectorEnableGet(0, 5), 1);
  EXPECT_EQ(h.SectorEnableGet(0, 6), 0);
  // Only the explicit commit counts; SectorSelectAll and SectorSelect take effect without one and
  // leave the count alone.
  EXPECT_EQ(h.SectorCommits(), 1);
}

TEST(SimHost, StopMemoryWorkSpaceAndReports) {
  SimHost h;
  h.StopAfterEvtChecks(3);
  EXPECT_EQ(h.SysEvtChk(), 0);
  EXPECT_EQ(h.SysEvtChk(), 0);
  EXPECT_EQ(h.SysEvtChk(), 1);

  void* a = h.MemAlloc(100);
  // Counting starts at this call: the 50-byte request is the first and succeeds, the 10-byte one
  // is the second and fails. The earlier block of 100 is not counted.
  h.MemFailNth(2);
  void* b = h.MemAlloc(50);
  EXPECT_EQ(h.MemAlloc(10), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The refused request adds nothing, so two blocks of 100 + 50 bytes remain.
  EXPECT_EQ(h.MemOutstandingBlocks(), 2u);
  EXPECT_EQ(h.MemOutstandingBytes(), 150u);
  h.MemFree(a);
  h.MemFree(nullptr);
  EXPECT_EQ(h.MemOutstandingBytes(), 50u);

  h.WorkSpaceSizeSet(4096);
  void* ws = nullptr;
  EXPECT_EQ(h.WorkSpaceGet(&ws), 4096u);
  EXPECT_NE(ws, nullptr);

  // Going on drops the failing sockets (socket = 4 - DUT) unless told to
  // keep them; stopping leaves them as they are.
  EXPECT_EQ(h.SocketFailReport(AlgorithmTypes::PROGRAM, 0x5, 0x12003, 0xFFFF), 1);
  EXPECT_EQ(h.SocketStateRecorded(4), 4);
  EXPECT_EQ(h.SocketStateRecorded(3), 1);
  EXPECT_EQ(h.SocketStateRecorded(2), 4);
  EXPECT_EQ(h.SocketStateGet(2), 0);
  h.FailPolicySet(sim::FailPolicy::GoOnKeepSockets);
  EXPECT_EQ(h.SocketFailReport(AlgorithmTypes::VERIFY, 0x2, 0x5, 0), 1);
  EXPECT_EQ(h.SocketStateRecorded(3), 1);
  h.FailPolicySet(sim::FailPolicy::Stop);
  // The return value tells the caller whether to go on: 1 under both go-on policies, 0 under Stop.
  // The report is recorded in each case, hence three entries below.
  EXPECT_EQ(h.SocketFailReport(AlgorithmTypes::ERASE, 0x8, 0x12, 0), 0);
  EXPECT_EQ(h.SocketStateRecorded(1), 1);
  ASSERT_EQ(h.FailReports().size(), 3u);
  EXPECT_EQ(h.FailReports()[0].dutMask, 0x5);
  EXPECT_EQ(h.FailReports()[0].address, 0x12003u);
  EXPECT_EQ(h.FailReports()[0].expected, 0xFFFFu);
  EXPECT_EQ(h.FailReports()[2].op, AlgorithmTypes::ERASE);

  try {
    h.ExceptionThrow(553, 42, "stdnand", "Missing parameter: X");
    // Reached only if ExceptionThrow returns normally; without it the handler's checks would be
    // skipped unnoticed.
    ADD_FAILURE() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_STREQ(r.what(), "raise 553 at stdnand line 42: Missing parameter: X");
  }
  // The raise is recorded by the host as well as thrown, so it can still be inspected after being
  // caught.
  ASSERT_EQ(h.Raises().size(), 1u);
  h.EvtLogWrite("line");
  EXPECT_EQ(h.EventLog().back(), "line");
}

// Records what the host forwards.
class FakeLink : public sim::BoardLink {
 public:
  sim::SimClock clock;
  // Calls append tokens ending in a space, so one string comparison checks both their arguments
  // and their order.
  std::string log;
  uint64_t attached = 0;
  sim::SimClock& Clock() override { return clock; }
  // The register number is added to a base, so a forwarded request is recognisable: 6 gives
  // 0xFA500006.
  uint32_t HWRegAddr(int s) override { return 0xFA500000u + static_cast<uint32_t>(s); }
  uint32_t DevBaseAddr() override { return 1; }
  uint32_t GangSktBaseAddr() override { return 2; }
  uint32_t SingleSktBaseAddr() override { return 3; }
  uint32_t CompareDataAddr() override { return 4; }
  uint32_t CompareMaskAddr() override { return 5; }
  void SocketStateSet(int state, int socket) override {
    log += "sock" + std::to_string(state) + std::to_string(socket) + " ";
  }
  int SocketStateGet(int socket) override { return socket == 2 ? 0 : 1; }
  void PinSet(int pin, int level) override {
    log += "pin" + std::to_string(pin) + "=" + std::to_string(level) + " ";
  }
  void PinModeSet(int pin, int, int) override { log += "mode" + std::to_string(pin) + " "; }
  void PinGroupSet(int g, int, int, int, int) override { log += "group" + std::to_string(g) + " "; }
  void SupplySet(int s, uint16_t level) override {
    log += "vcc" + std::to_string(s) + "=" + std::to_string(level) + " ";
  }
  void PinDriversEnable(bool on) override { log += on ? "drv1 " : "drv0 "; }
  void ImageAttach(const uint8_t*, uint64_t size) override { attached = size; }
  int ImageStreamCtrl(int op, uint64_t*, uint64_t*, uint64_t*) override { return op == 1 ? 0 : 7; }
};

TEST(SimHost, BoardTakesAddressesPinsSuppliesClockAndImage) {
  SimHost h;
  EXPECT_EQ(h.HWRegAddrGet(6), sim::FixedRegAddr(6));
  // A non-zero result means refusal, and the fake link returns 0 for operation 1, so the same call
  // shows whether a board is attached.
  EXPECT_NE(h.ImageStreamCtrl(1, nullptr, nullptr, nullptr), 0);  // no board: refused
  h.DelayUs(5);
  EXPECT_EQ(h.Clock().NowNs(), 5000u);
  // Set before a board exists, so the board must be handed this image when it is attached.
  h.ImageSet(std::vector<uint8_t>(64));

  FakeLink link;
  h.SetBoard(&link);
  EXPECT_EQ(link.attached, 64u);
  EXPECT_EQ(h.HWRegAddrGet(6), 0xFA500006u);
  EXPECT_EQ(h.DevBaseAddrGet() + h.GangSktBaseAddrGet() + h.SingleSktBaseAddrGet() + h.CompareDataAddrGet() +
                h.CompareMaskAddrGet(),
            15u);
  h.DelayMs(2);
  // Exactly 2 ms: the 5 µs spent on the host's own clock are not carried over to the board's
  // clock.
  EXPECT_EQ(link.clock.NowNs(), 2000000u);
  EXPECT_EQ(&h.Clock(), &link.clock);
  h.Supply1Set(180, 1);
  h.PinSet(static_cast<PIN_NAME_E>(8), PIN_LEVEL_LOW, 0, 0);
  h.PinModeSet(10, 1, 1);
  h.PinGroupSet(16, 10, 187, 188, 189);
  h.PinDriversEnable(1);
  // The state comes first and the socket second, so this logs "sock42".
  h.SocketStateSet(4, 2);
  EXPECT_EQ(link.log, "vcc1=180 pin8=0 mode10 group16 drv1 sock42 ");
  EXPECT_EQ(h.SocketStateGet(2), 0);
  EXPECT_EQ(h.ImageStreamCtrl(1, nullptr, nullptr, nullptr), 0);
  // Replacing the image while a board is attached must attach it again, or the board would keep
  // the old 64-byte one.
  h.ImageSet(std::vector<uint8_t>(128));
  EXPECT_EQ(link.attached, 128u);
  EXPECT_EQ(h.SupplyLevel(1), 180);  // still recorded
}

}  // namespace
