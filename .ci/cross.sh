#!/usr/bin/env bash
# The Linux builds for the other processors that players have: 64-bit ARM (aarch64), 32-bit
# ARM (armhf, and the ARMv5TE code of the 32-bit ARM .tar.gz) and big-endian IBM Z (s390x),
# cross-built with Debian's compilers, run under qemu-user. Installs the cross compilers,
# qemu-user and the GoogleTest source when they are missing. Any failure fails the script.
#
#   bash .ci/cross.sh TARGET [--except PATTERN | --no-tests] [--bench-smoke]
#       TARGET is aarch64, armhf or s390x: the target's test suite under qemu-user (whole,
#       without the tests that the ctest -E pattern PATTERN names, or with --no-tests neither
#       built nor run), its .deb (the TARGET-release preset) and .tar.gz
#       (statically linked: aarch64-static, arm-static for armhf, s390x-static) in
#       build/packages, checked and linted, and the demo run by the packaged programs under
#       qemu-user with the bytes of the x86-64 build (build/release, made when missing); for
#       armhf also under `qemu-arm -cpu arm1176`, the ARMv6 of the first Raspberry Pi.
#       --bench-smoke runs the benchmark's smoke run on the .deb's build, under the emulator.
#   bash .ci/cross.sh reproducible TARGET...
#       builds each target's packages once more in fresh build directories elsewhere and
#       checks that they are the bytes of the packages that the first form left in
#       build/packages.
set -euo pipefail
cd "$(dirname "$0")/.."

# Built as for a release (as .ci/run does): the packages' times are the commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
fi
export TZ=UTC
umask 022

# The target's presets, compilers, emulator and package names.
targetFacts() {
    case "$1" in
    aarch64)
        triplets="aarch64-linux-gnu" staticPreset=aarch64-static debArch=arm64
        packageSystem=Linux-aarch64 qemu=qemu-aarch64 ;;
    armhf)
        triplets="arm-linux-gnueabihf arm-linux-gnueabi" staticPreset=arm-static debArch=armhf
        packageSystem=Linux-arm qemu=qemu-arm ;;
    s390x)
        triplets="s390x-linux-gnu" staticPreset=s390x-static debArch=s390x
        packageSystem=Linux-s390x qemu=qemu-s390x ;;
    *)
        echo "unknown target $1: aarch64, armhf or s390x" >&2
        exit 2 ;;
    esac
}

installMissing() {
    local missing=() triplet
    command -v cmake >/dev/null || missing+=(cmake)
    command -v ninja >/dev/null || missing+=(ninja-build)
    for triplet in "$@"; do
        command -v "$triplet-g++" >/dev/null || missing+=("g++-$triplet")
    done
    command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
    command -v lintian >/dev/null || missing+=(lintian)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq "${missing[@]}"
    fi
}

version() {
    sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"
}

# buildPackages TARGET SOURCE_BUILD_ROOT OUT: configures and builds the .deb's and the
# .tar.gz's presets below SOURCE_BUILD_ROOT (the presets' own directories when it is "build")
# and leaves both packages in OUT.
buildPackages() {
    local target=$1 root=$2 out=$3
    targetFacts "$target"
    local release=$root/$target-release static=$root/$staticPreset
    cmake --preset "$target-release" -B "$release" >/dev/null
    cmake --build "$release"
    cmake --preset "$staticPreset" -B "$static" >/dev/null
    cmake --build "$static"
    cpack --config "$release/CPackConfig.cmake" -G DEB -B "$out/cpack-$target" >/dev/null
    cpack --config "$static/CPackConfig.cmake" -G TGZ -B "$out/cpack-$target" >/dev/null
    local v
    v=$(version "$release")
    mv "$out/cpack-$target/zem10k_${v}_$debArch.deb" "$out/cpack-$target/zem10k-$v-$packageSystem.tar.gz" "$out/"
    rm -rf "$out/cpack-$target"
}

# demoRun OUT COMMAND...: runs COMMAND 3 on a fresh copy of the demo in OUT/demo-run, its
# standard output into OUT/output.
demoRun() {
    local out=$1
    shift
    rm -rf "$out"
    mkdir -p "$out/demo-run"
    cp demo/zem3.db demo/util3.dat demo/zem.ini demo/zemclr3.ini "$out/demo-run/"
    (cd "$out" && "$@" 3 demo-run >output)
}

sameAsX86() {
    local name=$1 out=$2
    if cmp "$out/output" build/cross-check/x86-64/output &&
        cmp "$out/demo-run/zem3.db" build/cross-check/x86-64/demo-run/zem3.db; then
        echo "the demo's output and database of $name: the x86-64 bytes"
    else
        echo "the demo's output or database of $name differs from x86-64's" >&2
        exit 1
    fi
}

if [ "${1:-}" = reproducible ]; then
    shift
    for target in "$@"; do
        targetFacts "$target"
        installMissing $triplets
        echo "== reproducible: $target's packages built once more, in fresh build directories"
        rm -rf build/repro-cross
        mkdir -p build/repro-cross/packages
        buildPackages "$target" build/repro-cross build/repro-cross/packages >/dev/null
        v=$(version build/repro-cross/$target-release)
        for file in "zem10k_${v}_$debArch.deb" "zem10k-$v-$packageSystem.tar.gz"; do
            cmp "build/packages/$file" "build/repro-cross/packages/$file"
            echo "same bytes: $file"
        done
    done
    rm -rf build/repro-cross
    exit 0
fi

target=${1:?usage: bash .ci/cross.sh TARGET [--except PATTERN | --no-tests] [--bench-smoke]}
shift
except=
tests=yes
benchSmoke=no
while [ $# -gt 0 ]; do
    case "$1" in
    --except) except=$2; shift 2 ;;
    --no-tests) tests=no; shift ;;
    --bench-smoke) benchSmoke=yes; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
targetFacts "$target"
installMissing $triplets

if [ "$tests" = yes ]; then
    echo "== $target: cross-built, tests under $qemu${except:+, all but $except}"
    cmake --preset "$target"
    cmake --build --preset "$target"
    if [ -z "$except" ]; then
        ctest --preset "$target"
    else
        ctest --preset "$target" -E "$except"
    fi
fi

echo "== $target: the .deb ($debArch) and the statically linked .tar.gz, linted"
mkdir -p build/packages
buildPackages "$target" build build/packages
v=$(version "build/$target-release")
deb=build/packages/zem10k_${v}_$debArch.deb
archive=build/packages/zem10k-$v-$packageSystem.tar.gz
dpkg-deb --info "$deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$debArch" ] ||
    { echo "$deb is not of the architecture $debArch" >&2; exit 1; }
lintian --fail-on error,warning "$deb"
contents=$(cmake -E tar tf "$archive" | sed 's|^[^/]*/||' | grep -v '/$' | sort | tr '\n' ' ')
echo "$archive: $contents"
if [ "$contents" != "bin/zem10k share/doc/zem10k/LICENSE share/doc/zem10k/README.md share/man/man1/zem10k.1.gz " ]; then
    echo "unexpected contents of $archive" >&2
    exit 1
fi

echo "== $target: the demo run by the packaged programs under $qemu, against the x86-64 build"
if [ ! -x build/release/zem10k ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release
fi
check=build/cross-check
demoRun "$check/x86-64" "$PWD/build/release/zem10k"
unpacked=$check/$target-packages
rm -rf "$unpacked"
mkdir -p "$unpacked/deb" "$unpacked/tgz"
dpkg-deb -x "$deb" "$unpacked/deb"
tar -xzf "$archive" -C "$unpacked/tgz"
debProgram=$PWD/$unpacked/deb/usr/bin/zem10k
tgzProgram=$PWD/$unpacked/tgz/zem10k-$v-$packageSystem/bin/zem10k
file -b "$tgzProgram" | grep -q "statically linked" ||
    { echo "the .tar.gz's zem10k is not statically linked: $(file -b "$tgzProgram")" >&2; exit 1; }
sysroot=/usr/${triplets%% *}
demoRun "$check/$target-deb" "$qemu" -L "$sysroot" "$debProgram"
sameAsX86 "the .deb's zem10k" "$check/$target-deb"
# Statically linked: no sysroot, so no library of the build machine's cross compilers is used.
demoRun "$check/$target-tgz" "$qemu" "$tgzProgram"
sameAsX86 "the .tar.gz's zem10k" "$check/$target-tgz"
if [ "$target" = armhf ]; then
    # The first Raspberry Pi and the Pi Zero: ARMv6 with hardware floating point.
    demoRun "$check/$target-tgz-arm1176" qemu-arm -cpu arm1176 "$tgzProgram"
    sameAsX86 "the .tar.gz's zem10k on an ARM1176 (ARMv6)" "$check/$target-tgz-arm1176"
fi
cat "$check/$target-tgz/output"
if [ "$benchSmoke" = yes ]; then
    echo "== $target: the benchmark's smoke run under $qemu (its times are the emulator's)"
    cmake --build "build/$target-release" --target bench_smoke
fi
