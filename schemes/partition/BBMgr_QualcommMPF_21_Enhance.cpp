// Scheme 266 "QMP v2.1 Enhance": a second registration of scheme 115's
// class; the number is not handed to the scheme, so it behaves as 115.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21, 266, "QMP v2.1 Enhance", "BBMgr_QualcommMPF_21_Enhance");
