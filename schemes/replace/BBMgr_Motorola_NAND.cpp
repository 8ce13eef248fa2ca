// Scheme 174 "Motorola NAND": the image one to one over the user area, bad
// user blocks replaced by good blocks counted upward from just below a
// reserve of m_blk_bad_max blocks at the top of the device. The image
// area's last five logical blocks go to the five highest good blocks of each
// socket: an NFI block and two BBT blocks with the bad-block table (two bits
// per block) and two BBM blocks with the block map (one 16-bit replacement
// index per block). Table pages carry a 3-byte line/column code per 512
// main bytes in the spare area; page 0 of each table block its four-byte
// marker at the end of the page.
#include "schemes/replace/BBMgr_Motorola_NAND.h"

#include <cstring>
#include <new>

#include "ecc/LineColumnParity.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Motorola_NAND, 174, "Motorola NAND", "BBMgr_Motorola_NAND");

namespace {

const char kFile[] = "BBMgr_Motorola_NAND";

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kTableBlocks = 5;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kCodeSpareOffset = 40;
constexpr uint32_t kMaxDevBlocks = 8192;

}  // namespace

const char BBMgr_Motorola_NAND::NFI_MARKER[5] = "fN0i";
const char BBMgr_Motorola_NAND::BBT0_MARKER[5] = "bB0t";
const char BBMgr_Motorola_NAND::BBT1_MARKER[5] = "t1Bb";
const char BBMgr_Motorola_NAND::BBM0_MARKER[5] = "bB0m";
const char BBMgr_Motorola_NAND::BBM1_MARKER[5] = "m1Bb";

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_MarkerLen(4),
      m_TopUserBlk(dev_blocks - blk_bad_max - 1) {}

void BBMgr_Motorola_NAND::Initialize() {
  BadBlockMgr::Initialize();

  const uint32_t mainBytes = m_mainarea_sz_bytes;
  m_BBTPages = mainBytes == 0 ? 0 : (m_dev_blocks + 4 * mainBytes - 1) / (4 * mainBytes);
  // Enough pages for every block's entry (a truncating division would leave
  // the last blocks' entries outside the buffer), plus the target's extra
  // page for large pages.
  m_BBMPages =
      mainBytes == 0 ? 0 : static_cast<uint32_t>((2 * uint64_t{m_dev_blocks} + mainBytes - 1) / mainBytes);
  if (m_BBMPages < 1024 && m_mainarea_sz > 512) ++m_BBMPages;

  const uint32_t page = m_page_sz_bytes;
  if (m_BlankPage_p == nullptr) {
    m_BlankPage_p = new (std::nothrow) unsigned char[page];
    if (m_BlankPage_p == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Unable to allocate Blank Page memory");
      return;
    }
  }
  memset(m_BlankPage_p, 0xFF, page);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_BBM_p[d] == nullptr) {
      m_BBM_p[d] = new (std::nothrow) unsigned char[size_t{m_BBMPages} * page + 1];
      if (m_BBM_p[d] == nullptr) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Unable to allocate BBM table memory");
        return;
      }
    }
    if (m_BBT_p[d] == nullptr) {
      m_BBT_p[d] = new (std::nothrow) unsigned char[size_t{m_BBTPages} * page + 1];
      if (m_BBT_p[d] == nullptr) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Unable to allocate BBT table memory");
        return;
      }
    }
  }

  if (m_img_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  // The five table blocks must sit inside the image area, and a shorter
  // image must end below the first replacement block, so that its blocks
  // from L on (placed one to one) never meet a replacement.
  const uint64_t x = m_blk_bad_max;
  if (m_img_blocks < x + kTableBlocks ||
      (m_img_blocks != m_dev_blocks && uint64_t{m_img_blocks} + x + kTableBlocks > m_dev_blocks)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks do not fit the table layout");
    return;
  }

  while (m_SpecialMark_p == nullptr) {
    m_SpecialMark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * sizeof(unsigned short)));
    if (m_SpecialMark_p == nullptr) break;
    for (uint32_t i = 0; i < kMarkEntries; ++i) m_SpecialMark_p[i] = MARKCODE_SKIP;
    m_SpecialMark_p[kMarkEntries - 1] = MARKCODE_END;
    uint32_t valid = 0, offset = 0, masks = 0;
    m_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    // The offset names an entry of the table, never its end code or beyond.
    if (valid != 0 && offset >= kMarkEntries - 1) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad Block Marker Offset out of range");
      return;
    }
    if (m_data_width == 8) {
      m_SpecialMark_p[0] = MARKCODE_GOOD_IF_LOW_BYTE_FF;
      if (m_mainarea_sz == 512) m_SpecialMark_p[5] = MARKCODE_GOOD_IF_LOW_BYTE_FF;
      if (valid != 0) m_SpecialMark_p[offset] = MARKCODE_GOOD_IF_LOW_BYTE_FF;
    } else if (m_data_width == 16) {
      m_SpecialMark_p[0] = MARKCODE_GOOD_IF_WORD_FF;
      if (m_mainarea_sz == 256) m_SpecialMark_p[5] = MARKCODE_GOOD_IF_WORD_FF;
      if (valid != 0) {
        m_SpecialMark_p[offset] = MARKCODE_GOOD_IF_WORD_FF;
        unsigned short code = 0;
        if (masks == 1) code = MARKCODE_GOOD_IF_LOW_BYTE_FF;
        if (masks == 2) code = MARKCODE_GOOD_IF_FIRST_BYTE_FF;
        if (code != 0) {
          m_SpecialMark_p[offset] = code;
          m_SpecialMark_p[0] = code;
          if (m_mainarea_sz == 256) m_SpecialMark_p[5] = code;
        }
      }
    } else {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
      return;
    }
  }
}

bool BBMgr_Motorola_NAND::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

uint32_t BBMgr_Motorola_NAND::HighGoodBlock(int dut, uint32_t k) const {
  uint32_t found = 0;
  for (uint32_t b = m_dev_blocks; b-- > 0;) {
    if (Listed(dut, b)) continue;
    if (found++ == k) return b;
  }
  return kNone;
}

void BBMgr_Motorola_NAND::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t tables = TableStart();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (logical >= tables && logical < tables + kTableBlocks) {
      physical[d] = HighGoodBlock(d, logical - tables);
      continue;
    }
    // User blocks, and the blocks after the tables of a shorter image.
    physical[d] = logical;
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[d]; ++i) {
      if (list[i].dwBadBlk == logical) {
        physical[d] = list[i].dwInfo;
        break;
      }
    }
  }
}

uint32_t BBMgr_Motorola_NAND::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_Motorola_NAND::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Motorola_NAND::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  const uint32_t tables = TableStart();
  if (block < tables || block >= tables + kTableBlocks) {
    BasePageDataGet(block, page, mode, data, info);
    return;
  }
  if (page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  const uint32_t k = block - tables;
  const bool bbt = k < 3;
  const uint32_t pages = bbt ? m_BBTPages : m_BBMPages;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (page >= pages) {
      data[d] = m_BlankPage_p;
      continue;
    }
    unsigned char* p = (bbt ? m_BBT_p[d] : m_BBM_p[d]) + size_t{page} * m_page_sz_bytes;
    AddSpareCode(p);
    if (page == 0) InsertTableMarker(k, p);
    data[d] = p;
  }
}

void BBMgr_Motorola_NAND::AddSpareCode(unsigned char* page) {
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  const uint32_t spareBytes = m_spare_sz_bytes;
  unsigned char* spare = page + mainBytes;
  const uint32_t sectors = mainBytes / kSectorBytes;
  // Code bytes that would lie past the spare area are left out.
  auto put = [&](uint32_t at, unsigned char v) {
    if (at < spareBytes) spare[at] = v;
  };
  if (m_dev_word_size == 1) {
    for (uint32_t s = 0; s < sectors; ++s) {
      unsigned char e[3];
      ECC_Hamming_3BYTE(page + kSectorBytes * s, e, 1);
      for (uint32_t i = 0; i < 3; ++i) put(kCodeSpareOffset + 3 * s + i, e[i]);
    }
    return;
  }
  for (uint32_t k = 0; 2 * k < sectors; ++k) {
    unsigned char e[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ECC_Hamming_3BYTE(page + kSectorBytes * 2 * k, e, 2);
    if (2 * k + 1 < sectors) ECC_Hamming_3BYTE(page + kSectorBytes * (2 * k + 1), e + 3, 2);
    for (uint32_t i = 0; i < 6; ++i) put(kCodeSpareOffset + 6 * k + i, e[i ^ 1]);
  }
}

void BBMgr_Motorola_NAND::InsertTableMarker(uint32_t tableIndex, unsigned char* page) {
  static const char* const kMarkers[kTableBlocks] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER,
                                                     BBM1_MARKER};
  if (tableIndex >= kTableBlocks || m_page_sz_bytes < m_MarkerLen) return;
  memcpy(page + m_page_sz_bytes - m_MarkerLen, kMarkers[tableIndex], m_MarkerLen);
  if (m_spare_sz_bytes > 1) page[m_mainarea_sz_bytes + 1] = 0x00;
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) {
    const uint32_t tables = TableStart();
    for (uint32_t b = tables; b < tables + kTableBlocks; ++b) m_api_p->SectorEnableSet(1, b, 1);
    for (uint32_t b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
      m_api_p->SectorEnableSet(0, b, 1);
      m_api_p->SectorEnableSet(1, b, 0);
    }
    MapTableGenerate();
  }
  m_api_p->SectorEnableCommit();
  return stop;
}

void BBMgr_Motorola_NAND::MapTableGenerate() {
  // Either table must fit one block as well.
  if (m_dev_blocks > kMaxDevBlocks || m_BBMPages > m_pages_per_blk || m_BBTPages > m_pages_per_blk) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "BBM table is larger than one block");
    return;
  }
  const uint32_t lastReplaced = ReplaceBase() - 1;  // D - X - 6
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_BBM_p[d], 0xFF, size_t{m_BBMPages} * m_page_sz_bytes);
    memset(m_BBT_p[d], 0xFF, size_t{m_BBTPages} * m_page_sz_bytes);
    BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t j = 0; j < m_bad_blk_cnt[d]; ++j) {
      const uint32_t e = list[j].dwBadBlk;
      UPDATE_BBT(e, m_BBT_p[d]);
      if (e <= lastReplaced) {
        const uint32_t r = FindReplacement(e, j, d);
        list[j].dwInfo = r;
        UPDATE_BBM(e, m_BBM_p[d], r);
      }
    }
  }
}

uint32_t BBMgr_Motorola_NAND::FindReplacement(uint32_t /*block*/, uint32_t index, int dut) {
  uint32_t seen = 0;
  for (uint32_t c = ReplaceBase(); c < m_dev_blocks; ++c) {
    if (Listed(dut, c)) continue;
    if (seen++ == index) return c;
  }
  ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: replacement beyond the device");
  return kNone;
}

void BBMgr_Motorola_NAND::UPDATE_BBT(uint32_t block, unsigned char* bbt) {
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  const uint32_t page = block / (4 * mainBytes);
  if (page >= m_BBTPages) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad BBT table");
    return;
  }
  unsigned char* p = bbt + size_t{page} * m_page_sz_bytes;
  if (m_dev_word_size == 1) {
    p[(block / 4) % mainBytes] &= static_cast<unsigned char>(~(3u << (2 * (block % 4))));
    return;
  }
  const uint32_t word = (block / 8) % (mainBytes / 2);
  const uint16_t v = plat::BusWord(p, word);
  plat::BusWordPut(p, word, static_cast<uint16_t>(v & ~(3u << (2 * (block % 8)))));
}

void BBMgr_Motorola_NAND::UPDATE_BBM(uint32_t block, unsigned char* bbm, uint32_t replacement) {
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  const uint32_t page = block / (mainBytes / 2);
  if (page >= m_BBMPages) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: block outside the BBM");
    return;
  }
  unsigned char* p = bbm + size_t{page} * m_page_sz_bytes + (2 * block) % mainBytes;
  const uint16_t index = static_cast<uint16_t>(replacement - ReplaceBase());
  if (m_dev_word_size == 1) {
    plat::PutLE16(p, index);
  } else {
    plat::PutBE16(p, index);
  }
}

void BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(const unsigned char* data, unsigned char* ecc, int type) {
  // The word code is the byte code of the words' bytes laid low byte first:
  // bit number bits 0..2 are the byte's column bits, bit 3 (high byte) is
  // byte index bit 0, and word index bit a is byte index bit a + 1.
  unsigned char lowFirst[kSectorBytes];
  const unsigned char* bytes = data;
  if (type != 1) {
    memcpy(lowFirst, data, kSectorBytes);
    plat::SwapBytePairs(lowFirst, kSectorBytes);
    bytes = lowFirst;
  }
  const LineColumnParity p = LineColumnParity::Of(bytes, kSectorBytes, 9);
  auto wlp = [&](int n) { return p.LP(n + 2); };
  auto wcp = [&](int n) { return n < 6 ? p.CP(n) : p.LP(n - 6); };
  ecc[0] =
      static_cast<unsigned char>(PackBits({wlp(6), wlp(4), wlp(2), wlp(0), wcp(6), wcp(4), wcp(2), wcp(0)}));
  ecc[1] =
      static_cast<unsigned char>(PackBits({wlp(7), wlp(5), wlp(3), wlp(1), wcp(7), wcp(5), wcp(3), wcp(1)}));
  ecc[2] = static_cast<unsigned char>(
      PackBits({wlp(15), wlp(13), wlp(11), wlp(9), wlp(14), wlp(12), wlp(10), wlp(8)}));
}

int BBMgr_Motorola_NAND::HasSpecialBBmark() {
  // Without its table the algorithm must not be told to use one.
  return m_SpecialMark_p != nullptr ? 1 : 0;
}

unsigned short* BBMgr_Motorola_NAND::GetSpecialBBmark() {
  return m_SpecialMark_p;
}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND() {
  plat::DebugPrintf("BBMgr_Motorola_NAND: dtor\n");
  delete[] m_BlankPage_p;
  m_BlankPage_p = nullptr;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    delete[] m_BBT_p[d];
    delete[] m_BBM_p[d];
    m_BBT_p[d] = nullptr;
    m_BBM_p[d] = nullptr;
  }
  if (m_SpecialMark_p != nullptr) m_api_p->MemFree(m_SpecialMark_p);
  m_SpecialMark_p = nullptr;
}
