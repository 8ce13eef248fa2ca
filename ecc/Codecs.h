// ECC and checksum codecs: the spare-area codes, table checksums and CRCs
// that the bad-block schemes write. Every routine only encodes (nothing in
// the system decodes or corrects), keeps no state and allocates nothing;
// the exceptions are the shared result area ecc_gen of EccGen3 and
// make_ecc_512 and the code object CalBootRomEcc builds on its first call.
// Tables are built at compile time, except those of the boot-ROM BCH code
// object, which are built once on its first use; every result is defined by
// bytes and bit numbers, so it is the same on any host byte order. Where
// the CPU has carry-less multiply (the CRCs), SSE2 (BchM13) or AVX2 (BchM15),
// a faster path with the same results is chosen at run time; every other CPU
// runs the portable tables.
//
// Families, one header each:
//   line and column parity: Hamming512, Hamming256, HammingShort,
//     HammingOddHalf, PxaParity6 (core: LineColumnParity, ParityTables)
//   BCH: BchM13, BchM13Alt, BchM14, BchM15 (engine: class BCH in
//     Monahans_BCH; generators checked against BchGenerator; sliced tables:
//     BchSlicing)
//   Reed-Solomon: RsM9, RsM10Bbt, RsM10SysBlock (division: RsLfsr), and
//     the field arithmetic BinaryGaloisField
//   CRCs and checksums: Crc32Table, Crc32Msb, Crc32Effs, Crc16Ccitt,
//     Crc16Btss, ChecksumI4, WordSum (engines: CrcSlicing, CrcFold)
#pragma once

#include "ecc/BchM13.h"
#include "ecc/BchM13Alt.h"
#include "ecc/BchM14.h"
#include "ecc/BchM15.h"
#include "ecc/BinaryGaloisField.h"
#include "ecc/ChecksumI4.h"
#include "ecc/Crc16Btss.h"
#include "ecc/Crc16Ccitt.h"
#include "ecc/Crc32Effs.h"
#include "ecc/Crc32Msb.h"
#include "ecc/Crc32Table.h"
#include "ecc/Hamming256.h"
#include "ecc/Hamming512.h"
#include "ecc/HammingOddHalf.h"
#include "ecc/HammingShort.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/PxaParity6.h"
#include "ecc/RsM10Bbt.h"
#include "ecc/RsM10SysBlock.h"
#include "ecc/RsM9.h"
#include "ecc/WordSum.h"
