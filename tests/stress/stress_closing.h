#pragma once
// The closing round of the stress run.
#include <string>

#include "tests/stress/stress_driver.h"
#include "tests/support/dialog_answerer.h"

namespace stress {

// Scans whose rows a run compares whole with the model's files, at the least; the closing
// round makes up what the steps did not reach.
constexpr uint64_t WHOLE_SCANS_LEAST = 20;

// Lets the work under way end, then finishes one of each kind of work with nothing
// failing and the index still, and checks each: a build of D: and E: completes, a scan
// finds rows, WHOLE_SCANS_LEAST scans in all were compared whole, a search past the 500,000-result cap stops there unless a step did one, a
// search installs every file it finds, marking adds to-do items. A program in which
// none of them gets anywhere fails here, whatever the random steps met. Returns the
// first problem, or "".
std::string closingRound(Driver& driver, DialogAnswerer& dialogs);

}  // namespace stress
