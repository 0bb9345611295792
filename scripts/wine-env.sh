# Private X display, Wine prefix and Wine server for tests and for running the editor.
# Sourced after common.sh. Nothing here touches another display or the user's own prefix.

WINE_TEMPLATE_VERSION=4   # bump when the seed below (registry, fonts) changes

# Registry seed: legible fonts for all twelve languages (the system's menu font, Tahoma, is
# Carlito, which borrows CJK from Noto through font linking), 96 DPI, no crash dialogs, and the
# names every Windows install has for the keyboard layouts of the interface languages.
wine_registry_seed() {
  cat <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Consolas"="Liberation Mono"
"Segoe UI"="Carlito"
"Segoe UI Semibold"="Carlito"
"Tahoma"="Carlito"
"Segoe UI Symbol"="Noto Sans CJK JP"
"Yu Gothic UI"="Noto Sans CJK JP"
"Meiryo UI"="Noto Sans CJK JP"
"MS UI Gothic"="Noto Sans CJK JP"
"Microsoft YaHei UI"="Noto Sans CJK SC"
"Microsoft YaHei"="Noto Sans CJK SC"
"SimSun"="Noto Sans CJK SC"
"Malgun Gothic"="Noto Sans CJK KR"
"Gulim"="Noto Sans CJK KR"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]
"Carlito"=hex(7):4e,00,6f,00,74,00,6f,00,53,00,61,00,6e,00,73,00,43,00,4a,00,\
  4b,00,2d,00,52,00,65,00,67,00,75,00,6c,00,61,00,72,00,2e,00,74,00,74,00,63,\
  00,2c,00,4e,00,6f,00,74,00,6f,00,20,00,53,00,61,00,6e,00,73,00,20,00,43,00,\
  4a,00,4b,00,20,00,4a,00,50,00,00,00,4e,00,6f,00,74,00,6f,00,53,00,61,00,6e,\
  00,73,00,43,00,4a,00,4b,00,2d,00,52,00,65,00,67,00,75,00,6c,00,61,00,72,00,\
  2e,00,74,00,74,00,63,00,2c,00,4e,00,6f,00,74,00,6f,00,20,00,53,00,61,00,6e,\
  00,73,00,20,00,43,00,4a,00,4b,00,20,00,53,00,43,00,00,00,4e,00,6f,00,74,00,\
  6f,00,53,00,61,00,6e,00,73,00,43,00,4a,00,4b,00,2d,00,52,00,65,00,67,00,75,\
  00,6c,00,61,00,72,00,2e,00,74,00,74,00,63,00,2c,00,4e,00,6f,00,74,00,6f,00,\
  20,00,53,00,61,00,6e,00,73,00,20,00,43,00,4a,00,4b,00,20,00,4b,00,52,00,00,\
  00,00,00

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000060

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]
"LogPixels"=dword:00000060

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
REG
  local id file text
  while IFS='|' read -r id file text; do
    printf '\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\%s]\n' "$id"
    printf '"Layout File"="%s"\n"Layout Text"="%s"\n' "$file" "$text"
  done <<'LAYOUTS'
00000405|KBDCZ.DLL|Czech
00000407|KBDGR.DLL|German
00000409|KBDUS.DLL|US
0000040A|KBDSP.DLL|Spanish
0000040C|KBDFR.DLL|French
00000410|KBDIT.DLL|Italian
00000411|KBDJPN.DLL|Japanese
00000412|KBDKOR.DLL|Korean
00000415|KBDPL1.DLL|Polish (Programmers)
00000416|KBDBR.DLL|Portuguese (Brazil ABNT)
00000419|KBDRU.DLL|Russian
00000804|KBDUS.DLL|Chinese (Simplified) - US Keyboard
00000807|KBDSG.DLL|Swiss German
00000809|KBDUK.DLL|United Kingdom
00000816|KBDPO.DLL|Portuguese
LAYOUTS
}

# Fonts a Windows install has in C:\Windows\Fonts that the prefix lacks: Debian's Wine ships
# Marlett, the font of the caption buttons and other system glyphs, but loads it only from the
# prefix's Fonts folder; without it the buttons read "0 1 r".
wine_seed_fonts() {
  local prefix=$1
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/" \
    || die "Wine's Marlett (package fonts-wine) is missing"
}

# Starts Xvfb on a free display number of its own choosing and exports DISPLAY.
start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -nolisten unix 3>"$fdfile" >/dev/null 2>&1 &
  QC_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || die "Xvfb did not start"
  export DISPLAY=":$(tr -d '\n' < "$fdfile")"
  rm -f "$fdfile"
  start_window_manager
  log "Xvfb on display $DISPLAY, with openbox"
}

# Windows always has a window manager, and Wine behaves like Windows only with one: without
# it, every closed captioned window waits 2 s for a withdrawal nobody confirms, and nothing
# takes the focus by itself. openbox is small and takes no keys (scripts/openbox-rc.xml).
start_window_manager() {
  openbox --sm-disable --config-file "$QC_ROOT/scripts/openbox-rc.xml" >/dev/null 2>&1 &
  QC_WM_PID=$!
  local i
  for i in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$QC_WM_PID" 2>/dev/null || break
    sleep 0.1
  done
  die "openbox did not start on $DISPLAY"
}

stop_xvfb() {
  [ -n "${QC_WM_PID:-}" ] && kill "$QC_WM_PID" 2>/dev/null || true
  QC_WM_PID=
  [ -n "${QC_XVFB_PID:-}" ] && kill "$QC_XVFB_PID" 2>/dev/null || true
  QC_XVFB_PID=
}

# Makes (once, in the cache) a seeded template prefix, then a fresh copy at $1 for this run.
make_wine_prefix() {
  local target=$1
  local template="$QC_CACHE/wine-template-$(wine --version 2>/dev/null | tr -c 'a-zA-Z0-9.\n' '_')-v$WINE_TEMPLATE_VERSION"
  export WINEDEBUG=${QC_WINEDEBUG:--all} WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$template/.ready" ]; then
    log "creating the Wine template prefix (once; about a minute)"
    rm -rf "$template"
    mkdir -p "$template"
    WINEPREFIX=$template wineboot -i >/dev/null 2>&1 || die "wineboot failed"
    wine_registry_seed > "$template/seed.reg"
    WINEPREFIX=$template wine regedit /S 'Z:'"$(echo "$template/seed.reg" | tr / '\\')" >/dev/null 2>&1
    WINEPREFIX=$template wineserver -w
    wine_seed_fonts "$template"
    touch "$template/.ready"
  else
    log "Wine template prefix: reusing $template"
  fi
  rm -rf "$target"
  mkdir -p "$(dirname "$target")"
  cp -a "$template" "$target"
  export WINEPREFIX=$target
}

start_wineserver() {
  wineserver -p
  # Start Wine's own services once, detached from every pipe, so that no test's output
  # stream is held open by them.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

stop_wineserver() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
}
