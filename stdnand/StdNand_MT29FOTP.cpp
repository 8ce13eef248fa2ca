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
#include "platform/Cpu.h"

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
  if (r == 0) return ALG_RES_OK;
  const uint16_t expected = m_nandApi_p->CompareDataReg().Read();
  return MisCompare(AlgorithmTypes::PROGRAM, r, 0, expected) == 0 ? ALG_RES_PROGRAM_FAIL : ALG_RES_OK;
}
