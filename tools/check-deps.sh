#!/usr/bin/env bash
# Proves the install list complete, so that a fresh Debian machine can build and test with it.
# After CMake has configured a build tree, every file the build, the tests and the program rely on
# is traced to the Debian package that owns it (dpkg -S), and that package must be named in the
# list or reached from it through Depends/PreDepends, the way `apt-get install --no-install-recommends`
# would bring it in. Anything else fails, naming the file and its package.
#
#   tools/check-deps.sh [--packages LIST] [--file PATH]... [BUILD_DIR]
#
# LIST defaults to tools/debian-packages.txt, BUILD_DIR to build-test; --file adds a path to check.
# The resolved dependencies are cached in BUILD_DIR/check-deps/, keyed on the list, apt's state and this script.
# tools/check-deps-test.sh shows that it fails where it must.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
list="$here/debian-packages.txt"
build="$here/../build-test"
extra_files=()

# Programs the tests, run.sh and this check call, the fonts the windows and reports ask for, and
# Qt's run-time files the program loads. A test that starts calling a new tool adds it here.
tools=(Xvfb xauth import pdftotext pdffonts unzip sqlite3 clang-format clazy-standalone fc-match qtpaths6
       git dpkg-shlibdeps lintian desktop-file-validate appstreamcli xwininfo)
fonts=("WenQuanYi Micro Hei" "AR PL UMing CN" "WenQuanYi Zen Hei" "Liberation Sans")
qt_translations=(qtbase_zh_CN.qm)
qt_plugins=(sqldrivers/libqsqlite.so sqldrivers/libqsqlpsql.so platforms/libqxcb.so platforms/libqoffscreen.so
            printsupport/libcupsprintersupport.so)
# The private server of the tests (tools/test-server.sh): Debian's versioned programs, not on PATH.
server_programs=(/usr/lib/postgresql/15/bin/initdb /usr/lib/postgresql/15/bin/pg_ctl
                 /usr/lib/postgresql/15/bin/postgres)

while [ $# -gt 0 ]; do
    case "$1" in
    --packages) list=$(realpath "$2"); shift 2 ;;
    --file) extra_files+=("$2"); shift 2 ;;
    -*) echo "check-deps: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
    esac
done
cache="$build/CMakeCache.txt"
if [ ! -f "$cache" ]; then
    echo "check-deps: $cache not found: configure the build with CMake first" >&2
    exit 2
fi

failures=()
fail() { failures+=("$1"); }

# --- what to check: "description<TAB>path" per entry -------------------------------------------
entries=()
add() { entries+=("$1"$'\t'"$2"); }

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1; }

# Every package CMake found through a config file.
while IFS= read -r line; do
    name=${line%%_DIR:PATH=*}
    dir=${line#*_DIR:PATH=}
    for f in "$dir/${name}Config.cmake" "$dir/${name,,}-config.cmake"; do
        if [ -f "$f" ]; then
            add "CMake package $name" "$f"
            break
        fi
    done
done < <(grep -E '^[A-Za-z0-9_.+-]+_DIR:PATH=/' "$cache")

# Every pkg-config module CMake used, with the modules it requires.
pkgconfig=$(cache_value PKG_CONFIG_EXECUTABLE)
declare -A seen_modules=()
pc_module() {
    local module=$1 path req
    [ -n "${seen_modules[$module]:-}" ] && return 0
    seen_modules[$module]=1
    if ! path=$("$pkgconfig" --path "$module" 2>/dev/null) || [ -z "$path" ]; then
        fail "pkg-config module $module: its .pc file is not found"
        return 0
    fi
    add "pkg-config module $module" "$path"
    for req in $({ "$pkgconfig" --print-requires "$module"
                   "$pkgconfig" --print-requires-private "$module"; } 2>/dev/null | awk '{print $1}'); do
        pc_module "$req"
    done
}
if [ -n "$pkgconfig" ]; then
    while IFS= read -r module; do
        pc_module "$module"
    done < <(sed -n 's/^[A-Za-z0-9_]*_MODULE_NAME:INTERNAL=\(..*\)$/\1/p' "$cache")
fi

# The build's own programs.
for key in CMAKE_CXX_COMPILER CMAKE_MAKE_PROGRAM CMAKE_COMMAND PKG_CONFIG_EXECUTABLE; do
    value=$(cache_value "$key")
    [ -n "$value" ] && add "$key" "$value"
done

for tool in "${tools[@]}"; do
    if path=$(command -v "$tool"); then
        add "tool $tool" "$path"
    else
        fail "tool $tool: not installed"
    fi
done

for font in "${fonts[@]}"; do
    # fc-match always answers with some font: it counts only when the family asked for is the one found.
    match=$(fc-match -f '%{family}\t%{file}' "$font" 2>/dev/null || true)
    families=",${match%%$'\t'*},"
    if [[ "$families" == *",$font,"* ]]; then
        add "font \"$font\"" "${match#*$'\t'}"
    else
        fail "font \"$font\": not installed (fc-match gives \"${match%%$'\t'*}\")"
    fi
done

if command -v qtpaths6 >/dev/null; then
    translations=$(qtpaths6 -query QT_INSTALL_TRANSLATIONS)
    plugins=$(qtpaths6 -query QT_INSTALL_PLUGINS)
    for f in "${qt_translations[@]}"; do
        if [ -f "$translations/$f" ]; then add "Qt translation" "$translations/$f"; else fail "Qt translation $translations/$f: not installed"; fi
    done
    for f in "${qt_plugins[@]}"; do
        if [ -f "$plugins/$f" ]; then add "Qt plugin" "$plugins/$f"; else fail "Qt plugin $plugins/$f: not installed"; fi
    done
fi

for f in "${server_programs[@]}"; do
    if [ -x "$f" ]; then add "test server program" "$f"; else fail "test server program $f: not installed"; fi
done

for f in "${extra_files[@]}"; do
    add "file" "$f"
done

# --- which packages the list brings in -----------------------------------------------------------
mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
if [ ${#packages[@]} -eq 0 ]; then
    echo "check-deps: $list names no packages" >&2
    exit 2
fi
key=$({ printf '%s\n' "${packages[@]}" | sort -u
        stat -c '%n %Y %s' /var/lib/dpkg/status /var/lib/apt/lists/*_Packages* 2>/dev/null || true
        cat "$0"; } |
      sha256sum | cut -c1-16)
mkdir -p "$build/check-deps"
closure_file="$build/check-deps/closure-$key.txt"
if [ ! -s "$closure_file" ]; then
    tree=$(mktemp)
    trap 'rm -f "$tree"' EXIT
    if ! apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "${packages[@]}" >"$tree" 2>"$tree.err"; then
        echo "check-deps: apt-cache cannot resolve the list $list:" >&2
        cat "$tree.err" >&2
        rm -f "$tree.err"
        exit 2
    fi
    rm -f "$tree.err"
    # Walk the tree from the list's packages as apt would install on a fresh machine: of a group of
    # alternatives ("a | b") only the first counts, since apt takes it; a virtual package counts only
    # when a single package provides it (with several, apt's choice is not known here).
    awk -v roots="${packages[*]}" '
        function base(n) { sub(/:[a-z0-9]+$/, "", n); return n }
        /^[^ ]/ { cur = base($0); cont = 0; next }
        /^ [ |](Pre)?Depends: / {
            if (!cont) { g = ++ngroups[cur]; nalt[cur, g] = 0 }
            k = ++nalt[cur, g]
            dep = $2
            virtual[cur, g, k] = (dep ~ /^</)
            gsub(/[<>]/, "", dep)
            alt[cur, g, k] = base(dep)
            nprov[cur, g, k] = 0
            cont = (substr($0, 2, 1) == "|")
            next
        }
        /^    [^ ]/ { if (k) { p = ++nprov[cur, g, k]; prov[cur, g, k, p] = base($1) } next }
        { k = 0 }
        END {
            n = split(roots, queue, " ")
            for (i = 1; i <= n; i++) have[queue[i]] = 1
            for (i = 1; i <= n; i++) {
                p = queue[i]
                for (g = 1; g <= ngroups[p]; g++) {
                    chosen = ""
                    for (k = 1; k <= nalt[p, g]; k++) {
                        if (!virtual[p, g, k]) { chosen = alt[p, g, k]; break }
                        if (nprov[p, g, k] == 1) { chosen = prov[p, g, k, 1]; break }
                        if (nprov[p, g, k] > 1) break
                    }
                    if (chosen != "" && !(chosen in have)) { have[chosen] = 1; queue[++n] = chosen }
                }
            }
            for (p in have) print p
        }' "$tree" | sort >"$closure_file.tmp"
    find "$build/check-deps" -name 'closure-*.txt' -mtime +7 -delete
    mv "$closure_file.tmp" "$closure_file"
fi
declare -A covered=()
while IFS= read -r p; do covered[$p]=1; done <"$closure_file"

# --- who owns each file --------------------------------------------------------------------------
# A path is asked as given, with its links resolved, and as its /usr-merged twin (dpkg knows a file
# by the path its package ships).
files=()
for e in "${entries[@]}"; do files+=("${e#*$'\t'}"); done
resolved=()
[ ${#files[@]} -gt 0 ] && mapfile -t resolved < <(realpath -m -- "${files[@]}")
twin() {
    case "$1" in
    /usr/bin/* | /usr/sbin/* | /usr/lib/* | /usr/lib64/*) twin_path=${1#/usr} ;;
    /bin/* | /sbin/* | /lib/* | /lib64/*) twin_path=/usr$1 ;;
    *) twin_path=$1 ;;
    esac
}
all_paths=()
candidates=()
for i in "${!files[@]}"; do
    twin "${files[$i]}"
    a=$twin_path
    twin "${resolved[$i]}"
    candidates[i]="${files[$i]}"$'\n'"$a"$'\n'"${resolved[$i]}"$'\n'"$twin_path"
    all_paths+=("${files[$i]}" "$a" "${resolved[$i]}" "$twin_path")
done
declare -A owners=()
if [ ${#all_paths[@]} -gt 0 ]; then
    while IFS= read -r line; do
        case "$line" in "diversion by "*) continue ;; esac
        who=${line%%: /*}
        [ "$who" = "$line" ] && continue
        path=${line#"$who: "}
        owners[$path]="${owners[$path]:-}${owners[$path]:+, }$who"
    done < <(printf '%s\n' "${all_paths[@]}" | sort -u | xargs -d '\n' dpkg-query -S -- 2>/dev/null || true)
fi

checked=0
declare -A used_packages=()
for i in "${!entries[@]}"; do
    what=${entries[$i]%%$'\t'*}
    file=${files[$i]}
    who=""
    while IFS= read -r c; do
        if [ -n "${owners[$c]:-}" ]; then
            who=${owners[$c]}
            break
        fi
    done <<<"${candidates[$i]}"
    checked=$((checked + 1))
    if [ -z "$who" ]; then
        fail "$file ($what) belongs to no Debian package: install it from the list instead"
        continue
    fi
    # A path that several packages share counts when any one of them is brought in.
    ok=""
    IFS=',' read -ra owner_list <<<"$who"
    for o in "${owner_list[@]}"; do
        o=${o// /}
        o=${o%%:*}
        if [ -n "${covered[$o]:-}" ]; then
            ok=$o
            break
        fi
    done
    if [ -n "$ok" ]; then
        used_packages[$ok]=1
    else
        fail "$file ($what) comes from package $who, which $(basename "$list") neither names nor pulls in through Depends/PreDepends"
    fi
done

if [ ${#failures[@]} -gt 0 ]; then
    echo "check-deps: a fresh Debian machine would miss what the build or the tests use:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "check-deps: all $checked files the build and tests use come from the install list (${#used_packages[@]} packages of ${#covered[@]} it brings in)"
