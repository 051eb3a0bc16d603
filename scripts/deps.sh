# Sourced by the project's scripts: installs the Debian packages the builds
# and tests need when run as root, otherwise names the one command to run.
CADENZ_PACKAGES="cmake make g++ pkg-config googletest libbenchmark-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 xvfb xauth x11-apps imagemagick
  libsndfile1-dev libsamplerate0-dev libsqlite3-dev libcairo2-dev
  libcli11-dev espeak-ng sox aubio-tools hyperfine"
# The LV2 bundle and the hosts that test it (jalv on a dummy JACK server).
CADENZ_PACKAGES="$CADENZ_PACKAGES lv2-dev liblilv-dev lilv-utils sordi jalv jackd2
  libjack-jackd2-dev x11-utils"
# Fuzzing with clang's libFuzzer and sanitizers, and valgrind memcheck.
CADENZ_PACKAGES="$CADENZ_PACKAGES clang libclang-rt-14-dev llvm valgrind"

cadenz_missing_packages() {
  local missing="" p
  for p in $CADENZ_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

cadenz_install_deps() {
  local missing
  missing=$(cadenz_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null
  else
    echo "Missing packages. Run once:" >&2
    echo "  sudo sh -c 'dpkg --add-architecture i386 && apt-get update && apt-get install -y$missing'" >&2
    return 1
  fi
}
