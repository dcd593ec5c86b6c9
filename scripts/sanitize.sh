#!/usr/bin/env bash
# Builds the tree with the sanitizers and runs the tests under them; any sanitizer report fails.
#
#   scripts/sanitize.sh            both stages
#   scripts/sanitize.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite
#   scripts/sanitize.sh tsan       ThreadSanitizer: the serial link, update-run and window tests
#
# Each stage builds into its own folder (build-asan/, build-tsan/), without benchmarks or fuzz
# targets. Extra ctest arguments can be given in VEK_CTEST_ARGS (e.g. "-R Link").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan)

jobs=$(nproc)
read -r -a ctest_extra <<<"${VEK_CTEST_ARGS:-}"

# clang compiles this tree about a third faster than g++ at the same settings. Debug info as line
# tables only: enough for symbolised stacks, far less to compile and link; lld links the large
# instrumented test programs in a fraction of ld's time. clang calls libatomic for std::atomic of
# small structs where g++ inlines the instructions.
export CC=clang CXX=clang++
common_flags="-fno-omit-frame-pointer -gline-tables-only"

# configure_and_build DIR FLAGS EXTRA_LINK_FLAGS EXTRA_LIBS [cmake options...]; builds the targets
# named in the array "targets", or everything when it is empty.
configure_and_build() {
  local dir=$1 flags=$2 link_flags=$3 libs=$4
  shift 4
  # The warning standard is held by the g++ build of the test stage; clang warns about more, and
  # here its warnings are shown but do not stop the sanitizer run (VEK_WERROR=OFF). No compiler
  # launcher: build folders made before VEK_WERROR have one in their cache, a script that is no
  # longer written.
  nice -n 10 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEK_WERROR=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1" \
    -DCMAKE_CXX_FLAGS="$flags $common_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags -fuse-ld=lld $link_flags" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-latomic $libs" \
    -DVEK_BUILD_BENCH=OFF -DVEK_BUILD_FUZZ=OFF "$@" >/dev/null
  local build_args=()
  for t in "${targets[@]}"; do build_args+=(--target "$t"); done
  nice -n 10 cmake --build "$dir" -j "$jobs" "${build_args[@]}"
}

run_asan() {
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
  local targets=()
  configure_and_build build-asan "$flags" "" "" -DVEK_BUILD_GUI=ON
  # A report ends the process with a non-zero exit status, so the test that caused it fails; a
  # leak at exit fails it the same way.
  export ASAN_OPTIONS="halt_on_error=1:exitcode=23:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="exitcode=23"
  (cd build-asan && ctest --output-on-failure -j "$jobs" "${ctest_extra[@]}")
}

run_tsan() {
  local flags="-fsanitize=thread"
  # The programs whose tests run threads: the serial link's reader, the update and maintenance runs,
  # the window.
  local targets=(device_tests update_tests maintenance_tests app_tests)
  # Qt's hand-off of calls to the window's thread, made visible to ThreadSanitizer (see the file).
  local handoff=build-tsan/qt-handoff
  local invoke=_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv
  mkdir -p "$handoff"
  # shellcheck disable=SC2046  # pkg-config's flags are meant to split
  nice -n 10 clang++ -std=c++20 $flags $common_flags -O1 -fPIC -Wall -Wextra -Werror \
    $(pkg-config --cflags Qt6Core) -c scripts/sanitizers/tsan_qt_handoff.cpp -o "$handoff/handoff.o"
  # CMake does not know the programs depend on the archive: a changed archive drops them so that
  # they are linked again.
  if ! cmp -s "$handoff/handoff.o" "$handoff/linked.o"; then
    rm -f "$handoff/libvek_tsan_qt_handoff.a" build-tsan/tests/app_tests
    ar rcs "$handoff/libvek_tsan_qt_handoff.a" "$handoff/handoff.o"
    cp "$handoff/handoff.o" "$handoff/linked.o"
  fi
  configure_and_build build-tsan "$flags" "-Wl,--wrap=$invoke" "$root/$handoff/libvek_tsan_qt_handoff.a" \
    -DVEK_BUILD_GUI=ON
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp"
  # ctest lists the programs not built here as *_NOT_BUILT; the shell smoke tests need vekutil, the
  # catalogue check a program of its own, neither threaded.
  (cd build-tsan && ctest --output-on-failure -j "$jobs" -E '(_NOT_BUILT|_smoke|_check)$' "${ctest_extra[@]}")
}

for stage in "${stages[@]}"; do
  case "$stage" in
  asan) run_asan ;;
  tsan) run_tsan ;;
  *)
    echo "sanitize: unknown stage '$stage' (asan or tsan)" >&2
    exit 2
    ;;
  esac
done
