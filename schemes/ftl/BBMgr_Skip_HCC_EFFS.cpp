// Scheme 166 "Skip HCC EFFS".
//
// Bad-block page (2,048-byte main area, little-endian values, 0xFF where
// nothing is written): signature 42 23 1A BB at 0, CRC at 4 over bytes
// 8-2047 (start 1, reflected 0x84088000, no final inversion), the list
// count (16 bits) at 8 and the listed blocks (16 bits each) from 10; spare
// bytes 4-7 the XOR code over the main area, computed after the CRC, and
// spare bytes 8-11 the tag 53 74 98 78.
#include "schemes/ftl/BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

#include "ecc/Crc32Effs.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_HCC_EFFS, 166, "Skip HCC EFFS", "BBMgr_Skip_HCC_EFFS");

namespace {

const char kFile[] = "BBMgr_Skip_HCC_EFFS";
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareUsed = 12;
constexpr uint32_t kListAt = 10;
// Entries that fit below the end of the main area.
constexpr uint32_t kMaxEntries = (kMainBytes - kListAt) / 2;
const unsigned char kSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
const unsigned char kTag[4] = {0x53, 0x74, 0x98, 0x78};

}  // namespace

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_page_bytes((mainarea_sz + spare_sz) * (data_width / 8u)),
      m_effs_page{nullptr, nullptr, nullptr, nullptr} {}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() {
  plat::DebugPrintf("BBMgr_Skip_HCC_EFFS: dtor\n");
  for (unsigned char*& page : m_effs_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
}

void BBMgr_Skip_HCC_EFFS::Initialize() {
  BadBlockMgr::Initialize();
  // The page format has a fixed 2,048-byte main area, needs 12 spare bytes
  // and room below byte 2048 for every list entry a DUT may have.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareUsed) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "EFFS bad block page needs a 2048 byte main area.");
    return;
  }
  if (m_blk_bad_max > kMaxEntries) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad block allowance exceeds the EFFS bad block page.");
    return;
  }
  for (unsigned char*& page : m_effs_page) {
    if (page == nullptr) page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_bytes));
    if (page == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of EFFS bad block page failed.");
      return;
    }
    memset(page, 0xFF, m_page_bytes);
  }
}

uint32_t BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(const unsigned char* main) {
  // Bit n of the main area taken as little-endian 32-bit words, bit 0
  // first, is bit n % 8 of byte n / 8.
  uint32_t code = 0;
  for (uint32_t i = 0; i < kMainBytes; ++i) {
    for (uint32_t b = 0; b < 8; ++b) {
      if ((main[i] >> b) & 1u) code ^= (8u * i + b + 1u) * 0xFFFFu;
    }
  }
  return code;
}

void BBMgr_Skip_HCC_EFFS::BuildPage(int dut) {
  unsigned char* page = m_effs_page[dut];
  if (page == nullptr) return;
  memset(page, 0xFF, m_page_bytes);
  memcpy(page, kSignature, 4);
  memcpy(page + kMainBytes + 8, kTag, 4);
  const uint32_t cnt = m_bad_blk_list[dut] != nullptr ? m_bad_blk_cnt[dut] : 0;
  plat::PutLE16(page + 8, static_cast<uint16_t>(cnt));
  for (uint32_t i = 0; i < cnt && i < kMaxEntries; ++i)
    plat::PutLE16(page + kListAt + 2 * i, static_cast<uint16_t>(m_bad_blk_list[dut][i].dwBadBlk));
  Crc32Effs::CalculateECC_Page63_CRC32(page + 4, page + 8, kMainBytes - 8);
  plat::PutLE32(page + kMainBytes + 4, CalculateECC_SpareArea(page));
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildPage(d);
  return stop;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  if (block == 0 && page + 1 == m_pages_per_blk) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_effs_page[d];
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}
