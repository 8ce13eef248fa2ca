// The on-flash formats and block rules of the reserved-block-area schemes,
// built once here and used by every scheme of the family.
//
// The device ends in a reserved block area (RBA). Image blocks go one to one
// from the user block area (UBA) start; one that falls on a bad block is
// written to a replacement block taken from the RBA: the locked area's
// replacements from the top down, the unlocked area's from the bottom up.
// The target learns the replacements from special blocks in the RBA holding
// partition-control pages and block maps:
//
//   control page (main area)   0: 8-byte signature ("ULOCKPCH" / "LOCKPCHD")
//                               8: 01 00   10: a block number, 16-bit LE
//                              12: eight 00 bytes, then 0xFF
//   block-map sector (512 B)   0: FE FC 01 00, then up to 127 entries of
//                              {bad block, replacement - RBA start}, each
//                              16-bit LE, then 0xFF
//
// The small-page spare (512-byte main area, 8-bit bus) carries an optional
// 24-bit page address, FE FF FF and the 3-byte line/column code of the
// sector; the large-page spare carries only FE at byte 5.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace gbbm {

constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kQuarterBytes = 16;
constexpr uint32_t kPcbHeadBytes = 20;
// Entries of one block-map sector: 4 + 127 x 4 = 512 bytes.
constexpr uint32_t kMapEntriesPerSector = 127;

extern const char kUpcbSignature[8];  // "ULOCKPCH"
extern const char kLpcbSignature[8];  // "LOCKPCHD"

using Entry = BadBlockMgr::BadBlkTable;

// The device areas as the settings give them.
struct Areas {
  uint32_t rbaStart = 0;       // "RBA area: Start block"
  uint32_t rbaCount = 0;       // "RBA area: Number of blocks"
  uint32_t ubaStart = 0;       // "UBA area: Start block"
  uint32_t unlockedStart = 0;  // "Unlocked area: Start block"
};

// Refuses an RBA too small to hold the scheme's special blocks, or larger
// than the device (553); called before the count sizes the bad-block
// allowance and with it the bad-block lists, so that a count from the
// settings never sizes an allocation the area check would refuse.
void RbaCountCheck(FlashProgAPI* api, const char* file, uint32_t rbaCount, uint32_t specials,
                   uint32_t devBlocks);

// The area checks, first failing one raised with 553: image larger than the
// device, UBA past the device, RBA past the device or not at its end, UBA
// inside the RBA, the second partition below the UBA or reaching the RBA,
// and an image too small to reach past the UBA start and the RBA.
void AreasCheck(FlashProgAPI* api, const char* file, uint32_t devBlocks, uint32_t imgBlocks, const Areas& a);

// Physical block of image block `logical` before replacement: from the UBA
// start, jumping the RBA.
uint32_t ImageBlock(uint32_t logical, const Areas& a);

// Index of the first list entry for block, or -1.
int ListFind(const Entry* list, uint32_t count, uint32_t block);
// The replacement of a listed block (its first entry's), else block itself.
uint32_t Replaced(const Entry* list, uint32_t count, uint32_t block);

// First block at or above from that is not listed; kUnmapped past `end`.
uint32_t GoodUp(const Entry* list, uint32_t count, uint32_t from, uint32_t end);
// First block at or below from that is not listed; kUnmapped below `floor`.
uint32_t GoodDown(const Entry* list, uint32_t count, uint32_t from, uint32_t floor);

// The special blocks of one DUT and every list entry's replacement: nUp
// good blocks upward from the RBA start into up[], nDown good blocks
// downward from the last device block into down[]; then the entries, in
// list order: a block below the unlocked start from the downward cursor
// (below the last down[]), one below the RBA start from the upward cursor
// (above the last up[]), a block in the RBA itself. Both cursors step over
// listed blocks. Returns false when the two ends meet ("RBA table
// overflow"): the last block handed out upward is at or above the last one
// handed out downward, or a cursor left the RBA.
bool ReplacementsAssign(Entry* list, uint32_t count, const Areas& a, uint32_t devBlocks, uint32_t nUp,
                        uint32_t* up, uint32_t nDown, uint32_t* down);

// The control page's main area head; the rest of the page is left as is.
void PcbPageBuild(uint8_t* page, const char signature[8], uint32_t block);

// List entries whose bad block lies in [from, to).
uint32_t MapEntryCount(const Entry* list, uint32_t count, uint32_t from, uint32_t to);
// Block-map sectors over the main area: `sectors` sectors of 512 bytes from
// offset 0, each with the map head, filled in list order with the entries
// whose bad block lies in [from, to), at most 127 per sector. Entries that
// do not fit are dropped. Returns the number of entries written.
uint32_t MapPageBuild(uint8_t* page, uint32_t sectors, const Entry* list, uint32_t count, uint32_t from,
                      uint32_t to, uint32_t rbaStart);

// Small-page spare: with an address, bytes 0-2 the 24-bit LE address and
// then FE FF FF, the code of main[0..511], 00 00; without, FE FF FF, the
// code, 00 00. Writes no further than spareBytes; the rest stays as it is.
void SmallSpareWrite(uint8_t* spare, uint32_t spareBytes, const uint8_t* main, bool withAddress,
                     uint32_t address);
// Large-page spare: FE at byte 5 (the caller prefills 0xFF).
void LargeSpareWrite(uint8_t* spare, uint32_t spareBytes);
// Small page on a 16-bit bus in the version 2.2 layout: FE at bytes 5 and 21.
void WideSmallSpareWrite(uint8_t* spare, uint32_t spareBytes);

// Large-page assembly: sector k (512 bytes at main offset 512k) from sector,
// and quarter k (16 bytes at spare offset 16k) from quarter when it is not
// null. Parts that would lie outside the page are not written.
void SectorPut(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, uint32_t k, const uint8_t* sector,
               const uint8_t* quarter);
// Quarter k's bytes 8-10: the inverted line/column code of sector k.
void QuarterEccPut(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, uint32_t k);

// Exchanges the two bytes of every 16-bit word of n bytes.
void SwapWords(uint8_t* buf, uint32_t n);

// What a special block's page holds in the version 2.2 small layouts
// (512 main words). special is the block's index 0..5 after the image.
enum class Slot { kBlank, kUpcb, kLpcb, kPartition, kUnlockedMap, kLockedMap };
Slot SmallSlot22(uint32_t special, uint32_t page, bool wideBus);

}  // namespace gbbm
