// Scheme 261 "Skip ECC BL".
//
// Boot page of DUT d: the image page with bytes 8..39 replaced by the low
// bytes of the DUT's physical blocks of logical blocks 1 to 32 (0xFF for a
// block outside every partition), then for each 256-byte piece j of the
// main area the code bytes ~LP7..~LP0, ~LP15..~LP8, ~CP5..~CP0 1 1 and 0xFF
// at main + 4j; the rest of the spare area is 0xFF. The code covers the
// page with the table in it. The pieces follow the main area's size in
// bytes (eight for 2048 bytes) and never run past the spare area.
#include "schemes/partition/BBMgr_Skip_ECC_BL.h"

#include <cstring>

#include "ecc/Hamming256.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_Skip_ECC_BL, 261, "Skip ECC BL", "BBMgr_Skip_ECC_BL");

namespace {

const char kFile[] = "BBMgr_Skip_ECC_BL";
constexpr uint32_t kPieceBytes = 256;
constexpr uint32_t kCodeStride = 4;
// Room for entry 5 and the end code behind it.
constexpr uint32_t kMarkTableMin = 7;

}  // namespace

BBMgr_Skip_ECC_BL::BBMgr_Skip_ECC_BL(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_bl_table_p{nullptr, nullptr, nullptr, nullptr},
      m_bl_page_p{nullptr, nullptr, nullptr, nullptr},
      m_part_gap{} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on SKT %d \n";
}

BBMgr_Skip_ECC_BL::~BBMgr_Skip_ECC_BL() {
  plat::DebugPrintf("BBMgr_Skip_ECC_BL: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bl_table_p[d] != nullptr) m_api_p->MemFree(m_bl_table_p[d]);
    m_bl_table_p[d] = nullptr;
    if (m_bl_page_p[d] != nullptr) m_api_p->MemFree(m_bl_page_p[d]);
    m_bl_page_p[d] = nullptr;
  }
}

void BBMgr_Skip_ECC_BL::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p == nullptr) {
    const uint32_t entries = m_spare_sz_bytes < kMarkTableMin ? kMarkTableMin : m_spare_sz_bytes;
    partmap::BuildMarkTable(*this, m_special_bbmark_p, entries, kFile);
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bl_table_p[d] == nullptr) {
      m_bl_table_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(kTableBytes));
      if (m_bl_table_p[d] != nullptr) memset(m_bl_table_p[d], 0xFF, kTableBytes);
    }
    if (m_bl_page_p[d] == nullptr) {
      m_bl_page_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes + 100));
      if (m_bl_page_p[d] != nullptr) memset(m_bl_page_p[d], 0xFF, m_pagebuf_sz_bytes + 100);
    }
    // The boot page cannot be built without its buffers.
    if (m_bl_table_p[d] == nullptr || m_bl_page_p[d] == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, "Allocation of boot page buffers failed.");
      return;
    }
  }
}

int BBMgr_Skip_ECC_BL::mapblock() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_bl_table_p[d] == nullptr) continue;
    for (uint32_t i = 0; i + 1 < kTableBytes; ++i)
      m_bl_table_p[d][i] = static_cast<unsigned char>(partmap::MapEntry(*this, m_blk_map, d, i + 1) & 0xFF);
  }
  return 1;
}

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  mapblock();
  return stop;
}

void BBMgr_Skip_ECC_BL::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                    ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
  if (block != 0 || page != 0) return;

  // The image page; DUTs the unmapped rule left out stay left out.
  const unsigned char* image = nullptr;
  for (int d = 0; d < MAX_SOCKET_NUM && image == nullptr; ++d) image = data[d];
  if (image == nullptr) return;
  const bool perDut = mode == DATA_MODE_PER_DUT;
  const uint32_t main = m_mainarea_sz_bytes;
  uint32_t pieces = main / kPieceBytes;
  if (pieces * kCodeStride > m_spare_sz_bytes) pieces = m_spare_sz_bytes / kCodeStride;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (perDut && data[d] == nullptr) continue;
    unsigned char* buf = m_bl_page_p[d];
    memset(buf, 0xFF, m_pagebuf_sz_bytes);
    memcpy(buf, image, main);
    memcpy(buf + kTableOffset, m_bl_table_p[d], kTableOnPage);
    for (uint32_t j = 0; j < pieces; ++j) {
      unsigned char* code = buf + main + kCodeStride * j;
      uint8_t e0 = 0, e1 = 0, e2 = 0;
      SmartMediaEcc21(buf + kPieceBytes * j, &e0, &e1, &e2);
      code[0] = e1;
      code[1] = e0;
      code[2] = e2;
    }
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (!perDut || data[d] != nullptr) data[d] = m_bl_page_p[d];
  }
  mode = DATA_MODE_PER_DUT;
}

int BBMgr_Skip_ECC_BL::HasSpecialBBmark() {
  return 0;
}

unsigned short* BBMgr_Skip_ECC_BL::GetSpecialBBmark() {
  return nullptr;
}
