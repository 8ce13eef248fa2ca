// Scheme 148 "WSP NAND Training": a full-size image laid one to one over the
// user area, whose bad blocks are replaced upward from the start of a
// reserve of T blocks; the image's last two logical blocks go to the two
// highest good blocks of each socket. In those two blocks page 0 carries the
// next free reserve block (bytes 12-13, low byte first), page 3 a bit mask of
// the user area's good blocks and pages 4 onward the list of bad user-area
// blocks; pages of more than 512 bus words get an 11 + 11 bit parity code per
// 256-byte chunk in the spare area.
#include "schemes/replace/BBMgr_MTK_WSP.h"

#include <cstdio>
#include <cstring>

#include "ecc/LineColumnParity.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_MTK_WSP, 148, "WSP NAND Training", "BBMgr_MTK_WSP");

namespace {

const char kFile[] = "BBMgr_MTK_WSP";

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kChunkBytes = 256;
constexpr uint32_t kCodedChunks = 8;
constexpr uint32_t kFirstListPage = 4;

// The parity of the chunk's 2048 bit positions p = 8 x byte index + bit
// number whose bit of value n (a single bit) is set (want true) or clear:
// a column parity for the three bit-number bits, a line parity above.
uint32_t ChunkParity(const LineColumnParity& code, uint32_t n, bool want) {
  // A bit no position has: none of them (want) or all of them.
  if (n == 0 || n >= kChunkBytes * 8) return want ? 0 : code.Parity();
  const int bit = __builtin_ctz(n);
  const int half = want ? 1 : 0;
  return bit < 3 ? code.CP(2 * bit + half) : code.LP(2 * (bit - 3) + half);
}

LineColumnParity ChunkCode(const unsigned char* chunk) {
  return LineColumnParity::Of(chunk, kChunkBytes, 8);
}

}  // namespace

BBMgr_MTK_WSP::BBMgr_MTK_WSP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgr_MTK_WSP::ctor\n");
}

void BBMgr_MTK_WSP::Initialize() {
  SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
  SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
  plat::DebugPrintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
  plat::DebugPrintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));

  // A reserve larger than the device would wrap its start below block 0 and
  // size the lists from a huge allowance: refused before anything is taken.
  if (uint64_t{m_usBBTSize} + 2 > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "RBA area exceeds device size.");
    return;
  }
  // Nor may a mask larger than its page size the buffers first (gigabytes).
  if (m_usBitMaskSize > m_mainarea_sz * m_dev_word_size) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bit Mask Table Size does not fit the user area or page");
    return;
  }
  m_usRBASize = m_usBBTSize + 2;
  m_usRBAStart = m_dev_blocks - m_usRBASize;
  m_usUBAStart = 0;
  m_blk_bad_max = m_usBBTSize;

  BadBlockMgr::Initialize();
  m_PageBytes = m_page_sz_bytes;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_BBTList_p[d];
    delete[] m_BitMask_p[d];
    delete[] m_PageBuf_p[d];
    m_BBTList_p[d] = new unsigned char[m_usBBTSize + 1];
    m_BitMask_p[d] = new unsigned char[m_usBitMaskSize + 1];
    m_PageBuf_p[d] = new unsigned char[m_PageBytes];
    memset(m_BBTList_p[d], 0xFF, m_usBBTSize + 1);
    memset(m_BitMask_p[d], 0xFF, m_usBitMaskSize + 1);
    memset(m_PageBuf_p[d], 0xFF, m_PageBytes);
  }

  if (m_img_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  if (m_usUBAStart >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA area exceeds device size.");
    return;
  }
  if (uint64_t{m_usRBAStart} + m_usRBASize > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "RBA area exceeds device size.");
    return;
  }
  if (m_usRBAStart + m_usRBASize != m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "RBA area is not at the end of the device");
    return;
  }
  if (m_usRBAStart <= m_usUBAStart && m_usUBAStart <= m_usRBAStart + m_usRBASize) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA start block is in RBA area.");
    return;
  }
  // The two table blocks are the image's last two blocks: a shorter image
  // would never bring them, and its user blocks would overlap the reserve.
  if (m_img_blocks != m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks differ from device blks");
    return;
  }
  // The mask must hold a bit for every user block and fit its page; the
  // list pages must fit the table block.
  const uint32_t mainBytes = m_mainarea_sz * m_dev_word_size;
  if (uint64_t{m_usBitMaskSize} * 8 < m_usRBAStart || m_usBitMaskSize > mainBytes) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bit Mask Table Size does not fit the user area or page");
    return;
  }
  if (uint64_t{kFirstListPage} + ListPages() > m_pages_per_blk) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad Block Table Size exceeds the table block");
    return;
  }

  m_usUserBlks = m_img_blocks - m_usRBASize;

  for (uint32_t b = m_usRBAStart; b + 2 < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableSet(1, m_dev_blocks - 2, 1);
  m_api_p->SectorEnableSet(1, m_dev_blocks - 1, 1);
  m_api_p->SectorEnableCommit();
}

uint32_t BBMgr_MTK_WSP::ListPages() const {
  const uint32_t half = m_mainarea_sz * m_dev_word_size / 2;
  if (half == 0) return m_usBBTSize == 0 ? 0 : kNone;
  return (m_usBBTSize + half - 1) / half;
}

bool BBMgr_MTK_WSP::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

void BBMgr_MTK_WSP::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical >= NumBlocksProgGet()) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  if (logical >= m_usUserBlks) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (logical == m_dev_blocks - 1) {
        physical[d] = m_TableBlk[d][0];
      } else if (logical == m_dev_blocks - 2) {
        physical[d] = m_TableBlk[d][1];
      } else {
        // A reserve block (never programmed) stands for itself.
        physical[d] = logical;
      }
    }
    return;
  }
  uint32_t b = logical + m_usUBAStart;
  if (m_usUBAStart <= m_usRBAStart && m_usRBAStart <= b) b += m_usRBASize;
  if (b >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "effective block number exceeds device size");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = b;
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[d]; ++i) {
      if (list[i].dwBadBlk == b) {
        physical[d] = list[i].dwInfo;
        break;
      }
    }
  }
}

uint32_t BBMgr_MTK_WSP::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_MTK_WSP::NumBlocksReadGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_MTK_WSP::NumWordsProgPerPageGet(uint32_t /*block*/, uint32_t /*page*/) {
  return m_mainarea_sz + m_spare_sz;
}

uint32_t BBMgr_MTK_WSP::NumWordsReadPerPageGet(uint32_t /*block*/, uint32_t /*page*/) {
  return m_mainarea_sz + m_spare_sz;
}

void BBMgr_MTK_WSP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  mode = DATA_MODE_COMMON;
  if (block < m_usUserBlks) {
    BasePageDataGet(block, page, mode, data, info);
    return;
  }
  if (block + 2 < m_dev_blocks) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }

  BasePageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  const uint32_t listPages = ListPages();
  const bool listPage = page >= kFirstListPage && page - kFirstListPage < listPages;
  if (page != 0 && page != 3 && !listPage) return;

  if (page == 3) plat::DebugPrintf("Make BitMaskTable : blk = %d, page = %d\n", int(block), int(page));
  if (listPage) plat::DebugPrintf("Make BadBlkTable : blk = %d, page = %d\n", int(block), int(page));

  const uint32_t mainBytes = m_mainarea_sz * m_dev_word_size;
  const uint32_t half = mainBytes / 2;
  const unsigned char* image = data[0];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* buf = m_PageBuf_p[d];
    memset(buf, 0xFF, m_PageBytes);
    memcpy(buf, image, m_PageBytes);
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_PageBytes);
    if (page == 0) {
      plat::PutLE16(buf + 12, static_cast<uint16_t>(m_usNextFreeBlk[d]));
    } else if (page == 3) {
      memcpy(buf, m_BitMask_p[d], m_usBitMaskSize);
    } else {
      const uint32_t at = (page - kFirstListPage) * half;
      const uint32_t left = m_usBBTSize - at;
      memcpy(buf, m_BBTList_p[d] + at, left < half ? left : half);
    }
    if (m_mainarea_sz > 512) UpdateECCLargeBlk(buf, buf + mainBytes);
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_PageBytes);
    data[d] = buf;
  }
  mode = DATA_MODE_PER_DUT;
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return CalculateReplacementBlks();
}

void BBMgr_MTK_WSP::NewImageDataNotify() {}

bool BBMgr_MTK_WSP::CalculateReplacementBlks() {
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    BadBlkTable* list = m_bad_blk_list[d];
    memset(m_BitMask_p[d], 0xFF, m_usBitMaskSize);

    uint32_t c = m_dev_blocks - 1;
    while (c > 0 && Listed(d, c)) --c;
    m_TableBlk[d][0] = c;
    if (c > 0) --c;
    while (c > 0 && Listed(d, c)) --c;
    m_TableBlk[d][1] = c;

    m_usNextFreeBlk[d] = m_usRBAStart;
    uint32_t userListed = 0;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = list[i].dwBadBlk;
      if (b >= m_usRBAStart) {
        list[i].dwInfo = b;
        continue;
      }
      uint32_t r = m_usNextFreeBlk[d];
      while (Listed(d, r)) ++r;
      m_BitMask_p[d][b / 8] &= static_cast<unsigned char>(~(1u << (b % 8)));
      list[i].dwInfo = r;
      m_usNextFreeBlk[d] = r + 1;
      ++userListed;
    }

    // The list holds T bytes, two per entry: more listed user blocks than
    // fit are an overflow as much as replacements reaching the tables.
    if (m_usNextFreeBlk[d] - 1 >= m_TableBlk[d][1] || uint64_t{userListed} * 2 > m_usBBTSize) {
      char msg[96];
      snprintf(msg, sizeof msg, "Bad block Table overflow : %d bad blocks on DUT%d \n",
               static_cast<int>(m_bad_blk_cnt[d]), d + 1);
      if (DutUnusable(d, msg)) stop = true;
      continue;
    }

    memset(m_BBTList_p[d], 0xFF, m_usBBTSize);
    uint32_t at = 0;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = list[i].dwBadBlk;
      if (b >= m_usRBAStart) continue;
      plat::PutLE16(m_BBTList_p[d] + at, static_cast<uint16_t>(b));
      at += 2;
    }
  }
  return stop;
}

void BBMgr_MTK_WSP::UpdateECCLargeBlk(const unsigned char* main, unsigned char* spare) {
  const uint32_t mainBytes = m_mainarea_sz * m_dev_word_size;
  const uint32_t spareBytes = m_spare_sz * m_dev_word_size;
  uint32_t chunks = mainBytes / kChunkBytes;
  if (chunks > kCodedChunks) chunks = kCodedChunks;
  for (uint32_t j = 0; j < chunks; ++j) {
    const uint32_t at = 16 * (j / 2) + 8 + 4 * (j % 2);
    if (at + 4 > spareBytes) break;
    const unsigned char* chunk = main + kChunkBytes * j;
    const LineColumnParity code = ChunkCode(chunk);
    uint32_t odd = 0;
    uint32_t even = 0;
    for (uint32_t i = 0; i < 11; ++i) {
      odd |= ChunkParity(code, 1u << i, true) << i;
      even |= ChunkParity(code, 1u << i, false) << i;
    }
    plat::PutLE16(spare + at, static_cast<uint16_t>(odd));
    plat::PutLE16(spare + at + 2, static_cast<uint16_t>(even));
  }
}

uint32_t BBMgr_MTK_WSP::calculate_ecc1(const unsigned char* chunk, uint32_t n) {
  return ChunkParity(ChunkCode(chunk), n, true);
}

uint32_t BBMgr_MTK_WSP::calculate_ecc2(const unsigned char* chunk, uint32_t n) {
  return ChunkParity(ChunkCode(chunk), n, false);
}

uint32_t BBMgr_MTK_WSP::SwapEndian(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint16_t BBMgr_MTK_WSP::SwapWord(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

void BBMgr_MTK_WSP::SwapEndianBuff(unsigned char* buffer, uint32_t bytes) {
  plat::SwapBytePairs(buffer, bytes);
}

BBMgr_MTK_WSP::~BBMgr_MTK_WSP() {
  plat::DebugPrintf("BBMgr_MTK_WSP: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_BBTList_p[d];
    delete[] m_BitMask_p[d];
    delete[] m_PageBuf_p[d];
    m_BBTList_p[d] = nullptr;
    m_BitMask_p[d] = nullptr;
    m_PageBuf_p[d] = nullptr;
  }
}
