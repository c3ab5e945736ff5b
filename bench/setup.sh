# Sourced by the benchmarks, for what they all do first. Sets root, the
# project's folder, and gives:
#   needs TOOL...     ends the script (status 2) unless every TOOL is found,
#                     naming the Debian packages in $packages when set
#   build_targets DIR TYPE TARGET...
#                     configures the build folder (BUILD_DIR, else DIR; a
#                     relative one is in the project) as build type TYPE and
#                     builds the TARGETs; sets build to the folder
#   enter_work        goes into the work folder and sets work: BENCH_DIR,
#                     kept after the run, else a new temporary folder that
#                     goes away when the script ends
#   start_mendbin TOOL...
#                     needs the TOOLs and cmake, builds mendbin in build/
#                     (RelWithDebInfo), sets mendbin to it, and enter_work
root=$(cd "$(dirname "$0")/.." && pwd)

needs() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || {
      echo "$(basename "$0" .sh): needs $tool${packages:+ (Debian: apt-get install $packages)}" >&2
      exit 2
    }
  done
}

build_targets() {
  build=${BUILD_DIR:-$1}
  [[ $build == /* ]] || build=$root/$build
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="$2" >/dev/null
  shift 2
  cmake --build "$build" --target "$@" -j2 >/dev/null
}

enter_work() {
  work=${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$0" .sh).XXXXXX")}
  mkdir -p "$work"
  trap '[[ -n "${BENCH_DIR:-}" ]] || rm -rf "$work"' EXIT
  cd "$work"
}

start_mendbin() {
  needs "$@" cmake
  build_targets build RelWithDebInfo mendbin
  mendbin=$build/mendbin/mendbin
  enter_work
}
