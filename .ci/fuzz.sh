#!/usr/bin/env bash
# Fuzzes every target of tests/fuzz for a short fixed time, each on a fresh copy of its seed
# corpus (the corpus in the repository never grows here), with AddressSanitizer and
# UndefinedBehaviorSanitizer, and fails on any finding: a crash, a failed check, a leak, an
# allocation above the memory limit or an input that hangs. Needs clang++ with libFuzzer;
# without them it says so and skips.
#
#   .ci/fuzz.sh                          every target for 60 seconds
#   ZEM10K_FUZZ_SECONDS=300 .ci/fuzz.sh  longer
#   ZEM10K_FUZZ_BUILD_DIR=build/x        another build directory (default build/fuzz)
#
# Findings are kept in <build directory>/findings/<target>/; replay one with
#   <build directory>/zem10k_fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${ZEM10K_FUZZ_SECONDS:-60}
build=${ZEM10K_FUZZ_BUILD_DIR:-build/fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ not found, skipping the fuzz targets"
    exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
    echo "fuzz: clang++ cannot link libFuzzer with the sanitizers here, skipping the fuzz targets"
    exit 0
fi

targets=()
for corpus in tests/fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
done

echo "== fuzz build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON -DZEM10K_FUZZ=ON -DZEM10K_SANITIZE=ON >/dev/null
cmake --build "$build" --target "${targets[@]/#/zem10k_fuzz_}"

# The targets write their files below TMPDIR and sync the rewritten database: a memory file
# system keeps that fast.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
# A smaller quarantine keeps the resident size far enough below the limit that only real
# growth reaches it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rm -rf "$build/findings"
failed=()
for target in "${targets[@]}"; do
    work=$(mktemp -d)
    mkdir "$work/corpus" "$work/artifacts" "$work/cwd"
    cp -R "tests/fuzz/corpus/$target/." "$work/corpus/"
    echo "== fuzzing $target for $seconds s"
    status=0
    # An empty working directory: the whole run also looks for colour files there.
    (cd "$work/cwd" && "$build/zem10k_fuzz_$target" -max_total_time="$seconds" \
        -malloc_limit_mb=64 -rss_limit_mb=512 -timeout=20 -close_fd_mask=1 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus") \
        >"$work/log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
        echo "fuzz: $target FOUND A FAULT (status $status); the end of its log:"
        tail -n 60 "$work/log"
        mkdir -p "$build/findings/$target"
        cp -R "$work/artifacts/." "$build/findings/$target/"
        echo "fuzz: inputs kept in $build/findings/$target:"
        ls -l "$build/findings/$target"
        failed+=("$target")
    fi
    rm -rf "$work"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in: ${failed[*]}"
    exit 1
fi
echo "fuzz: ${#targets[@]} targets, $seconds s each, no finding"
