// Scheme 120 "Skip with Partition style" with boot copies.
//
// Partition 1's blocks from its start up to, not including, its end block
// are selected and its end block deselected: with no bad block in it the end
// block stays unprogrammed, with one every good block holds a copy, with
// more the DUT is reported (the reserve is one block). The first image block
// is read into the host's work space once, at Initialize, and every program
// and verify of partition 1 takes its pages from there.
#include "schemes/partition/BBMgr_Skip_Partition_OMAP_boot.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_SkipMPF_OMAP, 120, "Skip with Partition style", "BBMgr_Skip_Partition_OMAP_boot");

BBMgr_SkipMPF_OMAP::BBMgr_SkipMPF_OMAP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : SmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_boot_blk_p(nullptr),
      m_page_bytes(m_mainarea_sz_bytes + m_spare_sz_bytes) {
  m_slots = 16;
  m_file_name = "BBMgr_Skip_Partition_OMAP_boot";
}

void BBMgr_SkipMPF_OMAP::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitions();
  if (m_part_cnt > 0) {
    const uint64_t end = m_part_end[0];
    const uint64_t last = end < m_dev_blocks ? end : m_dev_blocks;
    for (uint64_t b = m_part_start[0]; b < last; ++b)
      m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
    if (end < m_dev_blocks) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(end), 0);
    m_part_len[0] = m_part_size[0] - 1;
    m_part_reserve[0] = 1;
  }
  DeselectReserves(1);
  m_api_p->SectorEnableCommit();
  partmap::CheckOnDevice(*this, __LINE__, MapLayout());
  partmap::AllocMaps(*this, m_blk_map);

  void* space = nullptr;
  const uint32_t bytes = m_page_bytes * m_pages_per_blk;
  const uint32_t room = m_api_p->WorkSpaceGet(&space);
  if (space == nullptr || room < bytes) {
    // Without a whole block of work space the copies cannot be made.
    m_api_p->ExceptionThrow(ALG_ERR_WORKSPACE, __LINE__, m_file_name,
                            "Host work space is smaller than one block.");
    ExcErrorMsg(ALG_ERR_WORKSPACE, __LINE__, m_file_name, "Host work space is smaller than one block.");
    return;
  }
  m_boot_blk_p = static_cast<unsigned char*>(space);
  const uint32_t got = m_api_p->ImageBufGet(0, &space, bytes);
  // An image shorter than a block reads as erased behind its end.
  if (got < bytes) memset(m_boot_blk_p + got, 0xFF, bytes - got);
}

void BBMgr_SkipMPF_OMAP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  if (m_part_cnt == 0 || m_boot_blk_p == nullptr || block > m_part_end[0]) {
    SmpPartitionScheme::PageDataGet(block, page, mode, data, info);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  unsigned char* p = m_boot_blk_p + page * m_page_sz_bytes;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
  partmap::LeaveOutUnmapped(*this, m_blk_map, block, mode, data);
}

BBMgr_SkipMPF_OMAP::~BBMgr_SkipMPF_OMAP() {
  plat::DebugPrintf("BBMgr_SkipMPF_OMAP: dtor\n");
}
