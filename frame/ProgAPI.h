// The host's interface object, as the module calls it. The host (here the
// simulated programmer) implements it; the module only calls it, from the
// host's own process. Operations are declared in the host's order.
//
// Widths follow the 32-bit target: its "unsigned long" is uint32_t here.
// Register addresses are 32-bit bus addresses for the register access layer.
#pragma once

#include <cstdint>

#include "frame/AlgorithmTypes.h"

// Programmer pin numbers and levels, as the host names them.
enum PIN_NAME_E : int32_t {};
enum PIN_LEVEL_E : int32_t {
  PIN_LEVEL_LOW = 0,
  PIN_LEVEL_HIGH = 1,
};

// The record CurOpInfoGet answers; only its first word is read.
struct CUR_OP_INFO {
  uint32_t opCode;  // current operation (3 = program)
  uint32_t rsvd[3];
};

class ProgAPI {
 public:
  virtual ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
 public:
  // Device supplies: 16-bit level, 0 = off.
  virtual int Supply1Set(uint16_t level, int flag) = 0;
  virtual int Supply2Set(uint16_t level, int flag) = 0;
  virtual int Supply3Set(uint16_t level, int flag) = 0;
  // Drive a pin (the last two arguments are 0).
  virtual int PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int arg3, int arg4) = 0;
  // Non-zero: stop the job.
  virtual int SysEvtChk() = 0;
  virtual int PinModeSet(int pin, int mode, int idleLevel) = 0;
  virtual void DelayUs(uint32_t us) = 0;
  virtual void DelayMs(uint32_t ms) = 0;
  virtual uint32_t DevBaseAddrGet() = 0;
  virtual uint32_t GangSktBaseAddrGet() = 0;
  virtual uint32_t CompareDataAddrGet() = 0;
  virtual uint32_t CompareMaskAddrGet() = 0;
  // Job parameter as text (18: image size in bytes, decimal) or null.
  virtual const char* JobParamStrGet(int selector) = 0;
  // Job parameter as a number (8: byte order of 16-bit data).
  virtual uint32_t JobParamGet(int selector) = 0;
  virtual uint32_t SingleSktBaseAddrGet() = 0;
  virtual int PinGroupSet(int group, int pinWE, int pinRE, int pinALE, int pinCLE) = 0;
  // A failing socket: 0 = stop the job, otherwise go on.
  virtual int SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address,
                               uint32_t expected) = 0;
  // Sector selection; class 0 erase, 1 program, 2 protect.
  virtual int SectorEnableGet(int sectorClass, uint32_t sector) = 0;
  virtual void SectorEnableSet(int sectorClass, uint32_t sector, int on) = 0;
  virtual void AccessTimingSet(uint32_t value) = 0;
  virtual void* MemAlloc(uint32_t bytes) = 0;
  virtual void MemFree(void* buffer) = 0;
  // Job settings by exact name; non-zero when the setting exists. An absent
  // setting leaves the out-value untouched.
  virtual int SFValueGet(const char* name, uint32_t* value) = 0;
  virtual int SFStringGet(const char* name, char** text) = 0;
  virtual void EvtLogWrite(const char* text) = 0;
  virtual int IsPinSupported(int pin) = 0;
  // Raises an error; never returns (unwinds to the host's call).
  [[noreturn]] virtual void ExceptionThrow(uint32_t code, uint16_t line, const char* file,
                                           const char* message) = 0;
  // state 4 off / 1 on, socket 1..4.
  virtual void SocketStateSet(int state, int socket) = 0;
  virtual const CUR_OP_INFO* CurOpInfoGet() = 0;
  // 1 = active.
  virtual int SocketStateGet(int socket) = 0;
  // Host work space: stores its address, answers its size in bytes.
  virtual uint32_t WorkSpaceGet(void** address) = 0;
  // Copies count image bytes from the image byte offset into the buffer that
  // *destination names; answers the number of bytes delivered.
  virtual uint32_t ImageBufGet(uint64_t offset, void** destination, uint32_t count) = 0;
  virtual void CmdPhaseMark(int phase) = 0;
  // FPGA register address for a selector.
  virtual uint32_t HWRegAddrGet(int selector) = 0;
  virtual void HWCheckEnable(int on) = 0;
  virtual void PinDriversEnable(int on) = 0;
  // Closes a run of SectorEnableSet.
  virtual void SectorEnableCommit() = 0;
  // 1 = Program job.
  virtual int JobTypeGet() = 0;
  // Image stream of the streaming path: op 1 query, 2 advance, 3 seek;
  // each value two 32-bit words, high word first.
  virtual int ImageStreamCtrl(int op, uint64_t* status, uint64_t* position, uint64_t* extra) = 0;
};
