// Scheme 157 "MTK NAND FDM 4.5": the MTK file-translation layout with a fifth
// setting per partition ("Max blocks", the physical blocks reserved for it),
// "ENFB" and "RESB" tags, a FOTA code layout with a super-block header,
// partition page and tag list page in the second partition's first block
// (unless "Feature set" bit 0 selects the legacy layout), and with "Version"
// 2 a spare layout of 256-byte codes.
#pragma once

#include <cstdint>

#include "badblock/BBMgr_Qualcomm.h"

class BBMgr_MTK_FDM45 : public BBMgr_Qualcomm {
 public:
  static constexpr bool kFdm45 = true;

  BBMgr_MTK_FDM45(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  // The DUT's map; an unmapped block goes to the device's last block.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;  // device blocks - bad-block limit
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_MTK_FDM45() override;

  // Rebuilds every DUT's map and region counts from its bad-block list.
  void MapBlocks();
  // The spare area of the first layout; value is the pattern page's value.
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare, bool fsPage, uint32_t value);
  // The spare area of the second layout.
  void SetSpareAreaValues_Ver2(unsigned char* main, unsigned char* spare, bool fsPage);
  // The MTK codes (see schemes/ftl/MtkEcc.h).
  void GetECCVal(const unsigned char* data, unsigned char* ecc);
  void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);
  void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);
  // Byte reversal of 16- and 32-bit values.
  static uint16_t SwapEndian(uint16_t v);
  static uint32_t SwapEndian(uint32_t v);

  uint32_t m_PartStart[16] = {};                     // first logical block; 0xFFFFFFFF = not used
  uint32_t m_PartSize[16] = {};                      // blocks
  uint32_t m_PartCodeFlag[16] = {};                  // 1 = code partition; the first 0 is the FS partition
  uint32_t m_PartMRFlag[16] = {};                    // 1: "ENFB" and block table pages, 2: "RESB"
  uint32_t m_PartMaxBlocks[16] = {};                 // physical blocks reserved; FS: logical FS blocks
  uint32_t m_Version = 0;                            // 2: second spare layout
  uint32_t m_FeatureSet = 0;                         // bit 0: legacy code layout
  uint32_t m_Codepart_num = 0;                       // index of the FS partition
  uint32_t m_FS_Start = 0;                           // first logical FS block
  uint32_t m_region_num = 0;                         // FS regions of 256 blocks
  uint32_t m_logical_blk_num = 0;                    // logical FS data blocks
  uint8_t m_HasFS = 0;                               // 1: the FS partition is used
  uint32_t* m_BlkMap[MAX_SOCKET_NUM] = {};           // per DUT, host memory
  unsigned char* m_PageBuf[MAX_SOCKET_NUM] = {};     // per DUT one page, heap
  uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};  // per DUT and region, heap
};
