#include "tools/nandjob/JobSettings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <nlohmann/json.hpp>

namespace nandjob {

namespace {

constexpr const char* kSchemeSetting = "Bad block handling type";
// The text after this prefix is taken as the setting's name, so it must match the module's message
// exactly, trailing space included.
constexpr const char* kMissing = "Missing parameter: ";
constexpr uint32_t kParameterError = 553;
// What a missing mandatory setting is given while its scheme's settings are
// listed, tried in turn while the scheme refuses the value: the value the
// partition schemes read as "not in use", then the smallest values.
constexpr const char* kStandIns[] = {"0xFFFFFFFF", "0", "1"};
constexpr size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];
// Bounds the reruns of the listing (one per mandatory setting).
constexpr int kMaxRounds = 200;

// The cast to unsigned char matters: tolower is undefined for a negative char, which bytes above
// 7Fh can be.
std::string Lower(const std::string& s) {
  std::string l;
  for (char c : s) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// Counts the insertions, deletions and substitutions that turn a into b, keeping a single row of
// the table. For "ab" and "b" the row starts as 0 1, becomes 1 1 after 'a' and 2 1 after 'b', so
// the distance is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Kept before the cell is overwritten: it is the diagonal neighbour of the next column.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The name the module asked for that the user most likely meant.
std::string Nearest(const std::string& name, const std::vector<SettingLookup>& lookups) {
  for (const SettingLookup& l : lookups)
    if (SameSpelling(l.name, name)) return l.name;
  std::string best;
  size_t bestDistance = 3;  // at most two letters off
  for (const SettingLookup& l : lookups) {
    const size_t d = EditDistance(Lower(l.name), Lower(name));
    // Strictly less, so among equally close names the one looked up first wins.
    if (d < bestDistance) {
      bestDistance = d;
      best = l.name;
    }
  }
  return best;
}

// The pointer goes into the caller's vector, so it must not be used after that vector has changed.
// Null when no name matches exactly.
const Setting* Given(const std::vector<Setting>& settings, const std::string& name) {
  for (const Setting& s : settings)
    if (s.name == name) return &s;
  return nullptr;
}

// The setting named by the first "Missing parameter" raise, or empty.
std::string MissingSetting(const JobResult& res) {
  for (const RaiseRecord& r : res.raises) {
    if (r.code != kParameterError || r.message.compare(0, std::char_traits<char>::length(kMissing), kMissing))
      continue;
    std::string name = r.message.substr(std::char_traits<char>::length(kMissing));
    // Drops trailing blanks and line ends. If nothing else is left, npos + 1 is 0 and the name
    // becomes empty, which the caller takes as no missing setting.
    name.erase(name.find_last_not_of(" \r\n") + 1);
    return name;
  }
  return "";
}

// The module hands out one algorithm object per program, so every run of
// the listing is a job in a child process of its own; the child sends back
// what the listing needs (lookups and raises) as JSON through a pipe.
JobResult RunInChild(const PreparedJob& job) {
  int fds[2];
  if (pipe(fds) != 0) throw UsageError(std::string("settings: cannot start a job: ") + std::strerror(errno));
  // Empties the stdio buffers before the fork, or the child would inherit unwritten output and
  // could print it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw UsageError(std::string("settings: cannot start a job: ") + std::strerror(errno));
  if (pid == 0) {
    close(fds[0]);
    // Both arrays exist from the start because the parent indexes them without a check; "host" and
    // "malformed" may be absent and are tested for there.
    nlohmann::json j{{"lookups", nlohmann::json::array()}, {"raises", nlohmann::json::array()}};
    try {
      const JobResult r = RunJob(job, JobProgress::Mode::Off);
      for (const SettingLookup& l : r.lookups)
        j["lookups"].push_back({{"name", l.name}, {"number", l.asNumber}, {"text", l.asText}});
      for (const RaiseRecord& e : r.raises)
        j["raises"].push_back(
            {{"phase", e.phase}, {"code", e.code}, {"message", e.message}, {"has", e.hasMessage}});
      for (const std::string& e : r.internalErrors) j["host"].push_back(e);
      j["malformed"] = r.malformedSettings;
    } catch (const std::exception& e) {
      j["host"].push_back(e.what());
    }
    const std::string text = j.dump();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Leaves without the parent's exit handlers, static destructors or stdio flush, which an
    // ordinary exit would run in the child too.
    _exit(0);
  }
  // While the parent holds a write end open, read never reports end of file and the loop below
  // would not finish.
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Only after the pipe is drained: a child with more output than the pipe holds would block in
  // write while the parent waited for it.
  waitpid(pid, &status, 0);
  // Parsing without exceptions: empty or cut-off text gives a discarded value, refused below just
  // like a child ended by a signal.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !WIFEXITED(status))
    throw UsageError("settings: the job run to list the settings ended without an answer");
  JobResult res;
  for (const auto& l : j["lookups"])
    res.lookups.push_back(SettingLookup{l["name"], l["number"], l["text"], false, ""});
  for (const auto& e : j["raises"]) {
    // Only these four fields cross the pipe; the record's others keep their defaults.
    RaiseRecord r;
    r.phase = e["phase"];
    r.code = e["code"];
    r.message = e["message"];
    r.hasMessage = e["has"];
    res.raises.push_back(r);
  }
  if (j.contains("malformed")) res.malformedSettings = j["malformed"].get<std::vector<std::string>>();
  if (j.contains("host")) {
    for (const auto& e : j["host"]) res.internalErrors.push_back(e);
  }
  return res;
}

}  // namespace

std::vector<UnreadSetting> UnreadSettings(const JobSpec& spec, const JobResult& res) {
  std::vector<UnreadSetting> out;
  for (const Setting& s : spec.settings) {
    if (s.where.empty()) continue;  // the runner's own
    const bool read = std::any_of(res.lookups.begin(), res.lookups.end(),
                                  [&](const SettingLookup& l) { return l.name == s.name; });
    if (!read) out.push_back(UnreadSetting{s.name, s.where, Nearest(s.name, res.lookups)});
  }
  return out;
}

std::string UnreadLine(const UnreadSetting& u) {
  std::string line = "setting '" + u.name + "' (" + u.where + ") was not read by the module in this job";
  if (!u.didYouMean.empty()) line += "; did you mean '" + u.didYouMean + "'?";
  return line;
}

std::string MalformedSettingMessage(const JobSpec& spec, const JobResult& res) {
  if (res.malformedSettings.empty()) return "";
  const std::string& name = res.malformedSettings.front();
  const Setting* s = Given(spec.settings, name);
  const std::string where = s && !s->where.empty() ? s->where + ": " : "";
  return where + "setting '" + name + "': value '" + (s ? s->value.text : "") +
         "' is not a number (the module reads it as one: decimal, -decimal or 0x-hex)";
}

int ListSchemeSettings(uint32_t scheme, const std::vector<Setting>& given, std::ostream& out) {
  bool found = false;
  const std::string schemeName = SchemeName(scheme, &found);
  if (!found) throw UsageError("settings: no scheme " + std::to_string(scheme) + " (see 'nandjob schemes')");

  JobSpec spec;
  spec.settings = given;
  SettingPut(spec.settings, kSchemeSetting, std::to_string(scheme), "the command line");
  spec.badGiven = true;  // devices without factory-bad blocks
  spec.quiet = true;
  PreparedJob job = PrepareJob(spec);

  // Each run goes as far as the settings so far allow; a missing mandatory
  // setting gets a stand-in and the next run goes on past it.
  std::vector<SettingLookup> seen;
  std::vector<std::string> required;
  size_t standIn = 0;  // of the last required setting
  JobResult res;
  for (int round = 0; round < kMaxRounds; ++round) {
    res = RunInChild(job);
    for (const SettingLookup& l : res.lookups) {
      auto it =
          std::find_if(seen.begin(), seen.end(), [&](const SettingLookup& k) { return k.name == l.name; });
      if (it == seen.end()) {
        seen.push_back(l);
      } else {
        // Runs may read one setting in different ways, so the flags add up; both set prints as
        // "both".
        it->asNumber = it->asNumber || l.asNumber;
        it->asText = it->asText || l.asText;
      }
    }
    if (!res.malformedSettings.empty()) throw UsageError(MalformedSettingMessage(job.spec, res));
    const std::string missing = MissingSetting(res);
    const bool refused = !res.raises.empty() || !res.internalErrors.empty();
    // With one required setting, refusals move it from 0xFFFFFFFF to "0" and then "1"; a refusal
    // of "1" fails this test (2 + 1 is not below 3) and the loop ends below.
    if (missing.empty() && refused && !required.empty() && standIn + 1 < kStandInCount) {
      // The scheme refused the last stand-in: try the next one.
      SettingPut(job.spec.settings, required.back(), kStandIns[++standIn]);
      continue;
    }
    // Ends when nothing is missing, or when the setting reported missing already has a value and
    // another run would gain nothing.
    if (missing.empty() || Given(job.spec.settings, missing) != nullptr) break;
    required.push_back(missing);
    standIn = 0;
    SettingPut(job.spec.settings, missing, kStandIns[standIn]);
  }

  size_t width = std::string("setting").size();
  for (const SettingLookup& l : seen) width = std::max(width, l.name.size());
  out << "scheme " << scheme << " \"" << schemeName
      << "\" reads these settings (initialisation and power-up on the simulator):\n\n";
  // std::left persists for the rows below, while setw covers one field and has to be repeated.
  out << std::left << "  " << std::setw(static_cast<int>(width) + 2) << "setting" << std::setw(9) << "read as"
      << "value a job would use\n";
  for (const SettingLookup& l : seen) {
    std::string value;
    if (std::find(required.begin(), required.end(), l.name) != required.end()) {
      value = "required: no default (the job stops with 553 without it)";
    } else if (l.name == kSchemeSetting) {
      value = std::to_string(scheme);
    } else if (const Setting* s = Given(given, l.name)) {
      value = s->value.text;
      // A negative decimal also shows the 32-bit number stored for it. The hex text needs 11 of
      // the 16 bytes, terminator included.
      if (s->value.hasNumber && !value.empty() && value[0] == '-') {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", s->value.number);
        value += std::string(" (") + hex + ")";
      }
    } else {
      value = "not set: the module's own default";
    }
    out << "  " << std::setw(static_cast<int>(width) + 2) << l.name << std::setw(9)
        << (l.asText ? (l.asNumber ? "both" : "text") : "number") << value << "\n";
  }
  // These notes describe the last run only, since res is replaced in each round.
  for (const std::string& e : res.internalErrors) out << "\nnote: host: " << e << "\n";
  // A raise the stand-ins do not lift ends the search early.
  if (!res.raises.empty()) {
    const RaiseRecord& r = res.raises.front();
    const std::string msg = r.hasMessage ? r.message.substr(0, r.message.find_last_not_of('\n') + 1) : "";
    out << "\nnote: " << r.phase << " stopped with error " << r.code << (msg.empty() ? "" : ": " + msg)
        << "; settings read after that point are not listed (give the ones above values with --set to go "
           "on)\n";
  }
  return 0;
}

}  // namespace nandjob
