/*
 * Vets file names by asking the file system about them, and throws UsageError at the first
 * conflict found. InputFileCheck looks at one path on its own. OutputsCheck first gathers the
 * identity of each input and state file it can stat, then compares the outputs with one another,
 * and last holds each output against the state directory and the gathered list. Nothing is created
 * or changed on disk, and no state is kept between calls.
 */
#include "tools/nandjob/FileGuard.h"

#include <sys/stat.h>

#include <filesystem>

#include "tools/nandjob/JobOptions.h"

namespace nandjob {

namespace fs = std::filesystem;

namespace {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
};

// stat follows symbolic links, so a link yields its target's identity. On false, for an empty path
// or a failed stat, id is left as it was.
bool IdOf(const std::string& path, FileId* id) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  return true;
}

bool Same(const FileId& a, const FileId& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

// Whether path lies at or below dir, both made canonical as far as they exist.
bool Inside(const std::string& path, const std::string& dir) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) return false;
  auto pi = p.begin();
  // Comparing whole components keeps out a sibling with a longer name: /a/state2 differs from
  // /a/state at the third component, though the text begins alike. The directory itself counts as
  // inside.
  for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
    if (di->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *di) return false;
  }
  return true;
}

// Whether two paths, made canonical as far as they exist, are one.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  if (ec) return false;
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && pa == pb;
}

bool RegularOrMissing(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

void InputFileCheck(const std::string& path, const std::string& what) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) throw UsageError("cannot read " + what + " " + path + ": is a directory");
  if (!S_ISREG(st.st_mode)) throw UsageError("cannot read " + what + " " + path + ": not a regular file");
}

void OutputsCheck(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs,
                  const std::string& stateDir) {
  std::vector<std::pair<std::string, FileId>> guarded;
  for (const NamedPath& in : inputs) {
    FileId id;
    if (IdOf(in.path, &id)) guarded.push_back({in.option + " " + in.path, id});
  }
  std::error_code ec;
  if (!stateDir.empty() && fs::is_directory(stateDir, ec)) {
    // A hard link elsewhere to one of these files passes the path test below, so their identities
    // are gathered too. Subdirectories are not descended into.
    for (fs::directory_iterator it(stateDir, ec), end; !ec && it != end; it.increment(ec)) {
      FileId id;
      if (IdOf(it->path().string(), &id)) guarded.push_back({"the state file " + it->path().string(), id});
    }
  }
  // Two outputs naming one file would overwrite each other (a device such
  // as /dev/null may take both).
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const NamedPath &a = outputs[i], &b = outputs[j];
      if (a.path.empty() || b.path.empty() || !RegularOrMissing(a.path)) continue;
      FileId ia, ib;
      // A file not yet created has no inode, so when a is missing the paths decide: out.json and
      // ./out.json are one. When a exists, a missing b cannot be the same file.
      const bool same = IdOf(a.path, &ia) ? IdOf(b.path, &ib) && Same(ia, ib) : SamePath(a.path, b.path);
      if (same) throw UsageError(a.option + " " + a.path + " is the same file as " + b.option + " " + b.path);
    }
  }
  for (const NamedPath& out : outputs) {
    if (out.path.empty()) continue;
    if (!stateDir.empty() && Inside(out.path, stateDir))
      throw UsageError(out.option + " " + out.path + " lies in the state directory " + stateDir);
    FileId id;
    if (!IdOf(out.path, &id)) continue;
    for (const auto& g : guarded) {
      if (Same(id, g.second))
        throw UsageError(out.option + " " + out.path + " is the same file as " + g.first);
    }
  }
}

}  // namespace nandjob
