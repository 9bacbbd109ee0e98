#include "base/win32/run_requests.h"

#include "base/win32/run_state.h"

namespace {

RunRequests requests = {};

}  // namespace

const RunRequests& run_requests() { return requests; }

void set_run_requests(const RunRequests& given) { requests = given; }

bool quiet_run() { return requests.quiet; }

bool asks_no_questions() { return requests.quiet || run_settings.silent_install != 0; }
