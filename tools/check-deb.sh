#!/usr/bin/env bash
# Builds the Debian package from a clean clone and checks it as a family's computer would meet it:
# its files, lintian (no error), the desktop entry and AppStream metadata, then installs it with
# apt-get, asks the installed program its version, starts it under Xvfb with a new HOME and sees
# it create its ledger under that HOME (0700 folder, 0600 files) and show the login dialog, and
# removes the package again, which must leave the user's data. Needs root (apt-get); the package
# is removed at the end, so run it on a build machine, not where the program is in use.
#
#   tools/check-deb.sh [--deb PACKAGE]     (without --deb it builds one with tools/make-deb.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "check-deb: $*" >&2; exit 1; }
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if [ "${1:-}" = "--deb" ]; then
    deb=$(realpath "$2")
else
    deb=$(./tools/make-deb.sh)
    echo "check-deb: built $(basename "$deb")"
fi
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$(sed -n 's/^project(qinghe VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
    fail "the package's version $version is not the project's"

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
id=org.qinghe_ledger.Qinghe
for f in ./usr/bin/qinghe ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/man/man1/qinghe.1.gz \
    ./usr/share/doc/qinghe/changelog.gz ./usr/share/doc/qinghe/copyright ./usr/share/doc/qinghe/README.md; do
    grep -qxF "$f" <<<"$listing" || fail "$f is not in the package"
done
for size in 16 24 32 48 64 128 256; do
    grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/$id.png" <<<"$listing" ||
        fail "the ${size}x${size} icon is not in the package"
done
dpkg-deb -f "$deb" Depends | grep -q 'libqt6sql6-sqlite' || fail "Depends lacks the SQLite driver"
dpkg-deb -f "$deb" Recommends | grep -q 'libqt6sql6-psql' || fail "Recommends lacks the PostgreSQL driver"

# Warnings that remain are listed in the README.
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' | sed 's/^/lintian: /' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
desktop-file-validate packaging/$id.desktop

workdir=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$workdir/root"
appstreamcli validate --no-net "$workdir/root/usr/share/metainfo/$id.metainfo.xml" >/dev/null

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
[ "$(/usr/bin/qinghe --version)" = "qinghe $version" ] || fail "qinghe --version printed the wrong version"

# A new user's first start: the ledger appears under the new HOME and the login dialog is shown.
home="$workdir/home"
mkdir -p "$home"
# Xvfb picks a free display itself and names it once it listens.
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$workdir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
    [ -s "$workdir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
[ -s "$workdir/display" ] || fail "Xvfb named no display"
display=":$(tr -d '[:space:]' <"$workdir/display")"
env -u XDG_DATA_HOME -u QINGHE_DATA HOME="$home" DISPLAY="$display" /usr/bin/qinghe >"$workdir/qinghe.log" 2>&1 &
program=$!
data="$home/.local/share/qinghe"
shown=""
for _ in $(seq 1 100); do
    if DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"青禾收支簿 1.21"'; then
        shown=yes
        break
    fi
    sleep 0.2
done
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ -n "$shown" ] || { cat "$workdir/qinghe.log" >&2; fail "the installed program showed no login dialog"; }
[ "$(stat -c %a "$data")" = 700 ] || fail "$data is not 0700"
for f in db.mdb info.ini; do
    [ "$(stat -c %a "$data/$f")" = 600 ] || fail "$data/$f is missing or not 0600"
done

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq qinghe >/dev/null
[ ! -e /usr/bin/qinghe ] || fail "apt-get remove left /usr/bin/qinghe"
[ -f "$data/db.mdb" ] || fail "apt-get remove took the user's ledger"
echo "check-deb: the package installs, starts, keeps its data in ~/.local/share/qinghe and removes cleanly"
