#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A throwaway PostgreSQL server for the history's tests, kept whole inside one
# folder: its data, its configuration, its log and its socket. It listens on
# that socket only (no TCP port), so it cannot meet another server on the
# machine, and it trusts every local connection, which only the folder's
# owner can reach.
#
# Usage: postgres-test-server.sh start FOLDER   prints the connection URI
#        postgres-test-server.sh stop FOLDER    stops the server (quietly when none runs)
#
# FOLDER must be an empty folder of the caller's, made with mktemp -d. The
# server refuses to run as root; run by root, the server runs as an
# unprivileged user (postgres, else nobody), who is given the folder.
set -euo pipefail

command=${1:-}
folder=${2:-}
if [ -z "$command" ] || [ -z "$folder" ] || [ ! -d "$folder" ]; then
  echo "usage: postgres-test-server.sh start|stop FOLDER" >&2
  exit 2
fi
folder=$(cd "$folder" && pwd)

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "postgres-test-server.sh: no PostgreSQL server is installed (Debian's postgresql package)" >&2
  exit 1
fi

# The command as the server's user: the caller, or an unprivileged user when
# the caller is root.
as_server_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  id -u "$user" >/dev/null 2>&1 || user=nobody
  as_server_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
fi

data="$folder/data"
socket="$folder/socket"
log="$folder/server.log"

case "$command" in
  start)
    mkdir -p "$socket"
    if [ ${#as_server_user[@]} -gt 0 ]; then chown -R "$user" "$folder"; fi
    "${as_server_user[@]}" "$bin/initdb" --pgdata="$data" --username=kalvory --auth=trust \
      --encoding=UTF8 --locale=C --no-sync >"$folder/initdb.log" 2>&1 ||
      { cat "$folder/initdb.log" >&2; exit 1; }
    # Durability is beside the point for a server that lives for one test run.
    "${as_server_user[@]}" "$bin/pg_ctl" --pgdata="$data" --log="$log" --wait --silent \
      -o "-c listen_addresses='' -c unix_socket_directories='$socket' -c fsync=off \
          -c synchronous_commit=off -c full_page_writes=off -c max_connections=100" start ||
      { cat "$log" >&2; exit 1; }
    # The socket folder as the host, percent-encoded as a URI wants it.
    host=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$socket")
    echo "postgresql://kalvory@/postgres?host=$host"
    ;;
  stop)
    if [ -f "$data/postmaster.pid" ]; then
      "${as_server_user[@]}" "$bin/pg_ctl" --pgdata="$data" --mode=immediate --wait --silent stop
    fi
    ;;
  *)
    echo "usage: postgres-test-server.sh start|stop FOLDER" >&2
    exit 2
    ;;
esac
