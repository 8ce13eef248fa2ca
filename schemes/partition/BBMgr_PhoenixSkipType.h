// Scheme 203 "Mixed style Multiple Partition": a fixed two-partition layout.
// Image blocks 0-3 lie on the first four good blocks of device blocks 0-7;
// image block 4 onward lies on the good blocks from block 8, over a
// file-system partition whose image length comes from a setting. Each DUT
// keeps a map rebuilt at every power-up; an image block that finds no good
// block inside its partition is unmapped and never reaches the device.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Skip.h"

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
 public:
  BBMgr_PhoenixSkipType(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                        uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                        FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                        uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);

  // The layout, the program selection and the maps.
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  // physical[d] = the map entry of DUT d.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the device blocks and the image blocks.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The image's page under the unmapped rule of the partition maps.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  // The base check, then the per-partition counts and the maps.
  bool BadBlocksReadNotify() override;
  ~BBMgr_PhoenixSkipType() override;

  static constexpr int kParts = 2;
  uint32_t m_part_first[kParts];    // first device block
  uint32_t m_part_last[kParts];     // last device block, inclusive
  uint32_t m_part_len[kParts];      // image blocks
  uint32_t m_part_allowed[kParts];  // bad blocks allowed
  uint32_t m_part_bad[MAX_SOCKET_NUM][kParts];
  uint32_t* m_blk_map[MAX_SOCKET_NUM];  // per DUT: physical block per logical block
};
