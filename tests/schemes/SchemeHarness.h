// Scheme test harness: builds any registered bad-block scheme through the
// registry with the simulated host, feeds each DUT's bad blocks through the
// same calls, in the same order, as the NAND algorithm's initialisation and
// power-up, and checks what every layout scheme keeps:
//  - on every DUT it lays out, no logical block maps to a bad block or past
//    the device, and no two logical blocks share a physical block;
//  - PageDataGet hands out exactly the image bytes of the slice for image
//    pages;
//  - a socket it cannot lay out is reported through SocketFailReport (READ,
//    the DUT's mask bit, address 0, value 1) after its event-log line.
//
// The FPGA is a small register file: the board-detection registers of the
// memory controller and the socket-control register whose bits 15..12 are
// the active-DUT mask. No NAND device is simulated: the scheme is given the
// scan's result directly, so the full device geometry stays fast.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/FlashAlg.h"
#include "platform/RegAccess.h"
#include "sim/host/SimHost.h"

namespace harness {

// The device of this build: 4096 blocks of 64 pages, 1024 + 32 bus words of
// 16 bits (2112 bytes) per page, at most 80 bad blocks per DUT.
struct Geometry {
  uint32_t devBlocks = 4096;
  uint32_t imgBlocks = 4096;
  uint32_t pagesPerBlk = 64;
  uint32_t badMax = 80;
  uint32_t mainWords = 1024;
  uint32_t spareWords = 32;
  unsigned char width = 16;
  // Blocks of image data the host holds (the rest of the image is never
  // asked for by the layout checks).
  uint32_t imageBlocks = 4;

  uint32_t PageBytes() const { return (mainWords + spareWords) * (width / 8u); }
  uint32_t BlockBytes() const { return PageBytes() * pagesPerBlk; }
};

// Bad blocks per DUT, ascending, as the scan reports them.
using BadBlocks = std::array<std::vector<uint32_t>, 4>;

enum class Pattern {
  None,          // no bad block
  Random,        // 1..max random blocks per DUT, block 0 excluded
  ClusterStart,  // a run of blocks from block 1 upward
  ClusterEnd,    // the last max blocks of the device
  AtMax,         // exactly max random blocks on every DUT
  MaxPlusOne,    // max + 1 on DUT 1, the others random
  Block0,        // block 0 bad on DUT 2 (with a few more), the others random
};
const char* PatternName(Pattern p);
inline void PrintTo(Pattern p, std::ostream* os) {
  *os << PatternName(p);
}
std::vector<Pattern> AllPatterns();
// The pattern's bad blocks for the geometry; random ones from seed.
BadBlocks MakePattern(Pattern p, const Geometry& geo, uint32_t seed);

// A device page as the algorithm's table scan hands it to a scheme: one
// 16-bit value per bus word, the page's first byte of a pair being the high
// byte on a 16-bit bus, one byte per word in the low half on an 8-bit bus.
inline std::vector<unsigned short> ScanWords(const std::vector<uint8_t>& page, unsigned width = 16) {
  std::vector<unsigned short> words;
  if (width == 16) {
    for (size_t k = 0; k + 1 < page.size(); k += 2)
      words.push_back(static_cast<unsigned short>(page[k] << 8 | page[k + 1]));
  } else {
    words.assign(page.begin(), page.end());
  }
  return words;
}

// The FPGA as the platform services see it: a register file that answers
// reads with what was written (all ones when never written), with the
// board detection preset and the socket-control register holding the mask.
class RegisterFile : public plat::RegBus {
 public:
  RegisterFile();
  uint16_t Read16(uint32_t addr) override;
  void Write16(uint32_t addr, uint16_t value) override;
  uint32_t Read32(uint32_t addr) override;
  void Write32(uint32_t addr, uint32_t value) override;
  void ActiveMaskSet(uint8_t dutMask);

 private:
  std::map<uint32_t, uint32_t> regs_;
};

class SchemeHarness {
 public:
  explicit SchemeHarness(const Geometry& geo = Geometry());
  ~SchemeHarness();
  SchemeHarness(const SchemeHarness&) = delete;
  SchemeHarness& operator=(const SchemeHarness&) = delete;

  sim::SimHost& Host() { return host_; }
  const Geometry& Geo() const { return geo_; }
  // DUTs switched on (bit d = DUT d); all four unless told otherwise.
  void ActiveMaskSet(uint8_t dutMask);
  uint8_t ActiveMask() const { return active_; }
  // Text naming the scheme, pattern and seed, for failure messages.
  void ContextSet(const std::string& text) { context_ = text; }
  const std::string& Context() const { return context_; }

  // The algorithm's initialisation: lists the registry, builds the scheme
  // the setting "Bad block handling type" names (set here to number), then
  // GetBadBlockMarkOffset, Initialize, NewImageDataNotify, and the later
  // questions BBMDisturbBlankCheck, GetNumBlocksPreProg, NumBlocksProgGet
  // and QueryExpOnChipECCState for the blocks selected for programming.
  // Raises unwind as sim::HostRaise.
  BadBlockMgr* Build(uint32_t number);
  BadBlockMgr* Scheme() const { return scheme_; }
  uint32_t MarkOffset() const { return markOffset_; }
  // Destroys the scheme (DeleteObj); the arena is empty afterwards.
  void Destroy();

  // The algorithm's power-up after a DEFAULT scan that found bad: asks
  // BB_InitialHandleBBMark, HasSpecialBBmark and GetBlocksToMarkBad (adding the blocks it names on
  // each active DUT), then NewDevicesNotify, ReportBadBlock per block with a
  // non-zero info byte in block order, ReportBackBadBlock, PostBadBlockInfo
  // and BadBlocksReadNotify, whose answer it returns. A non-zero
  // ReportBadBlock answer is a test failure.
  bool PowerUp(const BadBlocks& bad);
  // What the scan and GetBlocksToMarkBad made bad, per DUT.
  const BadBlocks& Bad() const { return bad_; }

  // DUTs reported failing READ with address 0 and value 1 since Build.
  uint8_t FailedDuts() const;
  // The event log holds this line.
  bool LogHas(const std::string& line) const;
  // Lines of the event log that begin with prefix.
  std::vector<std::string> LogLines(const std::string& prefix) const;

  // The layout invariants on every active DUT outside skipDuts, over the
  // logical blocks below NumBlocksProgGet that the host selects for
  // programming. Failures are reported with ADD_FAILURE and the context.
  void CheckLayout(uint8_t skipDuts = 0);
  // The logical-to-physical map of one DUT (0xFFFFFFFF for deselected
  // logical blocks).
  std::vector<uint32_t> Map(int dut);

  // A slice of the host's image over image blocks [first, first + count):
  // the bytes the host would hand to Program, Verify or Read.
  ImagePageInfo Slice(uint32_t first, uint32_t count);
  // For every page of the slice's blocks that isImagePage accepts (all when
  // not given), PageDataGet hands out the image bytes of that page to every
  // DUT laid out (active, not in skipDuts), over NumWordsProgPerPageGet
  // words; a null pointer for such a DUT is a failure.
  void CheckImagePages(uint32_t first, uint32_t count, uint8_t skipDuts = 0,
                       bool (*isImagePage)(uint32_t block, uint32_t page) = nullptr);

 private:
  Geometry geo_;
  RegisterFile regs_;
  plat::RegBus* prevBus_ = nullptr;
  sim::SimHost host_;
  uint8_t active_ = 0xF;
  std::string context_;
  BadBlockMgr* scheme_ = nullptr;
  uint32_t markOffset_ = 0;
  BadBlocks bad_;
};

}  // namespace harness
