// Scheme 156 "Mixed style Multiple Partition": per-partition bad-block
// styles and a Reed-Solomon-protected two-bit bad-block table.
#include "schemes/partition/BBMgr_MixedStyleMPF.h"

#include <cstdio>
#include <cstring>

#include "ecc/RsM10Bbt.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_MixedStyleMPF, 156, "Mixed style Multiple Partition", "BBMgr_MixedStyleMPF");

namespace {

const char kFile[] = "BBMgr_MixedStyleMPF";

constexpr uint32_t kNotSet = 0xFFFFFFFFu;
constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kStyleNone = 0;
constexpr uint32_t kStyleSkip = 1;
constexpr uint32_t kStyleMapSkip = 2;
constexpr uint32_t kStyleMapNone = 3;
constexpr uint32_t kOpProgram = 3;
constexpr uint32_t kOpExchange = 10;

constexpr uint32_t kSigAt = 514;
constexpr uint32_t kParityAt = 518;
const uint8_t kSigLast[4] = {'B', 'b', 't', '0'};
const uint8_t kSigOther[4] = {'1', 't', 'b', 'B'};

const char* SettingName(const char* field, uint32_t n) {
  static char names[6][BBMgr_MixedStyleMPF::kParts][40];
  static const char* const kFields[6] = {"Start", "End", "Length", "Attribute", "Style", "maxBB"};
  for (int f = 0; f < 6; ++f) {
    if (strcmp(field, kFields[f]) != 0) continue;
    snprintf(names[f][n - 1], sizeof names[f][n - 1], "QMP Partition %u %s", n, field);
    return names[f][n - 1];
  }
  return nullptr;
}

}  // namespace

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                         uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                         uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_data_start{},
      m_first{},
      m_last{},
      m_length{},
      m_style{},
      m_maxbb{},
      m_table_buf{nullptr, nullptr, nullptr, nullptr},
      m_BBTablepages(0),
      m_BBTablepagesPerBlock(0),
      m_last_good_page{-1, -1, -1, -1},
      m_BadBlockInfo_p(nullptr),
      m_rs_n(520),
      m_rs_k(512),
      m_rs_t(4),
      m_rs_g{},
      m_bbmark_location(0),
      m_bbmarkmask(0),
      m_bbmap_block(kNotSet),
      m_swap_buf(nullptr),
      m_no_padding{},
      m_disturb(-1) {
  plat::DebugPrintf("BBMgr_MixedStyleMPF: construct\n");
  for (int k = 0; k <= 8; ++k) m_rs_g[k] = RsM10Bbt::Generator(k);
  for (uint32_t i = 0; i < kParts; ++i) {
    m_first[i] = kNotSet;
    m_last[i] = kNotSet;
  }
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
  plat::DebugPrintf("BBMgr_MixedStyleMPF: dtor\n");
  for (unsigned char*& b : m_table_buf) {
    if (b != nullptr) m_api_p->MemFree(b);
    b = nullptr;
  }
  if (m_BadBlockInfo_p != nullptr) m_api_p->MemFree(m_BadBlockInfo_p);
  m_BadBlockInfo_p = nullptr;
  if (m_swap_buf != nullptr) m_api_p->MemFree(m_swap_buf);
  m_swap_buf = nullptr;
}

bool BBMgr_MixedStyleMPF::IsPartitionUsed(uint32_t partition) const {
  return partition < kParts && m_first[partition] != kNotSet && m_length[partition] != 0 &&
         m_length[partition] != kNotSet;
}

// A backward table partition keeps its data at the top of its blocks in a
// padded image; packed, its data follow the previous partition's.
uint32_t BBMgr_MixedStyleMPF::DataFirst(uint32_t partition) const {
  const uint32_t i = partition;
  if (m_style[i] == kStyleMapSkip && !m_no_padding[i])
    return m_data_start[i] + (m_last[i] - m_first[i] + 1 - m_length[i]);
  return m_data_start[i];
}

uint32_t BBMgr_MixedStyleMPF::PlaceFirst(uint32_t partition) const {
  const uint32_t i = partition;
  return m_style[i] == kStyleMapSkip ? m_last[i] - m_length[i] + 1 : m_first[i];
}

uint32_t BBMgr_MixedStyleMPF::FindPartition(uint32_t block) const {
  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const uint32_t size = m_last[i] - m_first[i] + 1;
    const uint32_t n = m_length[i] < size ? m_length[i] : size;
    const uint32_t lo = DataFirst(i);
    if (block >= lo && block - lo < n) return i;
  }
  return kNoPartition;
}

uint32_t BBMgr_MixedStyleMPF::Nominal(uint32_t block, uint32_t& partition) const {
  partition = FindPartition(block);
  if (partition == kNoPartition) return kUnmapped;
  return block - DataFirst(partition) + PlaceFirst(partition);
}

bool BBMgr_MixedStyleMPF::AnyStyle(uint32_t a, uint32_t b) const {
  for (uint32_t i = 0; i < kParts; ++i) {
    if (IsPartitionUsed(i) && (m_style[i] == a || m_style[i] == b)) return true;
  }
  return false;
}

void BBMgr_MixedStyleMPF::Initialize() {
  plat::DebugPrintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  m_bbmap_block = kNotSet;
  for (unsigned char*& b : m_table_buf) {
    if (b == nullptr) b = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes));
  }
  if (m_swap_buf == nullptr) m_swap_buf = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes));
  for (unsigned char* b : m_table_buf) {
    if (b == nullptr || m_swap_buf == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of table page failed.");
      return;
    }
  }

  for (uint32_t i = 0; i < kParts; ++i) {
    const uint32_t n = i + 1;
    m_first[i] = kNotSet;
    m_last[i] = kNotSet;
    m_length[i] = 0;
    m_api_p->SFValueGet(SettingName("Start", n), &m_first[i]);
    m_api_p->SFValueGet(SettingName("End", n), &m_last[i]);
    m_api_p->SFValueGet(SettingName("Length", n), &m_length[i]);
    uint32_t attr = 0xFFFFFFFFu, value = 0;
    m_api_p->SFValueGet(SettingName("Attribute", n), &attr);
    m_style[i] = kStyleSkip;
    m_no_padding[i] = false;
    bool allowanceGiven = false;
    if ((attr & 0xFF) != 0xFF) {
      m_style[i] = attr & 0x7F;
      m_no_padding[i] = (attr & 0x80) != 0;
    }
    if ((attr >> 16) != 0xFFFF) {
      m_maxbb[i] = attr >> 16;
      allowanceGiven = true;
    }
    if (m_api_p->SFValueGet(SettingName("Style", n), &value) && value == 0xFFFFFFFFu) m_style[i] = value;
    if (m_api_p->SFValueGet(SettingName("maxBB", n), &value) && value == 0xFFFFFFFFu) {
      m_maxbb[i] = value;
      allowanceGiven = true;
    }
    if (!allowanceGiven) {
      const uint32_t span = m_last[i] - m_first[i];
      if (m_style[i] == kStyleNone)
        m_maxbb[i] = span;
      else if (m_style[i] == kStyleMapNone)
        m_maxbb[i] = span == 0 ? 0 : span - 1;
      else
        m_maxbb[i] = span - m_length[i] + 1;
    }
  }

  for (uint32_t i = 0; i < kParts; ++i) m_data_start[i] = m_first[i];
  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i) || !m_no_padding[i]) continue;
    const uint32_t pad = m_last[i] - m_first[i] - m_length[i] + 1;
    for (uint32_t j = 0; j < kParts; ++j) {
      if (IsPartitionUsed(j) && m_first[j] > m_first[i]) m_data_start[j] -= pad;
    }
  }

  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    // The last block is inclusive: a partition in use must end inside the
    // device and not before its start.
    if (m_last[i] >= m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_first[i], m_last[i], m_length[i]);
      return;
    }
    if (m_last[i] < m_first[i]) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Partition End Address is below its start.");
      return;
    }
    // Image blocks past the device's end.
    partmap::CheckOnDevice(*this, __LINE__, kFile, i + 1, m_first[i], m_last[i], m_length[i]);
    char line[320];
    int n = snprintf(line, sizeof line, "Partition#%u: ", i);
    n += snprintf(line + n, sizeof line - n,
                  "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%u) ", m_first[i], m_last[i],
                  m_length[i], m_data_start[i]);
    if (m_no_padding[i]) n += snprintf(line + n, sizeof line - n, "NO PADDING ");
    snprintf(line + n, sizeof line - n, "style = 0x%X, maxBB = #%u [IN BLOCK]\n", m_style[i], m_maxbb[i]);
    m_api_p->EvtLogWrite(line);
  }
  m_api_p->EvtLogWrite(
      "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

  const uint32_t blocks = NumBlocksProgGet();
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t p = FindPartition(b);
    if (p == kNoPartition) {
      m_api_p->SectorEnableSet(1, b, 0);
    } else if (m_style[p] == kStyleMapSkip || m_style[p] == kStyleMapNone) {
      m_bbmap_block = b;
      plat::DebugPrintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
      m_api_p->SectorEnableSet(1, b, 1);
    }
  }
  m_api_p->SectorEnableCommit();

  if (m_BadBlockInfo_p == nullptr)
    m_BadBlockInfo_p = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
  if (m_BadBlockInfo_p == nullptr) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
    return;
  }
  m_bbmarkmask = 0xFF00;
  m_bbmark_location = Sectors() * kSectorBytes - 15;
  if (m_data_width == 16)
    m_api_p->EvtLogWrite(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
        "under 16bit mode.\n");
  const uint32_t perPage = 4 * m_mainarea_sz_bytes;
  m_BBTablepagesPerBlock = static_cast<int32_t>((m_dev_blocks + perPage - 1) / perPage);
  m_BBTablepages = 0;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (IsPartitionUsed(i) && (m_style[i] == kStyleMapSkip || m_style[i] == kStyleMapNone)) {
      m_BBTablepages = m_BBTablepagesPerBlock * static_cast<int32_t>(m_length[i]);
      break;
    }
  }
  plat::DebugPrintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", m_BBTablepagesPerBlock,
                    m_BBTablepages);
  char line[96];
  snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
           static_cast<int>((m_bbmark_location - m_mainarea_sz) / m_dev_word_size), m_bbmarkmask);
  m_api_p->EvtLogWrite(line);
}

uint32_t BBMgr_MixedStyleMPF::NumBlocksProgGet() {
  return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

uint32_t BBMgr_MixedStyleMPF::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_MixedStyleMPF::Exchanging() const {
  if (m_bbmap_block == kNotSet) return false;
  const CUR_OP_INFO* op = m_api_p->CurOpInfoGet();
  return op != nullptr && (op->opCode == kOpProgram || op->opCode == kOpExchange);
}

uint32_t BBMgr_MixedStyleMPF::Exchanged(uint32_t block) const {
  if (block == 0) return m_bbmap_block;
  if (block == m_bbmap_block) return 0;
  return block;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (Exchanging()) logical = Exchanged(logical);
  uint32_t p = kNoPartition;
  const uint32_t e = Nominal(logical, p);
  if (p == kNoPartition) {
    // Read walks every logical block, also the deselected gaps between the
    // partitions' data: those lie nowhere. A block to be programmed must
    // lie in a partition.
    if (m_api_p->SectorEnableGet(1, logical) != 0) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = kUnmapped;
    return;
  }
  switch (m_style[p]) {
    case kStyleNone:
    case kStyleMapNone:
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = e;
      return;
    case kStyleSkip:
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const uint64_t r = SkipTranslate(d, e, m_first[p]);
        physical[d] = r <= m_last[p] ? static_cast<uint32_t>(r) : kUnmapped;
      }
      return;
    case kStyleMapSkip:
      Skip_Rev(e, physical, m_last[p]);
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (physical[d] < m_first[p]) physical[d] = kUnmapped;
      }
      return;
    default:
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
  }
}

void BBMgr_MixedStyleMPF::Skip_Rev(uint32_t logical, uint32_t physical[4], uint32_t last) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    int64_t p = logical, upper = last;
    for (;;) {
      int64_t c = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        const int64_t b = list[i].dwBadBlk;
        if (b >= p && b <= upper) ++c;
      }
      if (c == 0) break;
      upper = p - 1;
      p -= c;
    }
    // Below block 0 there is no place: unmapped.
    physical[d] = p >= 0 ? static_cast<uint32_t>(p) : kUnmapped;
  }
}

void BBMgr_MixedStyleMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                      unsigned char* data[4], ImagePageInfo& info) {
  if (Exchanging() && (block == 0 || block == m_bbmap_block)) {
    const uint32_t other = Exchanged(block);
    void* dst = m_swap_buf;
    memset(m_swap_buf, 0xFF, m_pagebuf_sz_bytes);
    m_api_p->ImageBufGet((uint64_t{other} * m_pages_per_blk + page) * m_pagebuf_sz_bytes, &dst,
                         m_pagebuf_sz_bytes);
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_swap_buf;
    block = other;
  } else {
    BasePageDataGet(block, page, mode, data, info);
  }
  uint32_t p = kNoPartition;
  const uint32_t e = Nominal(block, p);
  if (p == kNoPartition) return;
  const uint32_t style = m_style[p];
  if (style == kStyleNone || style == kStyleMapNone) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (mode == DATA_MODE_COMMON) data[d] = data[0];
      for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
        if (m_bad_blk_list[d][i].dwBadBlk == e) data[d] = nullptr;
      }
    }
    mode = DATA_MODE_PER_DUT;
  }
  if ((style == kStyleMapSkip || style == kStyleMapNone) &&
      uint64_t{m_dev_blocks} >= uint64_t{page} * m_mainarea_sz_bytes * 4) {
    unsigned char* const common = data[0];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* src = mode == DATA_MODE_COMMON ? common : data[d];
      if (src == nullptr) {
        data[d] = nullptr;
        continue;
      }
      memcpy(m_table_buf[d], src, m_pagebuf_sz_bytes);
      BBMgr_SwapEndian(m_table_buf[d], 0, nullptr, 0);
      BuildTablePage(d, e, page, m_table_buf[d]);
      BBMgr_SwapEndian(m_table_buf[d], 0, nullptr, 0);
      data[d] = m_table_buf[d];
    }
    mode = DATA_MODE_PER_DUT;
  }
}

// Every sector carries the signature, so that the reader, which checks it
// in every sector, accepts a table this builder wrote.
void BBMgr_MixedStyleMPF::BuildTablePage(int dut, uint32_t nominal, uint32_t page, unsigned char* buf) {
  const uint8_t* sig = nominal == m_dev_blocks - 1 ? kSigLast : kSigOther;
  for (uint32_t s = 0; s < Sectors(); ++s) {
    unsigned char* sector = buf + s * kSectorBytes;
    const uint64_t g = SectorFirstBlock(page, s);
    memset(sector, 0xFF, 512);
    if (s == 1) sector[512] = 0x01;
    memcpy(sector + kSigAt, sig, 4);
    if (g <= m_dev_blocks) {
      for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) {
        const uint64_t b = m_bad_blk_list[dut][i].dwBadBlk;
        if (b < g || b >= g + kBlocksPerSector) continue;
        const uint32_t k = static_cast<uint32_t>(b - g);
        sector[k / 4] = static_cast<unsigned char>(sector[k / 4] & ~(3u << (2 * (k % 4))));
      }
    }
    RsM10Bbt::Encode(sector, sector + kParityAt);
  }
}

void BBMgr_MixedStyleMPF::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                          ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t count[kParts] = {};
    for (uint32_t k = 0; k < m_bad_blk_cnt[d]; ++k) {
      const uint32_t b = m_bad_blk_list[d][k].dwBadBlk;
      for (uint32_t i = 0; i < kParts; ++i) {
        if (IsPartitionUsed(i) && m_first[i] <= b && b <= m_last[i]) {
          ++count[i];
          break;
        }
      }
    }
    for (uint32_t i = 0; i < kParts; ++i) {
      if (!IsPartitionUsed(i) || count[i] <= m_maxbb[i]) continue;
      char line[128];
      snprintf(line, sizeof line,
               "There are too many bad blocks(%u) in partition#%u on DUT%d, only #%u BB allowed\n", count[i],
               i, d, m_maxbb[i]);
      m_api_p->EvtLogWrite(line);
      if (m_api_p->SocketFailReport(AlgorithmTypes::BADBLOCK, static_cast<uint8_t>(1u << d), 0, 1) == 0)
        return true;
    }
  }
  return false;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
  if (m_disturb < 0) m_disturb = AnyStyle(kStyleNone, kStyleMapNone) ? 1 : 0;
  return m_disturb != 0;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() {
  return AnyStyle(kStyleMapSkip, kStyleMapNone) ? BBMARK_TABLE : BBMARK_DEFAULT;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
  for (int32_t& p : m_last_good_page) p = -1;
  if (m_BadBlockInfo_p != nullptr) memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() {
  return m_BBTablepages;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index >= m_BBTablepages) return 0;
  page = index % m_BBTablepagesPerBlock;
  const int k = index / m_BBTablepagesPerBlock;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    if (m_style[i] == kStyleMapNone) {
      block = static_cast<int>(m_first[i]) + k;
    } else if (m_style[i] == kStyleMapSkip) {
      block = static_cast<int>(m_last[i]) - m_BBTablepages / m_BBTablepagesPerBlock + 1 + k;
    } else {
      continue;
    }
    plat::DebugPrintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
  }
  return 0;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, unsigned short** data) {
  if (index < 0 || index >= m_BBTablepages) return 0;
  const uint16_t active = ActiveDUTMaskGet();
  const int32_t p = index % m_BBTablepagesPerBlock;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || data == nullptr || data[d] == nullptr) continue;
    unsigned char* buf = m_table_buf[d];
    memset(buf, 0xFF, m_pagebuf_sz_bytes);
    BBTable_Flexmemcpy(buf, reinterpret_cast<unsigned char*>(data[d]), 0, 0);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    bool whole = true;
    for (uint32_t s = 0; s < Sectors() && SectorFirstBlock(static_cast<uint32_t>(p), s) <= m_dev_blocks;
         ++s) {
      const unsigned char* sector = buf + s * kSectorBytes;
      if (memcmp(sector + kSigAt, kSigLast, 4) != 0 && memcmp(sector + kSigAt, kSigOther, 4) != 0) {
        plat::DebugPrintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
        whole = false;
        break;
      }
      uint8_t parity[RsM10Bbt::kParityBytes];
      RsM10Bbt::Encode(sector, parity);
      if (memcmp(parity, sector + kParityAt, sizeof parity) != 0) {
        plat::DebugPrintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
        whole = false;
        break;
      }
      const uint64_t g = SectorFirstBlock(static_cast<uint32_t>(p), s);
      for (uint32_t k = 0; k < kBlocksPerSector && g + k < m_dev_blocks; ++k) {
        if (((sector[k / 4] >> (2 * (k % 4))) & 3u) != 3u)
          m_BadBlockInfo_p[g + k] = static_cast<unsigned char>(m_BadBlockInfo_p[g + k] | (1u << d));
      }
    }
    // A page counts only when every sector it covers passed.
    if (whole && p > m_last_good_page[d]) m_last_good_page[d] = p;
  }
  return 1;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  if (badBlockInfo == nullptr || m_BadBlockInfo_p == nullptr) return 0;
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) != 0 && m_last_good_page[d] < m_BBTablepagesPerBlock - 1) return 0;
  }
  memcpy(badBlockInfo, m_BadBlockInfo_p, m_dev_blocks);
  return 1;
}
