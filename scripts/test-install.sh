#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR) and uses it as a user
# would: examples/host.c built with pkg-config and with the CMake package,
# the installed command run from the tree and again after the tree moved,
# and the host header compiled alone in C and C++.
#   scripts/test-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: scripts/test-install.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/svgflt-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "test-install: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /opt/svgflt > /dev/null
prefix="$stage/root/opt/svgflt"
for f in bin/svgflt lib/libsvgflt.so lib/libbasalt.so lib/libtracery.so include/svgflt/svgflt.h \
         include/svgflt/status.h include/svgflt/basalt.h include/svgflt/tracery.h share/man/man1/svgflt.1 \
         lib/pkgconfig/svgflt.pc lib/cmake/svgflt/svgfltConfig.cmake; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# The header alone, in C and in C++.
printf '#include <svgflt/svgflt.h>\nint main(void) { return sizeof(FilterLoadRecord) == 2440 ? 0 : 1; }\n' > "$stage/alone.c"
cc -std=c11 -Wall -Wextra -Werror -pedantic $(pkg-config --cflags svgflt) "$stage/alone.c" -o "$stage/alone-c"
c++ -x c++ -std=c++11 -Wall -Wextra -Werror -pedantic $(pkg-config --cflags svgflt) "$stage/alone.c" -o "$stage/alone-cxx"
"$stage/alone-c" && "$stage/alone-cxx" || fail "the header's records have the wrong size"

# The example host through pkg-config; it finds the plug-in by the rpath.
cc -std=c11 -Wall -Wextra -Werror "$source_dir/examples/host.c" $(pkg-config --cflags --libs svgflt) -o "$stage/host"
"$stage/host" "$source_dir/examples/shapes.svg" "$stage/shapes.ppm" > /dev/null
[ "$(head -c 11 "$stage/shapes.ppm" | tr '\n' ' ')" = "P6 404 303 " ] || fail "the example host wrote no 404 x 303 picture"
[ "$(stat -c %s "$stage/shapes.ppm")" -eq $((15 + 404 * 303 * 3)) ] || fail "the picture is cut short"

# The example host through the CMake package.
mkdir -p "$stage/project"
cat > "$stage/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(uses_svgflt C)
find_package(svgflt REQUIRED)
add_executable(host "$source_dir/examples/host.c")
target_link_libraries(host PRIVATE svgflt::basalt \${CMAKE_DL_LIBS})
target_compile_definitions(host PRIVATE SVGFLT_PLUGIN_PATH="\${SVGFLT_PLUGIN}")
CMAKE
cmake -S "$stage/project" -B "$stage/project/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$stage/project/build" > /dev/null
"$stage/project/build/host" "$source_dir/examples/shapes.svg" "$stage/cmake.ppm" > /dev/null
cmp -s "$stage/shapes.ppm" "$stage/cmake.ppm" || fail "the two example hosts disagree"

# The installed command finds its libraries and the plug-in from its own
# place, also after the tree moved.
env -u SVGFLT_PLUGIN "$prefix/bin/svgflt" render "$source_dir/examples/shapes.svg" -o "$stage/a.png"
mv "$stage/root/opt/svgflt" "$stage/moved"
env -u SVGFLT_PLUGIN "$stage/moved/bin/svgflt" render "$source_dir/examples/shapes.svg" -o "$stage/b.png"
cmp -s "$stage/a.png" "$stage/b.png" || fail "the moved command painted another picture"
man -l "$stage/moved/share/man/man1/svgflt.1" > /dev/null 2>&1 || fail "the man page does not format"
echo "test-install: the installed tree works"
