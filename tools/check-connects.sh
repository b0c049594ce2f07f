#!/usr/bin/env bash
# Fails on a connect without a context object: `connect(sender, &Signal, [...]` or
# `connect(sender, &Signal, function)`. Such a connection outlives whatever the handler uses, and
# Qt 6.4 has no macro that forbids it, so the sources are searched instead (statements may span lines).
#
#   tools/check-connects.sh [FILE...]      (default: the tracked *.cpp and *.h files)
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

perl -0777 -ne '
    # An argument: anything up to the next comma, allowing one level of parentheses in it
    # (`ui.button(1)`, `qOverload<int>(&QComboBox::activated)`).
    my $arg = qr/[^,;()]*(?:\([^()]*\)[^,;()]*)*/;
    while (/(?<!\w)((?:QObject::)?connect\s*\(\s*$arg,\s*$arg,\s*(?:\[|&?[\w:]+\s*\)))/g) {
        my $at = $-[1];
        my $line = 1 + (substr($_, 0, $at) =~ tr/\n//);
        (my $text = $1) =~ s/\s+/ /g;
        print "$ARGV:$line: $text\n";
    }
' "${files[@]}" >"${TMPDIR:-/tmp}/check-connects.$$" || true
hits="${TMPDIR:-/tmp}/check-connects.$$"
if [ -s "$hits" ]; then
    echo "check-connects: connect without a context object (add the receiver or a context before the handler):" >&2
    sed 's/^/  /' "$hits" >&2
    rm -f "$hits"
    exit 1
fi
rm -f "$hits"
