// Scheme 9 "Qualcomm MSM6100 EFS style".
//
// The settings are not checked against the device. Image blocks whose place
// in the file-system area would lie past the device's end even without bad
// blocks are deselected for programming; a DUT whose bad blocks push blocks
// past the end keeps them unmapped (they never reach the device) and is
// reported failing. Nothing outside the device is deselected.
#include "schemes/partition/BBMgr_QualcommEFS.h"

#include <cstdio>

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_QualcommEFS, 9, "Qualcomm MSM6100 EFS style", "BBMgr_QualcommEFS");

namespace {

const char kFile[] = "BBMgr_QualcommEFS";

}  // namespace

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() {
  plat::DebugPrintf("BBMgr_QualcommEFS: dtor\n");
}

void BBMgr_QualcommEFS::Initialize() {
  InitializeEfs(__LINE__, kFile);
}

bool BBMgr_QualcommEFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  char line[128];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    if (efs::Listed(*this, d, m_efs_dev_start)) {
      snprintf(line, sizeof line, "Device FS Start block is bad on DUT %d.", skt);
      stop |= efs::FailDut(*this, d, line);
    } else if (m_efs_padding < efs::BadUpTo(*this, d, m_efs_dev_start)) {
      stop |= PaddingFail(d);
    }
  }
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_QualcommEFS::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_map[d] == nullptr) continue;
    // Code area from block 0, runs of bad blocks skipped.
    uint64_t p = 0;
    uint32_t k = 0;
    uint32_t lb = CodeAreaMap(d, p, k);
    // The gap stays unmapped; the file-system area from the device start.
    if (lb < m_efs_img_start) lb = m_efs_img_start;
    FileSystemMap(d, lb);
  }
}
