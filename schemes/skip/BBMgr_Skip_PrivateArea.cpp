// Scheme 107 "Skip Bad Blocks within PrivateArea": the skip layout of Skip
// Bad Blocks, limited to the logical blocks of the private area that the
// mandatory setting "Blocks of Private Area" gives (large-page devices).
#include "schemes/skip/BBMgr_Skip_PrivateArea.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_PRA, 107, "Skip Bad Blocks within PrivateArea", "BBMgr_Skip_PrivateArea");

namespace {

const char kFile[] = "BBMgr_Skip_PrivateArea";

}  // namespace

void BBMgr_Skip_PRA::Initialize() {
  plat::DebugPrintf("BBMgr_Skip_PRA::Initialize ()\n");
  BadBlockMgr::Initialize();
  if (m_spare_sz != 64) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
    return;
  }
  if (m_api_p->SFValueGet("Blocks of Private Area", &m_pra_blocks) == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
    return;
  }
  if (m_pra_blocks > m_dev_blocks - m_blk_bad_max) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
    return;
  }
  plat::DebugPrintf("Blocks of Private Area=#%d\n", static_cast<int>(m_pra_blocks));
}

void BBMgr_Skip_PRA::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Skip_PRA::NumBlocksProgGet() {
  const uint32_t room = m_pra_blocks;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_Skip_PRA::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() {
  plat::DebugPrintf("BBMgr_Skip_PRA: dtor\n");
}
