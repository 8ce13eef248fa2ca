// Checks on the files a command names, made before anything is opened for
// writing: inputs must be regular files (a FIFO or a device would block the
// runner or feed it without end), and no output may be one of the inputs
// or lie in the state directory, where writing it would destroy what the
// job reads or saves. Files are compared by device and inode (hard links
// and other spellings of one file included); "inside the state directory"
// by canonical path.
#pragma once

#include <string>
#include <vector>

namespace nandjob {

// UsageError "<what> <path>: not a regular file" when path exists and is
// not a regular file (after symbolic links). A missing file is left to the
// reader's own message.
void InputFileCheck(const std::string& path, const std::string& what);

struct NamedPath {
  std::string option;  // "--report", "--image", ...
  std::string path;    // empty: not given
};

// UsageError when an output is the same file as an input or as a file of
// the state directory, or lies inside the state directory.
void OutputsCheck(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs,
                  const std::string& stateDir);

}  // namespace nandjob
