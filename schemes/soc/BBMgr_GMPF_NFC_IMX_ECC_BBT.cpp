// Scheme 173 "Generic MPF NFC_IMX_ECC & BBT".
//
// Table page (Q = a quarter of the main area): bytes 0 to Q - 1 the bit table
// (two bits per block, 11 good, 00 bad), "Bbt0", 0x01, 0xFF at byte Q, the
// inverted line/column code of bytes 0-511 at Q + 6 and that of bytes Q to
// Q + 2 at Q + 9, low byte first; the rest is the image's page. On a 16-bit
// bus the page is byte-pair exchanged before the codes are computed.
//
// Only table bytes 0 to Q - 1 are blocks: the scan reads no further, so the
// signature and codes behind them are never taken for bad blocks. A table
// block moved below the last device block takes that block from the table
// partition's own logical block on that DUT, which is then left out rather
// than written over the table.
#include "schemes/soc/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "ecc/HammingShort.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, 173, "Generic MPF NFC_IMX_ECC & BBT",
                   "BBMgr_GMPF_NFC_IMX_ECC_BBT");

namespace {

const char kFile[] = "BBMgr_GMPF_NFC_IMX_ECC_BBT";

const unsigned char kSignature[6] = {'B', 'b', 't', '0', 0x01, 0xFF};

}  // namespace

uint32_t BBMgr_GMPF_NFC_IMX_ECC_BBT::max_partitions = 0;
uint32_t BBMgr_GMPF_NFC_IMX_ECC_BBT::alg_debug = 0;

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(uint32_t dev_blocks, uint32_t img_blocks,
                                                       uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                       uint32_t mainarea_sz, uint32_t spare_sz,
                                                       FlashProgAPI* flashapi_p, unsigned char data_width,
                                                       uint32_t value1, uint32_t value2, uint32_t value3,
                                                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : GmpfTableBase(kFile, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                    flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() {
  plat::DebugPrintf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize() {
  char line[96];
  snprintf(line, sizeof line, "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__);
  m_api_p->EvtLogWrite(line);
  BadBlockMgr::Initialize();

  for (auto& page : m_bbt_page) {
    if (page == nullptr) page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
  }
  if (m_bbt_info == nullptr) m_bbt_info = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
  bool granted = m_bbt_info != nullptr;
  for (auto* page : m_bbt_page) granted = granted && page != nullptr;
  if (!granted) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "Not Enough Available memory.");
    return;
  }
  memset(m_bbt_info, 0, m_dev_blocks);

  for (uint32_t i = 0; i < kParts; ++i) {
    SFValueGetPrivate(partmap::QmpSettingName("Start", i + 1), &m_part_start[i], __LINE__, kFile);
    SFValueGetPrivate(partmap::QmpSettingName("End", i + 1), &m_part_end[i], __LINE__, kFile);
    SFValueGetPrivate(partmap::QmpSettingName("Length", i + 1), &m_part_len[i], __LINE__, kFile);
    m_part_span[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] != partmap::kUnusedPartition && m_part_end[i] >= m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    const char* fault = nullptr;
    if (m_part_end[i] < m_part_start[i]) {
      fault = "Partition Start address exceeds end address.";
    } else if (i > 0 && m_part_start[i] != partmap::kUnusedPartition &&
               m_part_start[i] <= m_part_end[i - 1]) {
      fault = "Partition overlap.";
    }
    if (fault != nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, fault);
      return;
    }
  }

  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    max_partitions = i + 1;
    // A partition in use without an End, or with image blocks past the
    // device, would stop the map on its assert or select nothing there.
    partmap::CheckOnDevice(*this, __LINE__, kFile, i + 1, m_part_start[i], m_part_end[i], m_part_len[i]);
  }
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t i = 0; i < max_partitions; ++i) {
    if (!IsPartitionUsed(i)) continue;
    // A Length beyond the device selects no block that does not exist.
    uint64_t end = uint64_t{m_part_start[i]} + m_part_len[i];
    if (end > m_dev_blocks) end = m_dev_blocks;
    for (uint64_t b = m_part_start[i]; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
  }
  m_api_p->SectorEnableCommit();

  for (auto& map : m_blk_map) {
    if (map != nullptr) continue;
    map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
    if (map == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, "Not Enough Available memory.");
      return;
    }
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  }
  if (m_bb_mark_tbl == nullptr) BuildMarkTable(false);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::ReadDebugLevel() {
  alg_debug = 0;
  m_api_p->SFValueGet("Debug Messages in Eventlog", &alg_debug);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapBlocks() {
  const uint32_t parts = max_partitions < kParts ? max_partitions : kParts;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_blk_map[d];
    if (map == nullptr) continue;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
    for (uint32_t j = 0; j < parts; ++j) m_part_bad_cnt[d][j] = 0;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    auto listed = [&](uint32_t b) {
      for (uint32_t k = 0; k < cnt; ++k) {
        if (list[k].dwBadBlk == b) return true;
      }
      return false;
    };

    for (uint32_t j = 0; j < parts; ++j) {
      if (!IsPartitionUsed(j)) continue;
      const uint32_t start = m_part_start[j], end = m_part_end[j];
      uint32_t bad = 0;
      for (uint32_t k = 0; k < cnt; ++k)
        bad += (list[k].dwBadBlk >= start && list[k].dwBadBlk <= end) ? 1 : 0;
      m_part_bad_cnt[d][j] = bad;
      char msg[96];
      bool reported = false;
      if (bad > m_part_span[j] - m_part_len[j]) {
        snprintf(msg, sizeof msg, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j),
                 SocketNumChange(d + 1));
        m_api_p->EvtLogWrite(msg);
        m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
        reported = true;
      }

      if (j + 1 == parts) {
        // The table partition keeps its blocks; only the table block moves
        // to the partition's highest good block.
        int64_t top = end;
        while (top >= int64_t{start} && listed(static_cast<uint32_t>(top))) --top;
        const uint32_t last = m_dev_blocks - 1;
        if (top < int64_t{start}) {
          snprintf(msg, sizeof msg, "Too many bad (%d) blocks in partition %d on DUT%d",
                   static_cast<int>(bad), static_cast<int>(j), SocketNumChange(d + 1));
          m_api_p->EvtLogWrite(msg);
          m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), bad, 0x4444);
          map[last] = partmap::kUnmapped;
          continue;
        }
        map[last] = static_cast<uint32_t>(top);
        if (map[last] != last) {
          snprintf(msg, sizeof msg, "Mapped socket: %d  BB/PP-table blocks to: %d ", SocketNumChange(d + 1),
                   static_cast<int>(top));
          m_api_p->EvtLogWrite(msg);
          map[top] = partmap::kUnmapped;
        }
        continue;
      }

      if (end >= m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
        return;
      }
      if (static_cast<int32_t>(start) < 0) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: logBlock>=0");
        return;
      }
      const bool unplaced = SkipWalk(map, list, cnt, j);
      if (unplaced && !reported) {
        snprintf(msg, sizeof msg, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j),
                 SocketNumChange(d + 1));
        m_api_p->EvtLogWrite(msg);
        m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
      }
    }
  }
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintPartitionTable(int dut, uint32_t partition) {
  if (partition == 0) m_api_p->EvtLogWrite("Skt P StartB EndB Size BB");
  if (!IsPartitionUsed(partition)) return;
  char line[64];
  snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(dut + 1)),
           static_cast<unsigned>(partition), static_cast<int>(m_part_start[partition]),
           static_cast<int>(m_part_end[partition]), static_cast<int>(m_part_len[partition]),
           static_cast<int>(m_part_bad_cnt[dut][partition]));
  m_api_p->EvtLogWrite(line);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintMappedBlocks(int dut) {
  if (m_bad_blk_list[dut] == nullptr) return;
  for (uint32_t j = 0; j < m_bad_blk_cnt[dut]; ++j) {
    const uint32_t b = m_bad_blk_list[dut][j].dwBadBlk;
    char line[64];
    snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", SocketNumChange(dut + 1),
             static_cast<int>(b), static_cast<int>(partmap::MapEntry(*this, m_blk_map, dut, b)));
    m_api_p->EvtLogWrite(line);
  }
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  // The table holds two bits for each of the first 4 x Q blocks only. A bad
  // block above them would be left out of the socket's table, and a later
  // job that reads the table back would take it for good: such a socket
  // fails, its first such block named.
  const uint32_t covered = 4 * TableQuarter();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t j = 0; list != nullptr && j < m_bad_blk_cnt[d]; ++j) {
      if (list[j].dwBadBlk < covered) continue;
      char line[96];
      snprintf(line, sizeof line, "Bad block %d lies beyond the bad-block table on Skt%d",
               static_cast<int>(list[j].dwBadBlk), SocketNumChange(d + 1));
      m_api_p->EvtLogWrite(line);
      m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
      break;
    }
  }
  ReadDebugLevel();
  if (alg_debug != 0) {
    const uint16_t active = ActiveDUTMaskGet();
    for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) {
      if ((active & (1u << d)) == 0) continue;
      for (uint32_t j = 0; j < max_partitions && j < kParts; ++j) PrintPartitionTable(d, j);
    }
    for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) PrintMappedBlocks(d);
  }
  return false;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  if (block + 1 != m_dev_blocks || page != 0) {
    partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const unsigned char* image = data[0];
  if (memcmp(image, kSignature, sizeof kSignature) != 0) {
    char line[64];
    snprintf(line, sizeof line, "BB-TABLE not found in image.bin - %d", static_cast<int>(page));
    m_api_p->EvtLogWrite(line);
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Bbt0 Signature not found in image.bin");
    return;
  }

  const uint32_t q = TableQuarter();
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_bbt_page[d];
    memcpy(p, image, m_page_sz_bytes);
    memset(p, 0xFF, q);
    memcpy(p + q, kSignature, sizeof kSignature);
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t j = 0; list != nullptr && j < m_bad_blk_cnt[d]; ++j) {
      const uint32_t b = list[j].dwBadBlk;
      if (b / 4 >= q) continue;  // past the table area
      p[b / 4] &= static_cast<unsigned char>(~(3u << (2 * (b % 4))));
    }
    if (m_dev_word_size == 2) SwapEndianBuff(p, m_page_sz_bytes);
    const uint32_t line = make_ecc_512byte(p);
    p[q + 6] = static_cast<unsigned char>(line);
    p[q + 7] = static_cast<unsigned char>(line >> 8);
    p[q + 8] = static_cast<unsigned char>(line >> 16);
    const uint32_t sig = make_ecc_3byte(p + q);
    p[q + 9] = static_cast<unsigned char>(sig);
    p[q + 10] = static_cast<unsigned char>(sig >> 8);
    const bool placed = !partmap::Unmapped(*this, partmap::MapEntry(*this, m_blk_map, d, block));
    data[d] = placed ? p : nullptr;
  }
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetNumBlocksPreProg() {
  return 1;
}

uint32_t BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(int /*index*/, uint32_t* physical) {
  const uint32_t last = m_dev_blocks - 1;
  if (physical != nullptr) BlockNumTranslate(last, physical);
  char line[64];
  snprintf(line, sizeof line, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", static_cast<int>(last));
  m_api_p->EvtLogWrite(line);
  return last;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int index, unsigned short** data) {
  if (index == 0) {
    char line[80];
    snprintf(line, sizeof line, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index,
             static_cast<unsigned>(m_mainarea_sz));
    m_api_p->EvtLogWrite(line);
  }
  ReadDebugLevel();
  if (index < 0 || index >= kTablePages) return 0;

  const uint32_t q = TableQuarter();
  const uint32_t block = m_dev_blocks - kTablePages + static_cast<uint32_t>(index);
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || data == nullptr || data[d] == nullptr || m_bbt_page[d] == nullptr)
      continue;
    unsigned char* p = m_bbt_page[d];
    Flexmemcpy(p, data[d], 0, 0);
    BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 0);
    if (memcmp(p + q, kSignature, sizeof kSignature) != 0) continue;

    char line[96];
    if (alg_debug > 1) {
      snprintf(line, sizeof line, "BB-Signature found in device: %d  block: %d  index: %d",
               SocketNumChange(d + 1), static_cast<int>(block), index);
      m_api_p->EvtLogWrite(line);
    }
    uint32_t bytes = (m_dev_blocks + 3) / 4;
    if (bytes > q) bytes = q;
    for (uint32_t k = 0; k < bytes; ++k) {
      for (uint32_t pair = 0; pair < 4; ++pair) {
        const uint32_t b = 4 * k + pair;
        if (b >= m_dev_blocks || ((p[k] >> (2 * pair)) & 3u) != 0) continue;
        if (b != block) {
          m_bbt_info[b] = static_cast<unsigned char>(m_bbt_info[b] | (1u << d));
          continue;
        }
        if (alg_debug == 0) continue;
        // The table's own block: its mark says how to treat the table block.
        const int on = alg_debug >= 2 ? 1 : 0;
        snprintf(line, sizeof line, "BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.",
                 SocketNumChange(d + 1), static_cast<int>(b), index, on ? "Enabling" : "Disabling");
        m_api_p->EvtLogWrite(line);
        m_api_p->SectorEnableSet(0, m_dev_blocks - 1, on);
        m_api_p->SectorEnableSet(1, m_dev_blocks - 1, on);
        m_api_p->SectorEnableCommit();
      }
    }
    m_bbt_found_blk[d] = block;
    m_bbt_found_idx = index;
  }
  return 1;
}
