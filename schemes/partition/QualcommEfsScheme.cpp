#include "schemes/partition/QualcommEfsScheme.h"

#include <cstdio>

#include "schemes/partition/PartitionMap.h"

namespace efs {

uint32_t BadUpTo(const BadBlockMgr& s, int dut, uint32_t limit) {
  if (s.m_bad_blk_list[dut] == nullptr) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < s.m_bad_blk_cnt[dut]; ++i) n += s.m_bad_blk_list[dut][i].dwBadBlk <= limit ? 1 : 0;
  return n;
}

bool Listed(const BadBlockMgr& s, int dut, uint32_t block) {
  if (s.m_bad_blk_list[dut] == nullptr) return false;
  for (uint32_t i = 0; i < s.m_bad_blk_cnt[dut]; ++i) {
    if (s.m_bad_blk_list[dut][i].dwBadBlk == block) return true;
  }
  return false;
}

bool FailDut(BadBlockMgr& s, int dut, const char* line) {
  return s.DutUnusable(dut, line);
}

uint64_t FileSystemEnd(BadBlockMgr& s, uint32_t imgStart, uint32_t devStart) {
  const uint64_t room = devStart < s.m_dev_blocks ? s.m_dev_blocks - devStart : 0;
  return uint64_t{imgStart} + room;
}

void DeselectBeyondDevice(BadBlockMgr& s, uint32_t imgStart, uint32_t devStart) {
  const uint32_t prog = s.NumBlocksProgGet();
  for (uint64_t b = FileSystemEnd(s, imgStart, devStart); b < prog; ++b)
    s.m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
}

void ReportPastEnd(BadBlockMgr& s, int dut) {
  char line[64];
  snprintf(line, sizeof line, "Not enough blocks in the FS area on DUT%d \n",
           BadBlockMgr::SocketNumChange(dut + 1));
  FailDut(s, dut, line);
}

}  // namespace efs

QualcommEfsScheme::QualcommEfsScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_efs_img_start(efs::kDefaultImgStart),
      m_efs_dev_start(efs::kDefaultDevStart),
      m_efs_padding(0),
      m_efs_code_size(efs::kDefaultCodeSize),
      m_efs_dev_start_name("EFS: Device Start block"),
      m_efs_img_start_name("EFS: Image Start block"),
      m_efs_code_size_name("EFS: Boot/Code Partition Size"),
      m_blk_map{nullptr, nullptr, nullptr, nullptr} {}

QualcommEfsScheme::~QualcommEfsScheme() {
  partmap::FreeMaps(*this, m_blk_map);
}

void QualcommEfsScheme::InitializeEfs(unsigned short line, const char* file) {
  BadBlockMgr::Initialize();
  m_api_p->SFValueGet(m_efs_dev_start_name, &m_efs_dev_start);
  m_api_p->SFValueGet(m_efs_img_start_name, &m_efs_img_start);
  m_api_p->SFValueGet(m_efs_code_size_name, &m_efs_code_size);
  if (m_efs_img_start > m_efs_dev_start) {
    partmap::RaiseParameter(*this, line, file, "Device FS start is less than the Image FS start.");
    return;
  }
  // A code area reaching over the device's file-system start would share
  // blocks with the file-system area on every DUT (and the padding would
  // wrap and let every DUT pass): the layout is refused.
  if (m_efs_code_size > m_efs_dev_start) {
    partmap::RaiseParameter(*this, line, file, "Device FS start is less than the Boot/Code Partition Size.");
    return;
  }
  m_efs_padding = m_efs_dev_start - m_efs_code_size;
  partmap::AllocMaps(*this, m_blk_map);
  for (uint32_t b = m_efs_code_size; b < m_efs_img_start && b < m_dev_blocks; ++b)
    m_api_p->SectorEnableSet(1, b, 0);
  efs::DeselectBeyondDevice(*this, m_efs_img_start, m_efs_dev_start);
}

bool QualcommEfsScheme::PaddingFail(int dut) {
  char line[128];
  snprintf(line, sizeof line,
           "There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
           "DUT%d \n",
           static_cast<int>(m_efs_padding), SocketNumChange(dut + 1));
  return efs::FailDut(*this, dut, line);
}

void QualcommEfsScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

void QualcommEfsScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                    ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

void QualcommEfsScheme::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                        ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

uint32_t QualcommEfsScheme::Place(uint64_t p) const {
  return p < m_dev_blocks ? static_cast<uint32_t>(p) : partmap::kUnmapped;
}

void QualcommEfsScheme::SkipRun(const BadBlkTable* list, uint32_t cnt, uint64_t& p, uint32_t& k) {
  while (k < cnt && list[k].dwBadBlk == p) {
    ++p;
    ++k;
  }
}

uint32_t QualcommEfsScheme::CodeAreaMap(int dut, uint64_t& p, uint32_t& k) {
  uint32_t* m = m_blk_map[dut];
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m[b] = partmap::kUnmapped;
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[dut] : 0;
  p = 0;
  k = 0;
  uint32_t lb = 0;
  for (; lb < m_efs_code_size && lb < m_dev_blocks; ++lb) {
    SkipRun(list, cnt, p, k);
    m[lb] = Place(p);
    ++p;
  }
  return lb;
}

void QualcommEfsScheme::FileSystemMap(int dut, uint32_t lb) {
  const uint32_t progBlocks = NumBlocksProgGet();
  const uint64_t fsEnd = efs::FileSystemEnd(*this, m_efs_img_start, m_efs_dev_start);
  uint32_t* m = m_blk_map[dut];
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[dut] : 0;
  // The list is searched again from its start: a run of bad blocks
  // skipped before may reach over the device start.
  uint64_t p = m_efs_dev_start;
  uint32_t k = 0;
  bool pastEnd = false;
  for (; lb < progBlocks; ++lb) {
    while (k < cnt && list[k].dwBadBlk < p) ++k;
    SkipRun(list, cnt, p, k);
    m[lb] = Place(p);
    pastEnd = pastEnd || (p >= m_dev_blocks && lb < fsEnd);
    ++p;
  }
  if (pastEnd) efs::ReportPastEnd(*this, dut);
}
