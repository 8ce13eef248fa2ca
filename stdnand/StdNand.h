// StdNand: the generic NAND programming algorithm.
//
// One object per load module, built in the platform services' aligned arena
// by the device definition (through its OTP variant StdNand_MT29FOTP) and
// called by the host through the FlashAlg and AlgImagePaging interfaces.
//
// All four sockets are driven together through the FPGA's gang window: a
// write is one bus cycle on every enabled DUT, a read answers one bit per DUT
// that differs from the compare-data register outside the compare mask. The
// bad-block scheme (BadBlockMgr) decides which physical block each logical
// block goes to on each DUT and where each page's data comes from; this class
// does the device work: reset, ID, bad-block scan, program, verify, read,
// blank check, erase and the OTP area.
//
// Bad-block info arrays hold one byte per physical block, bit d set when the
// block is bad on DUT d. Device addresses in failure reports are
// block << 12 | page.
//
// Widths follow the 32-bit big-endian target: its "unsigned long" is
// uint32_t here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "badblock/BadBlockMgr.h"
#include "frame/AlgorithmTypes.h"
#include "frame/DevDefs.h"
#include "frame/FlashAlg.h"
#include "frame/ProgAPI.h"
#include "platform/RegAccess.h"
#include "stdnand/StdNandRecords.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;

// Result codes of the algorithm's operations.
enum ALG_RESULT_E : int {
  ALG_RES_OK = 0,
  ALG_RES_ABORTED = 1,          // the host's SysEvtChk asked to stop
  ALG_RES_ADDR_SETUP_FAIL = 2,  // address set-up or busy time-out
  ALG_RES_BLANK_FAIL = 3,
  ALG_RES_PROGRAM_FAIL = 6,
  ALG_RES_PROTECT_FAIL = 7,
  ALG_RES_ERASE_FAIL = 10,
  ALG_RES_VERIFY_FAIL = 11,
  ALG_RES_READ_FAIL = 12,
};

// Codes of a special bad-block mark table: one code per consecutive bus word
// of the spare area read from the mark position on.
enum SpecialBBmarkCode : uint16_t {
  MARKCODE_SKIP = 0,                      // read, not judged
  MARKCODE_GOOD_IF_WORD_FF = 1,           // whole word all ones: good
  MARKCODE_BAD_UNLESS_WORD_FF = 2,        // whole word not all ones: bad
  MARKCODE_GOOD_IF_LOW_BYTE_FF = 3,       // bits 7..0 all ones: good
  MARKCODE_BAD_UNLESS_LOW_BYTE_FF = 4,    // bits 7..0 not all ones: bad
  MARKCODE_GOOD_IF_FIRST_BYTE_FF = 5,     // bits 15..8 all ones: good
  MARKCODE_BAD_UNLESS_FIRST_BYTE_FF = 6,  // bits 15..8 not all ones: bad
  MARKCODE_END = 15,
};

// NAND commands used across the algorithm.
namespace nandcmd {
constexpr uint8_t kReadMain = 0x00;
constexpr uint8_t kReadConfirm = 0x30;
constexpr uint8_t kReadSpare = 0x50;
constexpr uint8_t kEraseSetup = 0x60;
constexpr uint8_t kStatus = 0x70;
constexpr uint8_t kProgSetup = 0x80;
constexpr uint8_t kProgConfirm = 0x10;
constexpr uint8_t kReadId = 0x90;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kSetFeatures = 0xEF;
constexpr uint8_t kGetFeatures = 0xEE;
constexpr uint8_t kReset = 0xFF;
}  // namespace nandcmd

class StdNand : public FlashAlg64 {
  friend struct StdNandTestAccess;  // tests only

 public:
  static constexpr int kDuts = 4;
  static constexpr uint32_t kMaxExtraIds = 10;
  static constexpr uint32_t kBBmarkTableLen = 33;

  // ---- Construction -------------------------------------------------------
  // Each constructor has a CreateObj with the same arguments that builds the
  // object in one block of the aligned arena. The five scheme values are, in
  // order: start of the die's available area, start of its image part, end
  // of its available area, end of its image part, whole available size
  // (0 = no per-die limits). The bool selects 8-bit bad-block marking on a
  // 16-bit bus.

  // Older parameter record: no OTP description, no scheme values.
  StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParams* params,
          bool use8BitBBMarking);
  StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
          uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
          bool use8BitBBMarking);
  // The form this module uses (through StdNand_MT29FOTP).
  StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
          NAND_OTP_Info* otpInfo, uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd,
          uint32_t totalSize, bool use8BitBBMarking);
  // Also keeps the die table.
  StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors, StdNandParamsPins* params,
          NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd,
          uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking);
  // 64-bit devices: sector groups and the 64-bit parameter record.
  StdNand(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
          NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, DEVPARMS_64* parms64,
          AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t areaBeg, uint64_t imgBeg, uint64_t areaEnd,
          uint64_t imgEnd, uint64_t totalSize, bool use8BitBBMarking);

  static StdNand* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParams* params, bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParamsPins* params, uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd,
                            uint32_t imgEnd, uint32_t totalSize, bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otpInfo, uint32_t areaBeg,
                            uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd, uint32_t totalSize,
                            bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORS* devSectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                            uint32_t areaBeg, uint32_t imgBeg, uint32_t areaEnd, uint32_t imgEnd,
                            uint32_t totalSize, bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* devParms, DEVPINS* devPins, DEVSECTORGROUPS* groups,
                            StdNandParamsPins* params, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo,
                            DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E algoType, uint64_t areaBeg,
                            uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd, uint64_t totalSize,
                            bool use8BitBBMarking);

  // Placement in an arena block: only returns the block it is given.
  static void* operator new(size_t size, void* block);
  static void operator delete(void* p, void* block);
  // The object's arena block is released by VelAlgorithm::AlgorithmDestruct;
  // this only lets the virtual destructor link.
  static void operator delete(void* p);

  // Releases the hardware-access object, the scheme and the host buffers.
  ~StdNand() override;

  // ---- Flash-algorithm interface -----------------------------------------
  void Initialize() override;
  AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override;
  void PowerUp() override;
  void PowerDown() override;
  bool IDCheck() override;
  int BlankCheck() override;
  int Erase() override;
  int Protect() override;
  using FlashAlg::EraseBlock;
  using FlashAlg64::Program;
  using FlashAlg64::Read;
  using FlashAlg64::Verify;

  // ---- Image-paging interface --------------------------------------------
  int Program(ImagePageInfo& img) override;
  int Verify(ImagePageInfo& img) override;
  int VerifySecProt() override;
  int Read(ImagePageInfo& img) override;
  bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
  int ReadSecProt() override;

  // ---- Own virtual operations, in slot order ------------------------------
  virtual void SetUpPrePowerUp();
  virtual void SetUpPostPowerUp();
  // Closing status check of a program run: 0 or 6.
  virtual int ProgStatusCheck();
  // The address a program status read now judges: the page confirmed last
  // whose status is unread, else `fallback`; that status counts as read.
  static uint32_t ProgStatusAddr(uint32_t fallback);
  // Status of the page programmed last: 0 or 6.
  virtual int GetProgResult(uint32_t block, uint32_t* phys, uint32_t page);
  // One block erased on every DUT: 0 or 10.
  virtual int EraseBlock(uint32_t block, uint32_t* phys, uint32_t* dieBlock);
  virtual int ProgramBlock_Std(ImagePageInfo& img, uint32_t block, uint32_t* phys);
  virtual int ProgramBlock_SM(ImagePageInfo& img, uint32_t block, uint32_t* phys);
  // 0, 2 (read set-up time-out) or 11.
  virtual int VerifyBlock_Std(ImagePageInfo& img, uint32_t block, uint32_t* phys);
  virtual int VerifyBlock_SM(ImagePageInfo& img, uint32_t block, uint32_t* phys);
  virtual int PreProgVeriBlocks();
  virtual int PreProgVeriBlocksFlagRestore();
  virtual int BlankCheckOTP();
  virtual int ProgramOTP(ImagePageInfo& img);
  virtual int VerifyOTP(ImagePageInfo& img);
  virtual int ReadOTP(ImagePageInfo& img);
  // Logical block to physical and die-relative blocks per DUT; physical and
  // die may be null. Returns true.
  virtual bool BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t* dieBlock, uint32_t* die);
  // After BlockNumTranslate in program and verify: a DUT whose block lies
  // on no die takes the logical block itself when the scheme hands it a
  // page of its own there (data outside the slice) and the block is good on
  // that DUT; image data alone never routes a block.
  void OwnPagesAtLogical(ImagePageInfo& img, uint32_t block, uint32_t* dieBlock, uint32_t* die);
  // Reports failing DUTs to the host; non-zero = go on with the others.
  virtual int MisCompare(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint32_t address, uint16_t expected);
  virtual bool CheckDieExist(uint32_t die, const uint32_t* dieOfDut);
  // Selects a die on the DUTs whose entry names it; false when no socket is left.
  virtual bool SwitchToDie(uint32_t die, const uint32_t* dieOfDut);
  // Mark pages per block and the page number of the index-th one.
  virtual int GetBBMarkPages(int block);
  virtual int GetRealBBMarkPage(int block, int index);

  // ---- Device access primitives ------------------------------------------
  static uint32_t DeviceAddrCompute(uint32_t block, uint32_t page) { return block << 12 | page; }
  // Switches sockets off and on (only those this algorithm switched off) so
  // that the wanted DUTs take part; true when at least one DUT is active.
  bool SetDutsState(uint32_t wanted);
  void DisableAllDutsExcept(int keep, bool disabled[4]);
  void EnableDutsExcept(int except, const bool disabled[4]);
  static int GetSocketEnumFromWord(int n) { return (n >= 0 && n <= 4) ? n : 0; }
  // Command and address cycles to all sockets, each DUT at its own block;
  // 0, or 1 when a busy wait ended with the host's answer to stop.
  int BlkAddSet(uint8_t cmd, bool waitAfter, uint32_t block, const uint32_t* blocks, uint32_t page,
                int32_t polls, bool rowOnly);
  // The same with the block translated to die-relative blocks first.
  int BlkAddSet(uint8_t cmd, bool waitAfter, uint32_t block, uint32_t page, int32_t polls, bool rowOnly);
  // Address cycles packed for the accelerator: word i = cycle i, DUT d in
  // bits 8d+7..8d.
  void GenerateDevAddr(const uint32_t* blocks, uint32_t page, uint32_t out[5]);
  // Polls the status until every socket is ready; 0 = ready or go on, 1 = stop.
  int BusyWait(int32_t polls, AlgorithmTypes::DEV_OP_E op, uint32_t address, bool report);
  // Resets every die / the selected die; non-zero = failure.
  int ResetDevice();
  int ResetDie();
  // The per-DUT read-back registers.
  void GetDutsValue(uint16_t out[4]);
  bool IsBlockBad(int dut, uint32_t block);

  // On-chip ECC state the scheme expects for a logical block (0 off, 15 on).
  uint8_t QueryExpOnChipECCState(int block);
  // Switches each DUT's on-chip ECC (bit d = DUT d on) when it differs from
  // the state last set.
  void SetChipECC(uint8_t mask);
  // Whether SetChipECC(mask) would send the state to any active DUT.
  bool ChipEccChanges(uint8_t mask);
  void InitAPIParams(NAND_API_PARMS* parms);
  static uint32_t GetNum512bPages(uint32_t bytes) { return (bytes + 511) / 512; }
  static void _FLUSH_CACHE(void* address, uint32_t length);

  // ---- Power-up, ID check -------------------------------------------------
  // Repeated ID reads at power-up; true when nothing failed.
  bool IDCheckLoop(int count);

  // ---- Bad-block scan, marks ---------------------------------------------
  // Scans every block of every die into info; 0 = done.
  int BadBlockMemUpdate(uint8_t* info);
  // m_ScanFault for a table or page-check scan that found no usable result
  // with "bad block detection" 1 on the given DUTs.
  void ScanFaultSet(uint32_t active);
  // One spare word the table walk also reports on its own: when the walk
  // reads word `at`, `bits` gets the DUTs whose word differs from all ones
  // in the bits `mask` leaves (a judged code there uses its own mask) and
  // `seen` is set.
  struct MarkWordProbe {
    uint32_t at;
    uint16_t mask;
    uint16_t bits;
    bool seen;
  };
  // Judges the current page's spare words on all sockets with a mark table;
  // the DUT mask of sockets whose block is bad.
  uint16_t SpecialBBmarkCompare(const uint16_t* table, MarkWordProbe* probe = nullptr);
  void AddNewBadBlocksToTable(uint8_t* info);
  void WriteNewBadBlocks();
  void FillBadBlock();
  void MarkBadBlock();
  // Refuses (raise 553) an image page whose spare area carries a bad-block mark.
  void CheckImageBadBlkmark(uint32_t words, uint8_t** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                            uint32_t page, const uint16_t* table);
  // Raises 553 with text, the check's reason, and the setting that lifts it.
  void RaiseImageMark(const char* text);

  // ---- Program (the operations' engineer) --------------------------------
  int Program_Std(ImagePageInfo& img);
  int Program_SM(ImagePageInfo& img);
  int CheckBlockFreePages(ImagePageInfo& img, uint32_t block);
  // 0xFF = every active DUT gets data, 0 = none, else the DUTs with data.
  uint8_t CheckDutlife(BadBlockMgr::DATA_MODE_E mode, unsigned char* const* data);
  // One page on one DUT only: 0, 1 (stopped) or 2 (address set-up time-out).
  int PageProgramDut(int dut, uint32_t block, uint32_t* phys, uint32_t page, uint8_t* data, uint32_t n);
  // Data phase of one page on all enabled DUTs.
  void PageProgramGang(uint8_t* data, uint32_t n);
  // Present in the class, not called in this system.
  void PageProgramSet(uint8_t** data, uint32_t n);
  bool SkipPageAsFree(uint32_t block, uint32_t page);
  void CheckPageFree(uint32_t block, uint32_t page, const uint8_t* data, uint32_t n);

  // ---- Verify -------------------------------------------------------------
  int Verify_Std(ImagePageInfo& img);
  int Verify_SM(ImagePageInfo& img);
  int PageVerifyGang(uint32_t block, uint32_t page, uint8_t* data, uint32_t n);
  int PageVerifySet(uint32_t block, uint32_t page, uint8_t** data, uint32_t n);
  // The bit-error budget step; counts null takes them from the accelerator.
  uint16_t ProcessVerifyBitFail(uint32_t block, uint32_t page, uint16_t failMask, int* counts);

  // ---- Read, blank check, erase ------------------------------------------
  int BlankCheck_Std();
  int BlankCheck_SM();
  int EraseFullDevice();
  int EraseUsingBBM();

  // ---- Streaming program and verify path ---------------------------------
  int PV_TW(ImagePageInfo& img, AlgorithmTypes::DEV_OP_E op);
  int TW_Seek(uint64_t position, uint32_t& loaded, uint32_t& needed, uint32_t& ringOffset);
  void CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page);
  void DestroyPseudoImagePageInfo(ImagePageInfo& info);

  // ---- Module statics ----------------------------------------------------
  // Streaming switched off for the module's life (set by Initialize only).
  static bool bDisable_TW;
  // Mark table of 16-bit devices with a main area below 1,024 words.
  static uint16_t default_BBmark_16bitsmallpage[kBBmarkTableLen];
  static const char* strSFVerfiyAfterProg;  // "Verify After Programming"
  static const char* strSFVerfiyLevel;      // "Verify Level"

  // Number of dies (algFlags bits 11..8 plus 1).
  uint32_t DieCount() const;
  BadBlockMgr* BBMgr() const { return m_bb_mgr_p; }
  NANDHardwareAPI* NandApi() const { return m_nandApi_p; }

 protected:
  void CtorInit();

  void InitMembers(const StdNandParamsPins& p, NAND_OTP_Info* otpInfo, NandDieInfo* dieInfo, uint64_t areaBeg,
                   uint64_t imgBeg, uint64_t areaEnd, uint64_t imgEnd, uint64_t totalSize,
                   bool use8BitBBMarking);
  void CheckSEPin();

  // Raises through the host with this file's name ("stdnand"); returns only
  // when no host is registered (construction).
  void Raise(uint32_t code, uint16_t line, const char* message);
  void RaiseF(uint32_t code, uint16_t line, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Host memory that must be there: raises 553 with the message otherwise.
  void* HostAlloc(uint32_t bytes, const char* message);
  void HostFreeRaw(void* buffer);
  template <typename T>
  void HostFree(T*& buffer) {
    HostFreeRaw(buffer);
    buffer = nullptr;
  }
  bool HostSetting(const char* name, uint32_t* value);
  void EvtLog(const char* text);
  void EvtLogF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  uint32_t ActiveDuts();
  // Reads take the confirm cycle (accessFlags & 0x11).
  bool TwoCycleRead() const;
  // Address cycles of a page access: 3, 4 or 5; 0 for a style above 7.
  uint32_t AddrCycleCount() const;
  // SetFPGADefaults and the state machine's parameters, when present.
  void SetUpAccelerator();
  void StreamDecision();
  // "1, " .. "4, " for the failing sockets, socket 1 first.
  static void AppendSockets(char* line, size_t size, uint32_t dutMask);

  // Bus cycles on the gang window.
  void CmdCycle(uint8_t cmd);
  void AddrCycle(uint8_t addr);
  void CEHigh();
  void CELow();
  void CEPulse();  // high, then low
  // One address cycle with a byte per DUT.
  void AddrCyclePerDut(const uint8_t bytes[4]);
  // Per-DUT address bytes of a page access (column and row cycles): the
  // index of the first cycle to send and how many.
  void BuildAddrCycles(const uint32_t* blocks, uint32_t page, uint16_t column, uint8_t cycles[6][4],
                       uint32_t& first, uint32_t& count, bool rowOnly);
  // A command and its address cycles, each DUT at its own block.
  void SendCmdAddr(uint8_t cmd, const uint32_t* blocks, uint32_t page, uint16_t column, bool rowOnly);
  // The ID read command (90h, 00h) with the default compare mask.
  void IdReadCmd();
  uint16_t GangRead();
  // One gang read against a compare value: the mismatching DUTs.
  uint16_t GangCompare(uint16_t value);
  void CompareDataSet(uint16_t value);
  void CompareMaskSet(uint16_t mask);
  uint16_t CompareMaskGet();

  // Bad-block scan helpers.
  // The block ID check of the scans: false when the host answered stop.
  bool ScanBlockIdCheck(uint32_t block, uint32_t& marksFound);
  // The page read of the PAGECHECK and TABLE scans; false on failure.
  bool ScanPageRead(uint32_t block, const uint32_t* dieBlock, uint32_t page, bool table);
  // The scheme-driven scans; false when a stop answer or a failed busy wait
  // failed the scan.
  bool ScanPageCheck();
  bool ScanTable();
  // The algorithm's own scan; 1 when a stop answer ended it.
  int ScanDefault(uint8_t* info, uint32_t b0, uint32_t byteOrder, bool& failed);
  // The read of a mark page at a spare column for the default scan; false
  // when the busy wait was answered stop.
  bool ScanMarkRead(const uint32_t* dieBlock, uint32_t page, uint16_t column);

  // ---- Data members (in this order) ---------------------------------------
  BadBlockMgr* m_bb_mgr_p;
  NANDHardwareAPI* m_nandApi_p;
  uint32_t m_AleStyle;
  uint32_t m_DevBlocks;
  uint32_t m_ImgBlocks;
  uint32_t m_BlkBadMax;
  uint64_t m_DieAreaBeg;
  uint64_t m_DieImgBeg;
  uint64_t m_TotalAreaSz;
  uint64_t m_DieAreaEnd;
  uint64_t m_DieImgEnd;
  uint64_t m_BlockBase;
  uint64_t m_StreamPos;  // all ones after power-up
  NAND_OTP_Info* m_OtpInfo_p;
  uint32_t m_PagesPerBlock;
  uint32_t m_MainSize;
  uint32_t m_SpareSize;
  uint32_t m_PageWords;  // main + spare words
  uint32_t m_PageBytes;  // m_PageWords x bus width in bytes
  uint32_t m_read_timeout;
  uint32_t m_reset_timeout;
  uint32_t m_WaitStates;
  uint32_t m_ErrorBitsPerPage;
  uint32_t m_ErrorBitsPerPageCur;
  uint32_t m_DutBitBudget[kDuts];  // all ones at power-up
  PIN_NAME_E m_pinCE;              // replaced by the die's chip enable on a die switch
  PIN_NAME_E m_pinWE;
  PIN_NAME_E m_pinOE;
  PIN_NAME_E m_pinALE;
  PIN_NAME_E m_pinCLE;
  PIN_NAME_E m_pinSE;
  const char* m_BBSchemeSetting;
  uint16_t m_DefaultBBMarkCompMask;
  uint16_t m_ReadyBitMask;
  uint8_t m_DataWidth;          // bus width in bits
  uint32_t m_BadBlkmarkOffset;  // bus words into the spare area
  uint16_t m_BBMarkCompMask;    // bits set are not examined
  uint8_t m_VerifyEveryNth;
  bool m_bUse8BitBadBlockMarking;
  bool m_DutSpecificCE;
  bool m_CheckBBMarkInDataFile;
  bool m_Initialized;
  bool m_VerifyAfterProg;
  bool m_ResetBeforeProg;
  bool m_ResetBeforeRead;
  bool m_ForceOtpBlankCheck;
  bool m_CompareOverride;
  bool m_ReadRan;
  bool m_ProgFlag;
  uint8_t* m_PrimaryBadBlockInfo_p;    // host buffer, m_DevBlocks bytes
  uint8_t* m_SecondaryBadBlockInfo_p;  // host buffer, m_DevBlocks bytes
  plat::Reg16 m_DutDataReg_p[kDuts];   // per-DUT read-back registers
  int m_MarkBadResult;                 // 2 = nothing to mark
  int* m_MarkBadCount;                 // heap, four counts
  uint32_t** m_MarkBadList;            // heap, four block lists
  uint8_t* m_PageBuf_p;                // host buffer, m_PageBytes
  int m_MarkBadPages;
  uint8_t* m_InfoCopy_p;  // heap, m_DevBlocks bytes
  uint32_t m_DutsOffMask;
  NandDieInfo* m_DieInfo_p;
  uint8_t m_FirstCallFlags;
  uint32_t m_SchemeNumber;
  bool m_Fill00InitialBB;
  uint8_t* m_pPageFreeStatus;              // host buffer, one bit per image page
  uint16_t* m_pBlockLastFreeSpaceBgnPage;  // host buffer, one value per image block
  bool m_SkipFreePages;
  bool m_SkipLastFreeSpace;
  // Highest logical block whose free pages were analysed (see
  // CheckBlockFreePages). It belongs with the free-page records: both start
  // again with each job's initialisation.
  uint32_t m_FreePageMark;
  uint32_t m_uSdelayBusyPoll;
  uint32_t m_BBMarkStyle;
  uint32_t m_BBDetection;
  uint8_t* m_PreProgFlags_p;  // host buffer
  uint8_t m_ChipEccState;     // 0xF0 = unknown
  bool m_HardwareEcc;
  bool m_SafetyIdCheckOff;
  uint32_t m_ExtraIdCount;
  uint16_t m_ExtraIds[kMaxExtraIds];

  // The one-die table built by Initialize when the device definition gave none.
  NandDieInfo m_OwnDieInfo;
  // Where this device's maker puts the factory mark (bus words into the
  // spare area) and the bits of that word it occupies (compare mask), from
  // the device definition or the "BB: mark position" and "BB: mark mask"
  // settings; no scheme moves it.
  uint32_t m_FactoryMarkOffset;
  uint16_t m_FactoryMarkMask;
  // Why the last bad-block scan failed, for the power-up's raise; empty
  // when the reason is not known.
  char m_ScanFault[512] = {};

  // ==== operations' private helpers (the operations' engineer adds here) ====
  // True when program, verify and blank check stay on the standard path
  // (algFlags bit 2 or an FPGA without the accelerator).
  bool StdPathOnly();
  // Host selection of a block for programming (class 1).
  bool BlockSelectedForProg(uint32_t block);
  // The host's current-operation word (0 when the host gives none).
  uint32_t CurOpGet();
  // Loads the compare registers for a status read: ready and not
  // write-protected expected, fail clear; answers the expected value.
  uint16_t StatusCompareLoad();
  // 70h, then up to progBusyPolls gang reads: 0 when every socket passed,
  // else the last mismatch word.
  uint16_t ProgStatusPoll();
  // The status of the page the accelerator programmed last (standard read,
  // with the switch masks reset around it) and, with interleaved verify, the
  // compare the machine made of it: 0 or 6.
  int SM_PageStatusCheck(uint32_t block, uint32_t page);
  // Per-DUT data phase of one page: element j of data[d] to DUT d.
  void DataPhasePerDut(unsigned char* const* data, uint32_t n);
  // Blocks of the job's image file (the host's image size, whole blocks),
  // at most the image area.
  uint32_t ImageFileBlocks();
  // Raises 41 when a selected image block at or past the scheme's program
  // count holds anything but FFh (the scheme would drop it); first program.
  void ImageBeyondSchemeCheck();
  // Image bad-block mark check of a mark page before it is programmed.
  void ImageMarkCheck(uint32_t n, unsigned char** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                      uint32_t page);
  // Per-page allowance of a verified block (and, with reloadBudgets, the four
  // block budgets); answers the words left out of each page compare.
  uint32_t BlockAllowancesSet(uint32_t block, bool reloadBudgets);
  // Read set-up of one page on every DUT: 0 or 1 (time-out or stop).
  int PageReadSetup(uint32_t block, const uint32_t* phys, uint32_t page, bool repeatConfirm, bool maskInts);
  // One accelerator compare result of a verified page: 0 or 11.
  int SM_VerifyResultCheck(uint32_t block, uint32_t page, uint32_t shownPage, uint8_t result);
  // The scheme-guided step of the blank checks: false skips the block;
  // switched tells whether sockets were switched off for it.
  bool DisturbBlockSelect(ImagePageInfo& slice, uint32_t block, bool& switched);
  // ==== end of operations' private helpers ====
  // ==== streaming path and OTP private helpers ====
  // Ring bookkeeping of one streaming slice (defined with the streaming path).
  struct TwStream;
  // Loads whole 512-byte stream sectors until the ring holds what is needed.
  void TW_Refill(TwStream& s, const char* assertText);
  // Takes `pages` pages out of the stream without the devices; with copyOut
  // each page is copied out of the ring to the start of the slice buffer.
  void TW_Drain(TwStream& s, ImagePageInfo& img, uint32_t pages, bool copyOut);
  // The result of the page the machine worked on last (and, for a program,
  // its status); reports failing DUTs to the host. True when the host
  // answered stop.
  bool TW_PageResult(AlgorithmTypes::DEV_OP_E op, uint32_t block, uint32_t page, bool final);
  // The program status of the page just programmed: failing DUT bits.
  uint8_t TW_ProgStatus();
  // One page handed out per DUT on the streaming path: device work on the
  // standard path; 0 or a result code.
  int TW_PerDutPage(AlgorithmTypes::DEV_OP_E op, uint32_t block, const uint32_t* phys, uint32_t page,
                    unsigned char** data, uint32_t words);
  // First bus word and word count of a sector (OTP sectors included).
  bool SectorSpan(uint32_t sector, uint64_t& firstWord, uint32_t& words);
  // Whether an OTP record takes part in a slice operation; with force every
  // record in the slice's range does.
  bool OtpRecordInSlice(const ImagePageInfo& img, const NAND_OTP_Sector& rec, bool force);
  // The record's data in the slice buffer; raises when the sector's words
  // do not lie inside the buffer.
  uint8_t* OtpSlicePlace(ImagePageInfo& img, const NAND_OTP_Sector& rec, uint32_t& words);
  // Array operation mode of every DUT through SET FEATURES 90h (OTP mode
  // 01h, OTP protect 03h, normal 00h), keeping each DUT's on-chip ECC bit.
  void ArrayModeSet(uint8_t mode);
  // After a page read command: waits for the devices and returns them to
  // data output. 0, or non-zero when the host answered stop on a time-out.
  int OtpReadWait(uint32_t address);
  // The generic OTP record loop: op 0 program, 1 read, 2 verify, 3 blank
  // check (img null).
  int OtpGenericRun(int op, ImagePageInfo* img);
  // ==== end of streaming path and OTP private helpers ====
};
