#include "schemes/partition/BBMgr_Skip_MPF_BTSS.h"

#include <cstdio>
#include <cstring>

#include "ecc/Codecs.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_MPF_BTTS, 237, "Skip MPF BTSS", "BBMgr_Skip_MPF_BTSS");

namespace {

const char kFile[] = "BBMgr_Skip_MPF_BTSS";

const unsigned char kTableSignature[4] = {0xBA, 0xDD, 0xB1, 0x0C};
const unsigned char kStatSignature[4] = {'S', 'T', 'A', 'T'};

// STAT page layout.
constexpr uint32_t kStatFirstZeroEnd = 16;  // bytes 10-15 are 0
constexpr uint32_t kStatSecondZero = 1266;  // bytes 1266-1269 are 0
constexpr uint32_t kStatCrcAt = 2020;       // CRC of bytes 0-2019

// Spare layout: bytes 0-3 0xFF, then per sector 13 parity bytes and one 0xFF.
constexpr uint32_t kSpareParityAt = 4;
constexpr uint32_t kSpareParityStride = 14;

// Names of the attribute settings, for the life of the module.
const char* AttributeName(uint32_t n) {
  static char names[QmpPartitionScheme::kParts][32];
  snprintf(names[n - 1], sizeof names[n - 1], "QMP Partition %d Attribute", static_cast<int>(n));
  return names[n - 1];
}

}  // namespace

BBMgr_MPF_BTTS::BBMgr_MPF_BTTS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                               uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                               FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                               uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                               uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_main_bytes(m_mainarea_sz_bytes),
      m_spare_bytes(m_spare_sz_bytes),
      m_page_bytes(m_pagebuf_sz_bytes),
      m_block_bytes(m_pagebuf_sz_bytes * m_pages_per_blk),
      m_part_attr{},
      m_part_attr_name{},
      m_workspace_size(0),
      m_workspace_p(nullptr) {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

BBMgr_MPF_BTTS::~BBMgr_MPF_BTTS() {
  plat::DebugPrintf("BBMgr_MPF_BTTS: dtor\n");
}

void BBMgr_MPF_BTTS::Initialize() {
  BadBlockMgr::Initialize();
  // The table and STAT formats are those of 2048 + 64-byte pages; a table
  // page holds at most kTableRoom listed blocks, so a larger limit would
  // run the list past the main area.
  if (m_main_bytes != kMainBytes || m_spare_bytes < kSpareBytes) {
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Page size not supported by the bad-block table format.");
    return;
  }
  if (m_blk_bad_max > kTableRoom) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad-block limit exceeds the room of the bad-block table.");
    return;
  }
  ReadSettings();
  SelectForProgramming();
  // The table and STAT pages go to logical block 0, which has a block on
  // the device only when a used partition's image range starts there;
  // without one they would never be written and the job would still pass.
  bool block0 = false;
  for (uint32_t i = 0; i < kParts; ++i)
    if (IsPartitionUsed(i) && m_part_start[i] == 0 && m_part_len[i] != 0) block0 = true;
  if (!block0) {
    partmap::RaiseParameter(*this, __LINE__, kFile,
                            "No partition holds block 0 (Start 0, Length at least 1): the bad-block table "
                            "and STAT pages have no block.");
    return;
  }

  void* ws = nullptr;
  m_workspace_size = m_api_p->WorkSpaceGet(&ws);
  m_workspace_p = static_cast<unsigned char*>(ws);
  // Two pages per DUT; never less than the eight 2112-byte pages of the
  // device this format was made for.
  const uint64_t need = uint64_t{m_page_bytes} * 2 * MAX_SOCKET_NUM;
  if (m_workspace_p == nullptr || m_workspace_size < kWorkSpaceMin || m_workspace_size < need) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    return;
  }
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
}

void BBMgr_MPF_BTTS::ReadSettings() {
  for (uint32_t i = 0; i < kParts; ++i) {
    m_part_start_name[i] = partmap::QmpSettingName("Start", i + 1);
    m_part_end_name[i] = partmap::QmpSettingName("End", i + 1);
    m_part_len_name[i] = partmap::QmpSettingName("Length", i + 1);
    m_part_attr_name[i] = AttributeName(i + 1);
  }
  for (uint32_t i = 0; i < kParts; ++i) {
    SFValueGetPrivate(m_part_start_name[i], &m_part_start[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_end_name[i], &m_part_end[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_len_name[i], &m_part_len[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_attr_name[i], &m_part_attr[i], __LINE__, kFile);
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] > m_dev_blocks && m_part_end[i] != partmap::kUnusedPartition) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
  }
}

void BBMgr_MPF_BTTS::SelectForProgramming() {
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableSet(1, 0, 1);
  const int64_t dev = m_dev_blocks;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const int64_t start = static_cast<int32_t>(m_part_start[i]);
    if (start < 0 || start > dev) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition Start Address is invalid value.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    const int64_t end = start + static_cast<int32_t>(m_part_len[i]);
    if (end < 0 || end > dev) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition Length is invalid value.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
    for (int64_t b = start; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
  }
  m_api_p->SectorEnableCommit();
}

unsigned char* BBMgr_MPF_BTTS::TablePage(int dut) const {
  return m_workspace_p + size_t{m_page_bytes} * 2 * static_cast<size_t>(dut);
}

unsigned char* BBMgr_MPF_BTTS::StatPage(int dut) const {
  return TablePage(dut) + m_page_bytes;
}

void BBMgr_MPF_BTTS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                 ImagePageInfo& info) {
  if (block != 0 || page > 3 || m_workspace_p == nullptr) {
    QmpPartitionScheme::PageDataGet(block, page, mode, data, info);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = page < 3 ? TablePage(d) : StatPage(d);
  // Block 0 outside every partition has no block on the device: its pages
  // are left out rather than written through an unmapped entry.
  partmap::LeaveOutUnmapped(*this, m_blk_map, 0, mode, data);
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify() {
  const bool stop = QmpPartitionScheme::BadBlocksReadNotify();
  BuildPages();
  return stop;
}

void BBMgr_MPF_BTTS::PutWordIntoWorkspace(uint16_t value, uint32_t offset) {
  plat::PutBE16(m_workspace_p + offset, value);
}

void BBMgr_MPF_BTTS::SetWorkSpace_FF() {
  memset(m_workspace_p, 0xFF, m_workspace_size);
}

uint16_t BBMgr_MPF_BTTS::CalcCRC(const unsigned char* data, uint32_t length) {
  return Crc16Btss::CalcCRC(data, length);
}

void BBMgr_MPF_BTTS::CalcECC(unsigned char* page) {
  for (uint32_t k = 0; k < kMainBytes / kSectorBytes; ++k) {
    codeparams cp{};
    decparams dp{};
    initialize_BCH(&cp, &dp);
    bch_compute_checks(&cp, page + k * kSectorBytes,
                       page + m_main_bytes + kSpareParityAt + kSpareParityStride * k);
  }
}

void BBMgr_MPF_BTTS::BuildPages() {
  if (m_workspace_p == nullptr) return;
  SetWorkSpace_FF();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t n = m_bad_blk_list[d] != nullptr ? m_bad_blk_cnt[d] : 0;
    const uint32_t table = static_cast<uint32_t>(TablePage(d) - m_workspace_p);
    const uint32_t stat = table + m_page_bytes;

    // Table page: signature, count, the list in list order, CRC low byte first.
    memcpy(m_workspace_p + table, kTableSignature, 4);
    PutWordIntoWorkspace(static_cast<uint16_t>(n), table + 4);
    for (uint32_t k = 0; k < n; ++k)
      PutWordIntoWorkspace(static_cast<uint16_t>(m_bad_blk_list[d][k].dwBadBlk), table + 6 + 2 * k);
    // The codec gives the CRC with its bytes exchanged: stored big-endian
    // that is low byte first.
    PutWordIntoWorkspace(CalcCRC(m_workspace_p + table, 6 + 2 * n), table + 6 + 2 * n);

    // STAT page.
    memcpy(m_workspace_p + stat, kStatSignature, 4);
    PutWordIntoWorkspace(static_cast<uint16_t>(n), stat + 4);
    PutWordIntoWorkspace(1, stat + 6);
    PutWordIntoWorkspace(1, stat + 8);
    memset(m_workspace_p + stat + 10, 0, kStatFirstZeroEnd - 10);
    memset(m_workspace_p + stat + kStatSecondZero, 0, 4);
    PutWordIntoWorkspace(CalcCRC(m_workspace_p + stat, kStatCrcAt), stat + kStatCrcAt);

    CalcECC(m_workspace_p + table);
    CalcECC(m_workspace_p + stat);
  }
}
