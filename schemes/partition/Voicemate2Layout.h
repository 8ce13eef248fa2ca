// Shared ground of the two Voicemate2 schemes: the good-block searches over
// one DUT's bad-block list, the skip inside a fixed region, the 4-byte check
// code of the management page and of the address tables, the entry places
// of the management page, and the rewriting of an address table per DUT.
#pragma once

#include <cstdint>
#include <functional>

#include "badblock/BadBlockMgr.h"

namespace vm2 {

constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kEmptyEntry = 0xFFFFFFFFu;
// 200 bad-block entries from byte 256.
constexpr uint32_t kPageBytesMin = 1056;
// The management page: name at 0, the two check codes at 124 and 252.
constexpr char kName[] = "Voicemate2";
constexpr uint32_t kNameBytes = 10;
constexpr uint32_t kFirstCodeAt = 124;
constexpr uint32_t kSecondCodeAt = 252;
constexpr uint32_t kAreaEntry = 100;
constexpr uint32_t kBadEntry = 200;
constexpr uint32_t kAreaBlocks = 398;
constexpr uint32_t kAreaUpper = 68;  // offset of an area's upper region and its table

// True when block is in the DUT's bad-block list.
bool Listed(const BadBlockMgr& s, int dut, uint64_t block);
// First good block at or after start.
uint32_t FirstGood(const BadBlockMgr& s, int dut, uint32_t start);
// First run of n consecutive good blocks at or after start.
uint32_t GoodRun(const BadBlockMgr& s, int dut, uint32_t start, uint32_t n);
// The index-th good block at or after start on each DUT; a DUT whose block
// would lie at or beyond end has no place for it in the region (kUnmapped).
void RegionSkip(const BadBlockMgr& s, uint32_t index, uint32_t start, uint32_t end, uint32_t physical[4]);

// Line and column parity of n bytes (n is 4 or a power of two up to 128):
// 0x00, the six column bits CP5..CP0, then the line bits LP13..LP0 (only
// LP3..LP0 for n <= 4).
uint32_t CheckCode(const unsigned char* data, uint32_t n);
// The byte with its bit order reversed.
uint8_t SwapByte(uint8_t v);

// Byte place of management entry i.
uint32_t EntryOffset(uint32_t index);
// Fresh page: all 0xFF and the name.
void PageReset(unsigned char* page, uint32_t pageBytes);
// The check code of bytes [128 half, 128 half + 128) into its last four.
void StoreCode(unsigned char* page, int half);

// Rewrites one address table for each DUT. image is the table block as the
// image holds it; copies[d] and codes[d] DUT d's copies of the table and of
// its check-code block. For every non-empty 4-byte entry v, retarget fills
// the value each DUT should hold; a DUT whose value differs gets it and its
// check code, the others keep the image's bytes.
using Retarget = std::function<void(uint32_t v, uint32_t out[4])>;
void PatchTable(const unsigned char* image, unsigned char* const copies[4], unsigned char* const codes[4],
                uint32_t blockBytes, const Retarget& retarget);

}  // namespace vm2
