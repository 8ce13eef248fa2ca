// Scheme 181 "Skip with Atmel BBM Largepage": a registration record only. The scheme is built
// by BBMgr_Skip's Construct and behaves as Skip Bad Blocks.
#include "schemes/skip/BBMgr_Skip.h"

static const char* _BBSchemeName = "Skip with Atmel BBM Largepage";
static const char* _BBFileName = "BBMgr_Skip_Atmel_Largepage";
static uint32_t _BBUniqueID = 181;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Skip::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
