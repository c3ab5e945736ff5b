# Sourced by the table benchmarks: builds the converting program and goes
# into a scratch folder (bench/setup.sh). Sets root, bench, work.
. "$(dirname "$0")/setup.sh"
build_targets build RelWithDebInfo tbl_convert_bench
bench="$build/bench/tbl_convert_bench"
enter_work
