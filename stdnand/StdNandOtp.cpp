// StdNand OTP area: the generic program, read, verify and blank check of the
// one-time-programmable pages, and the helpers the device variants share.
//
// The OTP pages appear to the host as further sectors after the blocks; each
// OTP record names the sector, the block, the page and the column of one OTP
// page. They are selected and handed over in the same slices as the main
// array: a record takes part when its sector lies in the slice's sector range
// and the host selects it, and its data sit in the slice buffer at the
// distance of its first bus word from the slice's first sector.
//
// The generic form enters the OTP area with the entry commands of the OTP
// description and then reads or programs the page with the ordinary
// commands; a device variant may replace all four operations.

#include <cstring>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"
#include "stdnand/StdNand.h"

// ---------------------------------------------------------------------------
// Shared helpers

bool StdNand::SectorSpan(uint32_t sector, uint64_t& firstWord, uint32_t& words) {
  if (m_devSectors_p) {
    if (sector >= m_devParms_p->numSectors) return false;
    const DEVSECTORS& s = m_devSectors_p[sector];
    firstWord = s.firstAddr;
    words = s.lastAddr - s.firstAddr + 1;
    return true;
  }
  // 64-bit devices: sectors of equal size in groups.
  for (const DEVSECTORGROUPS* g = m_devSectorGroups_p; g && g->numSectors; ++g) {
    if (sector < g->numSectors) {
      firstWord = g->firstAddr + uint64_t{sector} * g->sectorWords;
      words = static_cast<uint32_t>(g->sectorWords);
      return true;
    }
    sector -= g->numSectors;
  }
  return false;
}

bool StdNand::OtpRecordInSlice(const ImagePageInfo& img, const NAND_OTP_Sector& rec, bool force) {
  if (rec.sectorIndex < img.first_sect || rec.sectorIndex - img.first_sect >= img.num_sects) return false;
  return force || m_flashApi_p->SectorEnableGet(1, rec.sectorIndex) != 0;
}

uint8_t* StdNand::OtpSlicePlace(ImagePageInfo& img, const NAND_OTP_Sector& rec, uint32_t& words) {
  uint64_t sliceWord = 0;
  uint64_t first = 0;
  uint32_t sliceWords = 0;
  words = 0;
  const uint32_t bytesPerWord = m_DataWidth / 8;
  bool inside = SectorSpan(img.first_sect, sliceWord, sliceWords) &&
                SectorSpan(rec.sectorIndex, first, words) && first >= sliceWord && img.beg_data_p &&
                img.end_data_p >= img.beg_data_p;
  uint64_t offset = 0;
  if (inside) {
    offset = (first - sliceWord) * bytesPerWord;
    const uint64_t size = static_cast<uint64_t>(img.end_data_p - img.beg_data_p) + 1;
    inside = offset + uint64_t{words} * bytesPerWord <= size;
  }
  // The page is read from or written to the host's buffer: it must lie
  // wholly inside the slice.
  if (!inside) RaiseF(ALG_ERR_PARAMETER, __LINE__, "OTP sector %d outside the slice buffer", rec.sectorIndex);
  return img.beg_data_p + offset;
}

void StdNand::ArrayModeSet(uint8_t mode) {
  CELow();
  CmdCycle(nandcmd::kSetFeatures);
  AddrCycle(0x90);
  // Each DUT keeps the on-chip ECC state last sent to it.
  uint8_t p1[kDuts];
  for (int d = 0; d < kDuts; ++d) {
    const bool eccOn = ((m_ChipEccState >> d) & 1) && !((m_ChipEccState >> (4 + d)) & 1);
    p1[d] = static_cast<uint8_t>(mode | (eccOn ? 0x08 : 0x00));
  }
  const plat::Reg16 sel = m_nandApi_p->DutDataSelReg();
  for (int cycle = 0; cycle < 4; ++cycle) {
    const uint16_t old = sel.Read();
    sel.Write(0xFFFF);
    for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(cycle == 0 ? p1[d] : 0x00);
    m_nandApi_p->GangDataReg().Write(0);
    sel.Write(old);
    for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(0);
  }
  BusyWait(static_cast<int32_t>(m_reset_timeout), AlgorithmTypes::READ, 0, false);
}

int StdNand::OtpReadWait(uint32_t address) {
  // The page register is valid only once the device is ready again.
  if (BusyWait(static_cast<int32_t>(m_read_timeout + 20), AlgorithmTypes::READ, address, true)) return 1;
  CmdCycle(nandcmd::kReadMain);
  return 0;
}

// ---------------------------------------------------------------------------
// Generic OTP operations

namespace {
enum OtpOp { kOtpProgram = 0, kOtpRead = 1, kOtpVerify = 2, kOtpBlank = 3 };
}  // namespace

int StdNand::ProgramOTP(ImagePageInfo& img) {
  return OtpGenericRun(kOtpProgram, &img);
}
int StdNand::ReadOTP(ImagePageInfo& img) {
  return OtpGenericRun(kOtpRead, &img);
}
int StdNand::VerifyOTP(ImagePageInfo& img) {
  return OtpGenericRun(kOtpVerify, &img);
}
int StdNand::BlankCheckOTP() {
  return OtpGenericRun(kOtpBlank, nullptr);
}

int StdNand::OtpGenericRun(int op, ImagePageInfo* img) {
  const NAND_OTP_Info* info = m_OtpInfo_p;
  if (!info || info->numSectors < 1) return ALG_RES_OK;
  static const int kResetFail[4] = {ALG_RES_PROGRAM_FAIL, ALG_RES_READ_FAIL, ALG_RES_READ_FAIL,
                                    ALG_RES_READ_FAIL};
  if (op == kOtpBlank) plat::DebugPrintf("StdNand::BlankCheckOTP()\n");
  const bool wide = m_DataWidth == 16;
  const uint32_t dies = DieCount();
  int res = ALG_RES_OK;
  bool firstRecord = true;
  for (uint32_t i = 0; i < info->numSectors && res == ALG_RES_OK; ++i) {
    const NAND_OTP_Sector& rec = info->sectors[i];
    if (img) {
      if (!OtpRecordInSlice(*img, rec, false)) continue;
    } else if (!m_ForceOtpBlankCheck && m_flashApi_p->SectorEnableGet(1, rec.sectorIndex) == 0) {
      continue;
    }
    switch (op) {
      case kOtpProgram:
        plat::DebugPrintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i));
        break;
      case kOtpRead:
        plat::DebugPrintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i));
        break;
      case kOtpVerify:
        plat::DebugPrintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));
        break;
      default:
        break;
    }
    uint32_t words = 0;
    uint8_t* place = nullptr;
    if (img) {
      place = OtpSlicePlace(*img, rec, words);
    } else {
      uint64_t w0 = 0;
      if (!SectorSpan(rec.sectorIndex, w0, words)) words = m_PageWords;
    }

    uint32_t phys[kDuts], dieBlock[kDuts], die[kDuts];
    phys[0] = phys[1] = phys[2] = phys[3] = rec.block;
    BlockNumTranslate(rec.block, phys, dieBlock, die);
    const uint32_t address = rec.column + DeviceAddrCompute(phys[0], rec.page);
    for (uint32_t d = 0; d < dies && res == ALG_RES_OK; ++d) {
      if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
      CELow();
      if (ResetDie()) {
        res = kResetFail[op];
        break;
      }
      if (op == kOtpRead && firstRecord) m_flashApi_p->DelayUs(50000);
      CELow();
      for (uint32_t c = 0; c < info->enterCmdCount && c < sizeof info->enterCmds; ++c)
        CmdCycle(info->enterCmds[c]);
      SendCmdAddr(op == kOtpProgram ? nandcmd::kProgSetup : nandcmd::kReadMain, dieBlock, rec.page,
                  static_cast<uint16_t>(rec.column), false);
      if (op == kOtpProgram) {
        PageProgramGang(place, words);
        if (info->otpFlags & 0x2) CmdCycle(info->progConfirmCmd);
      } else if (info->otpFlags & 0x1) {
        CmdCycle(info->readConfirmCmd);
      }
      CELow();
      m_flashApi_p->DelayMs(5);

      if (op == kOtpRead) {
        for (uint32_t k = 0; k < words; ++k) {
          const uint16_t w = m_nandApi_p->SingleSktDataRead();
          if (wide)
            plat::BusWordPut(place, k, w);
          else
            place[k] = static_cast<uint8_t>(w);
        }
      } else if (op == kOtpVerify || op == kOtpBlank) {
        CompareMaskSet(m_BBMarkCompMask);
        if (op == kOtpBlank) CompareDataSet(0xFFFF);
        for (uint32_t k = 0; k < words && res == ALG_RES_OK; ++k) {
          uint16_t expected = 0xFFFF;
          if (op == kOtpVerify) {
            expected = wide ? plat::BusWord(place, k) : place[k];
            CompareDataSet(expected);
          }
          const uint16_t mismatch = GangRead();
          if (mismatch == 0) continue;
          const AlgorithmTypes::DEV_OP_E rop =
              op == kOtpVerify ? AlgorithmTypes::VERIFY : AlgorithmTypes::BLANKCHECK;
          if (MisCompare(rop, static_cast<uint8_t>(mismatch & 0xFF), k + address, expected) == 0)
            res = op == kOtpVerify ? ALG_RES_VERIFY_FAIL : ALG_RES_BLANK_FAIL;
        }
      }
    }
    firstRecord = false;
  }
  if (op == kOtpBlank && res == ALG_RES_OK)
    plat::DebugPrintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
  return res;
}
