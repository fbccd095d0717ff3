#!/usr/bin/env bash
# Builds the programs and tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs every test on SQLite and on a throwaway PostgreSQL server. A use of freed
# memory, an overflow or undefined behaviour ends the test that met it with a report.
set -euo pipefail
cd "$(dirname "$0")/.."
export ORVANE_BUILD_DIR=${ORVANE_ASAN_BUILD_DIR:-build-asan}
export ORVANE_CMAKE_OPTIONS="-DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCHMARKS=OFF"
export ORVANE_SKIP_FUZZ=1
export ORVANE_TEST_TIMEOUT=1800
# Leaks are not checked: Qt, fontconfig and the database drivers keep caches for the whole
# run, which LeakSanitizer reports as leaks at exit.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec ./test.sh
