#!/usr/bin/env bash
# Builds the web pages: `scripts/build-web.sh` leaves build-web/site/ with
# index.html and one page per demo (its .html, .js and .wasm), with the web
# preset (CMakePresets.json). Installs what is missing first.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$REPO_ROOT/scripts/install-deps.sh" web
cd "$REPO_ROOT"
cmake --preset web
cmake --build --preset web --target swirl worms
echo "build-web: pages in $REPO_ROOT/build-web/site"
