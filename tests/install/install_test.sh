#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks it as a Linux desktop and a player would:
# the FHS tree, the desktop entry and metainfo through their validators, the icons' sizes, the man
# page, and the installed game running headless from anywhere, moved, without its data and with
# TARVOK_DATA_ROOT.    install_test.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 app_id=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(tail -n 3 "$work/install.log")"

for f in bin/tarvok "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" share/man/man6/tarvok.6 \
  share/tarvok/content/build.json share/tarvok/content/input_map.json share/tarvok/generated/art/hero.png \
  share/doc/tarvok/input-script.md; do
  [ -f "$prefix/$f" ] || fail "the install has no $f"
done
[ -x "$prefix/bin/tarvok" ] || fail "bin/tarvok is not executable"

# Icons: PNGs of their folder's size (width and height are big-endian at bytes 16 and 20).
for size in 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  read -r -a b < <(od -An -tu1 -j16 -N8 "$icon")
  w=$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3])) h=$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" ||
  fail "appstreamcli refused the metainfo: $(cat "$work/appstream.log")"
newest=$(grep -o '<release version="[^"]*"' "$prefix/share/metainfo/$app_id.metainfo.xml" | head -n 1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, the game is $version: add its release notes"
grep -q '<screenshot' "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo shows no screenshot"

man="$prefix/share/man/man6/tarvok.6"
grep -q '^\.TH TARVOK "6"' "$man" || fail "the man page has no TARVOK(6) title"
for flag in headless scene-file frames dump data-dir screenshot version; do
  # roff writes each dash as \-
  grep -qF -- "$(printf '%s' "--$flag" | sed 's/-/\\-/g')" "$man" || fail "the man page does not document --$flag"
done

# The installed game, run from an unrelated folder with a bare environment.
run() {
  env -i HOME="$work/home" PATH=/usr/bin:/bin ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@" --headless --frames 5 --dump "$work/dump.json" \
    --data-dir "$work/data" </dev/null >"$work/out" 2>"$work/err"
}
cd "$work"
rm -f dump.json
run "$prefix/bin/tarvok" || fail "the installed game failed: $(cat err)"
grep -q '"frame":5' dump.json && grep -q '"hash":"' dump.json || fail "the installed game wrote no dump of frame 5"

# Moved to another prefix, it finds its data there.
mv "$prefix" "$work/moved"
rm -f dump.json
run "$work/moved/bin/tarvok" || fail "the game moved to another prefix failed: $(cat err)"
[ -f dump.json ] || fail "the moved game wrote no dump"

# Its data comes from the prefix, never from the source tree: without it the game says where it looked.
mv "$work/moved/share/tarvok" "$work/data-elsewhere"
if run "$work/moved/bin/tarvok"; then fail "the game ran without its installed data"; fi
grep -q "$work/moved/share/tarvok/content" err || fail "the game without its data did not say where it looked: $(cat err)"

# TARVOK_DATA_ROOT names data kept elsewhere.
rm -f dump.json
run env TARVOK_DATA_ROOT="$work/data-elsewhere" "$work/moved/bin/tarvok" || fail "TARVOK_DATA_ROOT was not followed: $(cat err)"
[ -f dump.json ] || fail "the game with TARVOK_DATA_ROOT wrote no dump"
echo "install test: 1 passed, 0 failed"
