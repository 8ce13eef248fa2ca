// The layout rules every multiple-partition scheme shares.
//
// A partition is a range of device blocks [start, end]: its first len blocks
// are image blocks, the rest are spare blocks. Logical block numbers are
// device block numbers (the image is a device image), so on a DUT without bad
// blocks the map is the identity. Each DUT keeps one map in host memory, one
// 32-bit physical block per logical block, rebuilt at every power-up:
//  - inside a partition, logical blocks are placed in order on the DUT's good
//    blocks from start on, runs of bad blocks skipped (the lists are in
//    ascending block order, as the power-up reports them);
//  - a DUT with more bad blocks in a partition than spare blocks is written
//    to the event log and reported failing (READ, address 0, value 1);
//  - logical blocks outside every partition stay unmapped (kUnmapped).
//
// The unmapped rule, decided here once for every partition scheme: an image
// block that finds no good block inside its own partition on a DUT is
// unmapped on that DUT, and the DUT is reported for that partition. An
// unmapped block, or a map entry at or beyond the device's end, never reaches
// the device: program and verify leave that DUT out of the page
// (LeaveOutUnmapped), read skips the page (UnmappedOnActiveDut). Without the
// rule the row address of 0xFFFFFFFF or of a block past the end wraps onto a
// real block, and an image block pushed past its partition lands on a block
// of the next one.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace partmap {

constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kUnusedPartition = 0xFFFFFFFFu;

// One scheme's partitions, as MapBlocks reads them.
struct Layout {
  uint32_t count;         // partitions to walk (slots, or the partitions in use)
  uint32_t stride;        // entries per DUT row of badCnt (the slot count)
  const uint32_t* start;  // first block of each partition
  const uint32_t* end;    // last block, inclusive
  const uint32_t* len;    // image blocks at the partition's start
  uint32_t* badCnt;       // [4][stride]: listed bad blocks per DUT and partition
  bool startMarksUnused;  // a start of 0xFFFFFFFF marks an unused slot
  const char* shortMsg;   // event-log format with the 0-based partition and the socket
  const char* file;       // source file name for the assertions
  // Paired mapping inside [pairStart, pairEnd] for partitions that contain
  // the whole range: two logical blocks on two adjacent good blocks.
  bool paired;
  uint32_t pairStart;
  uint32_t pairEnd;
  // How the settings number slot 0 (0 or 1), for the messages of
  // CheckOnDevice.
  uint32_t firstNumber;
};

// Rebuilds the four maps from the DUTs' lists. Raises 32 when a used
// partition ends at or beyond the device or starts at a negative block.
void MapBlocks(BadBlockMgr& s, uint32_t* const map[4], const Layout& l);

// True when the entry names no block of the device.
inline bool Unmapped(const BadBlockMgr& s, uint32_t physical) {
  return physical >= s.m_dev_blocks;
}

// Physical block of a logical block on one DUT; kUnmapped without a map or
// for a logical block beyond the device.
inline uint32_t MapEntry(const BadBlockMgr& s, uint32_t* const map[4], int dut, uint32_t logical) {
  if (map[dut] == nullptr || logical >= s.m_dev_blocks) return kUnmapped;
  return map[dut][logical];
}

// The translation of the partition schemes: each DUT's map entry, no check.
void Translate(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical, uint32_t physical[4]);

// PageDataGet and PageDataGetRead of every partition scheme: the base's
// place in the image slice under the unmapped rule. A page of a block
// unmapped on every DUT is handed out with no data; on some DUTs, those are
// left out. Read gives no place when a switched-on DUT has no block for it.
void PageDataGet(BadBlockMgr& s, uint32_t* const map[4], uint32_t block, uint32_t page,
                 BadBlockMgr::DATA_MODE_E& mode, unsigned char* data[4], ImagePageInfo& info);
void PageDataGetRead(BadBlockMgr& s, uint32_t* const map[4], uint32_t block, uint32_t page,
                     unsigned char*& data, ImagePageInfo& info);

// Applies the unmapped rule to a page PageDataGet is about to hand out:
// every DUT on which the block is unmapped is left out (one buffer per DUT,
// a null one for it); a block unmapped on every DUT gives no data at all.
void LeaveOutUnmapped(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical,
                      BadBlockMgr::DATA_MODE_E& mode, unsigned char* data[4]);
// True when the block is unmapped on every DUT: the page is not written.
bool UnmappedEverywhere(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical);
// True when the block is unmapped on a switched-on DUT: read skips the page.
bool UnmappedOnActiveDut(const BadBlockMgr& s, uint32_t* const map[4], uint32_t logical);

// Allocates each missing map from the host (device blocks x 4 bytes); maps
// that exist stay as they are.
void AllocMaps(BadBlockMgr& s, uint32_t* map[4]);
// Returns each map to the host and clears its pointer.
void FreeMaps(BadBlockMgr& s, uint32_t* map[4]);

// Deselects the blocks [lo, hi) for programming, from the highest down,
// clipped to the device: a range that wraps or leaves the device never
// deselects a block that does not exist.
void DeselectDown(BadBlockMgr& s, int64_t lo, int64_t hi);

// Builds the special bad-block mark table of the QMP and SMP templates into
// table, once (host memory, entries 16-bit codes, the last one the end code
// 15), then reads "Special BB Mark Valid", "Bad Block Marker Offset" and
// "Bad Block Mark Masks" (each 0 when absent). Entry 0, entry 5 on a page of
// 512 main bytes and, with the mark valid, the entry at the marker offset
// get the mark code: on an 8-bit bus 3 (low byte 0xFF); on a 16-bit bus 1
// (whole word 0xFF), or with the mark valid 3 for Masks 1 and 5 (first
// byte) for Masks 2. An offset on or past the end code is ignored, so the
// table is never cut short or overrun. Other widths raise 553.
void BuildMarkTable(BadBlockMgr& s, unsigned short*& table, uint32_t entries, const char* file);

// A numbered setting name ("QMP Partition 3 Start"), kept for the life of
// the module. field is "Start", "End" or "Length"; n counts from 1.
const char* QmpSettingName(const char* field, uint32_t n);

// Raises 553 through the host with the scheme's source file; does not return
// while a host is registered.
void RaiseParameter(BadBlockMgr& s, unsigned short line, const char* file, const char* message);

// No End: the partition is given by its Start and Length only.
constexpr uint64_t kNoEnd = ~uint64_t{0};

// The device-bounds check every partition scheme makes at Initialize, once
// its settings are read: a partition in use whose inclusive end, first block
// or image blocks (start + length) reach past the device's last block
// raises 553 naming the partition and its values, e.g. "Partition 2 (Start
// 3000, End 4096, Length 10) reaches past the device's last block 4095.".
// Left to the power-up, such a partition stops the job on an assert or maps
// blocks that do not exist. number counts partitions as the settings do;
// values are in blocks; end is kNoEnd for a partition without one.
void CheckOnDevice(BadBlockMgr& s, unsigned short line, const char* file, uint32_t number, uint64_t start,
                   uint64_t end, uint64_t len);
// The raise of CheckOnDevice for a scheme that checks a partition's values
// itself: its own sentence (lead, or none) followed by the partition and
// its values, so that the text always says which partition is off the
// device and how.
void RaiseOffDevice(BadBlockMgr& s, unsigned short line, const char* file, const char* lead, uint32_t number,
                    uint64_t start, uint64_t end, uint64_t len);
// The same for every partition of a layout MapBlocks will walk, so that
// what MapBlocks would stop on at power-up is refused at Initialize.
void CheckOnDevice(BadBlockMgr& s, unsigned short line, const Layout& l);

}  // namespace partmap
