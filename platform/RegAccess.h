// Register access layer: every FPGA and controller-board register access of
// the module goes through these calls. On the target each is one volatile load
// or store at a 32-bit bus address; here the calls are routed to whatever bus
// backend is installed (the simulated board). The access path does no
// allocation and takes no lock: one indirect call per access.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// What answers the bus. The simulated board implements it; block transfers
// have loop defaults so a backend need only provide the four single accesses.
class RegBus {
 public:
  virtual ~RegBus() = default;
  virtual uint16_t Read16(uint32_t addr) = 0;
  virtual void Write16(uint32_t addr, uint16_t value) = 0;
  virtual uint32_t Read32(uint32_t addr) = 0;
  virtual void Write32(uint32_t addr, uint32_t value) = 0;

  // 32-bit words at consecutive addresses (page RAM, address RAM).
  virtual void ReadBlock32(uint32_t addr, uint32_t* dst, size_t words) {
    for (size_t i = 0; i < words; ++i) dst[i] = Read32(addr + 4u * static_cast<uint32_t>(i));
  }
  virtual void WriteBlock32(uint32_t addr, const uint32_t* src, size_t words) {
    for (size_t i = 0; i < words; ++i) Write32(addr + 4u * static_cast<uint32_t>(i), src[i]);
  }
  // 16-bit accesses repeated at one address (a data window).
  virtual void WriteRepeat16(uint32_t addr, const uint16_t* src, size_t count) {
    for (size_t i = 0; i < count; ++i) Write16(addr, src[i]);
  }
  virtual void ReadRepeat16(uint32_t addr, uint16_t* dst, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = Read16(addr);
  }
  // For each value: write it at writeAddr, then read readAddr once (a compare
  // register fed word by word, each compare answered by a data-window read).
  // Returns the OR of everything read.
  virtual uint16_t WriteReadRepeat16(uint32_t writeAddr, uint32_t readAddr, const uint16_t* src,
                                     size_t count) {
    uint16_t acc = 0;
    for (size_t i = 0; i < count; ++i) {
      Write16(writeAddr, src[i]);
      acc = static_cast<uint16_t>(acc | Read16(readAddr));
    }
    return acc;
  }
};

// A bus that answers all ones and ignores writes: what an unpopulated bus
// reads like. Installed until a backend is set.
RegBus& NullRegBus();

// The installed backend (never null).
extern RegBus* g_regBus;

// Install a backend; null restores the null bus. Returns the previous one.
RegBus* RegBusInstall(RegBus* bus);

inline uint16_t RegRead16(uint32_t addr) {
  return g_regBus->Read16(addr);
}
inline void RegWrite16(uint32_t addr, uint16_t v) {
  g_regBus->Write16(addr, v);
}
inline uint32_t RegRead32(uint32_t addr) {
  return g_regBus->Read32(addr);
}
inline void RegWrite32(uint32_t addr, uint32_t v) {
  g_regBus->Write32(addr, v);
}
inline void RegReadBlock32(uint32_t addr, uint32_t* dst, size_t words) {
  g_regBus->ReadBlock32(addr, dst, words);
}
inline void RegWriteBlock32(uint32_t addr, const uint32_t* src, size_t words) {
  g_regBus->WriteBlock32(addr, src, words);
}
inline void RegWriteRepeat16(uint32_t addr, const uint16_t* src, size_t count) {
  g_regBus->WriteRepeat16(addr, src, count);
}
inline void RegReadRepeat16(uint32_t addr, uint16_t* dst, size_t count) {
  g_regBus->ReadRepeat16(addr, dst, count);
}
inline uint16_t RegWriteReadRepeat16(uint32_t writeAddr, uint32_t readAddr, const uint16_t* src,
                                     size_t count) {
  return g_regBus->WriteReadRepeat16(writeAddr, readAddr, src, count);
}

// Typed register handles: what the target code would hold as a
// "volatile unsigned short*". They carry only the bus address.
struct Reg16 {
  uint32_t addr = 0;
  Reg16() = default;
  explicit Reg16(uint32_t a) : addr(a) {}
  uint16_t Read() const { return RegRead16(addr); }
  void Write(uint16_t v) const { RegWrite16(addr, v); }
  void Set(uint16_t bits) const { Write(static_cast<uint16_t>(Read() | bits)); }
  void Clear(uint16_t bits) const { Write(static_cast<uint16_t>(Read() & ~bits)); }
  // The register n 16-bit words further on.
  Reg16 operator+(uint32_t n) const { return Reg16(addr + 2u * n); }
  explicit operator bool() const { return addr != 0; }
};

struct Reg32 {
  uint32_t addr = 0;
  Reg32() = default;
  explicit Reg32(uint32_t a) : addr(a) {}
  uint32_t Read() const { return RegRead32(addr); }
  void Write(uint32_t v) const { RegWrite32(addr, v); }
  void Set(uint32_t bits) const { Write(Read() | bits); }
  void Clear(uint32_t bits) const { Write(Read() & ~bits); }
  // The register n 32-bit words further on.
  Reg32 operator+(uint32_t n) const { return Reg32(addr + 4u * n); }
  explicit operator bool() const { return addr != 0; }
};

}  // namespace plat
