// Scheme 118 "Pantech Bad Block Management": three fixed regions (boot and
// DMSS in blocks 0-383, data 1 in 384-1023, data 2 from 1024), each filled
// with its used part of the image while bad blocks are skipped. The bad
// blocks met are recorded per region in a 16 KB OKNFS system block, written
// with a Reed-Solomon code per 528-byte sector into pages 0-7 of logical
// block 0 on every socket. The format needs 2112-byte pages.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
 public:
  BBMgr_PantechH9_Skip(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                       uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                       unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                       uint32_t value4, uint32_t value5, uint32_t markOffset);

  // Settings and limits, the maps, the unused region ends deselected and
  // block 0 selected, the base last.
  void Initialize() override;
  // The socket's map entry; an unused padding block raises 553.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // The smaller of the image blocks and the device less the limit.
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  // The system-block pages for pages 0-7 of logical block 0, per socket.
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  // The base check, then the system blocks and maps.
  bool BadBlocksReadNotify() override;
  ~BBMgr_PantechH9_Skip() override;

  void BMPBufferGenerate();
  void init_system_block(int dut);
  void fill_h9_system_parameters(int dut);
  void MapBlocks(int dut);
  void gen_nand_system_block_image(int dut);
  void add_bad_block(uint32_t partition, uint32_t block);
  static uint32_t getLogicalPartion(uint32_t block);
  static uint32_t SwapEndian(uint32_t value);

  static const char* const m_sBootDMSSSize;
  static const char* const m_sData1Size;
  static const char* const m_sData2Size;
  static const char* const m_OKNFS_SYS_VER;
  static const char* const m_nand_nfs_id;

  static constexpr uint32_t kSysBlockBytes = 16384;
  static constexpr uint32_t kSysPages = 8;
  static constexpr uint32_t kPageBytes = 2112;
  static constexpr uint32_t kSysImageBytes = kSysPages * kPageBytes;
  static constexpr uint32_t kListRoom = 507;

  uint32_t m_data1Start;
  uint32_t m_data2Start;
  uint32_t m_data2End;
  uint32_t m_bootDMSSSize;
  uint32_t m_data1Size;
  uint32_t m_data2Size;
  uint32_t* m_blockMap_p[MAX_SOCKET_NUM];
  unsigned char* m_sysBlock_p[MAX_SOCKET_NUM];
  unsigned char* m_sysImage_p[MAX_SOCKET_NUM];
  unsigned char* m_curSysBlock_p;
};
