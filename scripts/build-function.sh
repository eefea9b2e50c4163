# Sourced by the test scripts: builds a build folder with every core, and times the test command's stages.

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

# stage NAME: starts a stage of the test command, after saying how long the one before it took.
stage() {
    [ -z "${stage_name:-}" ] || echo "$stage_name stage: $((SECONDS - stage_start)) s"
    stage_name=$1
    stage_start=$SECONDS
    [ -z "$1" ] || echo "== $1"
}

# Build folders compile the same sources: let them share the compiler cache's objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
