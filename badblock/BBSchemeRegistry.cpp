// The scheme registry: every scheme file hands its query function to
// AddBBScheme from a static initialiser, so the registry's order is the link
// order of the scheme files. The storage is zero-initialised (an array and a
// count with no constructor), which happens before any dynamic initialiser,
// so a scheme file linked ahead of this one still finds it ready. After
// start-up the registry is only read.
#include <cstdio>
#include <cstring>
#include <memory>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BadBlockMgr";
const char kDefaultSetting[] = "Bad block handling type";

BadBlockMgr::BBSchemeQuery BBQ_Ptrs[BadBlockMgr::MAX_BB_SCHEMES];
int iNumBBQEntries;

// Listing buffer and the fill at which it goes out.
constexpr size_t kListBufLen = 2048;
constexpr size_t kListFlushAt = 1024;

// Raise 553 through the host of the construction record. Without a host
// only the debug port hears of it.
void RaiseParam(FlashProgAPI* api, unsigned short line, const char* message) {
  if (api != nullptr) api->ExceptionThrow(ALG_ERR_PARAMETER, line, kFile, message);
  theLM_Phapi.ExceptionThrow(ALG_ERR_PARAMETER, line, kFile, message);
}

}  // namespace

bool BadBlockMgr::BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E query, void** answer, const char* name,
                                      const char* file, uint32_t id, BBSchemeCtr ctor) {
  switch (query) {
    case BB_QUERY_NAME:
      *answer = const_cast<char*>(name);
      return true;
    case BB_QUERY_ID:
      *answer = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      return true;
    case BB_QUERY_FILE:
      *answer = const_cast<char*>(file);
      return true;
    case BB_QUERY_CTOR:
      *answer = reinterpret_cast<void*>(ctor);
      return true;
  }
  return false;
}

int BadBlockMgr::AddBBScheme(BBSchemeQuery query) {
  if (iNumBBQEntries >= MAX_BB_SCHEMES) {
    plat::DebugPrintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
    return -1;
  }
  BBQ_Ptrs[iNumBBQEntries++] = query;
  return iNumBBQEntries;
}

int BadBlockMgr::BBSchemeCount() {
  return iNumBBQEntries;
}

BadBlockMgr::BBSchemeQuery BadBlockMgr::BBSchemeAt(int index) {
  return index >= 0 && index < iNumBBQEntries ? BBQ_Ptrs[index] : nullptr;
}

bool BadBlockMgr::BBSchemeGetId(BBSchemeQuery query, uint32_t* id) {
  void* answer = nullptr;
  if (query == nullptr || !query(BB_QUERY_ID, &answer)) return false;
  *id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
  return true;
}

bool BadBlockMgr::BBSchemeGetFile(BBSchemeQuery query, const char** file) {
  void* answer = nullptr;
  if (query == nullptr || !query(BB_QUERY_FILE, &answer)) return false;
  *file = static_cast<const char*>(answer);
  return true;
}

bool BadBlockMgr::BBSchemeGetName(BBSchemeQuery query, const char** name) {
  *name = nullptr;
  void* answer = nullptr;
  if (query == nullptr || !query(BB_QUERY_NAME, &answer)) return false;
  *name = static_cast<const char*>(answer);
  return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(BBSchemeQuery query, BB_SCHEME_PARAMS* p, BadBlockMgr** scheme) {
  void* answer = nullptr;
  if (query == nullptr || !query(BB_QUERY_CTOR, &answer) || answer == nullptr) return false;
  *scheme = reinterpret_cast<BBSchemeCtr>(answer)(p);
  return true;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBSchemeQuery* found) {
  *found = nullptr;
  for (int i = 0; i < iNumBBQEntries; ++i) {
    uint32_t number = 0;
    if (BBSchemeGetId(BBQ_Ptrs[i], &number) && number == static_cast<uint32_t>(id)) {
      *found = BBQ_Ptrs[i];
      return true;
    }
  }
  return false;
}

int BadBlockMgr::GetAllBBSchemes() {
  std::unique_ptr<char[]> buf(new char[kListBufLen]);
  snprintf(buf.get(), kListBufLen, "Registered Bad Blocking schemes are:\n");
  size_t used = strlen(buf.get());

  for (int i = 0; i < iNumBBQEntries; ++i) {
    BBSchemeQuery query = BBQ_Ptrs[i];
    if (query == nullptr) {
      ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
      continue;  // only without a host does the raise come back
    }
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    void* ctor = nullptr;
    char line[kListFlushAt];
    if (query(BB_QUERY_NAME, &name) && query(BB_QUERY_ID, &id) && query(BB_QUERY_FILE, &file) &&
        query(BB_QUERY_CTOR, &ctor)) {
      snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n", static_cast<const char*>(name),
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)), static_cast<const char*>(file));
    } else {
      snprintf(line, sizeof line, "Error querying BadBlocking Scheme\n");
    }
    // Below the flush mark before, a line of under 1,024 characters fits.
    const size_t n = strlen(line);
    memcpy(buf.get() + used, line, n + 1);
    used += n;
    if (used >= kListFlushAt) {
      plat::DebugWrite(buf.get());
      used = 0;
      buf[0] = '\0';
    }
  }
  if (used > 0) plat::DebugWrite(buf.get());
  return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* p, char* settingName) {
  FlashProgAPI* api = p->flashapi_p;
  char name[100];
  snprintf(name, sizeof name, "%s", settingName != nullptr ? settingName : kDefaultSetting);

  uint32_t value = 0;
  if (api == nullptr || !api->SFValueGet(name, &value)) {
    char msg[160];
    snprintf(msg, sizeof msg, "Missing parameter: %s", name);
    RaiseParam(api, __LINE__, msg);
    return nullptr;
  }

  BBSchemeQuery query = nullptr;
  if (!GetBBSchemeCallBack(static_cast<int>(value), &query)) {
    char text[128];
    char msg[160];
    snprintf(text, sizeof text, "Unsupported %s", name);
    snprintf(msg, sizeof msg, "%s ID=0x%2X", text, static_cast<unsigned>(value));
    RaiseParam(api, __LINE__, msg);
    return nullptr;
  }

  const char* schemeName = nullptr;
  if (!BBSchemeGetName(query, &schemeName)) {
    RaiseParam(api, __LINE__, "Error querying BadBlocking Scheme");
    return nullptr;
  }

  char log[160];
  snprintf(log, sizeof log, "Bad blocking scheme = %s", schemeName);
  api->EvtLogWrite(log);

  BadBlockMgr* scheme = nullptr;
  if (!BBSchemeContruct(query, p, &scheme)) {
    RaiseParam(api, __LINE__, "Error constructing BadBlocking Scheme");
    return nullptr;
  }
  return scheme;
}
