#include "schemes/soc/LinuxBbtPage.h"

#include <cstring>

#include "ecc/RsM9.h"

namespace linbbt {

const char kPrimarySignature[4] = {'B', 'b', 't', '0'};
const char kMirrorSignature[4] = {'1', 't', 'b', 'B'};

void MarkBad(uint8_t* table, uint32_t tableBytes, uint32_t (*offset)(uint32_t),
             const BadBlockMgr::BadBlkTable* list, uint32_t count) {
  if (list == nullptr) return;
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t b = list[j].dwBadBlk;
    if (b / 4 >= tableBytes) continue;
    table[offset(b / 4)] &= static_cast<uint8_t>(~(3u << (2 * (b % 4))));
  }
}

void InsertSectorEcc(uint8_t* page, uint32_t pageBytes) {
  for (uint32_t s = 0; s < kSectors && (s + 1) * kSectorBytes <= pageBytes; ++s) {
    uint8_t* sector = page + s * kSectorBytes;
    calc_ecc(sector, sector + kSectorData);
  }
}

void BuildPage(uint8_t* page, uint32_t pageBytes, const char signature[4], bool swapSignature,
               const BadBlockMgr::BadBlkTable* list, uint32_t count) {
  memset(page, 0xFF, pageBytes);
  if (pageBytes < kSectorData + 7) return;
  uint8_t* spare = page + kSectorData;
  memcpy(spare, signature, 4);
  spare[4] = kVersion;
  spare[5] = 0xFF;
  spare[6] = 0xFF;
  if (swapSignature) {
    for (int i = 0; i < 6; i += 2) {
      const uint8_t t = spare[i];
      spare[i] = spare[i + 1];
      spare[i + 1] = t;
    }
  }
  // Only whole sectors of the page carry table bytes.
  uint32_t sectors = pageBytes / kSectorBytes;
  if (sectors > kSectors) sectors = kSectors;
  MarkBad(page, sectors * kSectorData, TableByteOffset, list, count);
  InsertSectorEcc(page, pageBytes);
}

}  // namespace linbbt
