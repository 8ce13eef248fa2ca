// Scheme 181 "Skip with Atmel BBM Largepage": a registration record only. The scheme is built
// by BBMgr_Skip's Construct and behaves as Skip Bad Blocks.
#include "schemes/skip/BBMgr_Skip.h"

BB_REGISTER_SCHEME(BBMgr_Skip, 181, "Skip with Atmel BBM Largepage", "BBMgr_Skip_Atmel_Largepage");
