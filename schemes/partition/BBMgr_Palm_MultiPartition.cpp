#include "schemes/partition/BBMgr_Palm_MultiPartition.h"

#include <cstdio>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_PalmMP, 93, "Palm MultiPartition", "BBMgr_Palm_MultiPartition");

namespace {

const char kFile[] = "BBMgr_Palm_MultiPartition";

}  // namespace

BBMgr_PalmMP::BBMgr_PalmMP(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                           FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                           uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                           uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_dwBootCodeMaxBB(0),
      m_dwTokensMaxBB(0),
      m_dwTokensPhyStartBlock(0),
      m_dwOSImagePhyStartBlock(0) {
  plat::DebugPrintf("BBMgr_PalmMP: contruct\n");
}

BBMgr_PalmMP::~BBMgr_PalmMP() {
  plat::DebugPrintf("BBMgr_PalmMP: dtor\n");
}

void BBMgr_PalmMP::Initialize() {
  plat::DebugPrintf("BBMgr_PalmMP::Initialize ()\n");
  BadBlockMgr::Initialize();

  struct Setting {
    const char* name;
    uint32_t* value;
    const char* missing;
  };
  const Setting settings[] = {
      {"PMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB,
       "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
      {"PMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
      {"PMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
       "Missed PMP: Tokens Parition Physical Block starts'"},
      {"PMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
       "Missed PMP: OS Image Parition Physical Block starts'"},
  };
  for (const Setting& s : settings) {
    if (!m_api_p->SFValueGet(s.name, s.value)) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, s.missing);
      return;
    }
  }

  if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    return;
  }
  // The tokens partition's size in signed 64 bits: an OS start at or below
  // the tokens start leaves no tokens partition at all, which the 32-bit
  // difference would turn into a huge one.
  const int64_t tokensSize = int64_t{m_dwOSImagePhyStartBlock} - int64_t{m_dwTokensPhyStartBlock};
  if (int64_t{m_dwTokensMaxBB} >= tokensSize) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile,
          "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    return;
  }
  // Reserve blocks past the device's end do not exist and are not deselected.
  auto deselect = [this](uint32_t lo, uint32_t hi) {
    for (uint32_t b = lo; b < hi && b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  };
  deselect(m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB, m_dwTokensPhyStartBlock);
  deselect(m_dwOSImagePhyStartBlock - m_dwTokensMaxBB, m_dwOSImagePhyStartBlock);
  m_api_p->SectorEnableCommit();

  plat::DebugPrintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                    static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
                    static_cast<int>(m_dwOSImagePhyStartBlock));
}

bool BBMgr_PalmMP::InReserve(uint32_t logical) const {
  const bool boot =
      logical < m_dwTokensPhyStartBlock && logical >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB;
  const bool tokens =
      logical < m_dwOSImagePhyStartBlock && logical >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB;
  return boot || tokens;
}

void BBMgr_PalmMP::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (InReserve(logical)) {
    auto badAnywhere = [this](uint32_t b) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_bad_blk_list[d] == nullptr) continue;
        for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
          if (m_bad_blk_list[d][i].dwBadBlk == b) return true;
        }
      }
      return false;
    };
    // Signed, so a device bad everywhere ends below block 0 instead of
    // wrapping to the top.
    int64_t b = int64_t{m_dev_blocks} - 1;
    while (b >= 0 && badAnywhere(static_cast<uint32_t>(b))) --b;
    if (b < int64_t{NumBlocksProgGet()}) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
      return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = static_cast<uint32_t>(b);
    return;
  }

  uint32_t start = 0;
  if (logical >= m_dwOSImagePhyStartBlock)
    start = m_dwOSImagePhyStartBlock;
  else if (logical >= m_dwTokensPhyStartBlock)
    start = m_dwTokensPhyStartBlock;
  SkipTranslateAll(logical, physical, start, __LINE__, kFile);
}

uint32_t BBMgr_PalmMP::NumBlocksProgGet() {
  const uint64_t room = uint64_t{m_dev_blocks} - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
  return uint64_t{m_img_blocks} < room ? m_img_blocks : static_cast<uint32_t>(room);
}

uint32_t BBMgr_PalmMP::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint32_t cnt = m_bad_blk_list[d] != nullptr ? m_bad_blk_cnt[d] : 0;
    char msg[128];
    msg[0] = '\0';
    if (cnt > m_blk_bad_max) {
      snprintf(msg, sizeof msg, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(cnt), SocketNumChange(d + 1), static_cast<int>(m_blk_bad_max));
    } else {
      uint32_t boot = 0, tokens = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
        if (b < m_dwTokensPhyStartBlock)
          ++boot;
        else if (b < m_dwOSImagePhyStartBlock)
          ++tokens;
      }
      if (boot > m_dwBootCodeMaxBB)
        snprintf(msg, sizeof msg, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                 static_cast<int>(boot), d);
      else if (tokens > m_dwTokensMaxBB)
        snprintf(msg, sizeof msg, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                 static_cast<int>(tokens), d);
    }
    if (msg[0] == '\0') continue;
    if (DutUnusable(d, msg)) stop = true;
  }
  return stop;
}
