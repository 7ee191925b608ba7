# Stands in for the end-to-end suite when the test build found no e2e build to drive.
message(FATAL_ERROR "No e2e build in ${E2E_DIR}: build the e2e preset (scripts/test.sh builds it first)")
