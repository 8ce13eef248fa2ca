// Scheme 184 "Multiple Partition Uboot".
//
// The two table blocks are the device's own last blocks on every DUT. An
// image block that a partition reaching them would place on one of them
// stays unmapped on that DUT and the DUT is reported, since the table would
// overwrite it.
#include "schemes/soc/BBMgr_MPF_Uboot.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ecc/RsM9.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/soc/LinuxBbtPage.h"

BB_REGISTER_SCHEME(BBMgr_MPF_Uboot, 184, "Multiple Partition Uboot", "BBMgr_MPF_Uboot");

namespace {

const char kFile[] = "BBMgr_MPF_Uboot";

constexpr uint32_t kLinearMain = linbbt::kTableBytes;  // 2048 main bytes of the linear page
constexpr uint32_t kCovered = linbbt::kSectorData + 7;
constexpr uint32_t kCheckPositions[3] = {512, 517, 2048};
constexpr uint32_t kTableAreaBlocks = 4;

}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BBMgr_GenericMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                       data_width, value1, value2, value3, value4, value5, markOffset),
      m_blank_page(nullptr),
      m_bbt_page{nullptr, nullptr, nullptr, nullptr},
      m_chk_data(nullptr),
      m_chk_mask(nullptr),
      m_bb_info(nullptr),
      m_layout_bytes(m_page_sz_bytes < linbbt::kLayoutBytes ? linbbt::kLayoutBytes : m_page_sz_bytes) {
  m_file_name = kFile;
  m_blank_page = new (std::nothrow) unsigned char[m_layout_bytes];
  for (auto& page : m_bbt_page) page = new (std::nothrow) unsigned char[m_layout_bytes];
  m_chk_data = new (std::nothrow) unsigned short[m_layout_bytes];
  m_chk_mask = new (std::nothrow) unsigned short[m_layout_bytes];
  m_bb_info = new (std::nothrow) unsigned char[m_dev_blocks]();
  bool ok = m_blank_page != nullptr && m_chk_data != nullptr && m_chk_mask != nullptr && m_bb_info != nullptr;
  for (auto* page : m_bbt_page) ok = ok && page != nullptr;
  if (!ok) {
    // The raise leaves the constructor: nothing taken may stay behind.
    delete[] m_blank_page;
    for (auto* page : m_bbt_page) delete[] page;
    delete[] m_chk_data;
    delete[] m_chk_mask;
    delete[] m_bb_info;
    partmap::RaiseParameter(*this, __LINE__, kFile, "Not Enough Available memory.");
    return;
  }
  memset(m_blank_page, 0xFF, m_layout_bytes);
  for (uint32_t i = 0; i < m_layout_bytes; ++i) {
    m_chk_data[i] = 0x00FF;
    m_chk_mask[i] = 0x00FF;
  }
  for (uint32_t pos : kCheckPositions) m_chk_mask[pos] = 0;
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() {
  plat::DebugPrintf("BBMgr_MPF_Uboot: dtor\n");
  delete[] m_blank_page;
  for (auto& page : m_bbt_page) {
    delete[] page;
    page = nullptr;
  }
  delete[] m_chk_data;
  delete[] m_chk_mask;
  delete[] m_bb_info;
  m_blank_page = m_bb_info = nullptr;
  m_chk_data = m_chk_mask = nullptr;
}

void BBMgr_MPF_Uboot::Initialize() {
  BBMgr_GenericMPF::Initialize();
  if (m_dev_blocks / 4 > m_mainarea_sz_bytes) {
    partmap::RaiseParameter(*this, __LINE__, kFile,
                            "Bad block manager does not support creating tables larger than 1 page.");
    return;
  }
  for (uint32_t b : {m_dev_blocks - 2, m_dev_blocks - 1}) {
    m_api_p->SectorEnableSet(1, b, 1);
    m_api_p->SectorEnableCommit();
  }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical + 2 >= m_dev_blocks && logical < m_dev_blocks) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
    return;
  }
  BBMgr_GenericMPF::BlockNumTranslate(logical, physical);
}

void BBMgr_MPF_Uboot::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  if (uint64_t{block} + 2 < m_dev_blocks || block >= m_dev_blocks) {
    BBMgr_GenericMPF::PageDataGet(block, page, mode, data, info);
    return;
  }
  if (page != 0) {
    GetBlankPage(mode, data);
    return;
  }
  GetBBTable(static_cast<int>(m_dev_blocks - block), mode, data);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) InsertECCInPage(data[d]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, unsigned char* data[4]) {
  mode = DATA_MODE_COMMON;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_blank_page;
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, unsigned char* data[4]) {
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    GenerateBBTable(type, m_bbt_page[d], m_bad_blk_list[d], m_bad_blk_cnt[d]);
    data[d] = m_bbt_page[d];
  }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, unsigned char* page, const BadBlkTable* list,
                                      uint32_t count) {
  memset(page, 0xFF, m_layout_bytes);
  unsigned char* spare = page + kLinearMain;
  memcpy(spare, type == 1 ? linbbt::kPrimarySignature : linbbt::kMirrorSignature, 4);
  spare[4] = linbbt::kVersion;
  spare[5] = 0xFF;
  spare[6] = 0xFF;
  spare[7] = 0x00;  // the ECC takes this place
  linbbt::MarkBad(
      page, kLinearMain, [](uint32_t k) { return k; }, list, count);
}

void BBMgr_MPF_Uboot::InsertECCInPage(unsigned char* page) {
  unsigned char buffer[kCovered];
  unsigned char ecc[linbbt::kSectorSpare];
  for (int s = 0; s < static_cast<int>(linbbt::kSectors); ++s) {
    PopulateSubPageBuffer(s, page, buffer);
    calc_ecc(buffer, ecc);
    CopyECCToPageBuffer(s, page, ecc);
  }
  RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int sector, const unsigned char* page, unsigned char* buffer) {
  memcpy(buffer, page + linbbt::kSectorData * sector, linbbt::kSectorData);
  memcpy(buffer + linbbt::kSectorData, page + kLinearMain + linbbt::kSectorSpare * sector, 7);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int sector, unsigned char* page, const unsigned char* ecc) {
  memcpy(page + kLinearMain + linbbt::kSectorSpare * sector + 7, ecc + 7, 9);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(unsigned char* page) {
  unsigned char spare[linbbt::kSectors * linbbt::kSectorSpare];
  memcpy(spare, page + kLinearMain, sizeof spare);
  for (int s = static_cast<int>(linbbt::kSectors) - 1; s >= 0; --s) {
    unsigned char* sector = page + linbbt::kSectorBytes * s;
    memmove(sector, page + linbbt::kSectorData * s, linbbt::kSectorData);
    memcpy(sector + linbbt::kSectorData, spare + linbbt::kSectorSpare * s, linbbt::kSectorSpare);
  }
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
  const bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_blk_map[d];
    if (!stop && map != nullptr && m_dev_blocks >= 2) {
      bool clash = false;
      for (uint32_t l = 0; l + 2 < m_dev_blocks; ++l) {
        if (map[l] != m_dev_blocks - 1 && map[l] != m_dev_blocks - 2) continue;
        map[l] = partmap::kUnmapped;
        for (uint32_t i = 0; i < kParts; ++i) {
          if (IsPartitionUsed(i) && l >= m_part_start[i] &&
              uint64_t{l} < uint64_t{m_part_start[i]} + m_part_len[i])
            clash = true;
        }
      }
      if (clash) {
        char msg[80];
        snprintf(msg, sizeof msg, "Not enough good blocks for the bad block table on Skt%d",
                 SocketNumChange(d + 1));
        m_api_p->EvtLogWrite(msg);
        m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
      }
    }
    for (uint32_t j = 0; j < m_bad_blk_cnt[d]; ++j) {
      const uint32_t b = m_bad_blk_list[d][j].dwBadBlk;
      if (uint64_t{b} + kTableAreaBlocks < m_dev_blocks) continue;
      char msg[96];
      snprintf(msg, sizeof msg, "Device failed due to bad block in table area: skt:%d blkNum:%d", d,
               static_cast<int>(b));
      m_api_p->EvtLogWrite(msg);
      m_api_p->SocketFailReport(AlgorithmTypes::BADBLOCK, static_cast<uint8_t>(1u << d), 0, 0);
      break;
    }
  }
  return stop;
}

int BBMgr_MPF_Uboot::BB_QueryStyle() {
  return BBMARK_PAGECHECK;
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
  memset(m_bb_info, 0, m_dev_blocks);
  return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int /*block*/, int& page, unsigned short* data,
                                      unsigned short* mask) {
  page = index;
  // The algorithm's arrays hold one entry per bus word of the page.
  const uint32_t n = m_page_sz < m_layout_bytes ? m_page_sz : m_layout_bytes;
  memcpy(data, m_chk_data, n * sizeof(unsigned short));
  memcpy(mask, m_chk_mask, n * sizeof(unsigned short));
  return 1;
}

uint32_t BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int /*index*/, int block, unsigned short* results) {
  unsigned bad = 0xFF;
  bool compared = false;
  for (uint32_t pos : kCheckPositions) {
    if (pos >= m_page_sz) continue;
    bad &= results[pos] & 0xFFu;
    compared = true;
  }
  if (compared && bad != 0 && block >= 0 && static_cast<uint32_t>(block) < m_dev_blocks)
    m_bb_info[block] = static_cast<unsigned char>(bad);
  return 0;
}

int BBMgr_MPF_Uboot::BB_MarkGetNumPages(int /*block*/) {
  return 1;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  if (badBlockInfo != nullptr) memcpy(badBlockInfo, m_bb_info, m_dev_blocks);
  return 1;
}
