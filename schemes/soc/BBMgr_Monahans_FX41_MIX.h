// Scheme 236 "Monahans_FX41_MIX": a boot area of M blocks under the NR
// relocation table (scheme 108 over the whole device, its reserve the top R
// blocks) followed by a FlashFX 4.1 area (scheme 210 on the window of
// blocks M to B - R - 1, its own block k at block M + k). The composite lays
// out nothing itself: it builds both schemes through the registry and
// routes every operation to one or both of them.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  // Builds the registered scheme id from a construction record; every
  // failure raises 553 through the record's host interface.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p, int id);

  void Initialize() override;
  // Below M scheme 108; up to B - R - 1 scheme 210, shifted by M.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smallest of scheme 210's count plus M, the device and the image.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The composite's own lists, scheme 108 for every block, scheme 210 for
  // the blocks of its window.
  int ReportBadBlock(unsigned short dutMask, uint32_t block) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  // Off in the boot area, on in the FlashFX area.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgr_Monahans_FX41_MIX() override;

  BadBlockMgr* m_monahans_bbm = nullptr;  // scheme 108
  BadBlockMgr* m_fx41_bbm = nullptr;      // scheme 210
  uint32_t m_monahans_blks = 6;           // M
  uint32_t m_reserved_blks = 5;           // R

 private:
  // The construction record of a sub-scheme: the composite's values with
  // the device and image shortened by blocks.
  BB_SCHEME_PARAMS Record(uint32_t lessBlocks) const;
  // X: the lower of the two map blocks in the composite's numbering.
  uint32_t MapBlock();
};
