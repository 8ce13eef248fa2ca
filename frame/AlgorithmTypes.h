// Enumerations shared by the host and every algorithm.
#pragma once

#include <cstdint>

struct AlgorithmTypes {
  // Algorithm kind. The high bit is a flag a concrete class may keep.
  enum ALGO_TYPE_E : uint32_t {
    ALGO_TYPE_GENERIC = 1,
    ALGO_TYPE_FLASH = 2,
    ALGO_TYPE_3 = 3,
    ALGO_TYPE_4 = 4,
    ALGO_TYPE_FLASH_PAGING = 5,
    ALGO_TYPE_6 = 6,
    ALGO_TYPE_8 = 8,
    ALGO_TYPE_9 = 9,
    ALGO_TYPE_IN_ALIGNED_BUF = 0x80000000u,
  };

  // Operation named in socket failure reports.
  enum DEV_OP_E : uint32_t {
    IDCHECK = 0,
    BLANKCHECK = 1,
    ERASE = 2,
    PROGRAM = 3,
    PROTECT = 4,
    VERIFY = 5,
    READ = 6,
    BADBLOCK = 7,
    NO_OP = 23,
  };

  // Support query selector.
  enum ALG_SUPPORT_QUERY_E : uint32_t {
    ALG_SUPPORT_PAGING = 0,
    ALG_SUPPORT_TW = 2,
  };

  // 8-bit oscillator frequency code; no value is named by the module.
  enum OSC_FREQ_E : uint8_t {};
};

// Kind of host interface an algorithm expects.
enum PROG_API_TYPE_E : uint32_t {
  PROG_API_TYPE_PROG = 1,
  PROG_API_TYPE_FLASH = 2,
};
