// The NAND algorithm's parameter records: what a device definition fills in
// and hands to the algorithm's constructor. Read-only for the algorithm.
#pragma once

#include <cstdint>

#include "frame/ProgAPI.h"

// Older record: the first nine fields of StdNandParamsPins.
struct StdNandParams {
  uint32_t devBlocks;  // blocks of the device
  uint32_t imgBlocks;  // blocks the image may occupy
  uint32_t pagesPerBlock;
  uint32_t blkBadMax;     // default maximum of bad blocks per DUT
  uint32_t mainSize;      // main area of a page, bus words
  uint32_t spareSize;     // spare area of a page, bus words
  uint32_t aleStyle;      // 0: three address bytes; 1, 2, 4: four; 3, 5, 6, 7: five
  uint32_t readTimeout;   // busy-wait polls for reads
  uint32_t resetTimeout;  // polls after a reset
};

struct StdNandParamsPins {
  uint32_t devBlocks;
  uint32_t imgBlocks;
  uint32_t pagesPerBlock;
  uint32_t blkBadMax;
  uint32_t mainSize;
  uint32_t spareSize;
  uint32_t aleStyle;
  uint32_t readTimeout;
  uint32_t resetTimeout;
  PIN_NAME_E pinWE;
  PIN_NAME_E pinOE;
  PIN_NAME_E pinALE;
  PIN_NAME_E pinCLE;
  PIN_NAME_E pinCE;
  PIN_NAME_E pinSE;             // 0 = none
  const char* bbSchemeSetting;  // null = "Bad block handling type"
  uint32_t blockBase;           // added when asking the host whether a block is selected
  uint8_t reserved0;
  uint8_t waitStates;  // FPGA wait states for NAND accesses
  uint8_t reserved1[2];
};

// One OTP page: its sector number (DEVSECTORS numbering) and place.
struct NAND_OTP_Sector {
  uint32_t sectorIndex;
  uint32_t block;
  uint32_t page;
  uint32_t column;
};

// The OTP area. A record of zeros follows the last sector record.
struct NAND_OTP_Info {
  uint32_t numSectors;
  uint8_t enterCmdCount;  // entry command bytes used
  uint8_t enterCmds[14];  // sent in order to enter OTP mode
  uint8_t otpFlags;       // bit 0: read confirm after the address; bit 1: program confirm after the data
  uint8_t readConfirmCmd;
  uint8_t progConfirmCmd;
  uint8_t reserved[2];
  NAND_OTP_Sector* sectors;
};

// One die of a multi-die device.
struct NandDieInfo {
  uint32_t dieId;       // low 16 bits: expected device ID when the die is selected
  PIN_NAME_E pinCE;     // the die's chip enable
  uint32_t firstBlock;  // inclusive physical blocks of the die
  uint32_t lastBlock;
  uint8_t reserved[16];
};
