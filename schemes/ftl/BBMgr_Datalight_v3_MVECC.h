// Scheme 142 "FlashFX Pro 3.0 with MarvelECC": the FlashFX 3.0 layout and
// map pages, with the map filled from the top (bad top blocks, the map
// blocks, then each replacement behind the bad reserved blocks it passes)
// and a 6-byte interleaved line and column code of every 512-byte sector of
// the map pages at spare byte 40 + 6 * sector.
#pragma once

#include <cstdint>

#include "schemes/ftl/DatalightV3Scheme.h"

class BBMgrDatalight_v3MVECC : public DatalightV3Scheme {
 public:
  BBMgrDatalight_v3MVECC(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  ~BBMgrDatalight_v3MVECC() override;

  // Builds both map pages of every DUT; non-zero when the host answered stop.
  virtual int BMPBufferGenerate();

 protected:
  // The sector codes in the spare area.
  void MapPageFinish(unsigned char* page) override;
};
