# shellcheck shell=bash disable=SC2034  # the variables are for the scripts that source this
# Sourced by scripts/test-all.sh and the checks in scripts/checks/: what
# every build of the test command shares.
#   jobs                 parallel build and test jobs: the processors this
#                        process may run on, its affinity (taskset) capped by
#                        a cgroup CPU quota (scripts/lib/processors.sh)
#   cmake_ci_options     options for every CMake configure of a native build:
#                        warnings are errors when CI=true
# Builds repeat from run to run (and the CI root shares its ccache directory,
# CCACHE_DIR, from the machine), so every compiler runs through ccache when it
# is installed. CMake takes CMAKE_<LANG>_COMPILER_LAUNCHER from the
# environment when it first configures a build directory; an explicit value,
# even an empty one, wins.
. "$(dirname "${BASH_SOURCE[0]}")/processors.sh"
jobs=$(processor_count)
cmake_ci_options=()
if [ "${CI:-}" = true ]; then
  cmake_ci_options+=(-DVGADEMO_WERROR=ON)
fi
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
fi
