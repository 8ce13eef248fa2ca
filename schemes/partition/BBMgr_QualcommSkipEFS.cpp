// Scheme 43 "Qualcomm MSM EFS Skip".
#include "schemes/partition/BBMgr_QualcommSkipEFS.h"

#include <cstdio>

#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_QualcommEFS.h"
#include "schemes/partition/PartitionMap.h"

namespace {

const char kFile[] = "BBMgr_QualcommSkipEFS";

}  // namespace

BBMgr_QualcommSkipEFS::BBMgr_QualcommSkipEFS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                             FlashProgAPI* flashapi_p, unsigned char data_width,
                                             uint32_t value1, uint32_t value2, uint32_t value3,
                                             uint32_t value4, uint32_t value5, uint32_t markOffset)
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

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() {
  plat::DebugPrintf("BBMgr_QualcommSkipEFS: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
}

void BBMgr_QualcommSkipEFS::Initialize() {
  BadBlockMgr::Initialize();
  m_api_p->SFValueGet(m_efs_dev_start_name, &m_efs_dev_start);
  m_api_p->SFValueGet(m_efs_img_start_name, &m_efs_img_start);
  m_api_p->SFValueGet(m_efs_code_size_name, &m_efs_code_size);
  if (m_efs_img_start > m_efs_dev_start) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "Device FS start is less than the Image FS start.");
    return;
  }
  // A code area reaching over the device's file-system start would share
  // blocks with the file-system area on every DUT (and the padding would
  // wrap and let every DUT pass): the layout is refused.
  if (m_efs_code_size > m_efs_dev_start) {
    partmap::RaiseParameter(*this, __LINE__, kFile,
                            "Device FS start is less than the Boot/Code Partition Size.");
    return;
  }
  m_efs_padding = m_efs_dev_start - m_efs_code_size;
  partmap::AllocMaps(*this, m_blk_map);
  for (uint32_t b = m_efs_code_size; b < m_efs_img_start && b < m_dev_blocks; ++b)
    m_api_p->SectorEnableSet(1, b, 0);
  efs::DeselectBeyondDevice(*this, m_efs_img_start, m_efs_dev_start);
}

void BBMgr_QualcommSkipEFS::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

void BBMgr_QualcommSkipEFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

void BBMgr_QualcommSkipEFS::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                            ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

bool BBMgr_QualcommSkipEFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  char line[128];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_efs_padding < efs::BadUpTo(*this, d, m_efs_dev_start)) {
      snprintf(line, sizeof line,
               "There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
               "DUT%d \n",
               static_cast<int>(m_efs_padding), SocketNumChange(d + 1));
      stop |= efs::FailDut(*this, d, line);
    }
  }
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_QualcommSkipEFS::MapBlocks() {
  const uint32_t progBlocks = NumBlocksProgGet();
  const uint64_t fsEnd = efs::FileSystemEnd(*this, m_efs_img_start, m_efs_dev_start);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* m = m_blk_map[d];
    if (m == nullptr) continue;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) m[b] = partmap::kUnmapped;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    auto place = [this](uint64_t p) {
      return p < m_dev_blocks ? static_cast<uint32_t>(p) : partmap::kUnmapped;
    };
    auto skipRun = [&](uint64_t& p, uint32_t& k) {
      while (k < cnt && list[k].dwBadBlk == p) {
        ++p;
        ++k;
      }
    };

    // Code area from block 0, then the gap on the padding while it lasts.
    uint64_t p = 0;
    uint32_t k = 0;
    uint32_t lb = 0;
    for (; lb < m_efs_code_size && lb < m_dev_blocks; ++lb) {
      skipRun(p, k);
      m[lb] = place(p);
      ++p;
    }
    for (; lb < m_efs_img_start && lb < m_dev_blocks; ++lb) {
      if (p < m_efs_dev_start) skipRun(p, k);
      if (p >= m_efs_dev_start) {
        m_api_p->SectorEnableSet(0, lb, 0);
        continue;
      }
      m[lb] = place(p);
      ++p;
    }
    // The file-system area from the device start.
    // The list is searched again from its start: a run of bad blocks
    // skipped before may reach over the device start.
    p = m_efs_dev_start;
    k = 0;
    bool pastEnd = false;
    for (; lb < progBlocks; ++lb) {
      while (k < cnt && list[k].dwBadBlk < p) ++k;
      skipRun(p, k);
      m[lb] = place(p);
      pastEnd = pastEnd || (p >= m_dev_blocks && lb < fsEnd);
      ++p;
    }
    if (pastEnd) efs::ReportPastEnd(*this, d);
  }
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Qualcomm MSM EFS Skip";
static const char* _BBFileName = "BBMgr_QualcommSkipEFS";
static uint32_t _BBUniqueID = 43;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_QualcommSkipEFS::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_QualcommSkipEFS::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_QualcommSkipEFS>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
