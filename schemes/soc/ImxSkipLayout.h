// Shared ground of the i.MX skip schemes: each socket's logical-to-physical
// map of the skip layout over the whole device (the top logical blocks
// optionally on the highest good blocks), the check that no programmed
// image block shares a physical block with the blocks the scheme writes
// itself, the DPS block copies in the host's work space, and the i.MX51 BCH
// code of the boot structures and bad-block tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "ecc/BchGenerator.h"
#include "schemes/skip/BBMgr_Skip.h"

namespace imxskip {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

// The DPS block signature, the 32-bit value 0x400DB1B1 low byte first.
constexpr uint32_t kDpsSignature = 0x400DB1B1u;
// Records of the DPS block; a record whose word is kDpsEmptyRecord is unused.
constexpr uint32_t kDpsRecords = 16;
constexpr uint32_t kDpsEmptyRecord = 255;

// Takes each DUT's map of D words from the host while it is still null and
// marks every entry unassigned; false when the host refuses one.
bool AllocMaps(BadBlockMgr& s, uint32_t* maps[4]);
// Returns the maps to the host.
void FreeMaps(BadBlockMgr& s, uint32_t* maps[4]);

// The block that the logical block D - 1 - m of the top goes to on the DUT:
// from c = D - 1 - m and the upper bound D - 1, c moves down by the number
// of listed blocks in [c, bound] and the bound to the old c - 1, until no
// listed block is found; that is the (m + 1)-th unlisted block counted down
// from D - 1. kNoBlock when the device has none left.
uint32_t TopBlock(const BadBlockMgr& s, int dut, uint32_t m);

// Rebuilds every map: all entries unassigned, logical blocks 0 .. D - X - 1
// through the skip translation from block 0 (which raises 40 past the
// device), then the last `top` logical blocks on the highest unlisted
// blocks.
void BuildMaps(BBMgr_Skip& s, uint32_t* const maps[4], uint32_t top);

// For every DUT, whether a logical block below `limit` that the host selects
// for programming lands on a block that `reserved(dut, physical)` claims for
// the scheme's own structures. Such a socket cannot hold both: it gets the
// event-log line "Not enough good blocks on Skt%d" and a socket-failure
// report (READ, its mask bit, address 0, value 1). True when the host
// answered stop.
bool FailSharedBlocks(BadBlockMgr& s, uint32_t* const maps[4], uint32_t limit,
                      const std::function<bool(int dut, uint32_t physical)>& reserved);

// Byte offset of DPS record j: 96 + 48j, plus `gap` (the spare bytes of
// sector 0) when that lies above byte 512.
inline uint32_t DpsRecordOffset(uint32_t j, uint32_t gap) {
  const uint32_t r = 96 + 48 * j;
  return r > 512 ? r + gap : r;
}

// What ReadDpsRecords found wrong with a DPS copy.
enum class DpsFault { kNone, kSignature, kRecordPastDevice };

// Checks the signature of the DPS copy at `work` (taken from the image's
// block `dpsBlock`) and reads its records into `records` (per record the
// word at R + 4 and its block at R + 8, R = DpsRecordOffset(j, gap)). A used
// record's block indexes the maps, so one at or past `devBlocks` is refused.
// On a fault, msg (of len bytes) says what is wrong.
DpsFault ReadDpsRecords(const unsigned char* work, uint32_t gap, uint32_t dpsBlock, uint32_t devBlocks,
                        uint32_t records[kDpsRecords][2], char* msg, size_t len);

// The host's work space as five copies of `copyBytes` (copy 0 the DPS block
// as the image has it, copies 1 to 4 those of DUTs 0 to 3), with copy 0
// read from the image at `offset` (bytes the image does not hold read as
// 0xFF). Null when the work space cannot hold the five copies.
unsigned char* LoadDps(BadBlockMgr& s, uint64_t offset, uint32_t copyBytes);

// The i.MX51 BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) whose
// generator `gen` is given as a text of '0'/'1', the first character the
// coefficient of x^0 (its length minus one is the degree r). The message is
// `words` 16-bit words, word i of bytes 2i (low) and 2i + 1 (high), each
// word from bit 15 to bit 0 with every bit inverted, the first bit the
// highest power. The remainder of message(x) x^r mod g(x), from x^(r-1)
// down, inverted and padded with 1 bits to a multiple of 16, is written as
// 16-bit words in the same way: bits 15..0 of word w, low byte at out[2w].
// Returns the number of bytes written.
uint32_t Imx51Bch(const unsigned char* data, uint32_t words, const char* gen, unsigned char* out);

// Whether a generator text is the product of the minimal polynomials of
// alpha^1 .. alpha^(2t) over that field; the schemes check theirs at
// compile time.
constexpr bool Imx51GeneratorIs(const char* text, int t) {
  const BchGenerator::Poly g = BchGenerator::Generator(13, 0x201B, t);
  int n = 0;
  while (text[n] != '\0') ++n;
  if (n != g.degree + 1) return false;
  for (int k = 0; k < n; ++k) {
    if ((text[k] == '1') != (g.c[k] == 1)) return false;
  }
  return true;
}

}  // namespace imxskip
