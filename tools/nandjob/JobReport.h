// What the operator sees of a job: the summary on stdout and the JSON
// report.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "tools/nandjob/JobRunner.h"

namespace nandjob {

// ALG_RESULT_E name of a result code ("ALG_RES_OK", ...).
const char* ResultName(int code);
// DEV_OP_E name ("PROGRAM", ...).
const char* DevOpName(uint32_t op);

// Sockets named by at least one failure report.
int FailedSocketCount(const JobResult& res);

nlohmann::json ReportJson(const PreparedJob& job, const JobResult& res);
void PrintSummary(std::ostream& out, const PreparedJob& job, const JobResult& res);
// One line per warning (image data the scheme leaves out), for stderr.
void PrintWarnings(std::ostream& out, const JobResult& res);
// One line per raised error and per host error, for stderr.
void PrintErrors(std::ostream& out, const JobResult& res);

}  // namespace nandjob
