#!/usr/bin/env bash
# Runs the zem10k benchmark against a build directory that holds zem10k and zem10k_generate:
#   bench/run.sh BUILD_DIR [--smoke] [--shapes 1,2,3,4] [--rounds N] [--scratch DIR] ...
# See bench/README.md; `bench/run.sh BUILD_DIR --help` lists every option.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: bench/run.sh BUILD_DIR [options]" >&2
    exit 2
fi
exec python3 "$(dirname "$0")/zem10k_bench.py" "$@"
