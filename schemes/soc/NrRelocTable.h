// The NR relocation table shared by the relocation-table schemes: the image
// is laid out one to one; a bad block is replaced by a block of a reserve
// (taken downward from a top block N - 1, or upward from a start block S)
// and each DUT's replacements are written as a table in the last page of
// block 0:
//   0 'N', 1 'R', 2-3 entry count n, then n entries of (bad block,
//   replacement) at 4 + 4j, 16-bit little-endian values; 0xFFFF as the
//   replacement of a bad block at or above N - R; 0xFF up to 3 + 4R; the
//   rest of the page (spare included) is the image's own.
// A 16-bit device's page buffer holds every word with its bytes exchanged.
// The table area is the last 24 pages of block 0.
//
// The schemes keep their own members; these helpers work on them and on the
// scheme's base lists, raising through the scheme's host interface.
#pragma once

#include <cstdint>

#include "badblock/BadBlockMgr.h"

namespace nrtable {

constexpr uint32_t kTableAreaPages = 24;

// Raises through the scheme's host; does not return.
void Raise(BadBlockMgr& s, uint32_t code, uint16_t line, const char* file, const char* message);

// The rank-th block (rank from 1) counting down from next - 1 that is not in
// the list. Computed in 64 bits: a reserve that runs out below block 0 gives
// a value that wraps to the top of the 32-bit range (never in range).
uint32_t ReplacementDown(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t rank, uint32_t next);
// The rank-th block counting up from start that is not in the list.
uint32_t ReplacementUp(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t rank, uint32_t start);
// Number of list entries whose block is at most the block of entry j.
uint32_t Rank(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t j);

// Takes the four replacement arrays of R words and the four table pages
// (host memory), filled with "no replacement" and 0xFF. A refused buffer
// raises 553 "No Enough memory allocated\n" at lineReloc or linePage.
void AllocBuffers(BadBlockMgr& s, uint32_t reserved, uint32_t* reloc[4], unsigned char* page[4],
                  const char* file, uint16_t lineReloc, uint16_t linePage);
void FreeBuffers(BadBlockMgr& s, uint32_t* reloc[4], unsigned char* page[4]);

// Deselects the reserve at the top of the device for programming.
void DeselectReserve(BadBlockMgr& s, uint32_t reserved);

// The replacement pass of every power-up. A DUT with more listed blocks than
// R gets the event-log line and a socket-failure report and keeps its old
// table; the others get their replacements (downward from next, or upward
// from start) and a rebuilt table page. widthRaiseLine non-zero raises 553
// "Not Supportted A\n" for a bus word that is neither 1 nor 2 bytes (else it
// is only printed). True when the host answered stop.
bool Build(BadBlockMgr& s, uint32_t reserved, uint32_t next, bool downward, uint32_t start,
           uint32_t* reloc[4], unsigned char* page[4], const char* file, uint16_t widthRaiseLine,
           bool printFound);

// One-to-one mapping with each listed bad block on its replacement (a DUT
// that failed for listing more than R blocks stays one to one); a result
// at or past the device's end on any DUT raises 40.
void Translate(BadBlockMgr& s, uint32_t reserved, uint32_t* const reloc[4], uint32_t logical,
               uint32_t physical[4], const char* file, uint16_t line);

// What a page of the image is for the table: 0 an image page, 1 the table
// page (last page of block 0), 2 another page of the table area.
int PageKind(const BadBlockMgr& s, uint32_t block, uint32_t page);

// Copies the image page's bytes behind the table (offset 4 + 4R to the end
// of the page) into the table page.
void FillFromImage(const BadBlockMgr& s, uint32_t reserved, const unsigned char* image, unsigned char* table);

// Number of whole 512-byte sectors of the main area.
uint32_t Sectors(const BadBlockMgr& s);
// Stores six code bytes at spare byte at; with swap the bytes of each pair
// are exchanged (ecc[1], ecc[0], ...). Bytes past the page are left out.
void PutCode6(const BadBlockMgr& s, unsigned char* page, uint32_t at, const uint8_t ecc[6], bool swap);
// The on-chip ECC's room: spare bytes 8 + 16s to 15 + 16s of every sector
// set to 0xFF (within the spare area).
void FillOnChipRoom(const BadBlockMgr& s, unsigned char* page);
// The boot-ROM BCH code over the first 2080 bytes of code_src, stored
// reversed in spare bytes 32-61 of page, with the pairs exchanged on a
// 16-bit device.
void PutBootRomCode(const BadBlockMgr& s, const unsigned char* code_src, unsigned char* page);

}  // namespace nrtable
