// Scheme 177 "Skip_MX51": skip layout over the whole device with the i.MX51
// DPS block on each socket's four highest good blocks and the image's
// "BADT" page rewritten with each socket's bad blocks.
//
// DPS block, per socket (32-bit values low byte first): bytes 40-43
// 02 00 00 CB, 52-55 the physical block of logical block D - X - 4, 56-59
// and 60-63 the value 1, 68-71 the socket's bad-block count, and the block
// word at R + 8 of every record whose word at R + 4 is not 255 (R = 96 +
// 48j, 26 bytes further on above byte 512); the BCH code of bytes 0-523 at
// 524-537 and of bytes 538-1061 at 1062-1075.
//
// Table page: bytes 0-3 "BADT", 4-7 the count, 8 + 4k the k-th bad block
// (entries that end before byte 524), the BCH code of bytes 0-523 at
// 524-537. A socket without bad blocks gets the image's page.
#include "schemes/soc/BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/soc/ImxSkipLayout.h"

BB_REGISTER_SCHEME(BBMgr_Skip_MX51, 177, "Skip_MX51", "BBMgr_Skip_MX51");

namespace {

const char kFile[] = "BBMgr_Skip_MX51";

constexpr uint32_t kTopBlocks = 4;
constexpr uint32_t kEmptyRecord = imxskip::kDpsEmptyRecord;
constexpr uint32_t kSectorSpareGap = 26;
constexpr uint32_t kTableEntries = 129;  // 8 + 4k + 4 <= 524

// g(x) of t = 8, x^0 first.
constexpr char kGenerator[] =
    "11000100110111110010001110100011100000101110000111001000001100001101111000000111001010001001111110101000"
    "1";
static_assert(imxskip::Imx51GeneratorIs(kGenerator, 8), "i.MX51 t = 8 generator");

}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_mainBytes(m_mainarea_sz_bytes),
      m_spareBytes(m_spare_sz_bytes),
      m_pageBytes(m_pagebuf_sz_bytes),
      m_blockBytes(m_pagebuf_sz_bytes * pages_per_blk) {
  plat::DebugPrintf("page pattern: %d + %d\n", static_cast<int>(m_mainBytes), static_cast<int>(m_spareBytes));
  uint32_t offset = 0;
  if (m_api_p->SFValueGet("Bad Block Marker Offset", &offset) &&
      (offset == 0 || offset == 2 || offset == 3)) {
    if (m_mainarea_sz != 4096) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
      return;
    }
    m_bbmark_offset = offset == 0 ? 0 : offset == 2 ? 96 : 183;
  }
}

void BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(const unsigned char* data, unsigned char* out) {
  imxskip::Imx51Bch(data, kCoveredBytes / 2, kGenerator, out);
  out[kEccBytes] = 0x00;
  out[kEccBytes + 1] = 0x00;
}

void BBMgr_Skip_MX51::Initialize() {
  BadBlockMgr::Initialize();
  if (m_mainBytes != 4096 || m_spareBytes != 224) {
    plat::DebugPrintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
    char msg[96];
    snprintf(msg, sizeof msg, "Skip_MX51 needs pages of 4096 + 224 bytes; this device has %u + %u",
             static_cast<unsigned>(m_mainBytes), static_cast<unsigned>(m_spareBytes));
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, msg);
    return;
  }
  if (!imxskip::AllocMaps(*this, m_blockMap_p)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
    return;
  }

  // Blocks up to D - X - 4 and block D - 4 keep the host's selection.
  const int64_t dev = m_dev_blocks;
  for (int64_t b = dev - m_blk_bad_max - 3; b < dev; ++b) {
    if (b < 0 || b == dev - kTopBlocks) continue;
    m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), b >= dev - 3 ? 1 : 0);
  }
  m_api_p->SectorEnableCommit();

  const uint64_t at = uint64_t{m_blockBytes} * static_cast<uint64_t>(dev - kTopBlocks);
  m_work_p = imxskip::LoadDps(*this, at, kDpsBytes);
  if (m_work_p == nullptr) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "Host work space too small for the DPS block");
    return;
  }
  char msg[112];
  const imxskip::DpsFault fault = imxskip::ReadDpsRecords(m_work_p, kSectorSpareGap, dev - kTopBlocks,
                                                          m_dev_blocks, m_records, msg, sizeof msg);
  if (fault == imxskip::DpsFault::kSignature) {
    m_api_p->EvtLogWrite("Wrong DPS Signature in data file");
    plat::DebugPrintf("Wrong DPS Signature.\n");
  }
  if (fault != imxskip::DpsFault::kNone) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, msg);
    return;
  }
  // The table block is the last block of a run of records ended by a 0.
  for (uint32_t j = 1; j < imxskip::kDpsRecords; ++j) {
    if (m_records[j][1] == 0 && m_records[j - 1][1] != 0) m_badtBlock = m_records[j - 1][1];
  }

  if (m_bbMarkTable_p == nullptr) {
    uint32_t valid = 0;
    uint32_t markAt = 0;
    m_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_api_p->SFValueGet("Bad Block Marker Offset", &markAt);
    unsigned short code = 0;
    if (m_dev_word_size == 1) {
      code = 3;  // good when the byte is 0xFF
    } else if (m_dev_word_size == 2) {
      code = 1;  // good when the word is 0xFFFF
    } else {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "device data width specified neither 16 nor 8!?");
      return;
    }
    // The entry before the end code is the last one a mark may take.
    if (valid != 0 && markAt >= kMarkEntries - 1) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
      return;
    }
    m_bbMarkTable_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2));
    if (m_bbMarkTable_p == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
    for (uint32_t i = 0; i < kMarkEntries; ++i) m_bbMarkTable_p[i] = 0;
    m_bbMarkTable_p[0] = code;
    if (m_mainarea_sz * m_dev_word_size == 512) m_bbMarkTable_p[5] = code;
    if (valid != 0) m_bbMarkTable_p[markAt] = code;
    m_bbMarkTable_p[kMarkEntries - 1] = 15;
  }

  for (auto& page : m_badtPage_p) {
    if (page != nullptr) continue;
    page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pageBytes));
    if (page == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
  }
}

void BBMgr_Skip_MX51::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] =
        (logical < m_dev_blocks && m_blockMap_p[d] != nullptr) ? m_blockMap_p[d][logical] : imxskip::kNoBlock;
  }
}

uint32_t BBMgr_Skip_MX51::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_Skip_MX51::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip_MX51::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  if (m_work_p == nullptr) return;

  if (block < m_dev_blocks && block + kTopBlocks >= m_dev_blocks) {
    if (page >= kDpsPages) return;
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      data[d] = m_work_p + size_t{kDpsBytes} * (d + 1) + size_t{m_pageBytes} * page;
    }
    return;
  }
  if (block != m_badtBlock || page != 0) return;

  mode = DATA_MODE_PER_DUT;
  unsigned char* image = data[0];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_badtPage_p[d];
    memcpy(p, image, m_pageBytes);
    const uint32_t count = m_bad_blk_cnt[d];
    if (count != 0) {
      if (memcmp(p, "BADT", 4) != 0) {
        char msg[64];
        snprintf(msg, sizeof msg, "BBT Signature is not correct in SKT%d", SocketNumChange(d + 1));
        m_api_p->EvtLogWrite(msg);
        // Stop: this socket and the ones after it keep the image's page.
        if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0) return;
      }
      plat::PutLE32(p + 4, count);
      for (uint32_t k = 0; k < count && k < kTableEntries; ++k) {
        plat::PutLE32(p + 8 + 4 * k, m_bad_blk_list[d][k].dwBadBlk);
      }
      unsigned char ecc[16];
      ECC_Skip_MX51_14BYTE(p, ecc);
      memcpy(p + kCoveredBytes, ecc, kEccBytes);
    }
    data[d] = p;
  }
}

void BBMgr_Skip_MX51::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_work_p == nullptr) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memcpy(m_work_p + size_t{kDpsBytes} * (d + 1), m_work_p, kDpsBytes);
  }
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  const uint32_t dev = m_dev_blocks;
  imxskip::BuildMaps(*this, m_blockMap_p, kTopBlocks);
  // With a full bad-block allowance, logical block D - X - 4 (which the
  // host may program) would share a block with the DPS blocks.
  const bool stop =
      imxskip::FailSharedBlocks(*this, m_blockMap_p, dev - kTopBlocks, [this, dev](int d, uint32_t phys) {
        for (uint32_t l = dev - kTopBlocks; l < dev; ++l) {
          if (m_blockMap_p[d][l] == phys) return true;
        }
        return false;
      });

  static const unsigned char kField40[4] = {0x02, 0x00, 0x00, 0xCB};
  const int64_t gapStart = int64_t{dev} - m_blk_bad_max - kTopBlocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* copy = m_work_p + size_t{kDpsBytes} * (d + 1);
    const uint32_t* map = m_blockMap_p[d];
    memcpy(copy + 40, kField40, sizeof kField40);
    plat::PutLE32(copy + 52, gapStart >= 0 ? map[gapStart] : imxskip::kNoBlock);
    plat::PutLE32(copy + 56, 1);
    plat::PutLE32(copy + 60, 1);
    plat::PutLE32(copy + 68, m_bad_blk_cnt[d]);
    for (uint32_t j = 0; j < imxskip::kDpsRecords; ++j) {
      if (m_records[j][0] == kEmptyRecord) continue;
      plat::PutLE32(copy + imxskip::DpsRecordOffset(j, kSectorSpareGap) + 8, map[m_records[j][1]]);
    }
    for (uint32_t s = 0; s < 2; ++s) {
      unsigned char ecc[16];
      ECC_Skip_MX51_14BYTE(copy + kSectorBytes * s, ecc);
      memcpy(copy + kSectorBytes * s + kCoveredBytes, ecc, kEccBytes);
    }
  }
  return stop;
}

int BBMgr_Skip_MX51::HasSpecialBBmark() {
  return 1;
}

unsigned short* BBMgr_Skip_MX51::GetSpecialBBmark() {
  return m_bbMarkTable_p;
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
  plat::DebugPrintf("BBMgr_Skip_MX51: dtor\n");
  for (auto& page : m_badtPage_p) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  if (m_bbMarkTable_p != nullptr) m_api_p->MemFree(m_bbMarkTable_p);
  m_bbMarkTable_p = nullptr;
  imxskip::FreeMaps(*this, m_blockMap_p);
}
