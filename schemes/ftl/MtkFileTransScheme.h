// The scheme class of the MTK file-translation layout, over the scheme S
// built on it (S::kFdm45 selects the variant, S adds its own settings): the
// members the layout works on and the operations that run it.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"
#include "schemes/ftl/MtkFileTrans.h"

template <class S>
class MtkFileTransScheme : public BBMgr_Qualcomm {
 public:
  // file: the scheme's file name given with its raises.
  MtkFileTransScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset, const char* file)
      : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                       data_width, value1, value2, value3, value4, value5, markOffset),
        m_file(file) {}

  void Initialize() override { mtk::SchemeInitialize(Self(), m_file); }
  using BBMgr_Skip::BlockNumTranslate;
  // The DUT's map; an unmapped block goes to the device's last block.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override {
    mtk::SchemeTranslate(Self(), logical, physical);
  }
  // device blocks - bad-block limit
  uint32_t NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    mtk::SchemePageDataGet(Self(), block, page, mode, data, info);
  }
  bool BadBlocksReadNotify() override { return mtk::SchemeNotify(Self()); }

  // Rebuilds every DUT's map and region counts from its bad-block list.
  void MapBlocks() { mtk::SchemeMapBlocks(Self()); }
  // The spare area of the first layout; value is the pattern page's value.
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare, bool fsPage, uint32_t value) {
    mtk::SpareFill(Self(), main, spare, fsPage, value, false);
  }
  // The MTK codes (see schemes/ftl/MtkEcc.h).
  void GetECCVal(const unsigned char* data, unsigned char* ecc) { mtk::GetECCVal(data, ecc); }
  void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) { mtk::make_ecc_256_ECC2(ecc, data); }
  void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) { mtk::make_ecc_8_ECC2(ecc, data); }
  // Byte reversal of 16- and 32-bit values.
  static uint16_t SwapEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
  static uint32_t SwapEndian(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }

  uint32_t m_PartStart[16] = {};                     // first logical block; 0xFFFFFFFF = not used
  uint32_t m_PartSize[16] = {};                      // blocks
  uint32_t m_PartCodeFlag[16] = {};                  // 1 = code partition; the first 0 is the FS partition
  uint32_t m_Codepart_num = 0;                       // index of the FS partition
  uint32_t m_FS_Start = 0;                           // first logical FS block
  uint32_t m_region_num = 0;                         // FS regions of 256 blocks
  uint32_t m_logical_blk_num = 0;                    // logical FS data blocks
  uint8_t m_HasFS = 0;                               // 1: the FS partition is used
  uint32_t* m_BlkMap[MAX_SOCKET_NUM] = {};           // per DUT, host memory
  unsigned char* m_PageBuf[MAX_SOCKET_NUM] = {};     // per DUT one page, heap
  uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};  // per DUT and region, heap

 protected:
  // Releases the maps and buffers; the scheme's destructor calls it before
  // its own line.
  void BuffersFree() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (m_BlkMap[d] != nullptr) m_api_p->MemFree(m_BlkMap[d]);
      delete[] m_PageBuf[d];
      delete[] m_BadBlksInRegion[d];
      m_BlkMap[d] = nullptr;
      m_PageBuf[d] = nullptr;
      m_BadBlksInRegion[d] = nullptr;
    }
  }

 private:
  S& Self() { return static_cast<S&>(*this); }

  const char* m_file;
};
