#pragma once
// What the stress driver knows of the work it set going, and the checks that judge the
// shared state and the rows on show against it after every step and around the messages
// that install results.
#include <windows.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "index/index_store.h"
#include "tests/stress/stress_model.h"
#include "tests/support/dialog_answerer.h"

namespace stress {

// The allocation failures the driver arms, followed until they have come: a pass that
// ran while one was pending may have been cut short by it.
struct FailureWatch {
  uint64_t armed = 0;    // failures armed so far
  bool pending = false;  // the last one has not come yet
  long failingCall = 0;  // memCallCount() once it has
};
// Where the failures stood at a moment.
struct FailureMark {
  uint64_t armed;
  bool pending;
};

FailureMark markOf(FailureWatch& watch);

// What the driver knew when a query was made: what the user asked for, and whether the
// index could change or an allocation fail before its results came.
struct QueryMoment {
  ExpectedQuery query;
  const IndexStore* store = nullptr;
  bool storeFilling = false;  // a first build was writing into the active store
  HANDLE builder = nullptr;   // the latest builder thread
  uint64_t buildsEnded = 0;
  uint64_t storeEdits = 0;
  FailureMark failures{};
};

// What the driver knows of the work it set going; the rows on show are judged against it.
struct Tracker {
  UserInput input;
  FailureWatch failures;
  FailureMark markBefore{};  // the failures as the event being handled began
  std::map<int32_t, QueryMoment> queries;  // every query the window made, by generation
  int32_t installedGeneration = 0;         // the query whose results were installed last
  StartedScan scan;
  // Whether nothing has moved under the last scan since it started: no build, the same
  // index, no files put into it by hand, no allocation failure that could come, no stop
  // and no clear. Its rows are then exactly what the model expects.
  bool scanStill = false;
  LONG scanIndexGeneration = 0;
  uint64_t scanBuildsStarted = 0, scanStoreEdits = 0;
  FailureMark scanFailures{};
  const std::vector<DiskFile>* disk = nullptr;  // the files of D: and E:, in walk order
  uint64_t storeEdits = 0;  // times the driver put files into the active store by hand
  bool capReached = false;  // a search has found more files than a pass takes
  uint64_t todoListedBefore = 0;  // to-do rows at the last check: the items after them are new
  std::string violation;  // the first broken promise seen while a message was handled
  uint64_t checkerHolds = 0;  // holds of indexLock by the checks' own row fetches
  HANDLE builder = nullptr;   // the latest builder thread seen
  LONG firstIndexGeneration = 0;
  LONG buildsCompleted = 0;  // as the run ends: how far indexGeneration moved
  uint64_t buildsStarted = 0, buildsEnded = 0;
  uint64_t scansDone = 0, scansWithRows = 0, resultsInstalled = 0, resultsDropped = 0;
  uint64_t wholeResultSets = 0;  // installed sets compared with every file their query finds
  uint64_t newTodoItems = 0;     // new to-do items seen with their empty box
  uint64_t wholeScans = 0;       // scans whose rows were compared with the model's files
  uint64_t removalsChecked = 0;  // removals whose rows left were compared with those chosen
  uint64_t mostResults = 0, mostScanRows = 0, mostTodoRows = 0;  // the largest lists checked
};

// Keeps the first broken promise seen.
void noteViolation(Tracker& tracker, const std::string& text);

// A builder starts only on this thread, one at most per message or step, and each one
// takes the place of the last in indexThread.
void noteBuilder(Tracker& tracker);
// The generation of the query the window made last, with what the user had asked for
// then. Only the generation is taken from the window: the query is the driver's own.
void noteQuery(Tracker& tracker);

// Every promise that can be read off the shared state at this moment; "" when all hold.
std::string checkState(Tracker& tracker);
// The same after a step, with what was seen while its messages were handled: a broken
// promise, the window gone, a dialog box (no step opens one).
std::string checkInvariants(Tracker& tracker, DialogAnswerer& dialogs);
// Handles one message of the window's queue, checking what it installs.
void dispatchTracked(MSG& message, Tracker& tracker);

HWND control(int id);
int itemCount(int listId);
// The check box of the drive with this letter, or null.
HWND driveBox(wchar_t letter);

}  // namespace stress
