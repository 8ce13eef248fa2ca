// Scheme 232 "MTK WCT/SE2/CS5 Style V310".
//
// The IM file's header (page 0 of image block 0) names a boot table, an
// image table (code images first, then file-system images) and a control
// list of physical blocks. Per socket at power-up:
//  - logical block 0 goes to the topmost good block (the re-marked block,
//    "REMARKED BLOCK" at byte 0 and the indicator at byte 0x200 of page 0);
//  - the first boot area takes the good blocks from physical block 0 up, the
//    other boot areas and the code images the free blocks of the control
//    list; code image 0 keeps its list positions and moves a bad block's data
//    behind its area;
//  - each file-system region keeps the blocks its table names where they
//    are good, takes a reserve entry of the same group where they are not
//    and records that in its mapping table, whose pages are then built.
// Control pages (BRLYT, CBR, list, space, block tables) carry list positions
// and page numbers in the target's order: little-endian on an 8-bit bus,
// low half first as two bus words on a 16-bit bus. Every page goes out in
// the controller's sector layout; built pages get a 4-bit BCH code over
// GF(2^13) in bytes 520-526 of each 528-byte sector.
#include "schemes/ftl/BBMgr_MTK_WCT_V310.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ecc/BchGenerator.h"
#include "frame/LM_Phapi.h"
#include "frame/ProgAPI.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

// Gives each socket its own logical-to-physical block map and rewrites the pages that have to
// describe that map. Initialize checks the image header, loads the tables and allocates the
// buffers; NewDevicesNotify empties the maps; BadBlocksReadNotify marks the bad blocks in
// m_usedBlk and runs four mapping steps, which claim blocks there so that a later step cannot take
// them again. BlockNumTranslate then answers from m_logToPhy, and PageDataGet builds or converts
// pages from the region records and positions those steps left. The mark-scan methods at the end
// derive a bad-block table from two page checks per block.
BB_REGISTER_SCHEME(BBMgr_MTK_WCT_V310, 232, "MTK WCT/SE2/CS5 Style V310", "BBMgr_MTK_WCT_V310");

namespace {

const char kFile[] = "BBMgr_MTK_WCT_V310";
// Stands for a block without a mapping. It equals four bytes of 0xFF, so a plain memset resets the
// maps.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kHeaderBytes = 48;
constexpr uint32_t kMaxGroups = 8;  // the mapping table's last 16 bytes hold one value per group

// The sector code: t = 4 over GF(2^13) with x^13 + x^4 + x^3 + x + 1.
constexpr int kParityBits = 52;
// The 512 main bytes and the first 8 spare bytes are covered. Their 4160 bits and the 52 parity
// bits use 4212 of a sector's 4224 bits; the upper half of byte 526 and byte 527 stay outside the
// code.
constexpr uint32_t kMessageBytes = 520;
constexpr uint64_t kParityMask = (uint64_t{1} << kParityBits) - 1u;
constexpr BchGenerator::Poly kGenerator = BchGenerator::Generator(13, 0x201B, 4);
static_assert(kGenerator.degree == kParityBits, "t = 4 over GF(2^13) has 52 parity bits");
// The generator without its x^52 term, which the mask already drops when the 52-bit register is
// shifted.
constexpr uint64_t kGeneratorLow = BchGenerator::LowBits(kGenerator, kParityBits);

// Row v: (v(x) x^52) mod g(x) for eight message bits, the first in bit 7.
struct ParityLut {
  uint64_t row[256];
};
// Runs the bitwise division once per byte value at compile time, so that BCHECC_Encode needs one
// lookup per byte. Row 0 is 0; in row 1 the register stays 0 until the last bit, whose feedback
// leaves kGeneratorLow.
constexpr ParityLut MakeParityLut() {
  ParityLut lut{};
  for (uint32_t v = 0; v < 256; ++v) {
    uint64_t reg = 0;
    for (int b = 7; b >= 0; --b) {
      const uint64_t fb = ((v >> b) & 1u) ^ ((reg >> (kParityBits - 1)) & 1u);
      reg = (reg << 1) & kParityMask;
      if (fb != 0) reg ^= kGeneratorLow;
    }
    lut.row[v] = reg;
  }
  return lut;
}
constexpr ParityLut kParityLut = MakeParityLut();

// Adds in 64 bits so that a value near 2^32 cannot wrap. CeilDiv(2049, 2048) is 4096 / 2048 = 2,
// and a = 0 gives 0; b must not be 0.
uint32_t CeilDiv(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((uint64_t{a} + b - 1u) / b);
}

}  // namespace

// Entry 0 is the blank indicator, entry 1 the re-mark. Not const, because Initialize can replace
// entry 1 from a special-feature value; being static, the replacement holds for every instance.
uint16_t BBMgr_MTK_WCT_V310::GOOD_BI[2] = {0xFFFF, 0x1234};
const uint32_t BBMgr_MTK_WCT_V310::BI_OFFSET[2] = {0x200, 0x200};
const char BBMgr_MTK_WCT_V310::REMARK_PATTERN[] = "REMARKED BLOCK";

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_markResultFF(nullptr),
      m_markResultBI(nullptr),
      m_markScanFailed(0),
      m_remarkPattern(nullptr),
      m_logToPhy{},
      m_logToPos{},
      m_usedBlk{},
      m_sectorBuf{},
      m_pageBuf(nullptr),
      m_imHeader{},
      m_bootImages(nullptr),
      m_images(nullptr),
      m_firstFsImage(nullptr),
      m_codeImageCnt(0),
      m_uImageIdx(-1),
      m_fsImageCnt(0),
      m_ctrlInfo{0, nullptr},
      m_bootRegion{},
      m_codeRegion{},
      m_bootSecondStart{},
      m_bootEnd{},
      m_codePrevPos{},
      m_codeStartPos{},
      m_codeLastBlk{},
      m_fsRegionHdr(nullptr),
      m_fsRegionMap(nullptr),
      m_fsRegionStart(nullptr),
      m_fsMapTable{},
      m_fsRegionCnt(nullptr),
      m_fsMapTableLen{},
      m_bchT(0),
      m_bchDataBytes(0),
      m_bchSpareBytes(0),
      m_bchFdmBytes(0),
      m_bchParityBits(nullptr),
      m_bchBitImage{} {}

// Releases nested arrays from the inside out, since the outer ones hold the pointers.
// m_fsRegionCnt gives the loop limits, so it goes after both loops; while it is null InitFSData
// has allocated nothing and the FS loops run zero times. m_firstFsImage points into m_images and
// is not released by itself.
BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() {
  plat::DebugPrintf("BBMgr_MTK_WCT_V310: dtor\n");
  const uint32_t fsImages = m_fsRegionCnt != nullptr ? m_fsImageCnt : 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_fsMapTable[d] != nullptr) {
      for (uint32_t f = 0; f < fsImages; ++f) {
        if (m_fsMapTable[d][f] == nullptr) continue;
        for (uint32_t r = 0; r < m_fsRegionCnt[f]; ++r) Free(m_fsMapTable[d][f][r]);
        Free(m_fsMapTable[d][f]);
      }
      Free(m_fsMapTable[d]);
    }
    Free(m_logToPhy[d]);
    Free(m_logToPos[d]);
    Free(m_usedBlk[d]);
    Free(m_sectorBuf[d]);
    Free(m_bootRegion[d]);
    Free(m_codeRegion[d]);
    Free(m_fsMapTableLen[d]);
  }
  for (uint32_t f = 0; f < fsImages; ++f) {
    if (m_fsRegionMap != nullptr && m_fsRegionMap[f] != nullptr) {
      for (uint32_t r = 0; r < m_fsRegionCnt[f]; ++r) Free(m_fsRegionMap[f][r]);
      Free(m_fsRegionMap[f]);
    }
    if (m_fsRegionHdr != nullptr) Free(m_fsRegionHdr[f]);
    if (m_fsRegionStart != nullptr) Free(m_fsRegionStart[f]);
  }
  Free(m_fsRegionMap);
  Free(m_fsRegionHdr);
  Free(m_fsRegionStart);
  Free(m_fsRegionCnt);
  Free(m_ctrlInfo.phyBlkIdx);
  Free(m_bootImages);
  Free(m_images);
  Free(m_pageBuf);
  Free(m_remarkPattern);
  Free(m_markResultFF);
  Free(m_markResultBI);
  Free(m_bchParityBits);
}

// ---- Small services ------------------------------------------------------------

void* BBMgr_MTK_WCT_V310::Alloc(uint32_t bytes, int fill) {
  // A request for 0 bytes becomes one byte, so a null result means lack of memory and nothing
  // else. The caller owns the block and returns it through Free.
  void* p = m_api_p->MemAlloc(bytes != 0 ? bytes : 1u);
  if (p == nullptr) Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "Not enough host memory.\n");
  if (p != nullptr) memset(p, fill, bytes);
  return p;
}

void BBMgr_MTK_WCT_V310::Free(void* p) {
  if (p != nullptr) m_api_p->MemFree(p);
}

uint32_t BBMgr_MTK_WCT_V310::SwapEndian(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint16_t BBMgr_MTK_WCT_V310::SwapEndian(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// With a data width of 16 this exchanges the halves: 0x12345678 becomes 0x56781234. Other widths
// do not give a plain exchange, and Put32 calls it for 16-bit devices only.
uint32_t BBMgr_MTK_WCT_V310::SwapWordEndian(uint32_t v) const {
  return ((v & 0xFFFFu) << m_data_width) | (v >> 16);
}

// An odd last byte stays where it is. A second call restores the buffer, which PageDataGet relies
// on around the sector code.
void BBMgr_MTK_WCT_V310::SwapBuff(unsigned char* buf, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const unsigned char t = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = t;
  }
}

// Reverses the bytes of each 32-bit word whatever the host's own byte order is: 11 22 33 44
// becomes 44 33 22 11. One to three bytes left at the end are not touched.
void BBMgr_MTK_WCT_V310::SwapEndianBuff(unsigned char* buf, uint32_t n) {
  for (uint32_t i = 0; i + 3 < n; i += 4) plat::PutBE32(buf + i, SwapEndian(plat::GetBE32(buf + i)));
}

// A 32-bit value of a control page in the target's order.
uint32_t BBMgr_MTK_WCT_V310::Get32(const unsigned char* p) const {
  // For the value 0x12345678 a 16-bit device holds the bytes 56 78 12 34, the low half as the
  // first bus word; an 8-bit device holds 78 56 34 12.
  if (m_dev_word_size == 2) return plat::GetBE16(p) | (uint32_t{plat::GetBE16(p + 2)} << 16);
  return SwapEndian(plat::GetBE32(p));
}

// The inverse of Get32 on both bus widths, so MakeSpacePage can add up the words it has just
// written.
void BBMgr_MTK_WCT_V310::Put32(unsigned char* p, uint32_t v) const {
  if (m_dev_word_size == 2) {
    plat::PutBE32(p, SwapWordEndian(v));
  } else {
    plat::PutBE32(p, SwapEndian(v));
  }
}

// 0x1234 goes out as 12 34 on a 16-bit device and as 34 12 on an 8-bit one, the same layout
// BB_MarkQueryPage expects for the indicator.
void BBMgr_MTK_WCT_V310::Put16(unsigned char* p, uint16_t v) const {
  if (m_dev_word_size == 2) {
    plat::PutBE16(p, v);  // one bus word
  } else {
    plat::PutLE16(p, v);
  }
}

// A nonzero mark means bad or already assigned; the mapping steps do not need to tell these apart.
// The range test comes first, so a block number beyond the device, which a control list or region
// map may hold, counts as taken instead of reading past the array.
bool BBMgr_MTK_WCT_V310::IsFree(int dut, uint32_t block) const {
  return block < m_dev_blocks && m_usedBlk[dut][block] == 0;
}

// Counts main-area bytes only, because the table skips the spare areas: 3000 bytes on 2048-byte
// pages take 2 pages.
uint32_t BBMgr_MTK_WCT_V310::TablePages(const uint32_t* hdr) const {
  return CeilDiv(hdr[kRgnTableSize], m_mainarea_sz_bytes);
}

// At least one block, even for an empty table. That minimum also makes every step of the region
// walk in InitFSData move forward, so the walk ends even if a header gives 0 for its other block
// counts.
uint32_t BBMgr_MTK_WCT_V310::TableBlocks(const uint32_t* hdr) const {
  const uint32_t blocks = CeilDiv(hdr[kRgnTableSize], m_pages_per_blk * m_mainarea_sz_bytes);
  return blocks != 0 ? blocks : 1u;
}

uint32_t BBMgr_MTK_WCT_V310::SectorsPerPage() const {
  // A sector takes 512 main bytes and 16 spare bytes; none may run past
  // either area.
  uint32_t n = m_page_sz_bytes / kSectorBytes;
  // With 2048 main and 64 spare bytes all three limits give 4 sectors: 2112 / 528, 2048 / 512 and
  // 64 / 16.
  if (n > m_mainarea_sz_bytes / 512u) n = m_mainarea_sz_bytes / 512u;
  if (n > m_spare_sz_bytes / 16u) n = m_spare_sz_bytes / 16u;
  return n;
}

// The range is half open, so first equal to end changes nothing. Neither this nor EnableBlocks
// commits the selection; Initialize does that once, after the last change.
void BBMgr_MTK_WCT_V310::DisableBlocks(uint32_t first, uint32_t end) {
  for (uint32_t b = first; b < end; ++b) m_api_p->SectorEnableSet(1, b, 0);
}

void BBMgr_MTK_WCT_V310::EnableBlocks(uint32_t first, uint32_t end) {
  for (uint32_t b = first; b < end; ++b) m_api_p->SectorEnableSet(1, b, 1);
}

// ---- Image access -----------------------------------------------------------------

void BBMgr_MTK_WCT_V310::GetImageData(uint64_t offset, unsigned char* buffer, uint32_t size, bool pageAware,
                                      bool swap32, bool swap16) {
  // Offsets count raw image bytes, spare areas included. Only the start is checked here; a read
  // that delivers fewer bytes than asked is raised further down.
  const uint64_t limit = uint64_t{m_dev_blocks} * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= limit || buffer == nullptr || size == 0) {
    plat::DebugPrintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset),
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(size));
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
    return;
  }
  if (!pageAware) {
    void* dst = buffer;
    if (m_api_p->ImageBufGet(offset, &dst, size) != size)
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Size unmatch.\n");
  } else {
    uint32_t done = 0;
    uint64_t off = offset;
    while (done < size) {
      // The page-aware read gathers main-area bytes only. On pages of 2048 + 64 bytes, 100 bytes
      // from offset 2000 take 48 bytes up to 2047, then off moves by 112 to 2112 and the other 52
      // come from the next page. An offset inside a spare area moves on to the next page without
      // taking anything.
      const uint32_t inPage = static_cast<uint32_t>(off % m_page_sz_bytes);
      if (inPage < m_mainarea_sz_bytes) {
        uint32_t n = m_mainarea_sz_bytes - inPage;
        if (n > size - done) n = size - done;
        void* dst = buffer + done;
        if (m_api_p->ImageBufGet(off, &dst, n) != n)
          Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Size unmatch.\n");
        done += n;
      }
      off += m_page_sz_bytes - inPage;
    }
  }
  // Together the swaps undo the layout that Get32 describes. On a 16-bit device 56 78 12 34
  // becomes 78 56 34 12 here and 12 34 56 78 below; on an 8-bit device the second swap alone is
  // enough.
  if (swap16 && m_dev_word_size == 2) SwapBuff(buffer, size);
  if (swap32) SwapEndianBuff(buffer, size);
}

void BBMgr_MTK_WCT_V310::ReadWords(uint64_t offset, uint32_t* words, uint32_t count, bool pageAware) {
  // Computed in 64 bits, as a count read from the image could wrap a 32-bit product: 0x40000000
  // words would come out as 0 bytes. The test against the device size also keeps a wild count from
  // asking for a huge buffer. A count of 0 passes here but is refused by GetImageData.
  const uint64_t bytes = uint64_t{count} * 4u;
  if (bytes > uint64_t{m_dev_blocks} * m_pages_per_blk * m_page_sz_bytes) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
    return;
  }
  std::vector<unsigned char> buf(static_cast<size_t>(bytes) + 1u);
  GetImageData(offset, buf.data(), static_cast<uint32_t>(bytes), pageAware, true, m_dev_word_size == 2);
  // After both swaps each word is a number in the target's (big-endian) order.
  for (uint32_t i = 0; i < count; ++i) words[i] = plat::GetBE32(buf.data() + 4u * i);
}

void BBMgr_MTK_WCT_V310::ReadTable(uint64_t offset, uint32_t count, tImage** table) {
  // Four words per entry. The counts come from 16-bit halves of header word 11, so 4 * count
  // cannot overflow.
  std::vector<uint32_t> words(4u * count + 1u);
  ReadWords(offset, words.data(), 4u * count, true);
  if (*table == nullptr) *table = static_cast<tImage*>(Alloc(count * sizeof(tImage), 0));
  for (uint32_t i = 0; i < count; ++i) {
    tImage& e = (*table)[i];
    e.startBlock = words[4 * i];
    e.blockCount = words[4 * i + 1];
    e.flags = words[4 * i + 2];
    // Nonzero makes this the size of the entry's whole area in blocks, spares included; 0 means
    // that the area ends with its last used block.
    e.reserveBlocks = words[4 * i + 3];
    // Every area must lie on the device: the maps hold one entry per block.
    if (uint64_t{e.startBlock} + e.blockCount > m_dev_blocks)
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "IM File Error.\n");
  }
}

// ---- Initialize --------------------------------------------------------------------

void BBMgr_MTK_WCT_V310::Initialize() {
  // Calls BadBlockMgr directly, so an Initialize of the class in between does not run.
  BadBlockMgr::Initialize();
  if (m_markResultFF == nullptr) m_markResultFF = static_cast<unsigned char*>(Alloc(m_dev_blocks, 0));
  if (m_markResultBI == nullptr) m_markResultBI = static_cast<unsigned char*>(Alloc(m_dev_blocks, 0));
  // The selection starts empty and the tables switch their own blocks on, so a block that no table
  // names stays off. This has to come before InitFSData, which already enables the FS blocks.
  DisableBlocks(0, NumBlocksProgGet());

  ReadWords(0, m_imHeader, 12, true);
  // Two fields share word 0: 0x00800800 is a page of 0x800 = 2048 bytes and a block of 0x80 = 128
  // KiB, which matches 64 pages of 2048 bytes in the check below.
  const uint32_t pageSize = m_imHeader[0] & 0xFFFFu;
  const uint32_t blockSize = m_imHeader[0] >> 16;
  const uint32_t ioWidth = m_imHeader[2] & 0xFFu;
  const uint32_t featureSet = m_imHeader[2] >> 8;
  const uint32_t fdmVer = m_imHeader[3] & 0xFFFFu;
  const uint32_t eccVer = m_imHeader[3] >> 16;
  const uint32_t imexVer = m_imHeader[4];
  plat::DebugPrintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", static_cast<int>(pageSize),
                    static_cast<int>(fdmVer));
  if (featureSet != 0 || fdmVer != 0x500 || eccVer != 3 || imexVer != 1) {
    plat::DebugPrintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                      static_cast<unsigned>(featureSet), static_cast<unsigned>(fdmVer),
                      static_cast<unsigned>(eccVer), static_cast<unsigned>(imexVer));
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "IM File is not supported");
    return;
  }
  // The re-mark indicator at byte 0x200 needs a page of at least one sector.
  if (blockSize != m_pages_per_blk * m_mainarea_sz_bytes / 1024u || pageSize != m_mainarea_sz_bytes ||
      ioWidth != m_data_width || m_mainarea_sz_bytes < 512u) {
    plat::DebugPrintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
                      static_cast<unsigned>(blockSize), static_cast<unsigned>(pageSize),
                      static_cast<unsigned>(ioWidth));
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "IM File is unmatch with device");
    return;
  }

  // Both table lengths share word 11: 0x00050002 means 2 boot areas and 5 images.
  const uint32_t bootCnt = m_imHeader[11] & 0xFFFFu;
  const uint32_t imageCnt = m_imHeader[11] >> 16;
  ReadTable(m_imHeader[8], bootCnt, &m_bootImages);
  ReadTable(m_imHeader[9], imageCnt, &m_images);
  m_codeImageCnt = imageCnt;
  // The first image with the FS flag splits the table. Everything from there on counts as file
  // system whatever its own flags say, so code images have to stand in front. Without such an
  // image the preset count keeps them all as code.
  for (uint32_t i = 0; i < imageCnt; ++i) {
    if ((m_images[i].flags & kFlagFs) != 0) {
      m_codeImageCnt = i;
      break;
    }
  }
  m_fsImageCnt = imageCnt - m_codeImageCnt;
  m_firstFsImage = m_fsImageCnt != 0 ? &m_images[m_codeImageCnt] : nullptr;
  plat::DebugPrintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n",
                    static_cast<int>(m_codeImageCnt), static_cast<int>(m_fsImageCnt));

  // The list begins with its own length. The entries start 4 bytes later; should that offset fall
  // into a spare area, the page-aware read goes on at the next page.
  ReadWords(m_imHeader[10], &m_ctrlInfo.size, 1, true);
  plat::DebugPrintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n",
                    static_cast<int>(m_ctrlInfo.size));
  {
    std::vector<uint32_t> list(static_cast<size_t>(m_ctrlInfo.size) + 1u);
    ReadWords(uint64_t{m_imHeader[10]} + 4u, list.data(), m_ctrlInfo.size, true);
    if (m_ctrlInfo.phyBlkIdx == nullptr)
      m_ctrlInfo.phyBlkIdx = static_cast<uint32_t*>(Alloc(m_ctrlInfo.size * 4u, 0));
    memcpy(m_ctrlInfo.phyBlkIdx, list.data(), m_ctrlInfo.size * 4u);
  }
  // The trace reads entry 461, so a shorter list has to skip it.
  if (m_ctrlInfo.size > 461)
    plat::DebugPrintf(
        "BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X m_ctrlInfo.phyBlkIdx[461] 0x%X \n",
        static_cast<unsigned>(m_ctrlInfo.phyBlkIdx[0]), static_cast<unsigned>(m_ctrlInfo.phyBlkIdx[461]));

  if (m_codeImageCnt != 0) InitCodeData();
  if (m_fsImageCnt != 0) InitFSData();

  // The 0xFF fill makes every map entry kNone, while 0 in m_usedBlk means free and 0 in
  // m_fsMapTableLen means that the block has no table pages to build. Each array is allocated only
  // once, so a repeated Initialize keeps the buffers.
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_logToPhy[d] == nullptr) m_logToPhy[d] = static_cast<uint32_t*>(Alloc(m_dev_blocks * 4u, 0xFF));
    if (m_logToPos[d] == nullptr) m_logToPos[d] = static_cast<uint32_t*>(Alloc(m_dev_blocks * 4u, 0xFF));
    if (m_sectorBuf[d] == nullptr) m_sectorBuf[d] = static_cast<unsigned char*>(Alloc(m_page_sz_bytes, 0xFF));
    if (m_usedBlk[d] == nullptr) m_usedBlk[d] = static_cast<unsigned char*>(Alloc(m_dev_blocks, 0));
    if (m_bootRegion[d] == nullptr)
      m_bootRegion[d] = static_cast<tRegion*>(Alloc(bootCnt * sizeof(tRegion), 0));
    if (m_codeRegion[d] == nullptr)
      m_codeRegion[d] = static_cast<tRegion*>(Alloc(m_codeImageCnt * sizeof(tRegion), 0));
    if (m_fsMapTableLen[d] == nullptr)
      m_fsMapTableLen[d] = static_cast<uint32_t*>(Alloc(m_dev_blocks * 4u, 0));
  }
  for (uint32_t i = 0; i < bootCnt; ++i)
    EnableBlocks(m_bootImages[i].startBlock, m_bootImages[i].startBlock + m_bootImages[i].blockCount);
  for (uint32_t i = 0; i < m_codeImageCnt; ++i)
    EnableBlocks(m_images[i].startBlock, m_images[i].startBlock + m_images[i].blockCount);
  // Logical block 0 is reserved for the re-marked block, so no table may have selected it. After
  // this check it is switched on by hand, so that it is programmed with the pages PageDataGet
  // makes for it, and the finished selection is committed.
  if (m_api_p->SectorEnableGet(1, 0) != 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "DummyBlk shouldn't be programmed!");
    return;
  }
  m_api_p->SectorEnableSet(1, 0, 1);
  m_api_p->SectorEnableCommit();

  // One work page is enough for all sockets: PageDataGet handles them one after the other and
  // copies the result into the socket's own sector buffer before the next one begins.
  if (m_pageBuf == nullptr) m_pageBuf = static_cast<unsigned char*>(Alloc(m_page_sz_bytes, 0xFF));
  char* text = nullptr;
  if (m_api_p->SFStringGet("MTK: Rmark pattern", &text) != 0 && text != nullptr) {
    plat::DebugPrintf("MTK: Rmark pattern: %s\n", text);
    const uint32_t len = static_cast<uint32_t>(strlen(text));
    Free(m_remarkPattern);
    // Cleared before the allocation so that the member does not hold a released pointer if Alloc
    // raises.
    m_remarkPattern = nullptr;
    m_remarkPattern = static_cast<char*>(Alloc(len + 1u, 0));
    memcpy(m_remarkPattern, text, len + 1u);
  } else if (m_remarkPattern == nullptr) {
    m_remarkPattern = static_cast<char*>(Alloc(sizeof(REMARK_PATTERN), 0));
    memcpy(m_remarkPattern, REMARK_PATTERN, sizeof(REMARK_PATTERN));
  }
  uint32_t bi = 0;
  if (m_api_p->SFValueGet("MTK: Rmark pattern BI", &bi) != 0) {
    GOOD_BI[1] = static_cast<uint16_t>(bi & 0xFFFFu);
    plat::DebugPrintf("MTK: Rmark pattern BI: 0x%X\n", static_cast<unsigned>(GOOD_BI[1]));
  }
}

// Needs at least one code image, as it looks at the last one first; Initialize calls it only then.
// A B-Image has to be the last code image, and a U-Image is accepted only if the last one is a
// B-Image. With several U-Images the index of the last is kept; -1 means none.
void BBMgr_MTK_WCT_V310::InitCodeData() {
  m_uImageIdx = -1;
  const bool lastIsB = (m_images[m_codeImageCnt - 1].flags & kFlagBImage) != 0;
  for (uint32_t i = 0; i < m_codeImageCnt; ++i) {
    const uint32_t flags = m_images[i].flags;
    if ((flags & kFlagBImage) != 0 && i + 1 != m_codeImageCnt)
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "B-Image is not the last code image");
    if ((flags & kFlagUImage) != 0) {
      if (!lastIsB) Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "U-Image is not the last code image");
      m_uImageIdx = static_cast<int32_t>(i);
    }
  }
}

void BBMgr_MTK_WCT_V310::InitFSData() {
  plat::DebugPrintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
  if (m_fsImageCnt == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "There is no need to make FS.\n");
    return;
  }
  // Regions are addressed in raw image bytes, spare areas included, and their headers and maps are
  // read without skipping spare bytes.
  const uint64_t blockBytes = uint64_t{m_pages_per_blk} * m_page_sz_bytes;
  m_fsRegionCnt = static_cast<uint32_t*>(Alloc(m_fsImageCnt * 4u, 0));
  // First pass: the chain, its block selection and the region count.
  for (uint32_t f = 0; f < m_fsImageCnt; ++f) {
    const tImage& im = m_firstFsImage[f];
    const uint64_t end = uint64_t{im.startBlock} + im.blockCount;
    uint64_t e = im.startBlock;
    uint32_t cnt = 0;
    while (e < end) {
      uint32_t hdr[kRgnWords];
      ReadWords(e * blockBytes, hdr, kRgnWords, false);
      // A region is its header blocks, its table blocks and its data blocks, and the next region
      // follows directly. With a header of 1, a table of 1 and 200 data blocks, a region at 100
      // ends before 302; blocks 101 to 301 are enabled and the header block stays off, since it
      // only informs this scheme.
      const uint64_t next = e + hdr[kRgnHeaderBlocks] + TableBlocks(hdr) + hdr[kRgnDataBlkNum];
      if (next > end) Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "IM File Error.\n");
      EnableBlocks(static_cast<uint32_t>(e + hdr[kRgnHeaderBlocks]), static_cast<uint32_t>(next));
      ++cnt;
      e = next;
    }
    m_fsRegionCnt[f] = cnt;
  }
  // Second pass: headers and tables.
  m_fsRegionHdr = static_cast<uint32_t**>(Alloc(m_fsImageCnt * sizeof(uint32_t*), 0));
  m_fsRegionStart = static_cast<uint32_t**>(Alloc(m_fsImageCnt * sizeof(uint32_t*), 0));
  m_fsRegionMap = static_cast<uint32_t***>(Alloc(m_fsImageCnt * sizeof(uint32_t**), 0));
  for (uint32_t f = 0; f < m_fsImageCnt; ++f) {
    const uint32_t cnt = m_fsRegionCnt[f];
    m_fsRegionHdr[f] = static_cast<uint32_t*>(Alloc(cnt * kRgnWords * 4u, 0));
    m_fsRegionStart[f] = static_cast<uint32_t*>(Alloc(cnt * 4u, 0));
    m_fsRegionMap[f] = static_cast<uint32_t**>(Alloc(cnt * sizeof(uint32_t*), 0));
    uint32_t e = m_firstFsImage[f].startBlock;
    for (uint32_t r = 0; r < cnt; ++r) {
      uint32_t* hdr = m_fsRegionHdr[f] + kRgnWords * r;
      ReadWords(e * blockBytes, hdr, kRgnWords, false);
      m_fsRegionStart[f][r] = e;
      const uint32_t entries = hdr[kRgnPhysicalBlkNum];
      // The map follows the 48 header bytes. Each entry holds a physical block in its upper 24
      // bits and a group number in its low byte.
      const uint64_t tableAt = e * blockBytes + kHeaderBytes;
      plat::DebugPrintf("BBMgr_MTK_WCT_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%X\n",
                        static_cast<int>(r), static_cast<unsigned>(tableAt));
      // Data block j uses entry j, the groups need reserve pointers and a
      // place in the table's last 16 bytes, and entry j's value sits at
      // table byte 2j: a region that breaks these cannot be laid out.
      if (hdr[kRgnGroupNum] == 0 || hdr[kRgnGroupNum] > kMaxGroups || hdr[kRgnDataBlkNum] > entries ||
          hdr[kRgnTableSize] < 16u || uint64_t{hdr[kRgnDataBlkNum]} * 2u > hdr[kRgnTableSize])
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "IM File Error.\n");
      std::vector<uint32_t> table(static_cast<size_t>(entries) + 1u);
      ReadWords(tableAt, table.data(), entries, false);
      m_fsRegionMap[f][r] = static_cast<uint32_t*>(Alloc(entries * 4u, 0));
      memcpy(m_fsRegionMap[f][r], table.data(), entries * 4u);
      // Has to advance exactly as the first pass did, or the headers read here would not be the
      // regions counted there.
      e += hdr[kRgnHeaderBlocks] + TableBlocks(hdr) + hdr[kRgnDataBlkNum];
    }
  }
  // Each socket gets its own copy of each table, as replacements depend on that socket's bad
  // blocks. The buffers hold whole pages with their spare bytes, ready for ConvertFormat;
  // MakeFSRemapTable fills them.
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_fsMapTable[d] = static_cast<unsigned char***>(Alloc(m_fsImageCnt * sizeof(unsigned char**), 0));
    for (uint32_t f = 0; f < m_fsImageCnt; ++f) {
      m_fsMapTable[d][f] = static_cast<unsigned char**>(Alloc(m_fsRegionCnt[f] * sizeof(unsigned char*), 0));
      for (uint32_t r = 0; r < m_fsRegionCnt[f]; ++r)
        m_fsMapTable[d][f][r] = static_cast<unsigned char*>(
            Alloc(TablePages(m_fsRegionHdr[f] + kRgnWords * r) * m_page_sz_bytes, 0xFF));
    }
  }
}

// ---- Translation ---------------------------------------------------------------------

void BBMgr_MTK_WCT_V310::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // The maps may not exist yet, and logical may lie beyond them; both cases are treated as
    // unmapped. An unmapped block is noted on the debug port and answered with the device's last
    // block, so each socket still gets a number on the device.
    const uint32_t v = (m_logToPhy[d] != nullptr && logical < m_dev_blocks) ? m_logToPhy[d][logical] : kNone;
    if (v == kNone) {
      plat::DebugPrintf("unused %d blk has called\n", static_cast<int>(logical));
      physical[d] = m_dev_blocks - 1u;
    } else {
      physical[d] = v;
    }
  }
}

// The last m_blk_bad_max blocks are kept out of the logical range: 1024 blocks with a limit of 20
// leave 1004.
uint32_t BBMgr_MTK_WCT_V310::NumBlocksProgGet() {
  return m_dev_blocks - m_blk_bad_max;
}

// Has to run before BadBlocksReadNotify, which only adds marks to m_usedBlk. Without the reset,
// the bad and assigned blocks of the previous devices would still count as taken. The null tests
// cover a call before the buffers exist.
void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_logToPhy[d] != nullptr) memset(m_logToPhy[d], 0xFF, m_dev_blocks * 4u);
    if (m_logToPos[d] != nullptr) memset(m_logToPos[d], 0xFF, m_dev_blocks * 4u);
    if (m_sectorBuf[d] != nullptr) memset(m_sectorBuf[d], 0xFF, m_page_sz_bytes);
    if (m_usedBlk[d] != nullptr) memset(m_usedBlk[d], 0, m_dev_blocks);
  }
}

// ---- Power-up mapping ----------------------------------------------------------------

bool BBMgr_MTK_WCT_V310::FailDut(int dut, bool withMessage) {
  if (withMessage) {
    char line[64];
    snprintf(line, sizeof line, "Not enough blocks on SKT %d \n", SocketNumChange(dut + 1));
    m_api_p->EvtLogWrite(line);
  }
  return false;
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_usedBlk[d] == nullptr) continue;
    // Bad blocks are marked before the first step, so that IsFree refuses them from then on.
    // Entries beyond the device are passed over to stay inside the array.
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
      if (b < m_dev_blocks) m_usedBlk[d][b] = 1;
    }
    // The order matters. The re-marked block needs the topmost good block before others can claim
    // it, the boot step leaves the list position where the code step begins, and the FS step takes
    // its blocks and reserves from what is then still free.
    bool (BBMgr_MTK_WCT_V310::*const steps[])(int) = {
        &BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable, &BBMgr_MTK_WCT_V310::MakeBootRemapTable,
        &BBMgr_MTK_WCT_V310::MakeCodeRemapTable, &BBMgr_MTK_WCT_V310::MakeFSRemapTable};
    for (auto step : steps) {
      if ((this->*step)(d)) continue;
      // The socket is passed as a bit mask, so socket index 2 is reported as 4. An answer of 0
      // ends the whole mapping; with any other answer the next step still runs for the same
      // socket.
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0)
        return true;
    }
  }
  return false;
}

// Searches from the top down: if 1023 of 1024 blocks is bad, logical block 0 becomes 1022.
// Claiming it at once keeps the other steps away from it. The result is false only if no block is
// free.
bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int dut) {
  for (uint32_t b = m_dev_blocks; b-- > 0;) {
    if (m_usedBlk[dut][b] == 0) {
      m_usedBlk[dut][b] = 1;
      m_logToPhy[dut][0] = b;
      return true;
    }
  }
  return false;
}

// Despite the name, true means that the entry may go on. A reserve of 0 switches the check off.
// Otherwise the blocks in the entry's own number range that are bad or already assigned are
// counted, and more than reserveBlocks of them fail the socket.
bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int dut, const tImage& entry) {
  if (entry.reserveBlocks == 0) return true;
  uint32_t used = 0;
  for (uint64_t b = entry.startBlock; b < uint64_t{entry.startBlock} + entry.blockCount && b < m_dev_blocks;
       ++b)
    used += m_usedBlk[dut][b] != 0 ? 1u : 0u;
  if (used > entry.reserveBlocks) return FailDut(dut, true);
  return true;
}

// Keeps two numbers per logical block: phy is the physical block that gets programmed, pos the
// position the control pages name. In area 0 both are the physical number and j counts physical
// blocks; in the later areas j counts positions in the control list.
bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(int dut) {
  const uint32_t bootCnt = m_imHeader[11] & 0xFFFFu;
  const uint32_t ppb = m_pages_per_blk;
  uint32_t* const phy = m_logToPhy[dut];
  uint32_t* const pos = m_logToPos[dut];
  uint32_t j = 0;
  for (uint32_t i = 0; i < bootCnt; ++i) {
    const tImage& en = m_bootImages[i];
    if (!BadBlockOverNum(dut, en)) return false;
    const uint32_t end = en.startBlock + en.blockCount;
    if (i == 0) {
      for (uint32_t k = en.startBlock; k < end; ++k) {
        while (j < m_dev_blocks && !IsFree(dut, j)) ++j;
        if (j >= m_dev_blocks) return FailDut(dut, true);
        phy[k] = j;
        pos[k] = j;
        m_usedBlk[dut][j] = 1;
        ++j;
      }
      // The other areas continue in the control list behind the area's
      // last block.
      if (en.blockCount != 0) {
        // Turns j from a physical number into a list position. If area 0 ended on physical block 2
        // and the list holds 2 at position 5, the next area starts looking at 6. Without a match j
        // keeps its value.
        for (uint32_t p = 0; p < m_ctrlInfo.size; ++p) {
          if (m_ctrlInfo.phyBlkIdx[p] == phy[end - 1]) {
            j = p + 1;
            break;
          }
        }
      }
    } else {
      for (uint32_t k = en.startBlock; k < end; ++k) {
        while (j < m_ctrlInfo.size && !IsFree(dut, m_ctrlInfo.phyBlkIdx[j])) ++j;
        if (j >= m_ctrlInfo.size) return FailDut(dut, true);
        phy[k] = m_ctrlInfo.phyBlkIdx[j];
        pos[k] = j;
        m_usedBlk[dut][phy[k]] = 1;
        ++j;
      }
    }
    // In boot records endPage is the first page behind the area, unlike the code records, where it
    // is the last page inside. The reserve sets the area's size even if fewer blocks were used:
    // with 64 pages per block, position 6 and a reserve of 4, firstPage is 384, endPage 640, and
    // the next area starts at position 10.
    tRegion& rec = m_bootRegion[dut][i];
    // An empty area may start at the device end, where no block has a position.
    const uint32_t startPos = en.startBlock < m_dev_blocks ? pos[en.startBlock] : kNone;
    rec.firstPage = (i == 0 ? en.startBlock : startPos) * ppb;
    rec.lastPage = j * ppb - 1u;
    rec.endPage = en.reserveBlocks != 0 ? rec.firstPage + en.reserveBlocks * ppb : j * ppb;
    j = rec.endPage / ppb;
  }
  // Indexes the last record, so at least one boot area is required. The value is a page number;
  // MakeCodeRemapTable divides it by the pages per block.
  m_bootEnd[dut] = m_bootRegion[dut][bootCnt - 1].endPage;
  // With one boot area the second area would start where the boot areas end.
  m_bootSecondStart[dut] = bootCnt > 1 ? m_bootRegion[dut][1].firstPage : m_bootEnd[dut];
  return true;
}

// Continues in the control list at the position where the boot areas end, so MakeBootRemapTable
// has to run first for the same socket.
bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int dut) {
  const uint32_t ppb = m_pages_per_blk;
  const uint32_t size = m_ctrlInfo.size;
  const uint32_t* const list = m_ctrlInfo.phyBlkIdx;
  uint32_t* const phy = m_logToPhy[dut];
  uint32_t* const pos = m_logToPos[dut];
  uint32_t i = m_bootEnd[dut] / ppb;
  m_codeStartPos[dut] = i;
  m_codePrevPos[dut] = i - 1u;
  m_codeLastBlk[dut] = i;
  for (uint32_t n = 0; n < m_codeImageCnt; ++n) {
    const tImage& en = m_images[n];
    if (!BadBlockOverNum(dut, en)) return false;
    const uint32_t end = en.startBlock + en.blockCount;
    if (n == 0) {
      // Fixed positions; a bad block's data moves behind the area.
      uint32_t a = i + en.blockCount;
      for (uint32_t k = en.startBlock; k < end; ++k) {
        uint32_t b;
        if (i < size && IsFree(dut, list[i])) {
          b = list[i];
        } else {
          while (a < size && !IsFree(dut, list[a])) ++a;
          if (a >= size) return FailDut(dut, true);
          b = list[a++];
        }
        phy[k] = b;
        pos[k] = i;
        m_usedBlk[dut][b] = 1;
        ++i;
      }
      i = a;
    } else {
      // Unlike image 0, these images skip a bad position, and the recorded position moves along
      // with the data.
      for (uint32_t k = en.startBlock; k < end; ++k) {
        while (i < size && !IsFree(dut, list[i])) ++i;
        if (i >= size) return FailDut(dut, true);
        phy[k] = list[i];
        pos[k] = i;
        m_usedBlk[dut][list[i]] = 1;
        ++i;
      }
    }
    // The first block goes behind the others.
    if ((en.flags & kFlagFirstLast) != 0) {
      // Swapping the first entry with each following one rotates the row: A B C becomes B A C,
      // then C A B. The first block ends up at the last place and the others move forward by one.
      // Both maps have to turn together, or the table pages would name the wrong positions.
      for (uint32_t k = en.startBlock + 1u; k < end; ++k) {
        const uint32_t tp = phy[en.startBlock], tq = pos[en.startBlock];
        phy[en.startBlock] = phy[k];
        pos[en.startBlock] = pos[k];
        phy[k] = tp;
        pos[k] = tq;
      }
    }
    // Here endPage is the last page inside the area, hence the - 1 and the + 1 for the next start.
    // With 64 pages per block, start position 10 and a reserve of 8, the pages run from 640 to
    // 1151 and the next image starts at position 18. lastPage shows how far the data really
    // reaches.
    tRegion& rec = m_codeRegion[dut][n];
    rec.firstPage = n == 0 ? m_codeStartPos[dut] * ppb : m_codeRegion[dut][n - 1].endPage + 1u;
    rec.lastPage = i * ppb - 1u;
    rec.endPage = en.reserveBlocks != 0 ? rec.firstPage + en.reserveBlocks * ppb - 1u : i * ppb - 1u;
    i = (rec.endPage + 1u) / ppb;
  }
  if (m_codeImageCnt != 0) {
    // The last position of image 0's area: start 10 with a reserve of 8 gives 17, the same block
    // as page 1151 / 64. Without a reserve it is the position last used.
    m_codeLastBlk[dut] = m_images[0].reserveBlocks != 0 ? m_codeStartPos[dut] + m_images[0].reserveBlocks - 1u
                                                        : m_codeRegion[dut][0].endPage / ppb;
  }
  return true;
}

void BBMgr_MTK_WCT_V310::WriteTable16(unsigned char* table, uint32_t pos, uint16_t v) const {
  const uint32_t page = pos / m_mainarea_sz_bytes;
  // pos counts main bytes, the buffer holds whole pages. On pages of 2048 + 64 bytes position 2050
  // is byte 2 of page 1, so buffer byte 2114. Clearing the lowest bit keeps the value on one bus
  // word if the table size is odd.
  const uint32_t at = (page * m_page_sz_bytes + pos % m_mainarea_sz_bytes) & ~1u;
  Put16(table + at, v);
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(int dut) {
  plat::DebugPrintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", dut);
  const uint32_t ppb = m_pages_per_blk;
  const uint32_t blockMain = ppb * m_mainarea_sz_bytes;
  uint32_t* const phyMap = m_logToPhy[dut];
  for (uint32_t f = 0; f < m_fsImageCnt; ++f) {
    for (uint32_t r = 0; r < m_fsRegionCnt[f]; ++r) {
      const uint32_t* hdr = m_fsRegionHdr[f] + kRgnWords * r;
      const uint32_t* map = m_fsRegionMap[f][r];
      const uint32_t groups = hdr[kRgnGroupNum];
      const uint32_t entries = hdr[kRgnPhysicalBlkNum];
      const uint32_t size = hdr[kRgnTableSize];
      const uint32_t tableBlocks = TableBlocks(hdr);
      const uint32_t s = m_fsRegionStart[f][r] + hdr[kRgnHeaderBlocks];
      const uint32_t x = s + tableBlocks;
      uint32_t rvd[kMaxGroups];
      // All groups start at the same reserve entry, but each pointer advances on its own, as a
      // replacement must come from the bad block's group.
      for (uint32_t k = 0; k < groups; ++k) rvd[k] = hdr[kRgnRvdBlkStartAddr];

      unsigned char* table = m_fsMapTable[dut][f][r];
      // Read afresh from the image at each power-up, which removes the replacements entered for
      // the previous device. Whole pages are read, spare bytes included.
      GetImageData(uint64_t{s} * ppb * m_page_sz_bytes, table, TablePages(hdr) * m_page_sz_bytes, false,
                   false, false);
      bool patched = false;
      for (uint32_t j = 0; j < hdr[kRgnDataBlkNum]; ++j) {
        uint32_t b = map[j] >> 8;
        const uint32_t g = map[j] & 0xFFu;
        // A block that is named twice is no longer free the second time and is replaced like a bad
        // one.
        if (!IsFree(dut, b)) {
          // A group without a reserve pointer has no replacement.
          if (g >= groups) return FailDut(dut, true);
          uint32_t p = rvd[g];
          while (p < entries && !((map[p] & 0xFFu) == g && IsFree(dut, map[p] >> 8))) ++p;
          rvd[g] = p;
          if (p >= entries) return FailDut(dut, true);
          b = map[p] >> 8;
          // Example with 2 groups, data block 5 of group 1 and a reserve start of 100: entry 100
          // belongs to group 0, so p becomes 101 and m is 50. Word 5 of the table gets 50. In a
          // 2048-byte table the word for group 1, at byte 2034, gets 51, the next index in that
          // group, and the group's search goes on at entry 102.
          const uint16_t m = static_cast<uint16_t>(p / groups);
          WriteTable16(table, 2u * j, m);
          WriteTable16(table, size + 2u * g - 16u, static_cast<uint16_t>(m + 1u));
          patched = true;
          rvd[g] = p + 1u;
        }
        phyMap[x + j] = b;
        m_usedBlk[dut][b] = 1;
      }
      // Without a replacement the table in the image is still right and its pages go out as they
      // are. Otherwise each table block gets its share of main bytes: 150000 bytes in blocks of
      // 131072 give 131072 and 18928, and PageDataGet builds 10 pages of 2048 bytes for the
      // second.
      if (patched) {
        for (uint32_t n = 0; n < tableBlocks && s + n < m_dev_blocks; ++n) {
          const uint64_t before = uint64_t{n} * blockMain;
          const uint64_t left = size > before ? size - before : 0;
          m_fsMapTableLen[dut][s + n] = static_cast<uint32_t>(left < blockMain ? left : blockMain);
        }
      }
      // Mapping-table blocks: group-0 entries from the table's top down,
      // never below what the reserves have used.
      int64_t p = static_cast<int64_t>(entries) - 1;
      for (uint32_t n = 0; n < tableBlocks; ++n) {
        while (p >= static_cast<int64_t>(rvd[0]) && !((map[p] & 0xFFu) == 0 && IsFree(dut, map[p] >> 8))) --p;
        if (p < static_cast<int64_t>(rvd[0])) return FailDut(dut, true);
        phyMap[s + n] = map[p] >> 8;
        m_usedBlk[dut][map[p] >> 8] = 1;
        --p;
      }
    }
  }
  return true;
}

// ---- Page data ------------------------------------------------------------------------

bool BBMgr_MTK_WCT_V310::FindFsRegion(uint32_t block, uint32_t* image, uint32_t* region) const {
  for (uint32_t f = 0; f < m_fsImageCnt; ++f) {
    const tImage& im = m_firstFsImage[f];
    if (block <= im.startBlock || block >= im.startBlock + im.blockCount) continue;
    for (uint32_t r = 0; r < m_fsRegionCnt[f]; ++r) {
      const uint32_t* hdr = m_fsRegionHdr[f] + kRgnWords * r;
      const uint32_t s = m_fsRegionStart[f][r] + hdr[kRgnHeaderBlocks];
      // Matches mapping-table blocks only; header and data blocks of a region are not found.
      if (block >= s && block < s + TableBlocks(hdr)) {
        *image = f;
        *region = r;
        return true;
      }
    }
  }
  return false;
}

void BBMgr_MTK_WCT_V310::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const unsigned char* const image = data[0];
  const uint32_t bootCnt = m_imHeader[11] & 0xFFFFu;
  const uint32_t sectors = SectorsPerPage();
  bool built = false;
  bool anyBuilt = false;
  bool dut0Built = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // Every socket starts from the unchanged image page, because the builders overwrite single
    // fields and leave the rest. Without this copy one socket's values could remain in the next
    // one's page.
    memcpy(m_pageBuf, image, m_page_sz_bytes);
    const unsigned char* src = m_pageBuf;
    if (bootCnt != 0 && m_bootImages[0].blockCount != 0 && block == m_bootImages[0].startBlock && page == 1) {
      MakeBRLYTPage(m_pageBuf, d);
      built = true;
    } else if (m_codeImageCnt != 0 && m_images[0].blockCount != 0 && block == m_images[0].startBlock) {
      built = true;
      if (page == 0) {
        MakeCBRPage(m_pageBuf, d);
      } else if (page == 2) {
        MakeListPage(m_pageBuf, d);
      } else if (page == 3) {
        MakeSpacePage(m_pageBuf, d);
      } else {
        built = false;
      }
    }
    for (uint32_t j = 1; j < m_codeImageCnt; ++j) {
      const tImage& en = m_images[j];
      // Such an image keeps its position table in the pages of its own first block, so only that
      // block is looked at. Image 0 is left out, since its first block carries the CBR, list and
      // space pages. With the page-1 flag, page 0 stays image data and the table starts one page
      // later.
      if ((en.flags & (kFlagMapPages | kFlagFirstLast)) == 0 || en.startBlock != block) continue;
      if ((en.flags & kFlagMapFromPage1) != 0 && page == 0) {
        built = false;
      } else {
        built = MakeMappingTablePage(m_pageBuf, d, j, page) == 0;
      }
    }
    const uint32_t len = block < m_dev_blocks ? m_fsMapTableLen[d][block] : 0;
    // The length differs per socket, because only a region with a replacement on that socket has
    // one.
    if (len != 0 && page < CeilDiv(len, m_mainarea_sz_bytes)) {
      uint32_t f = 0, r = 0;
      // Looked up for every page, so no page can be served from another
      // block's region.
      if (!FindFsRegion(block, &f, &r)) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Algo logic error!.\n");
        return;
      }
      if (page == 0)
        plat::DebugPrintf("PageDataGet disk %d region %d\n", static_cast<int>(f), static_cast<int>(r));
      const uint32_t s = m_fsRegionStart[f][r] + m_fsRegionHdr[f][kRgnWords * r + kRgnHeaderBlocks];
      // The buffer holds the pages of all table blocks in a row: page 3 of the second table block,
      // with 64 pages per block, is page 67.
      src = m_fsMapTable[d][f][r] + (uint64_t{block - s} * m_pages_per_blk + page) * m_page_sz_bytes;
      built = true;
    }
    if (built) {
      unsigned char* out = m_sectorBuf[d];
      // The layout change comes first because the code works on 528-byte sectors. On a 16-bit
      // device the bytes of each word are exchanged for the calculation and back afterwards;
      // without the first swap the parity would belong to another byte order, without the second
      // the whole page would go out exchanged.
      ConvertFormat(out, src);
      if (m_dev_word_size == 2) SwapBuff(out, m_page_sz_bytes);
      for (uint32_t i = 0; i < sectors; ++i) make_ecc_512_4bit_v31(out + kSectorBytes * i);
      if (m_dev_word_size == 2) SwapBuff(out, m_page_sz_bytes);
      data[d] = out;
      anyBuilt = true;
      if (d == 0) dut0Built = true;
    } else if (d == 0 || dut0Built) {
      // The image page, converted, with the image's own spare bytes.
      ConvertFormat(m_sectorBuf[d], image);
      data[d] = m_sectorBuf[d];
    } else {
      // Socket 0's buffer already holds the same converted page, so it is shared instead of
      // converted again.
      data[d] = m_sectorBuf[0];
    }
  }
  // One built page makes every DUT take its own buffer: a shared buffer
  // would hand one socket's page to all.
  mode = anyBuilt ? DATA_MODE_PER_DUT : DATA_MODE_COMMON;

  // Logical block 0 is the re-marked block. Whatever was prepared above is replaced by 0xFF, and
  // only page 0 receives the pattern and the indicator, neither of them covered by the sector
  // code.
  if (block == 0) {
    unsigned char* out = data[0];
    memset(out, 0xFF, m_page_sz_bytes);
    if (page == 0) {
      // The pattern stays in front of the indicator.
      uint32_t n = static_cast<uint32_t>(strlen(m_remarkPattern));
      if (n > BI_OFFSET[1]) n = BI_OFFSET[1];
      memcpy(out, m_remarkPattern, n);
      // Rounded up to an even count so that the last character of an odd-length pattern is
      // exchanged too, with the 0xFF behind it. The default pattern has 14 characters; the cap of
      // 0x200 is even, so the swap never reaches the indicator.
      if (m_dev_word_size == 2) SwapBuff(out, (n + 1u) & ~1u);
      Put16(out + BI_OFFSET[1], GOOD_BI[1]);
    }
  }
}

// Puts each sector's spare bytes directly behind its main bytes. On a page of 2048 + 64 bytes
// sector 1 takes main bytes 512 to 1023 and spare bytes 2064 to 2079 and lands at 528 to 1055. The
// buffers must not overlap, and bytes behind the last sector keep what dst held.
void BBMgr_MTK_WCT_V310::ConvertFormat(unsigned char* dst, const unsigned char* src) {
  const uint32_t n = SectorsPerPage();
  for (uint32_t i = 0; i < n; ++i) {
    memcpy(dst + kSectorBytes * i, src + 512u * i, 512);
    memcpy(dst + kSectorBytes * i + 512u, src + m_mainarea_sz_bytes + 16u * i, 16);
  }
}

// ---- Control pages ----------------------------------------------------------------------

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(unsigned char* page, int dut) {
  const uint32_t bootCnt = m_imHeader[11] & 0xFFFFu;
  Put32(page + 0x0C, m_bootSecondStart[dut]);
  Put32(page + 0x10, m_bootEnd[dut]);
  for (uint32_t k = 1; k < bootCnt; ++k) {
    // Records are 20 bytes apart from 0x14 on, and area 1 is the first to have one; area 2 is at
    // 0x28 with its pages at 0x30 and 0x34. The other bytes of a record stay as the image has
    // them.
    const uint64_t at = 0x14u + 20u * uint64_t{k - 1u};
    if (at + 16u > m_mainarea_sz_bytes) break;  // records past the main area have no place
    Put32(page + at + 8u, m_bootRegion[dut][k].firstPage);
    Put32(page + at + 12u, m_bootRegion[dut][k].endPage);
  }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(unsigned char* page, int dut) {
  // A list position, not a page number, unlike the values in the BRLYT page.
  Put32(page + 0x40, m_codeStartPos[dut]);
}

void BBMgr_MTK_WCT_V310::MakeListPage(unsigned char* page, int dut) {
  Put32(page + 0x14, m_codePrevPos[dut]);
  Put32(page + 0x18, m_codeStartPos[dut]);
  Put32(page + 0x1C, m_codeLastBlk[dut]);
  uint32_t n = m_codeImageCnt;
  // B- and U-Images get their records in the space page instead. A skipped U-Image leaves its slot
  // as the image has it, so later images keep their places: image 1 is at 0x34, image 3 at 0x54.
  if (n != 0 && (m_images[n - 1].flags & kFlagBImage) != 0) --n;
  for (uint32_t j = 1; j < n; ++j) {
    if ((m_images[j].flags & kFlagUImage) != 0) continue;
    const uint64_t at = 0x24u + 16u * uint64_t{j};
    if (at + 8u > m_mainarea_sz_bytes) break;
    Put32(page + at, m_codeRegion[dut][j].firstPage);
    Put32(page + at + 4u, m_codeRegion[dut][j].endPage);
  }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(unsigned char* page, int dut) {
  const uint32_t ppb = m_pages_per_blk;
  const tRegion* rec = m_codeRegion[dut];
  // The checksum is the 32-bit sum, with overflow dropped, of all words from 0x00 to 0x108. Each
  // word is added once its final value is in place, so a new field has to be written before the
  // sum passes over it.
  uint32_t sum = Get32(page + 0x00) + Get32(page + 0x04);
  // All four words are reset first, so a missing U- or B-Image reads as 0xFFFFFFFF rather than as
  // what the image held.
  for (uint32_t at = 0x80; at <= 0x8C; at += 4) Put32(page + at, 0xFFFFFFFFu);
  if (m_uImageIdx >= 0 && static_cast<uint32_t>(m_uImageIdx) < m_codeImageCnt) {
    Put32(page + 0x80, rec[m_uImageIdx].firstPage / ppb);
    Put32(page + 0x84, rec[m_uImageIdx].lastPage / ppb);
  }
  if (m_codeImageCnt != 0 && (m_images[m_codeImageCnt - 1].flags & kFlagBImage) != 0) {
    Put32(page + 0x88, rec[m_codeImageCnt - 1].firstPage / ppb);
    Put32(page + 0x8C, rec[m_codeImageCnt - 1].lastPage / ppb);
  }
  for (uint32_t at = 0x80; at <= 0x8C; at += 4) sum += Get32(page + at);
  for (uint32_t e = 0; e < 20; ++e) {
    // The entries step over the U- and B-Image words: entry 9 ends at 0x7F, entry 10 starts at
    // 0x90 and entry 19 ends at 0x107. Entry e describes image e + 1; entries without a matching
    // image keep the image's values but still count in the sum.
    unsigned char* entry = page + (e < 10 ? 0x08u + 12u * e : 0x18u + 12u * e);
    const uint32_t img = e + 1u;
    if (img < m_codeImageCnt && (m_images[img].flags & (kFlagUImage | kFlagBImage)) == 0) {
      const uint32_t first = rec[img].firstPage / ppb;
      const uint32_t last = rec[img].lastPage / ppb;
      Put32(entry, first);
      Put32(entry + 4, last);
      // The last position of the whole area, spare blocks included: first 18 with a reserve of 5
      // gives 22.
      Put32(entry + 8, m_images[img].reserveBlocks != 0 ? first + m_images[img].reserveBlocks - 1u : last);
    }
    sum += Get32(entry) + Get32(entry + 4) + Get32(entry + 8);
  }
  sum += Get32(page + 0x108);
  Put32(page + 0x10C, sum);
}

// Returns 0 if the page was built and 1 if it holds no part of the table and should stay as it is;
// PageDataGet turns this into its built flag.
int BBMgr_MTK_WCT_V310::MakeMappingTablePage(unsigned char* page, int dut, uint32_t image, uint32_t pageNo) {
  const tImage& en = m_images[image];
  if ((en.flags & kFlagMapFromPage1) != 0) {
    if (pageNo == 0) return 1;
    --pageNo;
  }
  const uint64_t w = m_mainarea_sz_bytes / 4u;
  // Word x of the table holds the position of the block x + 1 behind the image's first. With
  // 2048-byte pages and 600 blocks, table page 1 covers x = 512 to 599, so 88 words; the rest of
  // the page keeps its image bytes.
  const uint64_t first = w * pageNo;
  if (first >= en.blockCount) return 1;
  const uint64_t end = w * (pageNo + 1u) < en.blockCount ? w * (pageNo + 1u) : en.blockCount;
  for (uint64_t x = first; x < end; ++x) {
    const uint64_t lb = uint64_t{en.startBlock} + x + 1u;
    // A number at the device end has no map entry and is written as kNone instead of reading past
    // the array.
    Put32(page + 4u * (x - first), lb < m_dev_blocks ? m_logToPos[dut][lb] : kNone);
  }
  return 0;
}

// ---- Sector BCH code ----------------------------------------------------------------------

void BBMgr_MTK_WCT_V310::BCHECC_Init(uint32_t t, uint32_t dataBytes, uint32_t spareBytes, uint32_t fdmBytes) {
  m_bchT = t;
  m_bchDataBytes = dataBytes;
  m_bchSpareBytes = spareBytes;
  m_bchFdmBytes = fdmBytes;
  // One byte per parity bit, 52 for t = 4. The null test keeps a second Init from losing the
  // buffer; BCHECC_DeInit releases it.
  if (m_bchParityBits == nullptr) m_bchParityBits = static_cast<unsigned char*>(Alloc(13u * t, 0));
}

void BBMgr_MTK_WCT_V310::BCHECC_DeInit() {
  Free(m_bchParityBits);
  m_bchParityBits = nullptr;
}

// The bit image holds the sector's bit s (byte s / 8, bit s % 8) at entry
// 4223 - s. The message is bits 0 .. 8 (data + FDM bytes) - 1, the first
// the highest power; the parity follows them, x^51 first.
void BBMgr_MTK_WCT_V310::BCHECC_Encode(unsigned char* bitImage) {
  // The sizes come from BCHECC_Init, but kParityMask and kParityLut are made for t = 4, so the
  // result is valid for that strength only. Init has to run first, as it also provides
  // m_bchParityBits.
  const uint32_t messageBytes = m_bchDataBytes + m_bchFdmBytes;
  const uint32_t parityBits = 13u * m_bchT;
  uint64_t reg = 0;
  for (uint32_t step = 0; step < messageBytes; ++step) {
    uint32_t v = 0;
    // Collects eight bits with the sector's lowest bit first: a byte of 0x01 gives v = 0x80,
    // because bit 0 stands for the higher power.
    for (uint32_t b = 0; b < 8; ++b)
      v |= uint32_t{bitImage[kBitImageEntries - 1u - (8u * step + b)]} << (7u - b);
    // One step of a byte-wise division: the register's top byte, combined with the message byte,
    // picks the row that equals eight single-bit steps.
    reg = ((reg << 8) & kParityMask) ^ kParityLut.row[((reg >> (kParityBits - 8)) ^ v) & 0xFFu];
  }
  for (uint32_t k = 0; k < parityBits; ++k)
    m_bchParityBits[k] = static_cast<unsigned char>((reg >> (parityBits - 1u - k)) & 1u);
  // The first parity bit lands in bit 0 of byte 520, the last one, sector bit 4211, in bit 3 of
  // byte 526.
  for (uint32_t k = 0; k < parityBits; ++k)
    bitImage[kBitImageEntries - 1u - (8u * messageBytes + k)] = m_bchParityBits[k];
}

void BBMgr_MTK_WCT_V310::make_ecc_512_4bit_v31(unsigned char* sector) {
  static_assert(kMessageBytes * 8u + kParityBits <= kBitImageEntries, "the parity fits the sector");
  BCHECC_Init(4, 512, 16, 8);
  for (uint32_t s = 0; s < kBitImageEntries; ++s)
    m_bchBitImage[kBitImageEntries - 1u - s] = static_cast<unsigned char>((sector[s / 8u] >> (s % 8u)) & 1u);
  BCHECC_Encode(m_bchBitImage);
  // Packs the whole sector again. The message bits and the 12 bits behind the parity come back as
  // they were, so only bytes 520 to 525 and the low half of byte 526 can change.
  for (uint32_t i = 0; i < kSectorBytes; ++i) {
    unsigned char v = 0;
    for (uint32_t b = 0; b < 8; ++b)
      v |= static_cast<unsigned char>(m_bchBitImage[kBitImageEntries - 1u - (8u * i + b)] << b);
    sector[i] = v;
  }
  BCHECC_DeInit();
}

// ---- Page-check scan -------------------------------------------------------------------

int BBMgr_MTK_WCT_V310::BB_QueryStyle() {
  return BBMARK_PAGECHECK;
}

int BBMgr_MTK_WCT_V310::BB_MarkGetNumPages(int) {
  // One check per indicator: BB_MarkQueryPage turns the indexes 0 and 1 into page 0 both times.
  return 2;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int, int& page, unsigned short* data,
                                         unsigned short* mask) {
  // An even index looks for the blank indicator, an odd one for the re-mark. On an 8-bit device
  // each byte has its own element, low byte first, so 0x1234 puts 0x34 at 0x200 and 0x12 at 0x201.
  // On a 16-bit device the word sits in element 0x100.
  page = index / 2;
  const uint16_t s = GOOD_BI[index % 2];
  const uint32_t at = BI_OFFSET[index % 2];
  if (m_dev_word_size == 1) {
    data[at] = s & 0xFFu;
    data[at + 1] = static_cast<unsigned short>(s >> 8);
    mask[at] = 0xFF00;
    mask[at + 1] = 0xFF00;
  } else if (m_dev_word_size == 2) {
    data[at / 2] = s;
    mask[at / 2] = 0;
  } else {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Unsupported data width");
  }
  return 1;
}

// Stores one bit per socket in the table of the indicator that was checked. BB_GetBadBlockInfo
// needs both tables, so both checks of all blocks have to be finished before it is called. The
// range test protects the tables, which have one byte per block.
uint32_t BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, unsigned short* results) {
  if (block < 0 || static_cast<uint32_t>(block) >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Parament Error");
    return 0;
  }
  uint16_t r = 0;
  if (m_dev_word_size == 1) {
    r = static_cast<uint16_t>(results[0x200] & results[0x201]);
  } else if (m_dev_word_size == 2) {
    r = results[0x100];
  } else {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Unsupported data width");
  }
  (index % 2 == 0 ? m_markResultFF : m_markResultBI)[block] = static_cast<unsigned char>(r & 0xFFu);
  return r;
}

// Works on the stored results, where a set bit means that the indicator was not found. For each
// active socket the blocks are visited from the top, as in MakeLastGoodBlockTable, until one shows
// either indicator; this block decides the socket. One failing socket ends the scan and fails the
// call for all.
int BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  bool ok = true;
  for (int d = 0; d < MAX_SOCKET_NUM && ok; ++d) {
    if (m_api_p->SocketStateGet(SocketNumChange(d + 1)) != 1) {
      plat::DebugPrintf("Socket %d is not active !\n", SocketNumChange(d + 1));
      continue;
    }
    const unsigned char bit = static_cast<unsigned char>(1u << d);
    bool done = false;
    for (uint32_t b = m_dev_blocks; b-- > 0;) {
      const bool ff = (m_markResultFF[b] & bit) != 0;
      const bool bi = (m_markResultBI[b] & bit) != 0;
      // Such a block counts as bad and the search goes on below it.
      if (ff && bi) continue;  // neither indicator
      if (ff) {
        // The topmost readable block carries the re-mark and so failed the blank check. Clearing
        // its bit makes it good: if 1023 shows neither indicator and 1022 the re-mark, 1023 stays
        // bad and 1022 does not.
        m_markResultFF[b] = static_cast<unsigned char>(m_markResultFF[b] & ~bit);
      } else {
        ok = false;  // the topmost block is not re-marked
      }
      done = true;
      break;
    }
    if (!done) {
      char line[96];
      snprintf(line, sizeof line,
               "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n",
               SocketNumChange(d + 1));
      m_api_p->EvtLogWrite(line);
      ok = false;
    }
  }
  m_markScanFailed = ok ? 0 : 1;
  // On failure the caller's table is left unwritten. Otherwise it receives the blank-check
  // results, one byte per block with a set bit for each socket on which the block is bad.
  if (!ok) return 0;
  memcpy(badBlockInfo, m_markResultFF, m_dev_blocks);
  return 1;
}
