// The FlashFX block-map page: header, parity bits and map entries.
#include "schemes/ftl/DatalightBmp.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace dlbmp {

// Produces the FlashFX block-map page: a header with parity bits in its fields, then one map word
// per block, counted down from the top of the device. AppendedMapBuild turns a DUT's bad-block
// list into map words and leaves the chosen replacements in the list's dwInfo. PageBuild then
// writes those words behind a Header such as StandardHeader returns. Nothing is remembered between
// calls, so the caller carries the map array from one step to the next.
const uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

namespace {

int OnesCount(uint32_t v) {
  int n = 0;
  // v &= v - 1 drops the lowest one bit, so the loop runs once per one bit.
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

template <class T>
bool Insert(T& value, int mode, int position) {
  constexpr int kBits = static_cast<int>(8 * sizeof(T));
  if (position < 0 || position >= kBits) return false;
  const T bit = static_cast<T>(T{1} << position);
  // Clearing the bit first keeps an old parity bit out of the count. In mode 1, 24 has two ones
  // and becomes 0x8018 with position 15, while 16 has a single one and stays 0x0010.
  value = static_cast<T>(value & ~bit);
  const bool even = OnesCount(value) % 2 == 0;
  // Odd parity: the bit makes an even count odd; even parity the reverse.
  if (even == (mode == 1)) value = static_cast<T>(value | bit);
  return true;
}

}  // namespace

bool ParityBitInsert(uint16_t& value, int mode, int position) {
  return Insert(value, mode, position);
}

bool ParityBitInsert(uint32_t& value, int mode, int position) {
  return Insert(value, mode, position);
}

uint16_t BlockSizeCode(uint32_t blockMainBytes) {
  uint32_t code = blockMainBytes;
  for (uint32_t shift = 15; shift <= 21; ++shift) {
    if (blockMainBytes == (1u << shift)) code = shift;
  }
  // 128 KiB gives code 17 (binary 10001); its two ones set bit 15, so the result is 0x8011.
  ParityBitInsert(code, 1, 15);
  return static_cast<uint16_t>(code);
}

void PageBuild(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, const Header& header, int copy,
               const uint32_t* map, bool exchange16) {
  // Offsets 24, 25, 30 and 31 are not written below and keep this 0xFF.
  memset(page, 0xFF, pageBytes);
  memcpy(page, kSignature, sizeof kSignature);
  plat::PutLE32(page + 8, header.blocks);
  plat::PutLE16(page + 12, header.sizeCode);
  plat::PutLE16(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
  plat::PutLE32(page + 16, header.blocks);
  plat::PutLE16(page + 20, header.sizeCode);
  plat::PutLE16(page + 22, header.pageSize);
  plat::PutLE16(page + 26, header.reserve);
  plat::PutLE16(page + 28, header.reserve);
  // map must hold this many words: 2048 main bytes give 504, which end exactly at byte 2048.
  const uint32_t entries = MapEntries(mainBytes);
  for (uint32_t k = 0; k < entries; ++k) plat::PutLE32(page + 32 + 4 * k, map[k]);
  // Must stay last, since the writes above use unexchanged offsets.
  if (exchange16) ExchangePairs(page, pageBytes);
}

Header StandardHeader(uint32_t devBlocks, uint32_t reserve, uint32_t mainBytes, uint32_t pagesPerBlk) {
  Header h;
  h.blocks = devBlocks - reserve;
  ParityBitInsert(h.blocks, 1, 31);
  h.sizeCode = BlockSizeCode(mainBytes * pagesPerBlk);
  h.pageSize = mainBytes <= 512 ? 512 : 2048;
  h.reserve = static_cast<uint16_t>(reserve);
  ParityBitInsert(h.reserve, 1, 15);
  return h;
}

// The list must be in ascending order: the first loop reads it from the end to meet the top
// blocks, and the second stops at the first block inside the reserve.
AppendedMap AppendedMapBuild(BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t devBlocks, uint32_t reserve,
                             uint32_t fsStart, bool relativeEntries, uint32_t* map, uint32_t entries) {
  AppendedMap out;
  uint32_t k = 0;
  auto append = [&](uint32_t v) {
    if (k < entries) map[k] = v;
    ++k;
  };
  const uint32_t last = devBlocks - 1;
  uint32_t c = last, b = 2;
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t x = list[i].dwBadBlk;
    if (x == c) {
      append(kEntryBadReserved);
      c -= 1;
      b += 1;
    } else if (x == c - 1) {
      // The two map blocks must be neighbours, so a good block above a bad one is useless. With
      // 1024 blocks and 1022 bad, 1023 and 1022 are passed, b becomes 4 and the map blocks are
      // 1021 and 1020.
      append(kEntryBadReserved);
      append(kEntryBadReserved);
      c -= 2;
      b += 2;
    } else {
      break;
    }
  }
  append(kEntryMapBlock);
  append(kEntryMapBlock);
  out.lowerMapBlock = c - 1;

  const uint32_t rba = devBlocks - reserve;
  uint32_t l = 0, e = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t x = list[i].dwBadBlk;
    if (x >= rba) break;
    if (x < fsStart) continue;
    // b, l and e together count the entries appended so far, so cand is the block the next entry
    // describes. With 1024 blocks and a good reserve, the first replacement is 1021 and the second
    // 1020.
    int64_t cand = int64_t{last} - b - l - e;
    for (uint32_t j = n; j-- > 0;) {
      if (int64_t{list[j].dwBadBlk} == cand) {
        append(kEntryBadReserved);
        ++e;
        --cand;
      }
    }
    if (cand < int64_t{rba}) {
      // Below the reserve it would overwrite an image block.
      out.ranOut = true;
      list[i].dwInfo = 0xFFFFFFFFu;
    } else {
      list[i].dwInfo = static_cast<uint32_t>(cand);
    }
    uint32_t entry = kEntryReplaces + x;
    if (relativeEntries) {
      // With fsStart 165, bad block 170 gives 5, whose two ones set bit 31: 0x80000005.
      entry = x - fsStart;
      ParityBitInsert(entry, 1, 31);
    }
    append(entry);
    ++l;
  }
  return out;
}

void ExchangePairs(uint8_t* buf, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const uint8_t b = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = b;
  }
}

}  // namespace dlbmp
