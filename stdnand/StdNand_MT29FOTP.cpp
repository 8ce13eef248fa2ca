// StdNand_MT29FOTP: construction, the command-and-address latch of the OTP
// commands and the status check that reads the family's status bits.
//
// Status byte of the family: bit 6 ready, bit 5 array ready, bit 7 not
// write-protected, bits 1 and 0 fail. After a program all of 7..5 are
// expected set and the fail bits clear; after the protect command the
// write-protect bit is not looked at.

#include "stdnand/StdNand_MT29FOTP.h"

#include <new>
#include <utility>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/DebugPort.h"

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                                   StdNandParamsPins* params, NAND_OTP_Info* otpInfo, uint32_t areaBeg,
                                   uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
                                   bool use8BitBBMarking)
    : StdNand(devParms, devPins, devSectors, params, otpInfo, areaBeg, imgBeg, areaEnd, imgEnd, totalSize,
              use8BitBBMarking) {}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                                   StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                                   uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd,
                                   uint32_t totalSize, bool use8BitBBMarking)
    : StdNand(devParms, devPins, devSectors, params, otpInfo, dieInfo, areaBeg, imgBeg, areaEnd, imgEnd,
              totalSize, use8BitBBMarking) {}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups,
                                   StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                                   DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E algoType,
                                   uint64_t areaBeg, uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd,
                                   uint64_t totalSize, bool use8BitBBMarking)
    : StdNand(devParms, devPins, groups, params, otpInfo, dieInfo, parms64, algoType, areaBeg, imgBeg,
              areaEnd, imgEnd, totalSize, use8BitBBMarking) {}

namespace {
template <typename... Args>
StdNand_MT29FOTP* BuildInArena(Args&&... args) {
  void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand_MT29FOTP));
  if (!block) return nullptr;
  return new (block) StdNand_MT29FOTP(std::forward<Args>(args)...);
}
}  // namespace

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                                              StdNandParamsPins* params, NAND_OTP_Info* otpInfo,
                                              uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd,
                                              uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking) {
  return BuildInArena(devParms, devPins, devSectors, params, otpInfo, areaBeg, imgBeg, areaEnd, imgEnd,
                      totalSize, use8BitBBMarking);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                                              StdNandParamsPins* params, NAND_OTP_Info* otpInfo,
                                              NandDieInfo* dieInfo, uint32_t areaBeg, uint32_t imgBeg,
                                              uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
                                              bool use8BitBBMarking) {
  return BuildInArena(devParms, devPins, devSectors, params, otpInfo, dieInfo, areaBeg, imgBeg, areaEnd,
                      imgEnd, totalSize, use8BitBBMarking);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups,
                                              StdNandParamsPins* params, NAND_OTP_Info* otpInfo,
                                              NandDieInfo* dieInfo, DEVPARMS_64* parms64,
                                              AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t areaBeg,
                                              uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd,
                                              uint64_t totalSize, bool use8BitBBMarking) {
  return BuildInArena(devParms, devPins, groups, params, otpInfo, dieInfo, parms64, algoType, areaBeg, imgBeg,
                      areaEnd, imgEnd, totalSize, use8BitBBMarking);
}

void StdNand_MT29FOTP::CmdAddrLatch(uint8_t cmd, const uint32_t* blocks, uint16_t page, uint16_t column,
                                    bool rowOnly) {
  if (m_AleStyle > 7) return;
  // Styles 2..7 carry a fourth row byte after the three the device reads;
  // only the first cycles the style counts go out.
  uint8_t cycles[6][4];
  uint32_t first = 0;
  uint32_t count = 0;
  BuildAddrCycles(blocks, page, column, cycles, first, count, rowOnly);
  CmdCycle(cmd);
  if (m_devParms_p->accessFlags & 0x10000u) CEPulse();
  const plat::Reg16 sel = m_nandApi_p->DutDataSelReg();
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t old = sel.Read();
    sel.Write(0xFFFF);
    for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(cycles[first + i][d]);
    m_nandApi_p->SetALE(true);
    m_nandApi_p->GangDataReg().Write(0);
    m_nandApi_p->SetALE(false);
    sel.Write(old);
    for (int d = 0; d < kDuts; ++d) m_nandApi_p->DutDataReg(d).Write(0);
  }
}

uint8_t StdNand_MT29FOTP::StatusCheck(bool afterProtect) {
  CmdCycle(nandcmd::kStatus);
  CompareDataSet(afterProtect ? kStatusProtData : kStatusProgData);
  CompareMaskSet(afterProtect ? kStatusProtMask : kStatusProgMask);
  const uint32_t polls = m_devParms_p->progBusyPolls;
  uint8_t last = 0;
  for (uint32_t i = 0; i < polls; ++i) {
    last = static_cast<uint8_t>(GangRead() & 0xFF);
    if (last == 0) return 0;
    plat::CpuSpin(10);
  }
  // A status that never shows the write-protect bit set after a program
  // means the OTP area is locked.
  if (!afterProtect) EvtLog("MT29OTP pages are protected.");
  return last;
}

int StdNand_MT29FOTP::ProgStatusCheck() {
  const uint8_t r = StatusCheck(false);
  // The run's last page: a failure names it, as the other status reads do.
  const uint32_t failedAddr = ProgStatusAddr(0);
  if (r == 0) return ALG_RES_OK;
  const uint16_t expected = m_nandApi_p->CompareDataReg().Read();
  return MisCompare(AlgorithmTypes::PROGRAM, r, failedAddr, expected) == 0 ? ALG_RES_PROGRAM_FAIL
                                                                           : ALG_RES_OK;
}

// ---------------------------------------------------------------------------
// OTP operations
//
// The OTP pages are pages 2..31 of OTP block 0, reached directly with the
// family's OTP commands (AFh read, A0h program, A5h protect). With "MT29FCMD"
// non-zero the ordinary commands are used instead; the devices then enter
// the OTP mode (or the OTP protect mode) through SET FEATURES first and
// leave it afterwards, or the commands would reach main-array block 0.

namespace {

constexpr uint8_t kModeNormal = 0x00;
constexpr uint8_t kModeOtp = 0x01;
constexpr uint8_t kModeOtpProtect = 0x03;

struct OtpCommands {
  uint8_t read;
  uint8_t program;
  uint8_t protect;
  bool viaFeatures;  // ordinary commands inside the OTP mode
};

OtpCommands OtpCommandsFor(uint32_t setting) {
  if (setting == 0) return OtpCommands{0xAF, 0xA0, 0xA5, false};
  return OtpCommands{nandcmd::kReadMain, nandcmd::kProgSetup, nandcmd::kProgSetup, true};
}

}  // namespace

int StdNand_MT29FOTP::OtpRecordBegin(uint8_t cmd, bool viaFeatures, bool read, const NAND_OTP_Sector& rec) {
  SwitchToDie(0, nullptr);
  CELow();
  if (viaFeatures) ArrayModeSet(kModeOtp);
  const uint32_t blocks[kDuts] = {rec.block, rec.block, rec.block, rec.block};
  CmdAddrLatch(cmd, blocks, static_cast<uint16_t>(rec.page), static_cast<uint16_t>(rec.column), false);
  if (!read) return 0;
  CmdCycle(nandcmd::kReadConfirm);
  return OtpReadWait(DeviceAddrCompute(rec.block, rec.page));
}

int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& img) {
  return ReadOTP(img, false);
}

int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& img, bool force) {
  if (!m_OtpInfo_p) return ALG_RES_OK;
  uint32_t setting = 0;
  HostSetting("MT29FCMD", &setting);
  const OtpCommands cmds = OtpCommandsFor(setting);
  const bool wide = m_DataWidth == 16;
  int res = ALG_RES_OK;
  for (uint32_t i = 0; i < m_OtpInfo_p->numSectors && res == ALG_RES_OK; ++i) {
    const NAND_OTP_Sector& rec = m_OtpInfo_p->sectors[i];
    if (!OtpRecordInSlice(img, rec, force)) continue;
    plat::DebugPrintf("StdNand_MT29FOTP::ReadOTP() sector #%d\n", static_cast<int>(i));
    uint32_t words = 0;
    uint8_t* place = OtpSlicePlace(img, rec, words);
    if (OtpRecordBegin(cmds.read, cmds.viaFeatures, true, rec) != 0) {
      res = ALG_RES_READ_FAIL;
    } else {
      for (uint32_t k = 0; k < words; ++k) {
        const uint16_t w = m_nandApi_p->SingleSktDataRead();
        if (wide)
          plat::BusWordPut(place, k, w);
        else
          place[k] = static_cast<uint8_t>(w);
      }
    }
    if (cmds.viaFeatures) ArrayModeSet(kModeNormal);
  }
  return res;
}

int StdNand_MT29FOTP::VerifyOTP(ImagePageInfo& img) {
  if (!m_OtpInfo_p) return ALG_RES_OK;
  uint32_t setting = 0;
  HostSetting("MT29FCMD", &setting);
  const OtpCommands cmds = OtpCommandsFor(setting);
  const bool wide = m_DataWidth == 16;
  int res = ALG_RES_OK;
  for (uint32_t i = 0; i < m_OtpInfo_p->numSectors && res == ALG_RES_OK; ++i) {
    const NAND_OTP_Sector& rec = m_OtpInfo_p->sectors[i];
    if (!OtpRecordInSlice(img, rec, false)) continue;
    plat::DebugPrintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));
    uint32_t words = 0;
    const uint8_t* place = OtpSlicePlace(img, rec, words);
    const uint32_t address = rec.column + DeviceAddrCompute(rec.block, rec.page);
    if (OtpRecordBegin(cmds.read, cmds.viaFeatures, true, rec) != 0) {
      res = ALG_RES_VERIFY_FAIL;
    } else {
      CompareMaskSet(m_BBMarkCompMask);
      for (uint32_t j = 0; j < words && res == ALG_RES_OK; ++j) {
        const uint16_t element = wide ? plat::BusWord(place, j) : place[j];
        CompareDataSet(element);
        const uint16_t mismatch = GangRead();
        if (mismatch != 0 && MisCompare(AlgorithmTypes::VERIFY, static_cast<uint8_t>(mismatch & 0xFF),
                                        j + address, element) == 0)
          res = ALG_RES_VERIFY_FAIL;
      }
    }
    if (cmds.viaFeatures) ArrayModeSet(kModeNormal);
  }
  return res;
}

int StdNand_MT29FOTP::ProgramOTP(ImagePageInfo& img) {
  if (!m_OtpInfo_p) return ALG_RES_OK;
  uint32_t setting = 0;
  HostSetting("MT29FCMD", &setting);
  const OtpCommands cmds = OtpCommandsFor(setting);
  int res = ALG_RES_OK;
  for (uint32_t i = 0; i < m_OtpInfo_p->numSectors && res == ALG_RES_OK; ++i) {
    const NAND_OTP_Sector& rec = m_OtpInfo_p->sectors[i];
    if (!OtpRecordInSlice(img, rec, false)) continue;
    plat::DebugPrintf("StdNand_MT29FOTP::ProgramOTP() sector #%d\n", static_cast<int>(i));
    uint32_t words = 0;
    uint8_t* place = OtpSlicePlace(img, rec, words);
    OtpRecordBegin(cmds.program, cmds.viaFeatures, false, rec);
    PageProgramGang(place, words);
    CmdCycle(nandcmd::kProgConfirm);
    plat::CpuSpin(10);
    const uint8_t r = StatusCheck(false);
    if (r != 0 && MisCompare(AlgorithmTypes::PROGRAM, r, 0, m_nandApi_p->CompareDataReg().Read()) == 0)
      res = ALG_RES_PROGRAM_FAIL;
    if (cmds.viaFeatures) ArrayModeSet(kModeNormal);
  }
  return res;
}

int StdNand_MT29FOTP::BlankCheckOTP() {
  if (!m_OtpInfo_p) return ALG_RES_OK;
  uint32_t setting = 0;
  HostSetting("MT29FCMD", &setting);
  const OtpCommands cmds = OtpCommandsFor(setting);
  plat::DebugPrintf("StdNand_MT29FOTP::BlankCheckOTP()\n");
  int res = ALG_RES_OK;
  for (uint32_t i = 0; i < m_OtpInfo_p->numSectors && res == ALG_RES_OK; ++i) {
    const NAND_OTP_Sector& rec = m_OtpInfo_p->sectors[i];
    if (!m_ForceOtpBlankCheck && m_flashApi_p->SectorEnableGet(1, rec.sectorIndex) == 0) continue;
    uint64_t first = 0;
    uint32_t words = 0;
    if (!SectorSpan(rec.sectorIndex, first, words)) words = m_PageWords;
    const uint32_t address = rec.column + DeviceAddrCompute(rec.block, rec.page);
    if (OtpRecordBegin(cmds.read, cmds.viaFeatures, true, rec) != 0) {
      res = ALG_RES_BLANK_FAIL;
    } else {
      CompareMaskSet(m_BBMarkCompMask);
      CompareDataSet(0xFFFF);
      for (uint32_t j = 0; j < words && res == ALG_RES_OK; ++j) {
        const uint16_t mismatch = GangRead();
        if (mismatch != 0 && MisCompare(AlgorithmTypes::BLANKCHECK, static_cast<uint8_t>(mismatch & 0xFF),
                                        j + address, 0xFFFF) == 0)
          res = ALG_RES_BLANK_FAIL;
      }
    }
    if (cmds.viaFeatures) ArrayModeSet(kModeNormal);
  }
  if (res == ALG_RES_OK) plat::DebugPrintf("StdNand_MT29FOTP::BlankCheck()  BlankCheck OTP pages finished\n");
  return res;
}

int StdNand_MT29FOTP::Protect() {
  const FpgaRaiseScope fpgaScope(m_nandApi_p);
  plat::DebugPrintf("StdNand_MT29FOTP::Protect()\n");
  uint32_t setting = 0;
  HostSetting("MT29FCMD", &setting);
  const OtpCommands cmds = OtpCommandsFor(setting);
  SwitchToDie(0, nullptr);
  bool any = false;
  for (uint32_t i = 0; m_OtpInfo_p && i < m_OtpInfo_p->numSectors && !any; ++i)
    any = m_flashApi_p->SectorEnableGet(2, m_OtpInfo_p->sectors[i].sectorIndex) != 0;
  if (!any) return ALG_RES_OK;

  int res = ALG_RES_OK;
  CELow();
  if (cmds.viaFeatures) ArrayModeSet(kModeOtpProtect);
  const uint32_t blocks[kDuts] = {0, 0, 0, 0};
  CmdAddrLatch(cmds.protect, blocks, 1, 0, false);
  CmdCycle(nandcmd::kProgConfirm);
  plat::CpuSpin(10);
  const uint8_t r = StatusCheck(true);
  if (r != 0 && MisCompare(AlgorithmTypes::PROTECT, r, 0, m_nandApi_p->CompareDataReg().Read()) == 0)
    res = ALG_RES_PROTECT_FAIL;
  if (cmds.viaFeatures) ArrayModeSet(kModeNormal);
  plat::DebugPrintf("StdNand_MT29FOTP::Protect() Done\n");
  return res;
}
