#!/usr/bin/env bash
# Builds the page: the engine's reading interface and the page's glue in
# WebAssembly (Debian's emscripten), the code page tables (from glibc's
# iconv, as the native programs convert), and one self-contained page,
# build-web/web/index.html, that any browser opens from a file or from
# any static host.
#
#   scripts/build_web.sh
# Installs with apt-get what it needs and is missing (as root), like the
# test command.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${ZEDEVU_WEB_BUILD_PACKAGES[@]}"

out=build-web
mkdir -p "$out/web"
# Debian's emscripten runs its optimizer on node with Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B "$out/engine" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$out/engine"
g++ -O2 -Wall -Wextra -Werror web/code_pages.cpp -o "$out/code_pages"
"$out/code_pages" >"$out/code_pages.json"
python3 web/assemble_page.py web/index.html "$out/code_pages.json" "$out/engine/zedevu_engine.js" \
    web/zip.js web/worker.js "$out/web/index.html"
echo "build_web: $out/web/index.html ($(stat -c %s "$out/web/index.html") bytes)"
