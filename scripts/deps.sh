# Sourced by the project's scripts: installs the Debian packages the builds
# and tests need when run as root, otherwise names the one command to run.
#   cadenz_install_deps [native|all|bench|cluster]   (default all; all leaves out bench and cluster)
# The native build (the library, the tool, their tests and benchmarks):
CADENZ_PACKAGES="cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libsamplerate0-dev libsqlite3-dev libcairo2-dev
  libcli11-dev espeak-ng sox groff-base
  nlohmann-json3-dev libsmf-dev libfftw3-dev"
# What the LV2 bundle and its tests in real hosts add (jalv on a dummy JACK
# server, its window on Xvfb):
CADENZ_LV2_PACKAGES="lv2-dev liblilv-dev lilv-utils sordi jalv jackd2
  libjack-jackd2-dev x11-utils xvfb xauth imagemagick"
# Fuzzing with clang's libFuzzer and sanitizers, and valgrind memcheck:
CADENZ_CHECK_PACKAGES="clang libclang-rt-14-dev llvm valgrind"
# The whole-command timings of bench/ only (the tool against aubio's beat
# tracker, one file and a batch run by GNU parallel); no test needs them:
CADENZ_BENCH_PACKAGES="sox hyperfine aubio-tools parallel"
# Only tests/batch/cluster.sh: a Slurm controller and node on localhost with
# munge, an sshd of its own, and GNU parallel (rsync for its --transferfile):
CADENZ_CLUSTER_PACKAGES="slurm-wlm munge openssh-server parallel rsync python3"
# What the win32 build and its tests under Wine add:
CADENZ_WIN32_PACKAGES="g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386
  xvfb xauth x11-apps imagemagick"

cadenz_packages_for() {
  case "${1:-all}" in
    native) echo "$CADENZ_PACKAGES" ;;
    bench) echo "$CADENZ_BENCH_PACKAGES" ;;
    cluster) echo "$CADENZ_CLUSTER_PACKAGES" ;;
    *) echo "$CADENZ_PACKAGES $CADENZ_LV2_PACKAGES $CADENZ_CHECK_PACKAGES $CADENZ_WIN32_PACKAGES" ;;
  esac
}

cadenz_missing_packages() {
  local missing="" p
  for p in $(cadenz_packages_for "${1:-all}"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

cadenz_install_deps() {
  local missing i386=""
  missing=$(cadenz_missing_packages "${1:-all}")
  [ -z "$missing" ] && return 0
  # wine32 comes from the i386 architecture.
  case "$missing" in *:i386*) i386=yes ;; esac
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    if [ -n "$i386" ]; then
      dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    fi
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null
  else
    echo "Missing packages. Run once:" >&2
    if [ -n "$i386" ]; then
      echo "  sudo sh -c 'dpkg --add-architecture i386 && apt-get update && apt-get install -y$missing'" >&2
    else
      echo "  sudo sh -c 'apt-get update && apt-get install -y$missing'" >&2
    fi
    return 1
  fi
}
