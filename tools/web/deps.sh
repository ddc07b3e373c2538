#!/usr/bin/env bash
# Builds the libraries of the browser build once, from Debian's source packages, into the cache
# folder (TARVOK_WEB_CACHE, default ~/.cache/tarvok-web): src/ the unpacked sources, build/ their
# build folders, prefix/ the installed libraries and headers, node/ the browser test's driver.
# Each library is rebuilt only when the way it is built here, or the compiler, changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TARVOK_WEB_CACHE:-$HOME/.cache/tarvok-web}
jobs=${TARVOK_WEB_JOBS:-4}
src=$cache/src build=$cache/build prefix=$cache/prefix
mkdir -p "$src" "$build" "$prefix/include" "$prefix/lib"
# Debian's emscripten comes with its system libraries built (a frozen cache, where the compiler
# cannot note that its sanity check passed: skip it, it would run on every call).
export NODE_PATH=/usr/share/nodejs EMCC_SKIP_SANITY_CHECK=1

# Each library is rebuilt when the way it is built here, or the compiler, changes: its stamp
# carries a hash of both.
# sed, not head: head would close the pipe early, and pipefail would take emcc's broken pipe for a
# failure.
compiler=$(emcc --version 2>/dev/null | sed -n 1p)
stamp() { echo "$build/$1.$( (echo "$compiler"; echo "$2") | sha256sum | cut -c1-16).done"; }
built() { [ -f "$(stamp "$1" "$2")" ]; }
finish() { rm -f "$build/$1".*.done; touch "$(stamp "$1" "$2")"; echo "web deps: $1 built"; }

# Debian's source packages come through apt with a source list of our own (bookworm's, and the
# next release's for libunibreak) and its own package lists in the cache: the machine's apt set-up
# is left as it is, and no root is needed.
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1")
apt_ready=
ensure_deb_src() {
  [ -n "$apt_ready" ] && return 0
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  cp "$here/debian-src.sources" "$apt_dir/sources.list.d/tarvok-web-src.sources"
  apt-get "${apt_opts[@]}" update -qq || { echo "web deps: apt-get update of the source lists failed"; exit 1; }
  apt_ready=1
}

# fetch PACKAGE/SUITE DIR: unpacks the package's upstream tarball into $src/DIR.
fetch() {
  local pkg=$1 dir=$2
  [ -d "$src/$dir" ] && return 0
  ensure_deb_src
  # A missing Debian patch set is no matter: only the upstream tarball is used.
  (cd "$src" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg" >/dev/null 2>&1) || true
  local name=${pkg%/*}
  local orig
  orig=$(ls "$src/${name}"_*.orig.tar.* 2>/dev/null | grep -v -- '-[a-z0-9]*\.tar\.' | grep -v '\.asc$' | sed -n 1p)
  [ -n "$orig" ] || { echo "web deps: apt-get source $pkg gave no upstream tarball"; exit 1; }
  tar -xf "$orig" -C "$src"
  [ -d "$src/$dir" ] || { echo "web deps: $orig did not unpack to $dir"; exit 1; }
}

cmake_lib() {  # NAME SOURCEDIR [cmake options...]
  local name=$1 dir=$2; shift 2
  built "$name" "$dir $*" && return 0
  rm -rf "${build:?}/$name"
  emcmake cmake -S "$dir" -B "$build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build/$name.log" 2>&1 ||
    { tail -30 "$build/$name.log"; exit 1; }
  cmake --build "$build/$name" -j "$jobs" >>"$build/$name.log" 2>&1 || { tail -30 "$build/$name.log"; exit 1; }
  cmake --install "$build/$name" >>"$build/$name.log" 2>&1
  finish "$name" "$dir $*"
}

fetch libsdl2/bookworm SDL2-2.26.5
fetch libsdl2-ttf/bookworm SDL2_ttf-2.20.1
fetch libsdl2-image/bookworm SDL2_image-2.6.3
fetch libsdl2-mixer/bookworm SDL2_mixer-2.6.2
fetch freetype/bookworm freetype-2.12.1
fetch box2d/bookworm box2d-2.4.1
fetch fmtlib/bookworm fmtlib-9.1.0+ds1
fetch sqlite3/bookworm sqlite3-3.40.1
fetch libunibreak/trixie libunibreak-libunibreak_6_1

# c_lib NAME "FLAGS" SOURCES...: C sources compiled straight into lib NAME.a, TARVOK_WEB_JOBS at a
# time; objects are named by their path, for the libraries with one file name in several folders.
c_lib() {
  local name=$1 flags=$2; shift 2
  built "$name" "$flags $*" && return 0
  rm -rf "${build:?}/$name" && mkdir -p "$build/$name"
  local f
  for f in "$@"; do printf '%s\n' "$f"; done |
    NAME_DIR=$build/$name FLAGS=$flags xargs -P "$jobs" -I{} sh -c \
      'emcc $FLAGS -c "$1" -o "$NAME_DIR/$(printf "%s" "$1" | tr / _).o"' sh {} >"$build/$name.log" 2>&1 ||
    { tail -30 "$build/$name.log"; exit 1; }
  rm -f "$prefix/lib/lib$name.a"
  emar rcs "$prefix/lib/lib$name.a" "$build/$name/"*.o
  finish "$name" "$flags $*"
}

# Each library builds as a job of its own, all at once; the script waits for every one and fails
# with the first that failed.
pids=()
job() { "$@" & pids+=($!); }
wait_all() {
  local pid failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  pids=()
  [ "$failed" -eq 0 ] || { echo "web deps: a library failed to build (its log is in $build)"; exit 1; }
}

job cmake_lib box2d "$src/box2d-2.4.1" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
job cmake_lib fmt "$src/fmtlib-9.1.0+ds1" -DFMT_TEST=OFF -DFMT_DOC=OFF
job cmake_lib freetype "$src/freetype-2.12.1" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# SQLite: its amalgamation made natively, compiled with emcc.
# One connection per file in the browser: the exclusive locking mode keeps the write-ahead log's
# index in memory instead of a shared-memory file.
sqlite_flags="-O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_LOCKING_MODE=1"
sqlite_lib() {
  built sqlite "$sqlite_flags" && return 0
  rm -rf "$build/sqlite" && mkdir -p "$build/sqlite"
  (cd "$build/sqlite" && "$src/sqlite3-3.40.1/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -20 "$build/sqlite/"*.log; exit 1; }
  emcc $sqlite_flags -c "$build/sqlite/sqlite3.c" -o "$build/sqlite/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  emar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite/sqlite3.o"
  cp "$build/sqlite/sqlite3.h" "$build/sqlite/sqlite3ext.h" "$prefix/include/"
  finish sqlite "$sqlite_flags"
}
job sqlite_lib

# libunibreak: its sources compiled directly.
unibreak_lib() {
  local ub=$src/libunibreak-libunibreak_6_1/src
  cp -p "$ub"/linebreak.h "$ub"/linebreakdef.h "$ub"/wordbreak.h "$ub"/graphemebreak.h "$ub"/unibreakbase.h \
    "$ub"/unibreakdef.h "$prefix/include/"
  local sources=() c
  for c in "$ub"/*.c; do
    case $(basename "$c") in filter_dup.c | *test*) continue ;; esac
    sources+=("$c")
  done
  c_lib unibreak "-O2 -I$ub" "${sources[@]}"
}
job unibreak_lib

# SDL and its add-ons, compiled straight from their sources: SDL carries its own configuration for
# this compiler (include/SDL_config_emscripten.h), and its CMake configure spends ten minutes on
# one core trying the compiler out. Only the parts the game uses: the browser's video (WebGL
# through EGL), audio, gamepads, timers, file system, locale and URL opening; no threads, no
# haptics or sensors; SDL_image with PNG only (stb_image), SDL_mixer with WAV and OGG (stb_vorbis).
sdl_libs() {
  local s=$src/SDL2-2.26.5 sources=() d
  mkdir -p "$prefix/include/SDL2"
  cp -p "$s"/include/*.h "$prefix/include/SDL2/"
  sources+=("$s"/src/*.c)
  for d in atomic audio cpuinfo dynapi events file haptic hidapi joystick libm locale misc power render \
    render/opengles2 render/software sensor stdlib thread timer video video/yuv2rgb audio/dummy audio/disk \
    audio/emscripten filesystem/emscripten joystick/emscripten power/emscripten locale/emscripten \
    misc/emscripten video/emscripten timer/unix haptic/dummy sensor/dummy loadso/dlopen thread/generic; do
    sources+=("$s/src/$d"/*.c)
  done
  c_lib SDL2 "-O2 -DNDEBUG -I$s/include -idirafter $s/src/video/khronos -fno-strict-aliasing -Wno-warn-absolute-paths" \
    "${sources[@]}"

  local addon="-O2 -DNDEBUG -I$prefix/include/SDL2"
  local ttf=$src/SDL2_ttf-2.20.1 img=$src/SDL2_image-2.6.3 mix=$src/SDL2_mixer-2.6.2
  cp -p "$ttf/SDL_ttf.h" "$img/SDL_image.h" "$mix/include/SDL_mixer.h" "$prefix/include/SDL2/"
  c_lib SDL2_ttf "$addon -I$src/freetype-2.12.1/include" "$ttf/SDL_ttf.c"
  # Every format's file: the loader table names them all, the formats left out compile to stubs.
  c_lib SDL2_image "$addon -DLOAD_PNG -DLOAD_BMP -DUSE_STBIMAGE -DSDL_IMAGE_SAVE_PNG=1 -I$img" "$img"/IMG*.c
  c_lib SDL2_mixer "$addon -DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB -I$mix/include -I$mix/src -I$mix/src/codecs" \
    "$mix"/src/*.c "$mix"/src/codecs/music_wav.c "$mix"/src/codecs/music_ogg.c "$mix"/src/codecs/music_ogg_stb.c \
    "$mix"/src/codecs/load_aiff.c "$mix"/src/codecs/load_voc.c "$mix"/src/codecs/mp3utils.c
}
job sdl_libs

# Header-only libraries from the Debian packages the desktop build uses.
if ! built headers 1; then
  rm -rf "$prefix/include/nlohmann" "$prefix/include/glm"
  cp -r /usr/include/nlohmann /usr/include/glm "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  rm -rf "$prefix/share/cmake/nlohmann_json" "$prefix/share/cmake/glm"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  [ -d /usr/lib/cmake/glm ] && cp -r /usr/lib/cmake/glm "$prefix/share/cmake/" || true
  finish headers 1
fi

# The browser test's driver: playwright-core drives Debian's Chromium (no browser download).
node_driver() {
  built node playwright-core@1.66.1 && return 0
  if ! command -v npm >/dev/null; then
    # Debian's nodejs comes without npm; a node from elsewhere usually brings its own.
    [ "$(id -u)" -eq 0 ] || { echo "The browser test needs npm: sudo apt-get install npm"; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
  fi
  mkdir -p "$cache/node"
  (cd "$cache/node" && [ -f package.json ] || echo '{"private":true}' >"$cache/node/package.json")
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$cache/node" --no-audit --no-fund --silent \
    playwright-core@1.66.1 >/dev/null
  finish node playwright-core@1.66.1
}
job node_driver

wait_all
