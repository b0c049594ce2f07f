#!/usr/bin/env bash
# A private PostgreSQL for the tests: Debian's versioned server programs, run as the `postgres` user
# when started by root (the server refuses to run as root), in a folder of its own, reachable only
# through a Unix socket in that folder (listen_addresses is empty: no TCP port, so a cluster of the
# machine on 5432 is neither used nor disturbed).
#
#   tools/test-server.sh start FOLDER    prints the libpq connection string of its database
#   tools/test-server.sh stop FOLDER     stops it and removes FOLDER
#   tools/test-server.sh run COMMAND...  runs COMMAND with QINGHE_TEST_SERVER set: the server it
#                                        already names (./test.sh starts one for the whole run), else
#                                        one started for COMMAND alone and stopped after it
#
# A server that cannot start is an error naming the reason (the server's log), never a skip.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

start() {
    local folder=$1 log
    for p in initdb pg_ctl postgres; do
        if [ ! -x "$bin/$p" ]; then
            echo "test-server: $bin/$p is missing: install postgresql-15 (tools/install-deps.sh)" >&2
            return 1
        fi
    done
    mkdir -p "$folder"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
    chmod 0700 "$folder"
    log="$folder/server.log"
    if ! as_owner "$bin/initdb" -D "$folder/data" -U qinghe --auth=trust -E UTF8 --locale=C.UTF-8 \
        >"$folder/initdb.log" 2>&1; then
        echo "test-server: initdb failed:" >&2
        cat "$folder/initdb.log" >&2
        return 1
    fi
    # The tests' own role needs no password; any other role one, so that the program's password
    # box and ~/.pgpass can be tried.
    printf 'local all qinghe trust\nlocal all all scram-sha-256\n' >"$folder/data/pg_hba.conf"
    if ! as_owner "$bin/pg_ctl" -D "$folder/data" -l "$log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off" start >/dev/null; then
        echo "test-server: the server did not start:" >&2
        cat "$log" >&2 2>/dev/null || true
        return 1
    fi
    echo "host=$folder dbname=postgres user=qinghe"
}

stop() {
    local folder=$1
    [ -d "$folder/data" ] && as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$folder"
}

case "${1:-}" in
start) start "$2" ;;
stop) stop "$2" ;;
run)
    shift
    [ -n "${QINGHE_TEST_SERVER:-}" ] && exec "$@"
    folder=$(mktemp -d /tmp/qinghe-pg.XXXXXX)
    trap 'stop "$folder"' EXIT
    QINGHE_TEST_SERVER=$(start "$folder")
    export QINGHE_TEST_SERVER
    "$@"
    ;;
*)
    echo "usage: $0 start FOLDER | stop FOLDER | run COMMAND..." >&2
    exit 2
    ;;
esac
