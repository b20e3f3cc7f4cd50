#!/usr/bin/env bash
# check_default_build_type.sh SOURCE_DIR: a build configured without a build
# type is optimised (RelWithDebInfo), and one that names a type keeps it.
# Configures the programs alone in scratch folders; builds nothing.
set -euo pipefail
source_dir="${1:?usage: check_default_build_type.sh SOURCE_DIR}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

build_type_of() {  # FOLDER [CMAKE ARGUMENT...]: the build type a configure leaves in the cache
  local folder="$scratch/$1"
  shift
  cmake -S "$source_dir" -B "$folder" -DDEMOS_TESTS=OFF -DDEMOS_BENCH=OFF -DDEMOS_PACKAGE=OFF "$@" \
    >"$folder.log" 2>&1 || { cat "$folder.log" >&2; exit 1; }
  sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$folder/CMakeCache.txt"
}

status=0
default="$(build_type_of default)"
[[ "$default" == RelWithDebInfo ]] || { echo "FAIL: no build type asked for gives '$default', not RelWithDebInfo" >&2; status=1; }
asked="$(build_type_of asked -DCMAKE_BUILD_TYPE=Debug)"
[[ "$asked" == Debug ]] || { echo "FAIL: Debug asked for gives '$asked'" >&2; status=1; }
(( status == 0 )) && echo "default build type: RelWithDebInfo; one asked for is kept"
exit "$status"
