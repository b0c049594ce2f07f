#!/usr/bin/env bash
# Fails when a tracked source file differs from what clang-format makes of it (the repo's
# .clang-format). Lists the files; `clang-format -i FILE...` brings them in line.
#
#   tools/check-format.sh [FILE...]      (default: the tracked *.cpp and *.h files)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ ${#files[@]} -gt 0 ] || exit 0

if out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
    exit 0
fi
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$out" | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
    # clang-format failed for another reason (a file it cannot read, a broken .clang-format).
    echo "$out" >&2
    exit 1
fi
echo "check-format: ${#bad[@]} of ${#files[@]} files differ from clang-format's layout:" >&2
printf '  %s\n' "${bad[@]}" >&2
exit 1
