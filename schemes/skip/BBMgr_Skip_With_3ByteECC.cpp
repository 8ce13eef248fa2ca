// Scheme 278 "Skip With 3 ByteECC": a registration record only. The scheme is built
// by BBMgr_Skip's Construct and behaves as Skip Bad Blocks.
#include "schemes/skip/BBMgr_Skip.h"

BB_REGISTER_SCHEME(BBMgr_Skip, 278, "Skip With 3 ByteECC", "BBMgr_Skip_With_3ByteECC");
