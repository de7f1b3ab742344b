#!/usr/bin/env bash
# Prints, for each test that failed in the last ctest run of a build folder, the lines of its
# output that say what failed (the assertions and the figures the test printed), at most 25 a
# test: the run's end shows why without scrolling back through the whole log.
# usage: failure-digest.sh BUILD_DIR
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    / Testing: / { name = $3; n = 0; delete lines; next }
    /^Test (Failed|Passed)\.|^Test time|end time:/ {
        if ($0 ~ /^Test Failed\./ && name != "") {
            print "--- " name
            for (i = 1; i <= n && i <= 25; ++i) print "    " lines[i]
            name = ""
        }
        next
    }
    name != "" && (/: Failure$/ || /Expected|Which is|actual|Value of|  Actual|timed out|Timeout/ \
        || /[0-9] ms|[0-9] s[,:) ]/) { lines[++n] = $0 }
' "$log"
