// Scheme 222 "Lexmark RBA style": the image laid one to one onto the blocks
// below a reserve at the top of the device; every listed bad block gets a
// replacement counted down from the block "Lex: Next Block of Reserved
// Area" names, and translation follows replacements that are bad in turn.
// Block 0 of every socket carries the table: header fields overlaid on
// image page 0 and the {bad block, replacement} entries on the list page
// (page 30 of 512-byte pages, page 63 of 2048-byte pages), each table
// sector with a CRC byte and a 32-bit parity code in its spare chunk. The
// list page is also read back as the scheme's bad-block scan, and the
// verify gets a per-block bit-error budget and an area without bit errors.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

class BBMgrLexmarkRBA : public BadBlockMgr {
 public:
  // Entries the read-back examines, and so the most a socket may list.
  static constexpr uint32_t kListSlots = 64;
  // Table image offsets.
  static constexpr uint32_t kEntriesAt = 176;

  BBMgrLexmarkRBA(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                  uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                  uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                  uint32_t markOffset);

  void Initialize() override;
  // The three-argument form with start 0.
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  // min(image blocks, device blocks - reserve)
  uint32_t NumBlocksProgGet() override;
  uint32_t NumBlocksReadGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableAnalyzeResult(int index, unsigned short** data) override;
  int BB_TableGetNumPages() override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  uint32_t ErrorBitsAllowedPerSector(int block) override;
  uint32_t TotallyErrorBitsAllowedInBlock(int dut) override;
  ~BBMgrLexmarkRBA() override;

  // First operation after the base's 42: per DUT the chained replacement of
  // the logical block; start is not used.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t start);

  // A 32-bit table field in the byte order of the swap mode.
  void PutField(unsigned char* at, uint32_t v) const;
  // The listed block of an entry read back, in the swap mode's order;
  // 0xFFFF for an empty slot.
  uint16_t EntryBlock(const unsigned char* slot) const;
  // Index of the first list entry of the block on the DUT, or -1.
  int ListIndex(int dut, uint32_t block) const;
  // The list page of block 0 (30 or 63), or -1 on other page sizes.
  int ListPage() const;
  // Byte of the list page where the entries start.
  uint32_t ListByte() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
  // The spare chunk of the 512-byte table sector at `sector`: 00, the CRC
  // byte three times, the parity code three times.
  static void SpareChunk(const unsigned char* sector, unsigned char* chunk);

  uint32_t m_ManufID = 0xFF;
  uint32_t m_DeviceID = 0xFF;
  uint32_t m_RsvBlkNum = 0;   // R; the base's allowance until the setting is read
  uint32_t m_NextRsvBlk = 0;  // X; the device's block count unless set
  uint32_t m_SwapMode = 2;
  uint32_t m_MaxErrBitsPerBlk = 0xFFFFFFFFu;
  uint32_t m_NoErrStart = 0;
  uint32_t m_NoErrNum = 0;
  uint32_t m_ListOffset = 0;
  unsigned char* m_TableBuf_p[MAX_SOCKET_NUM] = {};
  uint32_t* m_Replace_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_OutPage_p[MAX_SOCKET_NUM] = {};
  unsigned char* m_BadBlockInfo_p = nullptr;
  int32_t m_TableState[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
  // Per DUT: entries in the table image, and whether the socket was failed
  // at the last power-up (it then has no physical blocks).
  uint32_t m_EntryCnt[MAX_SOCKET_NUM] = {};
  bool m_Failed[MAX_SOCKET_NUM] = {};
};
