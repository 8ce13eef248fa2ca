// Scheme 141 "TI X-Loader and FFX3.0": two boot images, each in its own
// partition whose padding blocks absorb its bad blocks by skipping, in front
// of a FlashFX 3.0 file-system partition from the FS block on. File-system
// bad blocks are replaced from the reserved area (the top R blocks) and
// recorded in two map pages whose header describes the partition and whose
// replacement entries count from the FS block.
#pragma once

#include <cstdint>

#include "schemes/ftl/DatalightV3Scheme.h"

class BBMgr_TI_XL_FFX3 : public DatalightV3Scheme {
 public:
  BBMgr_TI_XL_FFX3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                   uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                   unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                   uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  // Below FS the boot map; from FS on as the FlashFX 3.0 layout.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_TI_XL_FFX3() override;

  // Builds both map pages of every DUT; non-zero when the host answered stop.
  virtual int BMPBufferGenerate();

  // Fills every DUT's boot map for the logical blocks below FS.
  void MapBlocks();

  uint32_t* m_boot_map[MAX_SOCKET_NUM] = {};  // per DUT B words of host memory
  uint32_t m_img1_pad = 0;                    // padding blocks of image 1
  uint32_t m_img2_pad = 0;                    // padding blocks of image 2
  uint32_t m_img1_start = 0;
  uint32_t m_img2_start = 53;
  uint32_t m_fs_start = 165;
  uint32_t m_img1_size = 52;
  uint32_t m_img2_size = 56;
  const char* m_img1_start_name = "TI Parition: 1st Image Start Block";
  const char* m_img2_start_name = "TI Partition: 2nd Image Start Block";
  const char* m_fs_start_name = "TI Partition: FS Image Start Block";
  const char* m_img1_size_name = "TI Partition: 1st Image Code Size (blocks)";
  const char* m_img2_size_name = "TI Partition: 2nd Image Code Size (blocks)";
};
