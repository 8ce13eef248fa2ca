// The FlashFX block-map (BMP) page: a 32-byte header followed by the block
// map of the reserved area at the top of the device, written into page 0 of
// two map blocks. Map entry k describes physical block B - 1 - k. Multi-byte
// values are little-endian; on a 16-bit bus the whole page buffer holds every
// byte pair exchanged.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace dlbmp {

// Map entry values.
constexpr uint32_t kEntryFree = 0xFFFFFFFFu;         // good reserved block not in use, or past the area
constexpr uint32_t kEntryBadReserved = 0x7FFFFFFEu;  // bad block inside the reserved area
constexpr uint32_t kEntryMapBlock = 0x7FFFFFFFu;     // one of the two map blocks
constexpr uint32_t kEntryReplaces = 0x80000000u;     // + b: replaces bad block b

// The eight signature bytes at offset 0.
extern const uint8_t kSignature[8];

// Entries of the map behind the header: (M - 32) / 4.
inline uint32_t MapEntries(uint32_t mainBytes) {
  return mainBytes < 32 ? 0 : (mainBytes - 32) / 4;
}
// Reserved-area size of a device: 24 blocks in 1024.
inline uint32_t ReserveSize(uint32_t devBlocks) {
  return static_cast<uint32_t>(uint64_t{devBlocks} * 24 / 1024);
}

// Clears the bit at position and sets it so that the value has an odd number
// of one bits (mode 1) or an even number (any other mode). False, and the
// value unchanged, when the position lies outside the value.
bool ParityBitInsert(uint16_t& value, int mode, int position);
bool ParityBitInsert(uint32_t& value, int mode, int position);

// Block-size code of a block holding blockMainBytes main bytes: 15..21 for
// 32 KiB..2 MiB, otherwise the byte count; bit 15 then carries the odd
// parity of the 32-bit value, and the low 16 bits are kept.
uint16_t BlockSizeCode(uint32_t blockMainBytes);

// Header values as stored, parity bits included.
struct Header {
  uint32_t blocks;    // offsets 8 and 16
  uint16_t sizeCode;  // offsets 12 and 20
  uint16_t pageSize;  // offset 22
  uint16_t reserve;   // offsets 26 and 28
};

// The header of a device of devBlocks blocks with a reserve of reserve
// blocks and blocks of pagesPerBlk pages of mainBytes main bytes.
Header StandardHeader(uint32_t devBlocks, uint32_t reserve, uint32_t mainBytes, uint32_t pagesPerBlk);

// The map of the 3.0 variants whose map entries are appended from the top:
// bad top blocks first (a good block directly above a bad one is given up
// with it), then the two map blocks, then one replacement per listed bad
// block in [fsStart, reserveStart), each replacement entry preceded by the
// entries of the bad reserved blocks it passes. Entries past the map's
// capacity are not written.
struct AppendedMap {
  uint32_t lowerMapBlock = 0;  // the lower of the two map blocks
  bool ranOut = false;         // a replacement would lie below the reserve
};
// relativeEntries: a replacement entry holds b - fsStart with bit 31 an odd
// parity bit, instead of 0x80000000 + b. A bad block that would have to be
// replaced from below the reserve gets dwInfo 0xFFFFFFFF (no block).
AppendedMap AppendedMapBuild(BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t devBlocks, uint32_t reserve,
                             uint32_t fsStart, bool relativeEntries, uint32_t* map, uint32_t entries);

// Builds one BMP page of pageBytes bytes: header with copy flag 00 00
// (copy 0) or FF FF (copy 1), the map of MapEntries(mainBytes) entries, the
// spare area 0xFF; every byte pair exchanged when exchange16 is set.
void PageBuild(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, const Header& header, int copy,
               const uint32_t* map, bool exchange16);

// Exchanges the two bytes of every pair of n bytes in place.
void ExchangePairs(uint8_t* buf, uint32_t n);

}  // namespace dlbmp
