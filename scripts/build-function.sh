# Sourced by the test scripts: configures and builds one build folder with every core.

# build DIR [TARGET...] -- [CMAKE ARGUMENTS...]
build() {
    local dir=$1 targets=()
    shift
    while (($#)) && [ "$1" != "--" ]; do
        targets+=(--target "$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# Build folders compile the same sources: let them share the compiler cache's objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
