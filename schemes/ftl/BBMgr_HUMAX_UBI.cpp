// Scheme 250 "HUMAX UBI Style".
//
// Image header (logical block 0): the partition count at byte 4, the
// partition table at 512 (15 entries of four little-endian words LStart,
// LSize, PStart, PSize; on a 16-bit device the 240 bytes pair-exchanged) and
// one UBI flag byte per partition at 752. Logical layout: 0 header, 1 ..
// T_r - 1 the partitions' data (partition i at LStart + 1 .. LStart +
// LSize), T_r .. T - 1 the blank blocks of the UBI partitions in table
// order, T .. image end deselected. The table ends at its first entry
// without data.
//
// Header page: the 64-byte UBI erase-counter header (magic "UBI#", version
// 1, erase counter 0, VID header offset 0x800, data offset 0x1000, the
// image sequence number of the partition, CRC-32 of bytes 0-59 from
// 0xFFFFFFFF without final inversion) with each 4-byte group reversed, as
// the image holds its words; 0xFF elsewhere; the spare code over each
// 512-byte sector; on a 16-bit device the whole page pair-exchanged.
#include "schemes/ftl/BBMgr_HUMAX_UBI.h"

#include <cstring>

#include "ecc/BchM14.h"
#include "ecc/Crc32Table.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_HUMAXUBI, 250, "HUMAX UBI Style", "BBMgr_HUMAX_UBI");

namespace {

const char kFile[] = "BBMgr_HUMAX_UBI";
constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kCrcBytes = 60;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kMessageBytes = 521;
constexpr uint32_t kCodeBytes = 7;
constexpr uint32_t kCodeOffset = 9;
constexpr uint32_t kCodeStride = 16;
constexpr uint32_t kSeqOffset = 24;

}  // namespace

BBMgr_HUMAXUBI::BBMgr_HUMAXUBI(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_dwBlockMap{nullptr, nullptr, nullptr, nullptr},
      m_ec_page{},
      m_blank_page(nullptr),
      m_part_tbl{},
      m_Blank_info{},
      m_num_partitions(0),
      m_tot_img_blks(0),
      m_tot_real_img_blks(0),
      IsUBIFS{},
      blankdatacheck(0),
      currentblocknum(0),
      m_hdr_blks(1),
      m_used_parts(0) {}

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI() {
  plat::DebugPrintf("BBMgr_HUMAXUBI: dtor\n");
  for (uint32_t*& map : m_dwBlockMap) {
    if (map != nullptr) m_api_p->MemFree(map);
    map = nullptr;
  }
  for (unsigned char*& page : m_ec_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  if (m_blank_page != nullptr) m_api_p->MemFree(m_blank_page);
  m_blank_page = nullptr;
}

uint32_t BBMgr_HUMAXUBI::SwapEndian(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void BBMgr_HUMAXUBI::SwapEndianBuff(unsigned char* buffer, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const unsigned char t = buffer[i];
    buffer[i] = buffer[i + 1];
    buffer[i + 1] = t;
  }
}

void BBMgr_HUMAXUBI::SwapBuff(unsigned char* buffer, uint32_t n) {
  for (uint32_t i = 0; i + 3 < n; i += 4) {
    unsigned char* g = buffer + i;
    unsigned char t = g[0];
    g[0] = g[3];
    g[3] = t;
    t = g[1];
    g[1] = g[2];
    g[2] = t;
  }
}

void BBMgr_HUMAXUBI::CalculateECC(const unsigned char* message, unsigned char* ecc) {
  nand_calculate_ecc_BRCM_bch(message, ecc, 14, 4224, 4168, 4, static_cast<int>(kMessageBytes),
                              static_cast<int>(kCodeBytes));
}

void BBMgr_HUMAXUBI::CalculateSpareData(unsigned char* page, unsigned char* spare) {
  const uint32_t main = m_mainarea_sz_bytes;
  const uint32_t sectors = (main + kSectorBytes - 1) / kSectorBytes;
  unsigned char message[kMessageBytes];
  for (uint32_t s = 0; s < sectors; ++s) {
    // A code that would not fit in the spare area is left out.
    if (kCodeOffset + kCodeStride * s + kCodeBytes > m_spare_sz_bytes) break;
    // The sector and nine 0xFF bytes; a short last sector is padded with 0xFF.
    memset(message, 0xFF, sizeof message);
    const uint32_t n = main - kSectorBytes * s < kSectorBytes ? main - kSectorBytes * s : kSectorBytes;
    memcpy(message, page + kSectorBytes * s, n);
    CalculateECC(message, spare + kCodeOffset + kCodeStride * s);
  }
}

void BBMgr_HUMAXUBI::ReadImage(uint64_t offset, void* buffer, uint32_t bytes) {
  void* dst = buffer;
  if (m_api_p->ImageBufGet(offset, &dst, bytes) != bytes)
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image Error: Image too short for its partition header.");
}

void* BBMgr_HUMAXUBI::AllocPage(uint32_t bytes) {
  void* p = m_api_p->MemAlloc(bytes);
  if (p == nullptr) Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of UBI page buffers failed.");
  return p;
}

void BBMgr_HUMAXUBI::Initialize() {
  plat::DebugPrintf("BBMgr_HUMAXUBI::Initialize\n");
  BadBlockMgr::Initialize();
  for (BlankRange& r : m_Blank_info) r = BlankRange{0, 0};
  blankdatacheck = 0;
  currentblocknum = 0;
  plat::DebugPrintf("blankdatacheck == %u, currentblocknum == %u\n", blankdatacheck, currentblocknum);

  unsigned char word[4] = {0, 0, 0, 0};
  unsigned char table[kMaxParts * 16] = {};
  ReadImage(4, word, 4);
  m_num_partitions = plat::GetLE32(word);
  plat::DebugPrintf("m_num_partitions = %u\n", m_num_partitions);
  // The table has room for 15 entries; a larger count would read past it.
  if (m_num_partitions > kMaxParts) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image Error: Number of Partitions exceeds 15.");
    return;
  }
  ReadImage(512, table, sizeof table);
  ReadImage(752, IsUBIFS, kMaxParts);
  plat::DebugPrintf("IsUBIFS = ");
  for (uint32_t i = 0; i < m_num_partitions; ++i) plat::DebugPrintf("0x%X ", IsUBIFS[i]);
  plat::DebugPrintf("\n");
  if (m_dev_word_size == 2) SwapEndianBuff(table, sizeof table);

  const uint32_t n = m_img_blocks;
  uint64_t t = m_hdr_blks;
  m_used_parts = m_num_partitions;
  for (uint32_t i = 0; i < m_num_partitions; ++i) {
    PartEntry& e = m_part_tbl[i];
    e.LStart = plat::GetLE32(table + 16 * i);
    e.LSize = plat::GetLE32(table + 16 * i + 4);
    e.PStart = plat::GetLE32(table + 16 * i + 8);
    e.PSize = plat::GetLE32(table + 16 * i + 12);
    plat::DebugPrintf("ubi: %u, LStart = %u, LSize = %u, PStart = %u, PSize = %u\n", i, e.LStart, e.LSize,
                      e.PStart, e.PSize);
    if (e.LSize == 0) {
      m_used_parts = i;
      break;
    }
    t += e.LSize;
  }
  if (m_num_partitions == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    return;
  }
  m_tot_real_img_blks = static_cast<uint32_t>(t);
  m_tot_img_blks = m_tot_real_img_blks;
  plat::DebugPrintf("m_tot_img_blks = %u\n", m_tot_img_blks);
  plat::DebugPrintf("m_tot_real_img_blks = %u\n", m_tot_real_img_blks);

  m_api_p->SectorEnableSet(1, 0, 0);
  m_api_p->SectorEnableCommit();

  uint32_t tot = m_tot_img_blks;
  for (uint32_t i = 0; i < m_used_parts; ++i) {
    if (!IsUbi(i)) continue;
    const PartEntry& e = m_part_tbl[i];
    const uint64_t dataEnd = uint64_t{e.LStart} + e.LSize + m_hdr_blks;
    for (uint64_t b = uint64_t{e.LStart} + m_hdr_blks; b < dataEnd && b < n; ++b)
      m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
    m_api_p->SectorEnableCommit();
    // A partition whose data fill more than its physical size has no blank
    // blocks (the difference would otherwise wrap).
    const uint32_t blanks = e.PSize > e.LSize ? e.PSize - e.LSize : 0;
    const uint64_t end = uint64_t{tot} + blanks;
    if (tot >= n) {
      ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: dwSt < m_img_blocks");
      return;
    }
    if (end >= n) {
      ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: dwEnd < m_img_blocks");
      return;
    }
    m_Blank_info[i] = BlankRange{tot, static_cast<uint32_t>(end)};
    plat::DebugPrintf("ubi: %u, dwSt = %u, PSize = %u, LSize = %u, dwEnd = %u\n", i, tot, e.PSize, e.LSize,
                      static_cast<uint32_t>(end));
    for (uint32_t b = tot; b < end; ++b) m_api_p->SectorEnableSet(1, b, 1);
    m_api_p->SectorEnableCommit();
    tot = static_cast<uint32_t>(end);
  }
  m_tot_img_blks = tot;
  for (uint32_t i = 0; i < m_num_partitions; ++i)
    plat::DebugPrintf("m_Blank_info[%u] start = %u, end = %u\n", i, m_Blank_info[i].start,
                      m_Blank_info[i].end);
  plat::DebugPrintf("m_tot_img_blks = %u\n", m_tot_img_blks);
  plat::DebugPrintf("m_tot_real_img_blks = %u\n", m_tot_real_img_blks);
  for (uint32_t b = m_tot_img_blks; b < n; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();

  for (uint32_t*& map : m_dwBlockMap) {
    if (map == nullptr) map = static_cast<uint32_t*>(AllocPage(n * 4u));
    if (map == nullptr) return;
    for (uint32_t b = 0; b < n; ++b) map[b] = kUnmapped;
  }

  for (uint32_t i = 0; i < m_used_parts; ++i) {
    if (IsUbi(i)) {
      BuildEcPage(i);
    } else {
      plat::DebugPrintf("UBIFSNONE[%u]\n", i);
    }
  }
  plat::DebugPrintf("UBI Loading complite\n");
  if (m_blank_page == nullptr) {
    m_blank_page = static_cast<unsigned char*>(AllocPage(m_pagebuf_sz_bytes));
    if (m_blank_page == nullptr) return;
    memset(m_blank_page, 0xFF, m_pagebuf_sz_bytes);
  }
}

void BBMgr_HUMAXUBI::BuildEcPage(uint32_t i) {
  const uint32_t pageBytes = m_pagebuf_sz_bytes;
  const uint64_t at =
      (uint64_t{m_part_tbl[i].LStart} + m_hdr_blks) * pageBytes * m_pages_per_blk + kSeqOffset;
  unsigned char seq[4] = {0, 0, 0, 0};
  ReadImage(at, seq, 4);
  plat::DebugPrintf("UBI[%u]'s PartitionStart = %0llX\n", i, static_cast<unsigned long long>(at));
  plat::DebugPrintf("UBI[%u]'s img_seq = %02X%02X%02X%02X\n", i, seq[0], seq[1], seq[2], seq[3]);
  if (m_ec_page[i] == nullptr) m_ec_page[i] = static_cast<unsigned char*>(AllocPage(pageBytes));
  unsigned char* page = m_ec_page[i];
  if (page == nullptr) return;
  memset(page, 0xFF, pageBytes);

  // The header in its big-endian form, then stored with every 4-byte group
  // reversed; the sequence number comes from the image in that form already.
  unsigned char hdr[kHeaderBytes] = {};
  plat::PutBE32(hdr, 0x55424923u);  // "UBI#"
  hdr[4] = 1;
  plat::PutBE32(hdr + 16, 0x800u);
  plat::PutBE32(hdr + 20, 0x1000u);
  SwapBuff(hdr, kHeaderBytes);
  memcpy(hdr + kSeqOffset, seq, 4);
  unsigned char natural[kHeaderBytes];
  memcpy(natural, hdr, kHeaderBytes);
  SwapBuff(natural, kHeaderBytes);
  const uint32_t crc = Crc32Table::crc32(0xFFFFFFFFu, natural, kCrcBytes);
  plat::PutLE32(hdr + kCrcBytes, crc);
  memcpy(page, hdr, kHeaderBytes);

  CalculateSpareData(page, page + m_mainarea_sz_bytes);
  if (m_dev_word_size == 2) SwapEndianBuff(page, pageBytes);
}

bool BBMgr_HUMAXUBI::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  if (list == nullptr) return false;
  for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

bool BBMgr_HUMAXUBI::Unmapped(int dut, uint32_t logical) const {
  if (m_dwBlockMap[dut] == nullptr || logical >= m_img_blocks) return true;
  return m_dwBlockMap[dut][logical] >= m_dev_blocks;
}

void BBMgr_HUMAXUBI::MapBlocks() {
  const uint32_t n = m_img_blocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_dwBlockMap[d];
    if (map == nullptr) continue;
    for (uint32_t b = 0; b < n; ++b) map[b] = kUnmapped;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;

    for (uint32_t i = 0; i < m_used_parts; ++i) {
      const PartEntry& e = m_part_tbl[i];
      const uint64_t physEnd = uint64_t{e.PStart} + e.PSize;
      uint32_t bad = 0;
      for (uint32_t k = 0; k < cnt; ++k) {
        if (list[k].dwBadBlk >= e.PStart && list[k].dwBadBlk < physEnd) ++bad;
      }
      // Signed: data larger than the partition fail every DUT.
      if (int64_t{bad} > int64_t{e.PSize} - int64_t{e.LSize}) {
        char msg[80];
        snprintf(msg, sizeof msg, "Not enough blocks in partition %d on SKT %d \n", static_cast<int>(i),
                 SocketNumChange(d + 1));
        m_api_p->EvtLogWrite(msg);
        m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
      }
      const uint64_t logFirst = uint64_t{e.LStart} + m_hdr_blks;
      const uint64_t logEnd = logFirst + e.LSize;
      plat::DebugPrintf("part: %u, logBlock = %llu, logEnd = %llu, PhyBlock = %u, phyEnd = %llu\n", i,
                        static_cast<unsigned long long>(logFirst), static_cast<unsigned long long>(logEnd),
                        e.PStart, static_cast<unsigned long long>(physEnd));
      if (logEnd >= m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
        return;
      }
      // Data, then (UBI) the blank blocks, on the partition's good blocks in
      // order. A block that finds no good block inside the partition is
      // unmapped on the DUT rather than put on the next partition's blocks.
      const uint64_t limit = physEnd < m_dev_blocks ? physEnd : m_dev_blocks;
      uint64_t p = e.PStart;
      auto place = [&](uint64_t logical) {
        while (p < limit && Listed(d, static_cast<uint32_t>(p))) ++p;
        if (logical < n) map[logical] = p < limit ? static_cast<uint32_t>(p) : kUnmapped;
        ++p;
      };
      for (uint64_t l = logFirst; l < logEnd; ++l) place(l);
      if (!IsUbi(i)) continue;
      plat::DebugPrintf("ubi: %u, dwSt = %u, dwNextSt = %u\n", i, m_Blank_info[i].start, m_Blank_info[i].end);
      for (uint32_t l = m_Blank_info[i].start; l < m_Blank_info[i].end; ++l) place(l);
    }
  }
}

bool BBMgr_HUMAXUBI::BadBlocksReadNotify() {
  plat::DebugPrintf("BBMgr_HUMAXUBI::BadBlocksReadNotify\n");
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  blankdatacheck = 0;
  currentblocknum = 0;
  plat::DebugPrintf("blankdatacheck == %u, currentblocknum == %u\n", blankdatacheck, currentblocknum);
  return stop;
}

void BBMgr_HUMAXUBI::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] =
        (m_dwBlockMap[d] != nullptr && logical < m_img_blocks) ? m_dwBlockMap[d][logical] : kUnmapped;
    if (logical < m_tot_img_blks && logical + 10 >= m_tot_img_blks)
      plat::DebugPrintf("skt = %d, blk = %u, actual blk = %u\n", d, logical, physical[d]);
  }
}

uint32_t BBMgr_HUMAXUBI::NumBlocksProgGet() {
  return m_img_blocks;
}

void BBMgr_HUMAXUBI::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  unsigned char* image = data[0];
  const bool blank = page == 0 && image != nullptr && m_blank_page != nullptr &&
                     memcmp(image, m_blank_page, m_pagebuf_sz_bytes) == 0;

  unsigned char* out = image;
  int rule = 0;  // 1: UBI data block, 2: blank block
  if (block < m_tot_real_img_blks) {
    for (uint32_t i = 0; i < m_used_parts; ++i) {
      const PartEntry& e = m_part_tbl[i];
      if (!IsUbi(i) || block < uint64_t{e.LStart} + m_hdr_blks ||
          block >= uint64_t{e.LStart} + m_hdr_blks + e.LSize)
        continue;
      rule = 1;
      if (currentblocknum != block) {
        blankdatacheck = 0;
        currentblocknum = 0;
      }
      if (blank) {
        out = m_ec_page[i];
        blankdatacheck = 1;
        currentblocknum = block;
      } else if (blankdatacheck == 1 && currentblocknum == block && page != 0) {
        out = nullptr;
      }
      break;
    }
  } else if (block <= m_tot_img_blks) {
    for (uint32_t i = 0; i < m_used_parts; ++i) {
      if (!IsUbi(i) || block < m_Blank_info[i].start || block >= m_Blank_info[i].end) continue;
      rule = 2;
      out = blank ? m_ec_page[i] : nullptr;
      break;
    }
  }

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = out;
  if (out == nullptr) return;
  // A DUT without a block for this logical block is left out.
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (!Unmapped(d, block)) continue;
    mode = DATA_MODE_PER_DUT;
    data[d] = nullptr;
    if (rule == 1)
      plat::DebugPrintf("Skip to program : block_num == %u && page_num == %u on Skt = %d\n", block, page, d);
    if (rule == 2)
      plat::DebugPrintf("Skip to program on skt %d: block_num == %u && page_num == %u\n", d, block, page);
  }
}
