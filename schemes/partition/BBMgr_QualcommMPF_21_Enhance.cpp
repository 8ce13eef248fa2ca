// Scheme 266 "QMP v2.1 Enhance": a second registration of scheme 115's
// class; the number is not handed to the scheme, so it behaves as 115.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

static const char* _BBSchemeName = "QMP v2.1 Enhance";
static const char* _BBFileName = "BBMgr_QualcommMPF_21_Enhance";
static uint32_t _BBUniqueID = 266;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_QualcommMPF_21::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
