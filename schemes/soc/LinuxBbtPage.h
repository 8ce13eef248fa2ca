// The Linux-style bad-block table page as the i.MX NAND flash controller
// stores it: a page of 2048 data and 64 spare bytes in four NFC sectors of
// 528 bytes (512 data bytes, then 16 spare bytes). The bit table has two
// bits per device block, four blocks to a byte (block b in table byte b / 4
// at bits 2 (b % 4) and 2 (b % 4) + 1; 11 good, 00 bad), table byte k in data
// byte k % 512 of sector k / 512. Sector 0's spare bytes 0-6 hold the
// signature ("Bbt0" primary, "1tbB" mirror), the version 0x01 and two 0xFF;
// spare bytes 7-15 of every sector hold the nine Reed-Solomon ECC bytes of
// the sector's 512 data bytes and spare bytes 0-6.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace linbbt {

constexpr uint32_t kSectors = 4;
constexpr uint32_t kSectorData = 512;
constexpr uint32_t kSectorSpare = 16;
constexpr uint32_t kSectorBytes = kSectorData + kSectorSpare;
constexpr uint32_t kLayoutBytes = kSectors * kSectorBytes;  // 2112
constexpr uint32_t kTableBytes = kSectors * kSectorData;    // room for 8192 blocks
constexpr uint32_t kVersion = 0x01;

extern const char kPrimarySignature[4];  // "Bbt0"
extern const char kMirrorSignature[4];   // "1tbB"

// Page offset of table byte k in the NFC layout.
inline uint32_t TableByteOffset(uint32_t k) {
  return k + kSectorSpare * (k / kSectorData);
}

// Clears the two bits of every listed block in a bit table whose byte k
// lies at table[offset(k)], for the bytes below tableBytes; blocks whose
// byte lies beyond are left out, so nothing behind the table is touched.
void MarkBad(uint8_t* table, uint32_t tableBytes, uint32_t (*offset)(uint32_t),
             const BadBlockMgr::BadBlkTable* list, uint32_t count);

// The nine ECC bytes of every NFC sector that fits into the page's first
// pageBytes bytes, at spare bytes 7-15 of the sector.
void InsertSectorEcc(uint8_t* page, uint32_t pageBytes);

// The whole table page of one DUT: 0xFF throughout (pageBytes bytes), the
// signature, version and fill in sector 0's spare, the bit table from the
// list and the ECC of every sector. swapSignature stores sector 0's spare
// bytes 0-5 pairwise exchanged, as a 16-bit bus carries them.
void BuildPage(uint8_t* page, uint32_t pageBytes, const char signature[4], bool swapSignature,
               const BadBlockMgr::BadBlkTable* list, uint32_t count);

}  // namespace linbbt
