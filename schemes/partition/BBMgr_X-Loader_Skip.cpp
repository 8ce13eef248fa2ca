// Scheme 114 "X-Loader Skip": behaves exactly as scheme 116, down to the
// destructor's debug line.
#include "schemes/partition/BBMgr_X-Loader_Skip.h"

BB_REGISTER_SCHEME(BBMgr_XLoader_Skip, 114, "X-Loader Skip", "BBMgr_X-Loader_Skip");

BBMgr_XLoader_Skip::~BBMgr_XLoader_Skip() {}
