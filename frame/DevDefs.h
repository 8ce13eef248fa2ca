// Device tables shared by the algorithm and the host. The host reads
// DEVPARMS, DEVPINS and DEVSECTORS through the algorithm object, so their
// layouts are fixed: every field lies on its natural boundary, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

// Device parameter record.
struct DEVPARMS {
  uint32_t reserved00;
  uint32_t adapterCode;  // socket-adapter code
  uint16_t reserved08;
  uint16_t mfgId;     // expected manufacturer ID
  uint16_t devId;     // expected device ID (replaced by a die's ID on a die switch)
  uint8_t dataWidth;  // bus width in bits, 8 or 16
  uint8_t reserved0F;
  uint32_t devSizeWords;  // device size in bus words, OTP pages included
  uint32_t numSectors;    // number of DEVSECTORS records
  uint16_t pinCount;      // number of DEVPINS records
  uint16_t supply1;       // levels for the host's Supply1Set..Supply3Set
  uint16_t supply2;
  uint16_t supply3;
  uint32_t reserved20;
  uint32_t eraseBusyPolls;  // erase time-out in status polls
  uint32_t progBusyPolls;   // program time-out in status polls
  uint32_t reserved2C;
  uint32_t bbMarkInfo;   // bit 15 set: bits 14..0 are the bad-block mark offset
  uint32_t accessFlags;  // bus-access flags
  uint32_t resetFlags;   // reset and timing flags
  uint32_t algFlags;     // algorithm flags
  uint32_t reserved40[5];
};
static_assert(sizeof(DEVPARMS) == 0x54, "DEVPARMS layout is shared with the host");
static_assert(offsetof(DEVPARMS, mfgId) == 0x0A && offsetof(DEVPARMS, dataWidth) == 0x0E &&
                  offsetof(DEVPARMS, devSizeWords) == 0x10 && offsetof(DEVPARMS, pinCount) == 0x18 &&
                  offsetof(DEVPARMS, supply3) == 0x1E && offsetof(DEVPARMS, eraseBusyPolls) == 0x24 &&
                  offsetof(DEVPARMS, bbMarkInfo) == 0x30 && offsetof(DEVPARMS, algFlags) == 0x3C,
              "DEVPARMS fields lie where the host reads them");

// Pin table record: programmer signal code (0x1F unused) and its kind
// (0 unused, 1 control, 4 data line, 0x0A supply, 0x0B ground).
struct DEVPINS {
  uint32_t signal;
  uint32_t kind;
};
static_assert(sizeof(DEVPINS) == 8, "DEVPINS layout is shared with the host");

// Sector table record: first and last bus-word address (inclusive).
struct DEVSECTORS {
  uint32_t firstAddr;
  uint32_t lastAddr;
};
static_assert(sizeof(DEVSECTORS) == 8, "DEVSECTORS layout is shared with the host");

// Sector groups of a 64-bit device: runs of equal sectors.
struct DEVSECTORGROUPS {
  uint64_t firstAddr;    // bus-word address of the group's first sector
  uint64_t sectorWords;  // words per sector
  uint32_t numSectors;   // sectors in the group; 0 ends the table
  uint32_t reserved;
};

// Parameter record of a 64-bit device: DEVPARMS with 64-bit sizes.
struct DEVPARMS_64 {
  DEVPARMS base;
  uint64_t devSizeWords;
  uint64_t numSectors;
};
