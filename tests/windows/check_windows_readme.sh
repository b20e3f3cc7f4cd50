#!/usr/bin/env bash
# check_windows_readme.sh README.txt [COPY...]: fails unless README.txt is
# the Windows readme (packaging/windows-readme.txt.in, as the build writes
# it) with Windows' line ends, CR LF, on every line, and every COPY (the
# one a package holds, the one an install left) is the same file.
# check_windows_readme.sh --licence LICENSE.txt [COPY...]: the same for the
# licence the packages carry.
set -euo pipefail
kind=readme
if [[ "${1:-}" == --licence ]]; then
  kind=licence
  shift
fi
readme="${1:?usage: check_windows_readme.sh [--licence] FILE [COPY...]}"
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -s "$readme" ]] || fail "no $readme"
lines=$(tr -cd '\n' <"$readme" | wc -c)
crlf=$(grep -c $'\r$' "$readme" || true)
(( lines > 0 && lines == crlf )) || fail "$readme: $crlf of its $lines lines end in CR LF"
[[ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" == '\r\n' ]] || fail "$readme: its last line has no CR LF"
first="$(head -n 1 "$readme" | tr -d '\r')"
if [[ "$kind" == readme ]]; then
  [[ "$first" =~ ^Graphics\ demos\ [0-9.]+\ for\ Windows$ ]] || fail "$readme is not the Windows readme: it starts '$first'"
else
  [[ "$first" == "$(head -n 1 "$(dirname "$0")/../../LICENSE")" ]] || fail "$readme is not the licence: it starts '$first'"
fi
for copy in "$@"; do
  cmp -s "$readme" "$copy" || fail "$copy differs from $readme"
done
echo "$readme: the Windows $kind, $lines lines, each ending in CR LF${*:+; the same in $*}"
