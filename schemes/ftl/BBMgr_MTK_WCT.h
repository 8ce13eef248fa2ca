// Scheme 178 "MTK WCT/SE2/CS5 Style": an image from the MTK image tool whose
// code partitions are described by partition pages the scheme writes (four
// code layouts, "Feature set" & 3), and whose file system is kept by the
// target's translation layer in one of two generations: FMD4x, 256-block
// regions placed from the image's FS block table with a pattern page each;
// FMD5x ("FMD Version" 0x500), physical blocks the image names for every code
// and FS block, kept where good, replaced from the code remap table's next
// entries or the region's reserve of the same group, the FS replacements
// written into each region's mapping-table pages.
#pragma once

#include <cstdint>
#include <vector>

#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
 public:
  BBMgr_MTK_WCT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset);

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;  // device blocks - bad-block limit
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_MTK_WCT() override;

  // FMD5x region list and selection, at Initialize.
  void MakeFSData();
  // Per-DUT maps; 1 when the host answered a report with stop.
  int FMD4MapBlocks();
  int FMD5MapBlocks();
  // Entry index of the code remap table (FMD5x).
  uint32_t GetBlkDataInFile(uint32_t index);
  // The u32 at image byte offset offset + 4 * index.
  uint32_t GetPhyBlkForFS(uint32_t offset, uint32_t index);
  // The 128-byte ex-header source of the image (mode 1).
  void GetExtBlkData(unsigned char* buffer);
  void MakeExHeaderPage();
  // The ex-header fields for a DUT written into 128 bytes at buffer.
  void MakeExHeaderPage(unsigned char* buffer, int dut);
  void MakeListHeaderPage(unsigned char* page, int dut);
  void MakeSpacePage(unsigned char* page, int dut);
  void MakeListPage(unsigned char* page, int dut);
  void MakeMappingTablePage(unsigned char* page, int dut, uint32_t pageNumber, uint32_t region);
  void SetSpareAreaValues(unsigned char* main, unsigned char* spare, bool fsPage, uint32_t value);
  void SetSpareAreaValues_Ver2(unsigned char* main, unsigned char* spare, bool fsPage);
  void GetECCVal(const unsigned char* data, unsigned char* ecc);
  void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);
  void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);
  static uint16_t SwapEndian(uint16_t v);
  static uint32_t SwapEndian(uint32_t v);
  // Exchanges the two bytes of every 16-bit word of n bytes.
  static void SwapBuff(unsigned char* buffer, uint32_t n);

  // One FMD5x region's mapping-table block and table size.
  struct RemapBlk {
    uint32_t log_blk_num;
    uint32_t mapping_table_size;
  };

  uint32_t m_FMDVersion = 0;
  uint32_t m_ECCVersion = 0;
  uint32_t m_Feature = 0;
  uint32_t m_MapTableOffset = 0;
  uint32_t m_ex_header0 = 0;
  uint32_t m_ex_header1 = 0;
  uint32_t m_ex_addr = 0;
  uint32_t m_FS_Start_L = 0;
  uint32_t m_FS_Start_P = 0;
  uint32_t m_FS_PhysBlocks = 0;
  uint32_t m_dwPartitionStartBlock[16] = {};
  uint32_t m_dwPartitionSize[16] = {};
  uint32_t m_dwPartitionAttribute[16] = {};
  uint32_t m_dwPartitionMaxblocks[16] = {};
  uint32_t m_num_partitions = 0;  // P
  uint32_t m_num_code_partitions = 0;
  uint32_t m_num_fs_partitions = 0;
  uint8_t m_HasFS = 0;
  uint32_t m_logical_blk_num = 0;
  uint16_t m_region_num = 0;
  unsigned char* m_pattern_data = nullptr;
  RemapBlk* m_logical_remap_blk = nullptr;
  uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  unsigned char* m_PageBuf[MAX_SOCKET_NUM] = {};
  uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};
  uint32_t* m_RemapIdx[MAX_SOCKET_NUM] = {};
  unsigned char* m_FSRemapRec[MAX_SOCKET_NUM] = {};
  unsigned char* m_ExHeader[MAX_SOCKET_NUM] = {};
  uint32_t m_FSRemapCnt[MAX_SOCKET_NUM] = {};  // records written at the last power-up
  // The V306 variant (scheme 185): no debug output, B-Images, rotated
  // partitions, ex-headers built per request.
  const bool m_v306 = false;
  int32_t m_UImageIdx = -1;                 // V306: U-Image in front of a B-Image
  unsigned char* m_ExHeaderWork = nullptr;  // V306: ex-header crossing a page end

 protected:
  // The variant's constructor (v306 selects scheme 185's rules).
  BBMgr_MTK_WCT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                uint32_t markOffset, bool v306);

 private:
  void Debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void MakeSpacePageV306(unsigned char* page, int dut);
  // m_UImageIdx when it counts in front of index (0 < U < index), else -1.
  int64_t UImageCounted(uint32_t index) const;
  struct Region {
    uint32_t g, h, groupNum, physBlkNum, dataBlkNum, rvdStart, rvdStartLog, tableSize;
  };
  uint32_t Mode() const { return m_Feature & 3u; }
  bool Fmd5() const { return m_FMDVersion == 0x500; }
  // Image bytes in device order (16-bit words exchanged on a 16-bit device).
  bool ImageRead(uint64_t offset, unsigned char* buf, uint32_t n);
  uint32_t ImageWord(uint64_t offset);
  bool RegionRead(uint32_t g, Region& r);
  uint32_t RegionEntry(const Region& r, uint32_t k);
  // The FS disks: (start, blocks) pairs.
  uint32_t Disks(uint32_t start[16], uint32_t size[16]);
  // Deselects the blocks from the FS start on that no region spans and no
  // code partition holds.
  void LeaveOutUnspanned(const std::vector<bool>& spanned);
  // The block value the partition tables record for a logical block.
  uint32_t X(int dut, uint64_t logical) const;
  bool Report(int dut, const char* line);
  void TablePage(unsigned char* buf, int dut, int part, uint32_t page, bool fromPage1, bool& built);
};
