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
compiler=$(emcc --version 2>/dev/null | head -1)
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
  orig=$(ls "$src/${name}"_*.orig.tar.* 2>/dev/null | grep -v -- '-[a-z0-9]*\.tar\.' | grep -v '\.asc$' | head -1)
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

cmake_lib box2d "$src/box2d-2.4.1" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
cmake_lib fmt "$src/fmtlib-9.1.0+ds1" -DFMT_TEST=OFF -DFMT_DOC=OFF

# SQLite: its amalgamation made natively, compiled with emcc.
# One connection per file in the browser: the exclusive locking mode keeps the write-ahead log's
# index in memory instead of a shared-memory file.
sqlite_flags="-O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_LOCKING_MODE=1"
if ! built sqlite "$sqlite_flags"; then
  rm -rf "$build/sqlite" && mkdir -p "$build/sqlite"
  (cd "$build/sqlite" && "$src/sqlite3-3.40.1/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { tail -20 "$build/sqlite/"*.log; exit 1; }
  emcc $sqlite_flags -c "$build/sqlite/sqlite3.c" -o "$build/sqlite/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite/sqlite3.o"
  cp "$build/sqlite/sqlite3.h" "$build/sqlite/sqlite3ext.h" "$prefix/include/"
  finish sqlite "$sqlite_flags"
fi

# libunibreak: its sources compiled directly.
if ! built unibreak 6.1; then
  ub=$src/libunibreak-libunibreak_6_1/src
  rm -rf "$build/unibreak" && mkdir -p "$build/unibreak"
  for c in "$ub"/*.c; do
    case $(basename "$c") in filter_dup.c | *test*) continue ;; esac
    emcc -O2 -I"$ub" -c "$c" -o "$build/unibreak/$(basename "$c" .c).o"
  done
  emar rcs "$prefix/lib/libunibreak.a" "$build/unibreak/"*.o
  cp "$ub"/linebreak.h "$ub"/linebreakdef.h "$ub"/wordbreak.h "$ub"/graphemebreak.h "$ub"/unibreakbase.h \
    "$ub"/unibreakdef.h "$prefix/include/"
  finish unibreak 6.1
fi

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

cmake_lib sdl2 "$src/SDL2-2.26.5" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
cmake_lib freetype "$src/freetype-2.12.1" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib sdl2_ttf "$src/SDL2_ttf-2.20.1" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
cmake_lib sdl2_image "$src/SDL2_image-2.6.3" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
# Sound clips are WAV; OGG through the bundled decoder.
cmake_lib sdl2_mixer "$src/SDL2_mixer-2.6.2" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON

# The browser test's driver: playwright-core drives Debian's Chromium (no browser download).
if ! built node playwright-core@1.66.1; then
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
fi
