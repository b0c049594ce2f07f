#!/usr/bin/env bash
# Shows that tools/check-deps.sh fails where a fresh machine would miss something: each case drops
# one package from the install list and expects the check to fail naming the file that package
# brings. Some of these packages are still recommended by, or an alternative of, what stays in the
# list: neither counts, since apt installs without recommends and takes the first alternative.
#
#   tools/check-deps-test.sh [BUILD_DIR]     (a configured build tree, build-test by default)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="${1:-$here/../build-test}"
list="$here/debian-packages.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect_check NAME STATUS PATTERN [check-deps arguments...]: the check exits with STATUS and its
# output matches the extended regular expression PATTERN.
expect_check() {
    local name=$1 status=$2 pattern=$3 out rc
    shift 3
    out=$("$here/check-deps.sh" "$@" "$build" 2>&1)
    rc=$?
    if [ "$rc" -ne "$status" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
        echo "FAIL $name: expected exit $status and /$pattern/, got exit $rc:"
        sed 's/^/    /' <<<"$out"
        failed=1
    else
        echo "ok   $name"
    fi
}

without() {
    grep -vx -- "$1" "$list" >"$work/without-$1.txt"
    echo "$work/without-$1.txt"
}

expect_check "the install list covers everything" 0 'come from the install list'

# dropped package | a file it brings, as the failure names it
while IFS='|' read -r package file; do
    expect_check "without $package" 1 "$file.* comes from package ${package}[:,]" --packages "$(without "$package")"
done <<'CASES'
libqt6opengl6-dev|/Qt6OpenGL/Qt6OpenGLConfig\.cmake \(CMake package Qt6OpenGL\)
qt6-translations-l10n|/qtbase_zh_CN\.qm \(Qt translation\)
libqt6sql6-sqlite|/sqldrivers/libqsqlite\.so \(Qt plugin\)
libqt6sql6-psql|/sqldrivers/libqsqlpsql\.so \(Qt plugin\)
postgresql-15|/usr/lib/postgresql/15/bin/initdb \(test server program\)
xauth|/xauth \(tool xauth\)
fonts-liberation2|/LiberationSans-Regular\.ttf \(font "Liberation Sans"\)
clang-format|/clang-format(-[0-9]+)? \(tool clang-format\)
CASES

# A folder that many packages share counts when one of its owners is in, and not otherwise.
printf 'unzip\n' >"$work/only-unzip.txt"
expect_check "shared folder with an owner in the list" 0 'come from the install list' --file /usr/share/fonts
expect_check "shared folder with no owner in the list" 1 '/usr/share/fonts \(file\) comes from package [^ ]+, ' \
    --packages "$work/only-unzip.txt" --file /usr/share/fonts

exit $failed
