#!/usr/bin/env bash
# Runs a command with a PostgreSQL 15 of its own: made in a temporary folder, listening on a
# Unix socket there only, and stopped afterwards whatever happens. The command finds it in
# TILEDRIFT_TEST_POSTGRES (a libpq connection string). fsync is off unless TILEDRIFT_PG_FSYNC=on
# (the tests need no durability of the machine; a measurement does). As root the database runs as the
# unprivileged user nobody, since initdb refuses root.
#   tools/with-postgres.sh COMMAND [ARGS...]
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "with-postgres: PostgreSQL is not installed (tools/deps.sh test installs it)" >&2
  exit 1
fi
dir=$(mktemp -d /tmp/td-postgres.XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$dir"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT INT TERM
"${as[@]}" "$bin/initdb" -D "$dir/data" -U tiledrift --auth=trust -E UTF8 >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-c listen_addresses='' -k $dir -c fsync=${TILEDRIFT_PG_FSYNC:-off} -c max_connections=200" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }
export TILEDRIFT_TEST_POSTGRES="host=$dir port=5432 user=tiledrift dbname=postgres"
"$@"
