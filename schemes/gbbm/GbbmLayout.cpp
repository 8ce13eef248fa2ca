// Control pages, block maps, spare layouts and replacement rules shared by
// the reserved-block-area schemes (formats in GbbmLayout.h).
#include "schemes/gbbm/GbbmLayout.h"

#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"

namespace gbbm {

const char kUpcbSignature[8] = {'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H'};
const char kLpcbSignature[8] = {'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'};

namespace {

const uint8_t kMapHead[4] = {0xFE, 0xFC, 0x01, 0x00};

}  // namespace

void RbaCountCheck(FlashProgAPI* api, const char* file, uint32_t rbaCount, uint32_t specials,
                   uint32_t devBlocks) {
  // The allowance is the count less the special blocks; a smaller count
  // would wrap it and size the bad-block lists from the wrapped value.
  if (rbaCount < specials) {
    api->ExceptionThrow(ALG_ERR_PARAMETER, __LINE__, file, "RBA area too small for the special blocks.");
  }
  // The area check refuses the same count later, with the same text.
  if (rbaCount > devBlocks)
    api->ExceptionThrow(ALG_ERR_PARAMETER, __LINE__, file, "RBA area exceeds device size.");
}

void AreasCheck(FlashProgAPI* api, const char* file, uint32_t devBlocks, uint32_t imgBlocks, const Areas& a) {
  const uint64_t rbaEnd = uint64_t{a.rbaStart} + a.rbaCount;
  const char* msg = nullptr;
  if (imgBlocks > devBlocks) {
    msg = "Image blks exceed device blks";
  } else if (a.ubaStart >= devBlocks) {
    msg = "UBA area exceeds device size.";
  } else if (rbaEnd > devBlocks) {
    msg = "RBA area exceeds device size.";
  } else if (rbaEnd != devBlocks) {
    msg = "RBA area is not at the end of the device";
  } else if (a.rbaStart <= a.ubaStart && a.ubaStart <= rbaEnd) {
    msg = "UBA start block is in RBA area.";
  } else if (a.unlockedStart < a.ubaStart) {
    msg = "Start of second partition is below UBA start";
  } else if (a.unlockedStart >= a.rbaStart) {
    msg = "Start of second partition overlaps with RBA area";
  } else if (imgBlocks < uint64_t{a.ubaStart} + a.rbaCount) {
    // The image block count is the image less the UBA start and the RBA;
    // a smaller image would wrap it.
    msg = "Image blks fewer than UBA start plus RBA blks";
  }
  if (msg != nullptr) api->ExceptionThrow(ALG_ERR_PARAMETER, __LINE__, file, msg);
}

uint32_t ImageBlock(uint32_t logical, const Areas& a) {
  uint32_t p = logical + a.ubaStart;
  if (a.ubaStart <= a.rbaStart && a.rbaStart <= p) p += a.rbaCount;
  return p;
}

int ListFind(const Entry* list, uint32_t count, uint32_t block) {
  for (uint32_t i = 0; list != nullptr && i < count; ++i) {
    if (list[i].dwBadBlk == block) return static_cast<int>(i);
  }
  return -1;
}

uint32_t Replaced(const Entry* list, uint32_t count, uint32_t block) {
  const int i = ListFind(list, count, block);
  return i < 0 ? block : list[i].dwInfo;
}

uint32_t GoodUp(const Entry* list, uint32_t count, uint32_t from, uint32_t end) {
  for (uint32_t b = from; b <= end && b != kUnmapped; ++b) {
    if (ListFind(list, count, b) < 0) return b;
  }
  return kUnmapped;
}

uint32_t GoodDown(const Entry* list, uint32_t count, uint32_t from, uint32_t floor) {
  for (uint32_t b = from; b >= floor && b != kUnmapped; --b) {
    if (ListFind(list, count, b) < 0) return b;
    if (b == 0) break;
  }
  return kUnmapped;
}

bool ReplacementsAssign(Entry* list, uint32_t count, const Areas& a, uint32_t devBlocks, uint32_t nUp,
                        uint32_t* up, uint32_t nDown, uint32_t* down) {
  const uint32_t last = devBlocks - 1;
  uint32_t u = a.rbaStart;
  for (uint32_t i = 0; i < nUp; ++i) {
    up[i] = GoodUp(list, count, u, last);
    if (up[i] == kUnmapped) return false;
    u = up[i] + 1;
  }
  uint32_t d = last;
  for (uint32_t i = 0; i < nDown; ++i) {
    down[i] = GoodDown(list, count, d, a.rbaStart);
    if (down[i] == kUnmapped) return false;
    d = down[i] - 1;
  }
  // Last blocks handed out at each end; with no replacement at all these
  // are the special blocks the cursors start next to.
  uint32_t upLast = u - 1;
  uint32_t downLast = d + 1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t b = list[i].dwBadBlk;
    if (b < a.unlockedStart) {
      const uint32_t r = GoodDown(list, count, d, a.rbaStart);
      if (r == kUnmapped) return false;
      list[i].dwInfo = r;
      downLast = r;
      d = r - 1;
    } else if (b < a.rbaStart) {
      const uint32_t r = GoodUp(list, count, u, last);
      if (r == kUnmapped) return false;
      list[i].dwInfo = r;
      upLast = r;
      u = r + 1;
    } else {
      list[i].dwInfo = b;
    }
  }
  return upLast < downLast;
}

void PcbPageBuild(uint8_t* page, const char signature[8], uint32_t block) {
  memcpy(page, signature, 8);
  plat::PutLE16(page + 8, 1);
  plat::PutLE16(page + 10, static_cast<uint16_t>(block));
  memset(page + 12, 0x00, 8);
}

uint32_t MapEntryCount(const Entry* list, uint32_t count, uint32_t from, uint32_t to) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += (list[i].dwBadBlk >= from && list[i].dwBadBlk < to) ? 1 : 0;
  return n;
}

uint32_t MapPageBuild(uint8_t* page, uint32_t sectors, const Entry* list, uint32_t count, uint32_t from,
                      uint32_t to, uint32_t rbaStart) {
  for (uint32_t s = 0; s < sectors; ++s) memcpy(page + s * kSectorBytes, kMapHead, sizeof kMapHead);
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && n < sectors * kMapEntriesPerSector; ++i) {
    const uint32_t b = list[i].dwBadBlk;
    if (b < from || b >= to) continue;
    uint8_t* e = page + (n / kMapEntriesPerSector) * kSectorBytes + 4 + 4 * (n % kMapEntriesPerSector);
    plat::PutLE16(e, static_cast<uint16_t>(b));
    plat::PutLE16(e + 2, static_cast<uint16_t>(list[i].dwInfo - rbaStart));
    ++n;
  }
  return n;
}

void SmallSpareWrite(uint8_t* spare, uint32_t spareBytes, const uint8_t* main, bool withAddress,
                     uint32_t address) {
  uint8_t s[11];
  uint32_t n = 0;
  if (withAddress) {
    s[n++] = static_cast<uint8_t>(address);
    s[n++] = static_cast<uint8_t>(address >> 8);
    s[n++] = static_cast<uint8_t>(address >> 16);
  }
  s[n++] = 0xFE;
  s[n++] = 0xFF;
  s[n++] = 0xFF;
  EccGen3(main, false);
  s[n++] = ecc_gen[0];
  s[n++] = ecc_gen[1];
  s[n++] = ecc_gen[2];
  s[n++] = 0x00;
  s[n++] = 0x00;
  memcpy(spare, s, n < spareBytes ? n : spareBytes);
}

void LargeSpareWrite(uint8_t* spare, uint32_t spareBytes) {
  if (spareBytes > 5) spare[5] = 0xFE;
}

void WideSmallSpareWrite(uint8_t* spare, uint32_t spareBytes) {
  if (spareBytes > 5) spare[5] = 0xFE;
  if (spareBytes > 21) spare[21] = 0xFE;
}

void SectorPut(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, uint32_t k, const uint8_t* sector,
               const uint8_t* quarter) {
  if (sector != nullptr && kSectorBytes * (k + 1) <= mainBytes) {
    memcpy(page + kSectorBytes * k, sector, kSectorBytes);
  }
  const uint64_t q = uint64_t{mainBytes} + kQuarterBytes * k;
  if (quarter != nullptr && q + kQuarterBytes <= pageBytes) memcpy(page + q, quarter, kQuarterBytes);
}

void QuarterEccPut(uint8_t* page, uint32_t mainBytes, uint32_t pageBytes, uint32_t k) {
  const uint64_t q = uint64_t{mainBytes} + kQuarterBytes * k;
  if (kSectorBytes * (k + 1) > mainBytes || q + 11 > pageBytes) return;
  EccGen3(page + kSectorBytes * k, true);
  memcpy(page + q + 8, ecc_gen, 3);
}

void SwapWords(uint8_t* buf, uint32_t n) {
  plat::SwapBytePairs(buf, n);
}

Slot SmallSlot22(uint32_t special, uint32_t page, bool wideBus) {
  if (special != 2 && special != 4) return Slot::kBlank;
  const bool upcb = special == 2;
  if (!wideBus) {
    if (page < 2) return upcb ? Slot::kUpcb : Slot::kLpcb;
    if (page < 4) return upcb ? Slot::kBlank : Slot::kPartition;
    return upcb ? Slot::kUnlockedMap : Slot::kLockedMap;
  }
  if (page == 0) return upcb ? Slot::kUpcb : Slot::kLpcb;
  if (page == 1) return upcb ? Slot::kBlank : Slot::kPartition;
  if (page < 4) return upcb ? Slot::kUnlockedMap : Slot::kLockedMap;
  return Slot::kBlank;
}

}  // namespace gbbm
