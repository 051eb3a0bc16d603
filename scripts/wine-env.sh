# Sourced: starts a headless X server, the Wine server and the Wine services
# for a win32 build tree, so that CTest never waits on Wine's own processes.
# Usage: cadenz_wine_start BUILD_DIR; ...; cadenz_wine_stop
cadenz_wine_start() {
  local build
  build=$(cd "$1" && pwd)
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  # Xvfb picks a free display itself and names it on the descriptor given,
  # so that several runs on one machine never race for a number.
  local fifo n=""
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 3>"$fifo" &
  CADENZ_XVFB_PID=$!
  # Wait for the display's number, however busy the machine; fail with the
  # reason rather than let every test fail on a missing display.
  read -r -t 300 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ] || ! kill -0 "$CADENZ_XVFB_PID" 2>/dev/null; then
    echo "Xvfb did not open a display within 300 s" >&2
    return 1
  fi
  export DISPLAY=":$n"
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
