#!/usr/bin/env bash
# Sets up, builds and checks the encoder on Debian 12.
#
#   ./build.sh example   install what is missing, build, encode examples/full.json
#   ./build.sh test      install what is missing, build, run the whole test suite
#   ./build.sh build     install what is missing and build
#   ./build.sh bench     install what is missing, build, run the benchmarks (extra arguments
#                        go to the benchmark program, e.g. --benchmark_filter=full)
#   ./build.sh packages  install what is missing, build, make the Debian packages
#                        (libjdfencoder1, libjdfencoder-dev, jdfencode) in <build>/packages
#
# Packages are installed with apt-get when running as root; otherwise the missing ones are
# named and the script stops. The JDF schema that tests validate against is taken from
# JDFENC_SCHEMA_DIR, by default ../shared/jdf-schema/1.5 beside the repository.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${JDFENC_BUILD_DIR:-$here/build}"
packages=(cmake make g++ pkg-config libxerces-c-dev nlohmann-json3-dev libcli11-dev libgtest-dev
          libbenchmark-dev python3-jsonschema clang libclang-rt-dev man-db dpkg-dev file lintian
          libcurl4-openssl-dev openssl
          libcairo2-dev libpango1.0-dev fonts-dejavu-core chromium poppler-utils)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them (as root): apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

schema_dir="${JDFENC_SCHEMA_DIR:-$here/../shared/jdf-schema/1.5}"

configure_and_build() {
    cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DJDFENC_SCHEMA_DIR="$schema_dir" >/dev/null
    cmake --build "$build_dir" -j "$(nproc)"
}

# The last line of a test run: whether the documents were validated, and against what.
schema_note() {
    if [ -r "$schema_dir/JDF.xsd" ]; then
        echo "Schema checks: ran against $(cd "$schema_dir" && pwd)"
    else
        echo "Schema checks: SKIPPED, no JDF.xsd in $schema_dir (set JDFENC_SCHEMA_DIR)"
    fi
}

case "${1:-}" in
    example)
        install_missing
        configure_and_build >&2
        "$build_dir/bin/jdfencode" "$here/examples/full.json"
        ;;
    test)
        install_missing
        configure_and_build
        status=0
        ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" || status=$?
        schema_note
        exit "$status"
        ;;
    build)
        install_missing
        configure_and_build
        ;;
    bench)
        install_missing
        configure_and_build >&2
        shift
        "$build_dir/bin/jdfencoder_bench" "$@"
        ;;
    packages)
        install_missing
        configure_and_build
        rm -rf "$build_dir/packages"
        cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/packages" >/dev/null
        ls "$build_dir"/packages/*.deb
        ;;
    *)
        sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
