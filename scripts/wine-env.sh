# Sourced: starts a headless X server, the Wine server and the Wine services
# for a win32 build tree, so that CTest never waits on Wine's own processes.
# Usage: cadenz_wine_start BUILD_DIR; ...; cadenz_wine_stop
cadenz_wine_start() {
  local build
  build=$(cd "$1" && pwd)
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  CADENZ_XVFB_PID=$!
  export DISPLAY=":$n"
  # Wait for the display's socket, however busy the machine; fail with
  # the reason rather than let every test fail on a missing display.
  local until=$(( $(date +%s) + 300 ))
  until [ -e "/tmp/.X11-unix/X$n" ]; do
    if [ "$(date +%s)" -ge "$until" ] || ! kill -0 "$CADENZ_XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not open display :$n" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
    # No window manager here: let Wine draw its own frames, and keep
    # crash reports to one line.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}

cadenz_wine_stop() {
  wineserver -k 2>/dev/null || true
  [ -n "${CADENZ_XVFB_PID:-}" ] && kill "$CADENZ_XVFB_PID" 2>/dev/null || true
  CADENZ_XVFB_PID=
}
