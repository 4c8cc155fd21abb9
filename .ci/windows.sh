#!/usr/bin/env bash
# The Windows build: cross-builds zem10k.exe with MinGW-w64 (preset windows), runs the whole
# test suite on it under Wine, and makes the Windows archive, checking its layout and the
# version resource of zem10k.exe. Installs the cross compiler, Wine and the GoogleTest source
# when they are missing. Any failure fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

# The archive is built as for a release (as .ci/run does): its times are the commit's, in UTC.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi
export TZ=UTC
umask 022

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
# Under load Wine fails now and then to start a program at all. A test program that it did not
# start printed nothing of GoogleTest's, not even the "[ RUN      ]" line that begins every
# test: ctest's log (Testing/Temporary/LastTest.log) holds the output of each failed test, and
# only a test whose output has no such line is run once more. A test that began and failed
# fails the suite at once, and so does one that fails to start twice.
if ! ctest --preset windows; then
    logs=build/windows/Testing/Temporary
    cp "$logs/LastTest.log" "$logs/FirstRun.log"
    notStarted=()
    began=0
    while IFS=: read -r number name; do
        # The output of test <number>, from its "<number>/<total> Testing: <name>" line to the
        # end of its output.
        if awk -v header="^$number/[0-9]+ Testing: " -v name="$name" '
            $0 ~ header && substr($0, length($0) - length(name) + 1) == name { inside = 1 }
            inside && $0 == "<end of output>" { exit }
            inside { print }' "$logs/FirstRun.log" | grep -qF '[ RUN      ]'; then
            echo "failed after it began: $name" >&2
            began=1
        else
            echo "not started by Wine, run once more: $name"
            notStarted+=("$number")
        fi
    done <"$logs/LastTestsFailed.log"
    [ "$began" = 0 ] || exit 1
    for number in "${notStarted[@]}"; do
        ctest --preset windows -I "$number,$number"
    done
fi

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/windows/CPackConfig.cmake)

echo "== Windows archive: zem10k.exe, README.md and LICENSE at its top, no manual page"
rm -f build/packages/zem10k-*-win64.zip
cpack --config build/windows/CPackConfig.cmake -G ZIP -B build/packages
archive=build/packages/zem10k-$version-win64.zip
contents=$(cmake -E tar tf "$archive" | sed 's|^[^/]*/||' | grep -v '/$' | sort | tr '\n' ' ')
echo "$archive: $contents"
if [ "$contents" != "LICENSE README.md zem10k.exe " ]; then
    echo "unexpected contents of $archive" >&2
    exit 1
fi

echo "== the version resource of zem10k.exe, built and packaged: version $version"
unpacked=build/packages/win64-check
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "../${archive##*/}")
for exe in build/windows/zem10k.exe "$unpacked"/zem10k-"$version"-win64/zem10k.exe; do
    resource=$(x86_64-w64-mingw32-strings -el "$exe" | grep -A1 -x -E 'FileVersion|ProductVersion' | tr '\n' ' ')
    echo "$exe: $resource"
    if [ "$resource" != "FileVersion $version -- ProductVersion $version " ]; then
        echo "$exe does not carry the version $version" >&2
        exit 1
    fi
done
