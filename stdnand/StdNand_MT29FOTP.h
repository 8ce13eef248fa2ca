// StdNand_MT29FOTP: the NAND algorithm with the OTP operations of the MT29F
// family. The OTP pages are addressed directly with the family's OTP commands
// (or, with the setting "MT29FCMD" non-zero, with the ordinary read and
// program commands), the OTP area can be protected, and the closing program
// status check reads the family's status bits.
#pragma once

#include <cstdint>

#include "stdnand/StdNand.h"

class StdNand_MT29FOTP : public StdNand {
 public:
  StdNand_MT29FOTP(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
                   NAND_OTP_Info* otpInfo, uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd,
                   uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking);
  StdNand_MT29FOTP(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
                   NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, uint32_t areaBeg, uint32_t imgBeg,
                   uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking);
  StdNand_MT29FOTP(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                   NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, DEVPARMS_64* parms64,
                   AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t areaBeg, uint64_t imgBeg, uint64_t areaEnd,
                   uint64_t imgEnd, uint64_t totalSize, bool use8BitBBMarking);

  static StdNand_MT29FOTP* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                                     StdNandParamsPins* params, NAND_OTP_Info* otpInfo, uint32_t areaBeg,
                                     uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
                                     bool use8BitBBMarking);
  static StdNand_MT29FOTP* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                                     StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                                     uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd,
                                     uint32_t totalSize, bool use8BitBBMarking);
  static StdNand_MT29FOTP* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups,
                                     StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                                     DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E algoType,
                                     uint64_t areaBeg, uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd,
                                     uint64_t totalSize, bool use8BitBBMarking);

  // Status compare after a program (false) or after the protect command (true).
  static constexpr uint16_t kStatusProgData = 0xE0;
  static constexpr uint16_t kStatusProgMask = 0xFF1C;
  static constexpr uint16_t kStatusProtData = 0x60;
  static constexpr uint16_t kStatusProtMask = 0xFF9C;

  // Flash-algorithm side.
  int Protect() override;

  // Own overrides.
  int ProgStatusCheck() override;
  int BlankCheckOTP() override;
  int ProgramOTP(ImagePageInfo& img) override;
  int VerifyOTP(ImagePageInfo& img) override;
  int ReadOTP(ImagePageInfo& img) override;
  // force: every record in the slice's range, selected or not.
  virtual int ReadOTP(ImagePageInfo& img, bool force);

  // One command and its address cycles on all DUTs, DUT d at blocks[d].
  void CmdAddrLatch(uint8_t cmd, const uint32_t* blocks, uint16_t page, uint16_t column, bool rowOnly);
  // Status poll against the family's status bits; 0 = pass, else the low
  // byte of the last mismatch word.
  uint8_t StatusCheck(bool afterProtect);

 private:
  // Head of every OTP record: die 0, chip enable low, the OTP mode when the
  // ordinary commands are used, then the command and the record's address
  // on all DUTs. With a read command, 30h follows and the devices' page read
  // is waited for (non-zero: a DUT stayed busy).
  int OtpRecordBegin(uint8_t cmd, bool viaFeatures, bool read, const NAND_OTP_Sector& rec);
};
