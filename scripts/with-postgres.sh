#!/usr/bin/env bash
# Runs a command with a private PostgreSQL server: a new cluster in a temporary folder, reached
# only through a socket in that folder, stopped and removed when the command ends. The command
# finds it in VELLUMSKY_TEST_POSTGRES (a libpq URI of its "postgres" database; the role
# "vellumsky" may create databases). Run as root, the server runs as an unprivileged user.
#   scripts/with-postgres.sh ctest --test-dir build
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "with-postgres: no PostgreSQL server installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/vellumsky-pg.XXXXXX")
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  id vellumsky-pg >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin vellumsky-pg
  chown vellumsky-pg "$dir"
  as_server=(runuser -u vellumsky-pg --)
fi
chmod 755 "$dir"
stop() {
  "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
"${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U vellumsky --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# No TCP at all; a small, fast server for tests (fsync off: the cluster is thrown away).
"${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
  -o "-k $dir -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start ||
  { cat "$dir/server.log" >&2; exit 1; }
export VELLUMSKY_TEST_POSTGRES="postgresql://vellumsky@/postgres?host=$dir"
# With a server here, a test that needs one fails instead of skipping.
export VELLUMSKY_REQUIRE_POSTGRES=1
"$@"
