// Scheme 153 "Multiple Parition Skip for MLC".
#include "schemes/partition/BBMgr_SkipMPF_MLC.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_SkipMPF_MLC, 153, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC");

namespace {

const char kFile[] = "BBMgr_SkipMPF_MLC";
constexpr uint32_t kMarkEntries = 64;

// The host's operation code of a program run.
constexpr uint32_t kOpProgram = 3;

}  // namespace

BBMgr_SkipMPF_MLC::BBMgr_SkipMPF_MLC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_gap{},
      m_ff_page(new unsigned char[m_page_sz_bytes]) {
  memset(m_ff_page, 0xFF, m_page_sz_bytes);
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC() {
  plat::DebugPrintf("BBMgr_SkipMPF_MLC: dtor\n");
  delete[] m_ff_page;
  m_ff_page = nullptr;
}

void BBMgr_SkipMPF_MLC::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p == nullptr) partmap::BuildMarkTable(*this, m_special_bbmark_p, kMarkEntries, kFile);
}

void BBMgr_SkipMPF_MLC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                    ImagePageInfo& info) {
  // The layout's page first: DUTs without a block for it are left out.
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
  const unsigned char* page_p = nullptr;
  for (int d = 0; d < MAX_SOCKET_NUM && page_p == nullptr; ++d) page_p = data[d];
  if (page_p == nullptr) return;

  const CUR_OP_INFO* op = m_api_p->CurOpInfoGet();
  if (op == nullptr || op->opCode != kOpProgram) return;
  if (memcmp(page_p, m_ff_page, m_page_sz_bytes) != 0) return;
  mode = DATA_MODE_COMMON;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
  plat::DebugPrintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
}

int BBMgr_SkipMPF_MLC::HasSpecialBBmark() {
  return 1;
}
