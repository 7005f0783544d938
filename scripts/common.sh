# Shared by the run and test commands: install what is missing, then build.
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TELVORAN_BUILD_DIR:-$TOP/build}
# Parallel jobs for building and testing; a shared machine sets fewer than its processors.
JOBS=${TELVORAN_JOBS:-$(nproc)}
# Tests at once: most of a test's time is a wait for a peer or a timer, so CI runs more tests
# than it has processors.
TEST_JOBS=${TELVORAN_TEST_JOBS:-$JOBS}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
    local wanted missing=()
    wanted=$(grep -v '^#' "$TOP/scripts/packages.txt" | grep -v '^$')
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# TELVORAN_BUILD_OPTIONS: more CMake options for the build (CI adds the benchmarks).
build() {
    # shellcheck disable=SC2086
    cmake -S "$TOP" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ${TELVORAN_BUILD_OPTIONS:-} >/dev/null
    cmake --build "$BUILD" -j "$JOBS"
}
