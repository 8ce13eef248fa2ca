// Scheme 99 "MTK File Trans format": up to 16 partitions from the settings;
// code partitions at the front laid out by skipping bad blocks, with a
// block-0 page, a partition list page and block table pages built into the
// image; then a file-system area of 256-block regions, each with a pattern
// page naming its unusable blocks, whose data blocks the image's FS block
// table places. Built pages carry MTK's software Hamming codes.
#pragma once

#include <cstdint>

#include "badblock/BBMgr_Qualcomm.h"

class BBMgr_MTK : public BBMgr_Qualcomm {
 public:
  static constexpr bool kFdm45 = false;

  BBMgr_MTK(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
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
  ~BBMgr_MTK() override;

  // Rebuilds every DUT's map and region counts from its bad-block list.
  void MapBlocks();
  // The spare area of the first layout; value is the pattern page's value.
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare, bool fsPage, uint32_t value);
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
  uint32_t m_PartMFlag[16] = {};                     // 1: "ENFB" and block table pages; FS: logical FS blocks
  uint32_t m_Codepart_num = 0;                       // index of the FS partition
  uint32_t m_FS_Start = 0;                           // first logical FS block
  uint32_t m_region_num = 0;                         // FS regions of 256 blocks
  uint32_t m_logical_blk_num = 0;                    // logical FS data blocks
  uint8_t m_HasFS = 0;                               // 1: the FS partition is used
  uint32_t* m_BlkMap[MAX_SOCKET_NUM] = {};           // per DUT, host memory
  unsigned char* m_PageBuf[MAX_SOCKET_NUM] = {};     // per DUT one page, heap
  uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};  // per DUT and region, heap
};
