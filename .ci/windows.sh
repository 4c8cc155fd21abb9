#!/usr/bin/env bash
# The Windows build: cross-builds zem10k.exe with MinGW-w64 (preset windows), runs the whole
# test suite on it under Wine, and makes the Windows archive. Installs the cross compiler,
# Wine and the GoogleTest source when they are missing. Any failure fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || missing+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi

# The Wine prefix that the toolchain file gives the build; its wineserver is stopped at the end.
winePrefix="$PWD/build/windows/wine-prefix"
stopWine() {
    WINEPREFIX="$winePrefix" wineserver -k 2>/dev/null || true
}
trap stopWine EXIT

echo "== Windows build (MinGW-w64), tests under Wine"
cmake --preset windows
cmake --build --preset windows
ctest --preset windows

echo "== Windows archive"
rm -f build/packages/zem10k-*-win64.zip
cpack --config build/windows/CPackConfig.cmake -G ZIP -B build/packages
archive=$(ls build/packages/zem10k-*-win64.zip)
contents=$(cmake -E tar tf "$archive" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
echo "$archive: $contents"
if [ "$contents" != "LICENSE README.md zem10k.exe " ]; then
    echo "unexpected contents of $archive" >&2
    exit 1
fi
