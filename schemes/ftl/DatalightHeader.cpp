// The "dBBM5.00" header: header blocks, replacements, fields and CRC.
#include "schemes/ftl/DatalightHeader.h"

#include <cstdio>
#include <cstring>

#include "ecc/Crc32Table.h"
#include "ecc/Hamming512.h"
#include "platform/ByteOrder.h"

namespace dlhdr {

// Chooses blocks in the reserve at the top of the device and writes the "dBBM5.00" header that
// records them. HighestUnlisted serves to find the two header blocks; ReplacementsAssign then
// works around them and stores its choices in dwInfo, which Build turns into header entries, so it
// has to run before Build. The remaining functions place the sector codes in the spare area and
// read the setting for their position.
int64_t HighestUnlisted(const BadBlockMgr::BadBlkTable* list, uint32_t n, int64_t start) {
  int64_t c = start;
  bool moved = true;
  while (moved && c >= 0) {
    moved = false;
    for (uint32_t i = 0; i < n; ++i) {
      if (int64_t{list[i].dwBadBlk} == c) {
        --c;
        moved = true;
      }
    }
  }
  return c;
}

bool ReplacementsAssign(BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t devBlocks, uint32_t reserve,
                        uint32_t headerBlk, uint32_t nextBlk) {
  // Signed 64-bit arithmetic lets a candidate fall to -1 without wrapping, and kNoBlock as a
  // header block can never equal one.
  const int64_t rba = int64_t{devBlocks} - reserve;
  int64_t prev = devBlocks;
  bool short_of_blocks = false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t b = list[i].dwBadBlk;
    if (int64_t{b} > rba) {
      // Its own number as dwInfo makes Build write that number into the block's own entry.
      list[i].dwInfo = b;
      continue;
    }
    int64_t c = prev - 1;
    // Passes repeat until one moves nothing, because a step down past a listed block may land on a
    // header block, or the reverse. With 1024 blocks, header blocks 1023 and 1022 and 1021 listed,
    // the first replacement is 1020.
    for (bool matched = true; matched && c >= 0;) {
      matched = false;
      if (c == nextBlk || c == headerBlk) {
        --c;
        matched = true;
      }
      for (uint32_t j = n; j-- > 0;) {
        if (int64_t{list[j].dwBadBlk} == c) {
          --c;
          matched = true;
        }
      }
    }
    if (c < rba) {
      list[i].dwInfo = kNoBlock;
      short_of_blocks = true;
      continue;
    }
    list[i].dwInfo = static_cast<uint32_t>(c);
    // The next search starts below this block, so no replacement is given out twice.
    prev = c;
  }
  return short_of_blocks;
}

uint32_t Crc32(const uint8_t* data, uint32_t n) {
  return Crc32Table::crc32(0xFFFFFFFFu, data, n) ^ 0xFFFFFFFFu;
}

void Build(uint8_t* buf, const Fields& f, const BadBlockMgr::BadBlkTable* list, uint32_t n,
           uint32_t headerBlk, uint32_t nextBlk) {
  const uint32_t len = Length(f.areaBlocks);
  memset(buf, 0xFF, len);
  memcpy(buf, "dBBM5.00", 8);
  plat::PutLE32(buf + 8, f.serial);
  plat::PutLE32(buf + 12, 12);
  plat::PutLE16(buf + 16, static_cast<uint16_t>(f.pagesPerBlk));
  // Ends as the smallest shift, at least 1, whose power of two reaches mainBytes: 2048 gives 11.
  uint8_t shift = 1;
  while (shift < 31 && (1u << shift) < f.mainBytes) ++shift;
  buf[18] = shift;
  buf[19] = 0;
  plat::PutLE16(buf + 20, static_cast<uint16_t>(f.areaBlocks));
  plat::PutLE16(buf + 22, 0);
  plat::PutLE32(buf + 24, f.devBlocks - f.areaBlocks);
  plat::PutLE32(buf + 28, f.areaBlocks);
  plat::PutLE32(buf + 32, 1);
  buf[36] = static_cast<uint8_t>(nextBlk);
  buf[37] = static_cast<uint8_t>(nextBlk >> 8);
  buf[38] = static_cast<uint8_t>(nextBlk >> 16);
  buf[39] = 0;
  plat::PutLE32(buf + 40, 0);

  // Entry of block b at 44 + 4 * (B - b); only the top A blocks have one.
  auto put = [&](uint32_t block, uint32_t value) {
    // For 1024 blocks and A = 26, block 1023 lands at byte 48 and block 998 at byte 148, the last
    // word of the 152. This check also drops a header block that is kNoBlock.
    if (block >= f.devBlocks || f.devBlocks - block > f.areaBlocks) return;
    plat::PutLE32(buf + 44 + 4 * (f.devBlocks - block), value);
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (list[i].dwInfo == kNoBlock) continue;
    // The entry sits at the replacement and names the bad block it stands for. The mask keeps bits
    // 28-31 clear for the mark of the header blocks.
    put(list[i].dwInfo, list[i].dwBadBlk & 0x0FFFFFFFu);
  }
  put(headerBlk, (headerBlk & 0x0FFFFFFFu) | 0x10000000u);
  put(nextBlk, (nextBlk & 0x0FFFFFFFu) | 0x10000000u);

  // The CRC covers its own field as zero, so anyone checking it must zero these four bytes first.
  // Any later change to buf makes it stale.
  plat::PutLE32(buf + 44, 0);
  plat::PutLE32(buf + 44, Crc32(buf, len));
}

}  // namespace dlhdr

namespace dlhdr {

void SectorCodesPut(const unsigned char* main, uint32_t mainBytes, unsigned char* spare, uint32_t spareBytes,
                    uint32_t eccPos) {
  for (uint32_t s = 0; s < mainBytes / 512; ++s) {
    const uint32_t e = ~NANDCalcSwEcc(main + 512 * s, 512);
    for (uint32_t i = 0; i < 3; ++i) {
      // With eccPos 40, sector 2 uses spare bytes 46 to 48.
      const uint64_t at = uint64_t{eccPos} + 3 * s + i;
      if (at < spareBytes) spare[at] = static_cast<unsigned char>(e >> (8 * i));
    }
  }
}

uint16_t EccStoreFromGet(FlashProgAPI* api, uint32_t spareBytes, uint32_t mainBytes, uint16_t pos) {
  // A 2048-byte page with 64 spare bytes gives 64 - 12 = 52, so 0 to 51 are accepted. The sum is
  // signed because a small spare area makes it negative, and then every setting is refused.
  const int64_t limit = int64_t{spareBytes} - 3 * int64_t{mainBytes / 512};
  uint32_t v = 0;
  if (!api->SFValueGet("ECC store from", &v)) return pos;
  if (int64_t{v} < limit) return static_cast<uint16_t>(v);
  char line[128];
  snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
           static_cast<int>(v), static_cast<int>(limit - 1));
  api->EvtLogWrite(line);
  return pos;
}

}  // namespace dlhdr
