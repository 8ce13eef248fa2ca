// The "dBBM5.00" block-map header of the FlashFX 3.3 and Tera schemes: the
// reserve of R blocks at the top of the device, the header block and the
// block kept for the next header there, and one entry per block of the top
// A = R + 2 blocks (entry i for block B - 1 - i). Multi-byte values are
// little-endian.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace dlhdr {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

// The highest block at or below start that is not in the list: each pass
// over the list moves the candidate down one per entry equal to it, until a
// pass moves nothing. -1 when none is left.
int64_t HighestUnlisted(const BadBlockMgr::BadBlkTable* list, uint32_t n, int64_t start);

// Gives every list entry its dwInfo: a block above B - R itself; any other
// block the highest block below the previous replacement that is neither of
// the two header blocks nor listed. A replacement that would lie below the
// reserve (where image blocks are programmed) is not made: dwInfo
// kNoBlock, and the result is true.
bool ReplacementsAssign(BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t devBlocks, uint32_t reserve,
                        uint32_t headerBlk, uint32_t nextBlk);

struct Fields {
  uint32_t serial;
  uint32_t pagesPerBlk;
  uint32_t mainBytes;
  uint32_t devBlocks;
  uint32_t areaBlocks;  // A
};

// Header length for A blocks: 4 * A + 48.
inline uint32_t Length(uint32_t areaBlocks) {
  return 4 * areaBlocks + 48;
}

// Writes the header of Length(A) bytes into buf (device byte order): the
// fields, the entries of the list's replacements, the two header blocks with
// bits 28-31 set to 1, and the CRC-32 at bytes 44-47.
void Build(uint8_t* buf, const Fields& f, const BadBlockMgr::BadBlkTable* list, uint32_t n,
           uint32_t headerBlk, uint32_t nextBlk);

// The standard CRC-32 of n bytes.
uint32_t Crc32(const uint8_t* data, uint32_t n);

// Main-area code of every 512-byte sector: the inverted 24-bit code, low
// byte first, at spare byte eccPos + 3 * sector; bytes past the spare area
// are not written. spare points at the spare area of a page in device order.
void SectorCodesPut(const unsigned char* main, uint32_t mainBytes, unsigned char* spare, uint32_t spareBytes,
                    uint32_t eccPos);

// The spare byte of sector 0's code: setting "ECC store from" when below
// spare bytes - 3 * sectors, else pos with a warning to the event log.
uint16_t EccStoreFromGet(FlashProgAPI* api, uint32_t spareBytes, uint32_t mainBytes, uint16_t pos);

}  // namespace dlhdr
