// Scheme 232 "MTK WCT/SE2/CS5 Style V310": programs an MTK IM file. The
// image's header describes boot areas, code images, a control list of
// physical blocks and, per file-system image, a chain of regions with their
// own block tables. At every power-up the scheme maps every image block of
// each socket around its bad blocks, patches the control pages and the
// regions' mapping tables with the socket's positions, and hands every page
// out in the target controller's sector layout (512 data + 16 spare bytes)
// with a 4-bit BCH code on the pages it builds. The topmost good block of
// every socket becomes the re-marked block that carries logical block 0.
#pragma once

#include <cstdint>

#include "schemes/skip/BBMgr_Qualcomm.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
 public:
  // One entry of the boot table or the image table.
  struct tImage {
    uint32_t startBlock;
    uint32_t blockCount;
    uint32_t flags;
    uint32_t reserveBlocks;
  };
  // Page numbers of one boot area or code image on one socket.
  struct tRegion {
    uint32_t firstPage;
    uint32_t endPage;
    uint32_t lastPage;
  };
  struct tCtrlInfo {
    uint32_t size;
    uint32_t* phyBlkIdx;
  };

  // Image flags.
  static constexpr uint32_t kFlagMapPages = 0x01;
  static constexpr uint32_t kFlagFs = 0x04;
  static constexpr uint32_t kFlagUImage = 0x10;
  static constexpr uint32_t kFlagMapFromPage1 = 0x20;
  static constexpr uint32_t kFlagFirstLast = 0x40;
  static constexpr uint32_t kFlagBImage = 0x80;

  // Region header words.
  enum RegionWord : uint32_t {
    kRgnHeaderBlocks = 0,
    kRgnGroupNum = 1,
    kRgnPhysicalBlkNum = 2,
    kRgnDataBlkNum = 3,
    kRgnRvdBlkStartAddr = 5,
    kRgnTableSize = 7,
    kRgnWords = 12,
  };

  // Block indicators {unmarked, re-marked}; the second can be replaced by a
  // setting and keeps that value for the module's life.
  static uint16_t GOOD_BI[2];
  static const uint32_t BI_OFFSET[2];
  static const char REMARK_PATTERN[];

  static constexpr uint32_t kSectorBytes = 528;
  static constexpr uint32_t kBitImageEntries = kSectorBytes * 8;

  BBMgr_MTK_WCT_V310(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset);

  void Initialize() override;
  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override;
  uint32_t NumBlocksProgGet() override;
  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int BB_QueryStyle() override;
  int BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask) override;
  uint32_t BB_MarkAnalyzePageResult(int index, int block, unsigned short* results) override;
  int BB_MarkGetNumPages(int block) override;
  int BB_GetBadBlockInfo(unsigned char* badBlockInfo) override;
  ~BBMgr_MTK_WCT_V310() override;

  // Reads size bytes at an image byte offset; pageAware reads main-area
  // bytes only, swap16 exchanges the bytes of each pair on a 16-bit device,
  // swap32 then reverses each 4-byte group.
  void GetImageData(uint64_t offset, unsigned char* buffer, uint32_t size, bool pageAware, bool swap32,
                    bool swap16);
  void InitCodeData();
  void InitFSData();
  bool MakeLastGoodBlockTable(int dut);
  bool MakeBootRemapTable(int dut);
  bool MakeCodeRemapTable(int dut);
  bool MakeFSRemapTable(int dut);
  bool BadBlockOverNum(int dut, const tImage& entry);
  void DisableBlocks(uint32_t first, uint32_t end);
  void EnableBlocks(uint32_t first, uint32_t end);

  // Page builders: patch m_pageBuf-style pages (image layout) for a DUT.
  void MakeBRLYTPage(unsigned char* page, int dut);
  void MakeCBRPage(unsigned char* page, int dut);
  void MakeListPage(unsigned char* page, int dut);
  void MakeSpacePage(unsigned char* page, int dut);
  // 0 = the page holds mapping entries (built), 1 = not built.
  int MakeMappingTablePage(unsigned char* page, int dut, uint32_t image, uint32_t pageNo);
  // Image layout (main bytes, then 16 spare bytes per sector) to sectors.
  void ConvertFormat(unsigned char* dst, const unsigned char* src);
  // Writes the 52 parity bits of one 528-byte sector (device byte order).
  void make_ecc_512_4bit_v31(unsigned char* sector);
  void BCHECC_Init(uint32_t t, uint32_t dataBytes, uint32_t spareBytes, uint32_t fdmBytes);
  void BCHECC_Encode(unsigned char* bitImage);
  void BCHECC_DeInit();

  static uint32_t SwapEndian(uint32_t v);
  static uint16_t SwapEndian(uint16_t v);
  uint32_t SwapWordEndian(uint32_t v) const;
  static void SwapBuff(unsigned char* buf, uint32_t n);
  static void SwapEndianBuff(unsigned char* buf, uint32_t n);

  // Whole sectors of a page in the sector layout.
  uint32_t SectorsPerPage() const;

  // ---- Members ----
  unsigned char* m_markResultFF;
  unsigned char* m_markResultBI;
  unsigned char m_markScanFailed;
  char* m_remarkPattern;
  uint32_t* m_logToPhy[MAX_SOCKET_NUM];
  uint32_t* m_logToPos[MAX_SOCKET_NUM];
  unsigned char* m_usedBlk[MAX_SOCKET_NUM];
  unsigned char* m_sectorBuf[MAX_SOCKET_NUM];
  unsigned char* m_pageBuf;
  uint32_t m_imHeader[12];
  tImage* m_bootImages;
  tImage* m_images;
  tImage* m_firstFsImage;
  uint32_t m_codeImageCnt;
  int32_t m_uImageIdx;
  uint32_t m_fsImageCnt;
  tCtrlInfo m_ctrlInfo;
  tRegion* m_bootRegion[MAX_SOCKET_NUM];
  tRegion* m_codeRegion[MAX_SOCKET_NUM];
  uint32_t m_bootSecondStart[MAX_SOCKET_NUM];
  uint32_t m_bootEnd[MAX_SOCKET_NUM];
  uint32_t m_codePrevPos[MAX_SOCKET_NUM];
  uint32_t m_codeStartPos[MAX_SOCKET_NUM];
  uint32_t m_codeLastBlk[MAX_SOCKET_NUM];
  uint32_t** m_fsRegionHdr;    // per FS image: kRgnWords words per region
  uint32_t*** m_fsRegionMap;   // per FS image, per region: PhysicalBlkNum entries
  uint32_t** m_fsRegionStart;  // per FS image, per region: its first block
  unsigned char*** m_fsMapTable[MAX_SOCKET_NUM];
  uint32_t* m_fsRegionCnt;
  uint32_t* m_fsMapTableLen[MAX_SOCKET_NUM];
  // BCH encoder state.
  uint32_t m_bchT;
  uint32_t m_bchDataBytes;
  uint32_t m_bchSpareBytes;
  uint32_t m_bchFdmBytes;
  unsigned char* m_bchParityBits;  // host memory while a sector is encoded
  unsigned char m_bchBitImage[kBitImageEntries];

 private:
  void* Alloc(uint32_t bytes, int fill);
  void Free(void* p);
  bool IsFree(int dut, uint32_t block) const;
  bool FailDut(int dut, bool withMessage);
  uint32_t Get32(const unsigned char* p) const;
  void Put32(unsigned char* p, uint32_t v) const;
  void Put16(unsigned char* p, uint16_t v) const;
  uint32_t TableBlocks(const uint32_t* hdr) const;
  uint32_t TablePages(const uint32_t* hdr) const;
  bool FindFsRegion(uint32_t block, uint32_t* image, uint32_t* region) const;
  void ReadWords(uint64_t offset, uint32_t* words, uint32_t count, bool pageAware);
  void ReadTable(uint64_t offset, uint32_t count, tImage** table);
  void WriteTable16(unsigned char* table, uint32_t pos, uint16_t v) const;
};
