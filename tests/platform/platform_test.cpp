#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "platform/RegAccess.h"

namespace {

// A bus backend that records the last access.
class RecordingBus : public plat::RegBus {
 public:
  uint32_t lastAddr = 0;
  uint32_t lastValue = 0;
  uint16_t Read16(uint32_t a) override {
    lastAddr = a;
    return 0x1234;
  }
  void Write16(uint32_t a, uint16_t v) override {
    lastAddr = a;
    lastValue = v;
  }
  uint32_t Read32(uint32_t a) override {
    lastAddr = a;
    return 0xCAFEF00D;
  }
  void Write32(uint32_t a, uint32_t v) override {
    lastAddr = a;
    lastValue = v;
  }
};

TEST(RegAccess, RoutesToInstalledBusAndFloatsWithout) {
  EXPECT_EQ(plat::RegRead16(0xFA400000), 0xFFFF);
  RecordingBus bus;
  plat::RegBusInstall(&bus);
  plat::Reg16 r(0xFA400010);
  r.Write(0x55AA);
  EXPECT_EQ(bus.lastAddr, 0xFA400010u);
  EXPECT_EQ(bus.lastValue, 0x55AAu);
  EXPECT_EQ((r + 2).Read(), 0x1234);
  EXPECT_EQ(bus.lastAddr, 0xFA400014u);
  uint32_t words[3];
  plat::RegReadBlock32(0xFA410000, words, 3);
  EXPECT_EQ(bus.lastAddr, 0xFA410008u);
  EXPECT_EQ(words[2], 0xCAFEF00Du);
  plat::RegBusInstall(nullptr);
  EXPECT_EQ(plat::RegRead32(0), 0xFFFFFFFFu);
}

TEST(ByteOrder, BigEndianIndependentOfHost) {
  uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(plat::GetBE16(b), 0x1234);
  EXPECT_EQ(plat::GetBE32(b), 0x12345678u);
  EXPECT_EQ(plat::GetLE32(b), 0x78563412u);
  EXPECT_EQ(plat::BusWord(b, 1), 0x5678);
  plat::PutBE32(b, 0xA1B2C3D4);
  EXPECT_EQ(b[0], 0xA1);
  EXPECT_EQ(b[3], 0xD4);
}

TEST(ByteOrder, BusWordsGetGivesEachBusWord) {
  uint8_t b[40];
  for (int i = 0; i < 40; ++i) b[i] = static_cast<uint8_t>(0x11 * i + 3);
  for (size_t offset : {0u, 1u}) {
    for (size_t n : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 17u}) {
      uint16_t w[19] = {};
      plat::BusWordsGet(b + offset, w, n);
      for (size_t i = 0; i < 19; ++i)
        EXPECT_EQ(w[i], i < n ? plat::BusWord(b + offset, i) : 0) << offset << " " << n << " " << i;
    }
  }
}

// Both ways: big-endian bytes into host words (GetBE32 on each) and host
// words into big-endian bytes (PutBE32 on each), at any byte offset.
TEST(ByteOrder, BE32CopyGoesEitherWay) {
  uint8_t b[80];
  for (int i = 0; i < 80; ++i) b[i] = static_cast<uint8_t>(0x3D * i + 7);
  for (size_t offset : {0u, 1u, 3u}) {
    for (size_t n : {0u, 1u, 3u, 4u, 7u, 9u, 18u}) {
      uint32_t w[19] = {};
      plat::BE32Copy(b + offset, w, n);
      for (size_t i = 0; i < 19; ++i)
        EXPECT_EQ(w[i], i < n ? plat::GetBE32(b + offset + 4 * i) : 0u) << offset << " " << n << " " << i;
      uint8_t back[80] = {};
      plat::BE32Copy(w, back + offset, n);
      for (size_t i = 0; i < 80; ++i)
        EXPECT_EQ(back[i], i >= offset && i < offset + 4 * n ? b[i] : 0) << offset << " " << n << " " << i;
    }
  }
}

TEST(DebugPort, KeepsPrintedText) {
  plat::DebugPortClear();
  plat::DebugPrintf("x=%d\n", 5);
  plat::DebugWrite("y");
  EXPECT_EQ(plat::DebugPortText(), "x=5\ny");
}

TEST(Cpu, SpinAdvancesThroughHook) {
  uint64_t total = 0;
  plat::CpuSpinHookInstall([](void* ctx, uint64_t ns) { *static_cast<uint64_t*>(ctx) += ns; }, &total);
  plat::CpuSpin(10);
  EXPECT_EQ(total, 10u * plat::kSpinPassNs);
  plat::CpuSpinHookInstall(nullptr, nullptr);
}

}  // namespace
