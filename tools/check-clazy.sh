#!/usr/bin/env bash
# Runs clazy's Qt checks over the program's own sources and fails on any warning. The checks:
#   connect-3arg-lambda    a connect to a lambda without a context object, which outlives what the
#                          lambda uses (only a lambda reaching a QObject other than the sender:
#                          tools/check-connects.sh finds every other context-less connect)
#   connect-non-signal     a connect whose "signal" is no signal
#   container-anti-pattern a temporary container made only to be walked or counted (values(),
#                          keys(), toList() in a loop)
#   qstring-arg            chained .arg() calls, where each may replace the previous one's "%1"
#   fully-qualified-moc-types  a signal or slot argument moc cannot find by the name written
# lambda-in-connect, detaching-temporary and range-loop-detach are left out: they find only tests'
# harmless uses today (a flag captured by a test's own dialog, first()/last() of a fresh list).
# It reads the compile commands of a configured build tree and needs the headers moc and uic
# generate there, so it runs after the build. Files of the build tree itself (moc's output) are
# not checked; headers are checked through the sources that include them.
#
#   tools/check-clazy.sh [BUILD_DIR]      (default: build-test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-test}")
checks=${CLAZY_CHECKS:-connect-3arg-lambda,connect-non-signal,container-anti-pattern,qstring-arg,fully-qualified-moc-types}
commands="$build/compile_commands.json"
if [ ! -f "$commands" ]; then
    echo "check-clazy: $commands not found: configure the build with CMake first" >&2
    exit 2
fi

# The tracked sources the build compiles (those of an option that is off are not in the compile
# commands).
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files -- '*.cpp')
else
    mapfile -t sources < <(find . -path './build*' -prune -o -name '*.cpp' -print | sed 's|^\./||')
fi
files=()
for f in "${sources[@]}"; do
    grep -qF "\"file\": \"$root/$f\"" "$commands" && files+=("$f")
done
if [ ${#files[@]} -eq 0 ]; then
    echo "check-clazy: no source of $build's compile commands is tracked here" >&2
    exit 2
fi

# One clang per core; -w silences the compiler's own warnings (g++ is the build's judge), not
# clazy's.
out=$(printf '%s\n' "${files[@]}" |
      xargs -d '\n' -P "$(nproc)" -n 4 clazy-standalone -p "$build" -checks="$checks" \
            -extra-arg=-w 2>&1) || status=$?
warnings=$(grep -E ': (warning|error): ' <<<"$out" | sort -u || true)
if [ -n "$warnings" ] || [ "${status:-0}" -ne 0 ]; then
    echo "check-clazy: clazy ($checks) finds:" >&2
    if [ -n "$warnings" ]; then sed 's/^/  /' <<<"$warnings" >&2; else sed 's/^/  /' <<<"$out" >&2; fi
    exit 1
fi
echo "check-clazy: ${#files[@]} sources pass $checks"
