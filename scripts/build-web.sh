#!/usr/bin/env bash
# Builds the web pages: `scripts/build-web.sh` leaves build-web/site/ with
# index.html and one page per demo (its .html, .js and .wasm). Installs
# what is missing first.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$REPO_ROOT/scripts/install-deps.sh"
cd "$REPO_ROOT"
# Debian's emcc finds its JavaScript parser (acorn) only among Debian's
# node modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake --preset web
cmake --build --preset web
echo "build-web: pages in $REPO_ROOT/build-web/site"
