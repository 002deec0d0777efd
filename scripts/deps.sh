#!/usr/bin/env bash
# Installs everything the builds and tests need, and builds the libraries
# that Debian does not package for mingw-w64. Safe to run again: when all is
# in place it only checks and returns.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Each for a reason: the builds (cmake, ninja, g++, the mingw-w64
# compilers, zlib for them, libpng for the host, GoogleTest's source in
# /usr/src/googletest), the Windows tests (wine, wine64; Xvfb and xdpyinfo
# from x11-utils for scripts/wine-run.sh; Mesa's DRI drivers for the OpenGL
# that Wine's Direct3D draws with), and libpng's source package for the
# Windows targets (dpkg-dev: apt-get source unpacks with dpkg-source); clang
# and its run-time for the host build (sanitizers and libFuzzer), and lld,
# its linker;
# imagemagick for the screenshot scripts/play.sh keeps; xdotool for the
# input tests, which hold keys on the virtual X server; ccache, the compiler
# cache scripts/build.sh compiles through; the sample content's generator
# (FreeType's headers and the DejaVu typeface for the HUD's glyphs, espeak-ng
# and lame for the spoken lines and the briefing, python3 for the generated
# animation row names); tesseract and its English data for the checks that
# read the menus off the screen.
PACKAGES=(
  cmake ninja-build g++ g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev
  libpng-dev googletest
  wine wine64 xvfb x11-utils libgl1-mesa-dri
  dpkg-dev clang lld libclang-rt-14-dev imagemagick xdotool ccache
  libfreetype-dev fonts-dejavu-core espeak-ng lame python3
  tesseract-ocr tesseract-ocr-eng
)
# wine32 is never installed: this kernel runs no 32-bit programs.

export DEBIAN_FRONTEND=noninteractive
SUDO=
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
# Another apt-get may be running: wait for its lock instead of failing.
APT=($SUDO apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3)

apt_update() {
  local i
  for i in 1 2 3 4 5; do
    if "${APT[@]}" update -qq; then return 0; fi
    rz_log "apt-get update failed (try $i), retrying"
    sleep 10
  done
  return 1
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# --- Debian packages -------------------------------------------------------
missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  rz_log "installing: ${missing[*]}"
  apt_update
  "${APT[@]}" install -y -q "${missing[@]}"
fi

# --- libpng for the Windows targets ------------------------------------------
# Debian ships zlib for mingw-w64 (libz-mingw-w64-dev) but not libpng, so it is
# built from Debian's source package into DEPS_ROOT/<triplet>/{include,lib}.
PNG_SOURCES=(png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c
             pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c
             pngwtran.c pngwutil.c)

png_present() {
  [ -f "$DEPS_ROOT/$1/lib/libpng.a" ] && [ -f "$DEPS_ROOT/$1/include/png.h" ]
}

# Adds a deb-src entry mirroring the Debian deb entries, once.
add_deb_src() {
  local dir=/etc/apt/sources.list.d
  if [ -f "$dir/quellgate-src.sources" ] || [ -f "$dir/quellgate-src.list" ]; then
    return 0
  fi
  rz_log "adding a deb-src entry for Debian's source packages"
  if [ -f "$dir/debian.sources" ]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$dir/debian.sources" |
      $SUDO tee "$dir/quellgate-src.sources" >/dev/null
  elif grep -qs '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee "$dir/quellgate-src.list" >/dev/null
  else
    # No guessed suite names: they would silently fetch another release.
    rz_log "no Debian 'deb' entry in $dir/debian.sources or /etc/apt/sources.list" \
           "to mirror as deb-src; add a deb-src entry that serves libpng1.6 and run again"
    return 1
  fi
}

# Unpacks the Debian source package $1 into $2 and prints the source
# directory (named $1-*, holding the file $3). Versions given after $3 are
# tried first.
fetch_source() {
  local pkg=$1 work=$2 marker=$3 v
  shift 3
  if [ -z "$(apt-cache showsrc "$pkg" 2>/dev/null)" ]; then
    add_deb_src || return 1
    apt_update
  fi
  if [ -z "$(apt-cache showsrc "$pkg" 2>/dev/null)" ]; then
    rz_log "apt knows no source package $pkg even with deb-src entries:" \
           "check /etc/apt/sources.list.d/quellgate-src.*"
    return 1
  fi
  # The newest version is not always served (security uploads may 404), so
  # fall back through every version the index knows, newest first.
  # Unpinned means the newest, so the list of pins starts at the second.
  local candidates=()
  for v in "$@"; do
    [ -z "$v" ] || candidates+=("$pkg=$v")
  done
  candidates+=("$pkg")
  for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -rVu | tail -n +2); do
    candidates+=("$pkg=$v")
  done
  for v in "${candidates[@]}"; do
    rm -rf "${work:?}"/*
    rz_log "apt-get source $v"
    if (cd "$work" && apt-get source -qq "$v" >fetch.log 2>&1); then
      local src
      src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n1)
      if [ -n "$src" ] && [ -f "$src/$marker" ]; then
        echo "$src"
        return 0
      fi
    fi
    sed 's/^/   /' "$work/fetch.log" | tail -n 3 >&2 || true
  done
  rz_log "could not fetch $pkg's source package (tried: ${candidates[*]})"
  return 1
}

# Archives the objects of the stage $2 (in $2/obj) into the library $3 with
# triplet $1's archiver, notes the Debian source version of package $5
# (unpacked in $4) in $2/VERSION and puts the stage in place as $6 (which
# may need root, as the packages do).
install_stage() {
  local triplet=$1 stage=$2 library=$3 src=$4 pkg=$5 out=$6
  "$triplet-ar" rcs "$library" "$stage"/obj/*.o
  rm -rf "$stage/obj"
  # The Debian source version, from the name of its .dsc file.
  local dsc
  dsc=$(ls "$(dirname "$src")"/*.dsc | head -n1)
  dsc=${dsc##*/${pkg}_}
  echo "${dsc%.dsc}" >"$stage/VERSION"
  $SUDO mkdir -p "$(dirname "$out")"
  $SUDO rm -rf "$out"
  $SUDO cp -R "$stage" "$out"
}

# Cross-compiles libpng from source dir $2 for triplet $1 in the work dir
# $3, then installs it into the cache (which may need root, as the packages
# do).
build_libpng() {
  local triplet=$1 src=$2 work=$3
  local cc=$triplet-gcc-posix
  local out=$DEPS_ROOT/$triplet
  local stage=$work/stage-$triplet
  rz_log "building libpng for $triplet"
  mkdir -p "$stage/obj" "$stage/include" "$stage/lib"
  cp "$src/scripts/pnglibconf.h.prebuilt" "$stage/include/pnglibconf.h"
  cp "$src/png.h" "$src/pngconf.h" "$stage/include/"
  local f pids=()
  for f in "${PNG_SOURCES[@]}"; do
    "$cc" -O2 -I"$stage/include" -I"$src" -c "$src/$f" -o "$stage/obj/${f%.c}.o" &
    pids+=($!)
  done
  local p
  for p in "${pids[@]}"; do wait "$p"; done
  install_stage "$triplet" "$stage" "$stage/lib/libpng.a" "$src" libpng1.6 "$out"
}

need=()
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  png_present "$t" || need+=("$t")
done
if [ ${#need[@]} -gt 0 ]; then
  work=$(mktemp -d)
  chmod 755 "$work"   # lets apt download as its own _apt user
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/src"
  chmod 755 "$work/src"
  src=$(fetch_source libpng1.6 "$work/src" png.c)
  for t in "${need[@]}"; do
    build_libpng "$t" "$src" "$work"
  done
fi

# --- FreeType for the Windows targets -----------------------------------------
# The sample generator draws the HUD's glyphs with FreeType, and the Windows
# tests run the generator too. Debian packages no FreeType for mingw-w64, so
# its source package (the version the host has, so that both draw the same
# pixels) is built into DEPS_ROOT/<triplet>/freetype with only what reading
# TrueType fonts and drawing them smooth needs.
FT_SOURCES=(base/ftsystem.c base/ftinit.c base/ftdebug.c base/ftbase.c base/ftbitmap.c
            base/ftglyph.c base/ftbbox.c truetype/truetype.c sfnt/sfnt.c smooth/smooth.c
            psnames/psnames.c)

freetype_present() {
  [ -f "$DEPS_ROOT/$1/freetype/lib/libfreetype.a" ] && [ -f "$DEPS_ROOT/$1/freetype/include/ft2build.h" ]
}

# Cross-compiles FreeType from source dir $2 for triplet $1 in the work dir $3.
build_freetype() {
  local triplet=$1 src=$2 work=$3
  local cc=$triplet-gcc-posix
  local stage=$work/stage-ft-$triplet
  rz_log "building FreeType for $triplet"
  mkdir -p "$stage/obj" "$stage/lib"
  cp -R "$src/include" "$stage/include"
  # The modules this build has, and no compression libraries.
  cat >"$stage/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  sed -i -e 's|^#define FT_CONFIG_OPTION_USE_ZLIB|/* no zlib */|' \
         -e 's|^#define FT_CONFIG_OPTION_USE_LZW|/* no LZW */|' \
         "$stage/include/freetype/config/ftoption.h"
  local f pids=()
  for f in "${FT_SOURCES[@]}"; do
    local o=${f//\//_}
    "$cc" -O2 -DFT2_BUILD_LIBRARY -I"$stage/include" -c "$src/src/$f" -o "$stage/obj/${o%.c}.o" &
    pids+=($!)
  done
  local p
  for p in "${pids[@]}"; do wait "$p"; done
  install_stage "$triplet" "$stage" "$stage/lib/libfreetype.a" "$src" freetype "$DEPS_ROOT/$triplet/freetype"
}

need=()
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  freetype_present "$t" || need+=("$t")
done
if [ ${#need[@]} -gt 0 ]; then
  ftwork=$(mktemp -d)
  chmod 755 "$ftwork"
  trap 'rm -rf "$ftwork" ${work:+"$work"}' EXIT
  mkdir "$ftwork/src"
  chmod 755 "$ftwork/src"
  src=$(fetch_source freetype "$ftwork/src" src/base/ftbase.c \
        "$(dpkg-query -W -f='${Version}' libfreetype6 2>/dev/null)")
  for t in "${need[@]}"; do
    build_freetype "$t" "$src" "$ftwork"
  done
fi

rz_log "deps ready: libpng $(cat "$DEPS_ROOT/x86_64-w64-mingw32/VERSION" 2>/dev/null || echo '?'),"\
       "FreeType $(cat "$DEPS_ROOT/x86_64-w64-mingw32/freetype/VERSION" 2>/dev/null || echo '?') in $DEPS_ROOT"
