// Bad-block scheme base class and the scheme registry.
//
// A bad-block scheme decides, socket by socket, how the image is laid onto
// the device: how many logical blocks there are, which physical block takes
// a logical block on each DUT, how many bus words of a page are written and
// where their data come from, which bad blocks make a socket unusable and how
// the bad-block marks are found. The NAND algorithm owns exactly one scheme,
// built through the registry from the number in the setting "Bad block
// handling type", and drives it through the 42 virtual operations below, in
// this declaration order (derived schemes append their own after them; the
// algorithm never calls an appended one).
//
// Every scheme source file registers its scheme from a static initialiser:
// it hands its query function to AddBBScheme. The registry's storage is a
// zero-initialised array and count, so it is ready before any dynamic
// initialiser runs, whatever the link order.
//
// Scheme objects live in the platform services' aligned arena (operator new
// below) and are removed with DeleteObj, never with delete.
//
// Widths follow the 32-bit big-endian target: its "unsigned long" is
// uint32_t here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "frame/AlgorithmTypes.h"
#include "frame/ProgAPI.h"

struct ImagePageInfo;

class BadBlockMgr {
 public:
  // Number of device positions (DUTs) of the programmer.
  static constexpr int MAX_SOCKET_NUM = 4;
  // Capacity of the registry.
  static constexpr int MAX_BB_SCHEMES = 256;

  // Construction record, filled by the NAND algorithm's initialisation.
  struct BB_SCHEME_PARAMS {
    uint32_t dev_blocks;       // blocks of the device
    uint32_t img_blocks;       // blocks the image may occupy
    uint32_t pages_per_blk;    // pages per block
    uint32_t blk_bad_max;      // maximum bad blocks per DUT
    uint32_t mainarea_sz;      // main area of a page in bus words
    uint32_t spare_sz;         // spare area of a page in bus words
    FlashProgAPI* flashapi_p;  // the host interface
    unsigned char data_width;  // bus width in bits, 8 or 16 (a 32-bit slot)
    uint32_t die_area_beg;     // scheme value 1: start of the die's available area, bytes
    uint32_t die_img_beg;      // scheme value 2: start of the die's image part, bytes
    uint32_t die_area_end;     // scheme value 3: end of the die's available area, bytes
    uint32_t die_img_end;      // scheme value 4: end of the die's image part, bytes
    uint32_t total_area_sz;    // scheme value 5: available bytes on the device; 0 = no limits
  };

  // How PageDataGet hands out a page.
  enum DATA_MODE_E : uint32_t {
    DATA_MODE_COMMON = 0,   // one buffer for all DUTs in data[0]; null = page not written
    DATA_MODE_PER_DUT = 1,  // data[d] for DUT d; a null entry leaves that DUT out
  };

  // Placement argument of the scheme's operator new.
  enum ALIGNED_BUF_E : uint32_t {
    ALIGNED_BUF_ARENA = 1,
  };

  // The question put to a scheme file's query function.
  enum BB_SUPPORT_QUERY_E : uint32_t {
    BB_QUERY_NAME = 0,  // display name, const char*
    BB_QUERY_ID = 1,    // scheme number
    BB_QUERY_FILE = 2,  // source file name, const char*
    BB_QUERY_CTOR = 3,  // construct function
  };

  // Scan styles a scheme may ask for (BB_QueryStyle).
  enum BBMARK_STYLE_E : int {
    BBMARK_DEFAULT = 0,
    BBMARK_PAGECHECK = 1,
    BBMARK_TABLE = 2,
  };

  // One entry of a per-DUT bad-block list.
  struct BadBlkTable {
    uint32_t dwBadBlk;  // physical block number of a bad block
    uint32_t dwInfo;    // the scheme's own value (replacement block); the base leaves it 0
  };

  // A scheme class's static Construct.
  typedef BadBlockMgr* (*BBSchemeCtr)(BB_SCHEME_PARAMS* p);
  // A scheme file's query function: for selectors 0..3 stores the answer in
  // *answer and returns true; any other selector returns false. The number
  // (BB_QUERY_ID) is stored as an integer value in the pointer.
  typedef bool (*BBSchemeQuery)(BB_SUPPORT_QUERY_E query, void** answer);

  // Setting names read by the base and by the replacement-area schemes.
  static const char* const m_spec_func_needed_good_blk_start;  // "Required good block area: Start block"
  static const char* const m_spec_func_needed_good_blk_size;   // "Required good block area: Number of blocks"
  static const char* const m_spec_func_spare_area_type;        // "Spare area"
  static const char* const m_spec_func_RBA_start;              // "RBA area: Start block"
  static const char* const m_spec_func_RBA_size;               // "RBA area: Number of blocks"
  static const char* const m_spec_func_UBA_start;              // "UBA area: Start block"

  // ---- Construction and destruction ----------------------------------------

  // The thirteen values of BB_SCHEME_PARAMS in record order and the mark
  // offset (0 from the construct functions). Stores and derives sizes; reads
  // no setting and takes no memory.
  BadBlockMgr(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
              uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
              uint32_t markOffset);

  // One block of the aligned arena; the second argument is not looked at.
  // The arena raises 31 through the host when it is exhausted.
  static void* operator new(size_t size, ALIGNED_BUF_E where);
  // Only reached if a constructor throws after placement; returns the block.
  static void operator delete(void* p, ALIGNED_BUF_E where);
  // Scheme objects are never deleted with delete (DeleteObj returns the
  // arena block); this is here so the virtual destructor links.
  static void operator delete(void* p);

  // Runs the virtual destructor and returns the object's arena block.
  void DeleteObj();

  // The construct function of every scheme (BB_REGISTER_SCHEME): places a T
  // in the arena and runs its constructor with the record's thirteen values
  // and the mark offset (0 for all but a few schemes). A constructor that
  // raises gives its block back, so the arena's last-in-first-out order
  // survives the raise. Null when the arena hands out nothing (no host
  // registered to raise through).
  template <class T, uint32_t MarkOffset = 0>
  static BadBlockMgr* ConstructScheme(BB_SCHEME_PARAMS* p) {
    void* mem = operator new(sizeof(T), ALIGNED_BUF_ARENA);
    if (mem == nullptr) return nullptr;
    struct Release {
      void* block;
      ~Release() {
        if (block != nullptr) operator delete(block, ALIGNED_BUF_ARENA);
      }
    } release{mem};
    T* obj = ::new (mem) T(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->mainarea_sz,
                           p->spare_sz, p->flashapi_p, p->data_width, p->die_area_beg, p->die_img_beg,
                           p->die_area_end, p->die_img_end, p->total_area_sz, MarkOffset);
    release.block = nullptr;
    return obj;
  }

  // ---- The 42 virtual operations, in slot order ----------------------------

  // 1: reads the base settings and builds the lists. Overrides call it first.
  virtual void Initialize();
  // 2: physical block of a logical block for each DUT.
  virtual void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) = 0;
  // 3: logical blocks of program, blank check, erase and verify.
  virtual uint32_t NumBlocksProgGet() = 0;
  // 4: logical blocks of read (and of verify under host operation 13).
  virtual uint32_t NumBlocksReadGet() = 0;
  // 5: bus words written and compared in a page.
  virtual uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page);
  // 6: bus words copied into the read buffer.
  virtual uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page);
  // 7: the data of a page for program, verify and the disturb blank check.
  virtual void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                           ImagePageInfo& info);
  // 8: where read stores a page; null skips the page.
  virtual void PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info);
  // 9: a bad block found at power-up on the DUTs of the mask; non-zero stops power-up.
  virtual int ReportBadBlock(unsigned short dutMask, uint32_t block);
  // 10: the bad-block info array (one byte per block, bit d = bad on DUT d).
  virtual int ReportBackBadBlock(unsigned char* badBlockInfo);
  // 11: new devices: the lists are cleared before the ReportBadBlock calls.
  virtual void NewDevicesNotify();
  // 12: last call of power-up; true stops power-up.
  virtual bool BadBlocksReadNotify();
  // 13: after initialisation and after a completed read.
  virtual void NewImageDataNotify();
  // 14: non-zero replaces the algorithm's bad-block mark offset.
  virtual uint32_t GetBadBlockMarkOffset();
  // 15: the per-socket bad-block report in the event log.
  virtual void PostBadBlockInfo();
  // 16: blocks to mark bad, per DUT: counts[4], lists[4], page content and pages per block. 2 = none.
  virtual int GetBlocksToMarkBad(int* counts, uint32_t** lists, unsigned char* pageBuf, int* pagesPerBlk);
  // 17: releases what operation 16 handed out.
  virtual void CleanUpGetBlocksToMarkBad(int* counts, uint32_t** lists);
  // 18: exactly 1 fills the bad blocks with zeros.
  virtual int FillBadBlocksWithZeros();
  // 19: exactly 1 erases a bad block before the zero fill.
  virtual int EraseBadBlockBeforeFillWithZeros();
  // 20: non-zero: marks are judged with the table of operation 21.
  virtual int HasSpecialBBmark();
  // 21: the special bad-block mark table, ended by code 15.
  virtual unsigned short* GetSpecialBBmark();
  // 22: number of blocks to pre-program before the image.
  virtual int GetNumBlocksPreProg();
  // 23: logical block of the index-th pre-programmed block, physical[4] per DUT.
  virtual uint32_t GetPreProgBlock(int index, uint32_t* physical);
  // 24: skip translation service; raises only for active DUTs.
  virtual void BlockNumTranslate_Skip(uint32_t logical, uint32_t physical[4], uint32_t start);
  // 25: copy with the byte order of each 16- or 32-bit group reversed.
  virtual void BBMgr_SwapEndian(unsigned char* src, uint32_t count, unsigned char* dst, unsigned char width);
  // 26: true: blank check compares with the scheme's expected data.
  virtual bool BBMDisturbBlankCheck();
  // 27: copies table entries held as 16-bit words.
  virtual void BBTable_Flexmemcpy(unsigned char* dst, unsigned char* src, uint32_t n, unsigned char width);
  // 28: scan style (BBMARK_STYLE_E).
  virtual int BB_QueryStyle();
  // 29: first call of every scan.
  virtual int BB_InitialHandleBBMark();
  // 30: page-check scan: page and compare arrays for the index-th mark page of a block.
  virtual int BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask);
  // 31: page-check scan: after each page compare.
  virtual uint32_t BB_MarkAnalyzePageResult(int index, int block, unsigned short* results);
  // 32: page-check scan: mark pages of a block.
  virtual int BB_MarkGetNumPages(int block);
  // 33: table scan: where the index-th table page lies; 0 ends the scan.
  virtual int BB_TableQueryPage(int index, int& block, int& page);
  // 34: table scan: one read-back buffer per DUT; 0 ends the table.
  virtual int BB_TableAnalyzeResult(int index, unsigned short** data);
  // 35: table scan: number of table pages.
  virtual int BB_TableGetNumPages();
  // 36: end of a page-check or table scan: non-zero = info array filled.
  virtual int BB_GetBadBlockInfo(unsigned char* badBlockInfo);
  // 37: not called in this build.
  virtual int GetPIValue(uint32_t* value, uint32_t selector);
  // 38: 15 = on-chip ECC on for the logical block, 0 = off.
  virtual int QueryExpOnChipECCState(int block);
  // 39: true: erase block by block through the scheme.
  virtual bool NeedBBMStyleErase();
  // 40: bit errors allowed per page of a verified block.
  virtual uint32_t ErrorBitsAllowedPerSector(int block);
  // 41: total bit errors allowed in a verified block; 0x0FFFFFFF and up = no budget.
  virtual uint32_t TotallyErrorBitsAllowedInBlock(int block);
  // 42: prints "BadBlockMgr: dtor\n" and releases the lists.
  virtual ~BadBlockMgr();

  // ---- Services for the schemes --------------------------------------------

  // A mandatory numeric setting: absent raises 553 "Missing parameter: %s"
  // with the caller's line and file.
  void SFValueGetPrivate(const char* name, uint32_t* value, unsigned short line, const char* file);
  // 5 - n: DUT number d + 1 to the socket number printed in messages, and back.
  static int SocketNumChange(int n) { return 5 - n; }
  // A device the scheme cannot use: its line to the event log, then the
  // socket-failure report (READ, the DUT's mask bit, address 0, value 1).
  // True when the host answers stop.
  bool DutUnusable(int dut, const char* line);
  // Writes a text to the event log in lines of at most 85 characters,
  // breaking after commas.
  void MgrLogMsg(char* text, int bufLen);
  // Checks the user data image size (job parameter 18) against the space the
  // scheme offers; returns the image size.
  uint32_t UserDataSizeCheck(uint32_t maxBytes);
  // Copies the DUT's listed bad blocks into the shared array m_bad_blk_tbl;
  // returns their number. The next call overwrites the array.
  uint32_t GetBadBlockTable(uint32_t dut, uint32_t** table);
  // Why a DUT's bad-block table on the device did not check, as the
  // scheme's table scan found it ("3 of 4 header copies fail their ECC"):
  // the algorithm clears the reasons before each table scan and names them
  // when the scan fails. TableFault is null for a DUT without a reason.
  void TableFaultSet(int dut, const char* reason);
  const char* TableFault(int dut) const;
  void TableFaultsClear();

  // ---- Registry -----------------------------------------------------------

  // Appends a query function; the new count, or -1 when the registry is full.
  static int AddBBScheme(BBSchemeQuery query);
  // Lists every registered scheme on the debug port; the number registered.
  static int GetAllBBSchemes();
  // Builds the scheme whose number the setting names (null: "Bad block
  // handling type"). Raises 553 on every failure.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p, char* settingName);
  // First registered query whose number is id; false (and null) when none.
  static bool GetBBSchemeCallBack(int id, BBSchemeQuery* found);
  // The display name through the query; true only for a non-null name.
  static bool BBSchemeGetName(BBSchemeQuery query, const char** name);
  // Builds the scheme of a query; true only when a construct function exists.
  static bool BBSchemeContruct(BBSchemeQuery query, BB_SCHEME_PARAMS* p, BadBlockMgr** scheme);
  // The number and the file name through the query.
  static bool BBSchemeGetId(BBSchemeQuery query, uint32_t* id);
  static bool BBSchemeGetFile(BBSchemeQuery query, const char** file);
  // Registry contents, for lookups by index.
  static int BBSchemeCount();
  static BBSchemeQuery BBSchemeAt(int index);

  // The body of every scheme file's query function: answers selectors 0..3
  // from the file's registration record.
  static bool BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E query, void** answer, const char* name, const char* file,
                                  uint32_t id, BBSchemeCtr ctor);

 protected:
  // Base PageDataGet, also used by PageDataGetRead whatever a scheme overrides.
  void BasePageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                       ImagePageInfo& info);
  // Raises through the host interface, which does not return. Only without
  // a host does it print the error on the debug port and return.
  void Raise(uint32_t code, unsigned short line, const char* file, const char* message);
  // The skip translation of one DUT: the logical-th good block at or after
  // start, the DUT's listed bad blocks counted to a fixpoint; blocks below
  // start count as good. 64 bits, so no wrap can bring a result back in range.
  uint64_t SkipTranslate(int dut, uint32_t logical, uint32_t start) const;
  // The skip translation on every DUT. A block at or past the device's end
  // raises 40 (no message) with the caller's line and file; that DUT has
  // its clipped result, the later ones the logical number.
  void SkipTranslateAll(uint32_t logical, uint32_t physical[4], uint32_t start, unsigned short line,
                        const char* file);
  // Blocks a skip scheme programs: the image's, at most the device's less
  // the bad-block limit.
  uint32_t SkipRoom() const;

 public:
  // Data members, in this order; a derived scheme's members follow.
  uint32_t m_dev_blocks;                        // blocks of the device
  uint32_t m_img_blocks;                        // blocks the image may occupy
  uint32_t m_die_area_beg;                      // scheme value 1
  uint32_t m_die_img_beg;                       // scheme value 2
  uint32_t m_total_area_sz;                     // scheme value 5
  uint32_t m_die_area_end;                      // scheme value 3
  uint32_t m_die_img_end;                       // scheme value 4
  uint32_t m_pages_per_blk;                     // pages per block
  uint32_t m_mainarea_sz;                       // main area per page in bus words
  uint32_t m_mainarea_sz_copy;                  // the same value again
  uint32_t m_spare_sz;                          // spare area per page in bus words
  uint32_t m_page_sz;                           // main + spare in bus words
  uint32_t m_mainarea_sz_bytes;                 // main area in bytes
  uint32_t m_spare_sz_bytes;                    // spare area in bytes
  uint32_t m_pagebuf_sz_bytes;                  // main + spare in bytes
  uint32_t m_page_sz_bytes;                     // the same: stride of one page in the host's image slice
  uint32_t m_dev_word_size;                     // bytes per bus word, 1 or 2
  uint32_t m_data_width;                        // bus width in bits
  uint32_t m_spare_prog;                        // non-zero: default word counts include the spare area
  uint32_t m_blk_bad_max;                       // maximum bad blocks per DUT; lists hold one more
  uint32_t m_needed_good_blk_start;             // first block of the required-good area
  uint32_t m_needed_good_blk_size;              // blocks of the required-good area (0 = none)
  bool m_is_initialized;                        // set by the default Initialize
  FlashProgAPI* m_api_p;                        // the host interface
  BadBlkTable* m_bad_blk_list[MAX_SOCKET_NUM];  // per DUT, m_blk_bad_max + 1 entries
  uint32_t* m_bad_blk_tbl;                      // m_blk_bad_max + 1 words, for GetBadBlockTable
  uint32_t m_bad_blk_cnt[MAX_SOCKET_NUM];       // per DUT: entries used in the list
  uint32_t m_bad_blk_found[MAX_SOCKET_NUM];     // per DUT: bad blocks reported, beyond capacity too
  uint32_t m_bbmark_offset;                     // mark offset for the algorithm (0 = keep its own)
  uint32_t m_post_cnt;                          // PostBadBlockInfo calls since Initialize
  char m_table_fault[MAX_SOCKET_NUM][96];       // per DUT: TableFaultSet's reason, empty for none
};

// A scheme file's registration, written once at the file's top:
//   BB_REGISTER_SCHEME(BBMgr_Skip, 1, "Skip Bad Blocks", "BBMgr_Skip");
// gives the file its registration record (display name, file name, number,
// construct function), its query function and the static initialiser that
// hands the query function to AddBBScheme. The record is constant-
// initialised and the initialiser only records, so the registry's order is
// the link order of the scheme files. BB_REGISTER_SCHEME_CTOR names the
// construct function itself (a mark offset other than 0).
#define BB_REGISTER_SCHEME_CTOR(NUMBER, NAME, FILE, CTOR)                                           \
  static const char* _BBSchemeName = NAME;                                                          \
  static const char* _BBFileName = FILE;                                                            \
  static uint32_t _BBUniqueID = NUMBER;                                                             \
  static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = CTOR;                                            \
  static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {                 \
    return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID, \
                                            _fpBBSchemeCtr);                                        \
  }                                                                                                 \
  [[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme)

// The registration of a scheme built by CLASS's 14-value constructor with
// mark offset 0.
#define BB_REGISTER_SCHEME(CLASS, NUMBER, NAME, FILE) \
  BB_REGISTER_SCHEME_CTOR(NUMBER, NAME, FILE, &BadBlockMgr::ConstructScheme<CLASS>)
