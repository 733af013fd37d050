#!/usr/bin/env bash
# Sets up, builds and checks the encoder on Debian 12.
#
#   ./build.sh example   install what building needs, build the library and the tool, encode
#                        examples/full.json
#   ./build.sh test      install what building and the tests need, build, run the whole test suite
#   ./build.sh build     install what building and the tests need and build
#   ./build.sh bench     install what building and the tests need, build, run the benchmarks
#                        (extra arguments go to the benchmark program, e.g. --benchmark_filter=full)
#   ./build.sh packages  install what building and packaging need, build with Debian's build flags
#                        in <build>/deb and make the Debian packages (libjdfencoder1,
#                        libjdfencoder-dev, jdfencode, jdfencoder-schema) in <build>/deb/packages
#   ./build.sh ci-deps   install everything that CI (.ci/*) needs
#
# Packages are installed with apt-get when running as root; otherwise the missing ones are
# named and the script stops. The JDF schemas are taken from JDFENC_SCHEMA_ROOT, by default
# ../shared/jdf-schema beside the repository (one folder per version); the tests validate
# against JDFENC_SCHEMA_DIR, by default its 1.5.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${JDFENC_BUILD_DIR:-$here/build}"
# What each step needs, in groups: building the library and the tool; the tests and the
# benchmarks; making the packages; and CI besides (lintian, the fuzzers' clang).
build_packages=(cmake make g++ pkg-config libxerces-c-dev nlohmann-json3-dev libcli11-dev
                libcurl4-openssl-dev libcairo2-dev libpango1.0-dev libxxhash-dev
                libcpp-httplib-dev)
test_packages=(libgtest-dev libbenchmark-dev python3-jsonschema man-db openssl
               fonts-dejavu-core chromium poppler-utils python3-websocket)
package_packages=(dpkg-dev file)
ci_packages=(lintian clang libclang-rt-dev)

# install_missing PACKAGE...: installs those that are missing.
install_missing() {
    local missing=()
    for p in "$@"; do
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

schema_root="${JDFENC_SCHEMA_ROOT:-$here/../shared/jdf-schema}"
schema_dir="${JDFENC_SCHEMA_DIR:-$schema_root/1.5}"

# configure_and_build DIR [CMAKE OPTION...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DJDFENC_SCHEMA_ROOT="$schema_root" -DJDFENC_SCHEMA_DIR="$schema_dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
with_tests=(-DJDFENC_BUILD_TESTS=ON -DJDFENC_BUILD_BENCHMARKS=ON)
without_tests=(-DJDFENC_BUILD_TESTS=OFF -DJDFENC_BUILD_BENCHMARKS=OFF)

# The last line of a run: whether the documents were validated, and against what. The CIP4
# schemas are not part of the repository: where there are none, the line says where to get them.
schema_note() {
    if [ -r "$schema_dir/JDF.xsd" ]; then
        echo "Schema checks: ran against $(cd "$schema_dir" && pwd)"
    else
        echo "Schema checks: SKIPPED, no JDF.xsd in $(realpath -m "$schema_dir"). CIP4 publishes the JDF schemas at" \
            "https://github.com/CIP4/JDF-Schema (one release branch per version): put a folder per" \
            "version (1.5/JDF.xsd, ...) in $(realpath -m "$schema_root") or set JDFENC_SCHEMA_ROOT to such a folder."
    fi
}

case "${1:-}" in
    example)
        install_missing "${build_packages[@]}"
        configure_and_build "$build_dir" "${without_tests[@]}" >&2
        "$build_dir/bin/jdfencode" -o "$build_dir/full.jdf" "$here/examples/full.json"
        tool="$build_dir/bin/jdfencode"
        check="--check"
        [ -r "$schema_dir/JDF.xsd" ] || check="--check --no-schema"
        cat <<EOF
Built the encoder's libraries and the tool $tool.
Encoded examples/full.json into $build_dir/full.jdf. Next:
  $tool $check $build_dir/full.jdf    check it
  $tool --preview full.svg examples/full.json    draw the job
  ./build.sh test    build and run the tests
EOF
        schema_note
        ;;
    test)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        configure_and_build "$build_dir" "${with_tests[@]}"
        status=0
        ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" || status=$?
        schema_note
        exit "$status"
        ;;
    build)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        configure_and_build "$build_dir" "${with_tests[@]}"
        ;;
    bench)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        configure_and_build "$build_dir" "${with_tests[@]}" >&2
        shift
        "$build_dir/bin/jdfencoder_bench" "$@"
        ;;
    packages)
        install_missing "${build_packages[@]}" "${package_packages[@]}"
        configure_and_build "$build_dir/deb" "${without_tests[@]}" -DJDFENC_DEBIAN_BUILD_FLAGS=ON
        rm -rf "$build_dir/deb/packages"
        cpack --config "$build_dir/deb/CPackConfig.cmake" -B "$build_dir/deb/packages" >/dev/null
        ls "$build_dir"/deb/packages/*.deb
        ;;
    ci-deps)
        install_missing "${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}" \
            "${ci_packages[@]}"
        ;;
    *)
        sed -n '2,/^[^#]/{/^#/p}' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
