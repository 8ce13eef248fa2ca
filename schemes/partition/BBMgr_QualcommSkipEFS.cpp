// Scheme 43 "Qualcomm MSM EFS Skip".
#include "schemes/partition/BBMgr_QualcommSkipEFS.h"

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_QualcommSkipEFS, 43, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS");

namespace {

const char kFile[] = "BBMgr_QualcommSkipEFS";

}  // namespace

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() {
  plat::DebugPrintf("BBMgr_QualcommSkipEFS: dtor\n");
}

void BBMgr_QualcommSkipEFS::Initialize() {
  InitializeEfs(__LINE__, kFile);
}

bool BBMgr_QualcommSkipEFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_efs_padding < efs::BadUpTo(*this, d, m_efs_dev_start)) stop |= PaddingFail(d);
  }
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_QualcommSkipEFS::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* m = m_blk_map[d];
    if (m == nullptr) continue;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;

    // Code area from block 0, then the gap on the padding while it lasts.
    uint64_t p = 0;
    uint32_t k = 0;
    uint32_t lb = CodeAreaMap(d, p, k);
    for (; lb < m_efs_img_start && lb < m_dev_blocks; ++lb) {
      if (p < m_efs_dev_start) SkipRun(list, cnt, p, k);
      if (p >= m_efs_dev_start) {
        m_api_p->SectorEnableSet(0, lb, 0);
        continue;
      }
      m[lb] = Place(p);
      ++p;
    }
    // The file-system area from the device start.
    FileSystemMap(d, lb);
  }
}
