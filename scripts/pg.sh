#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL cluster in a temporary folder, run
# by an unprivileged user, for the database tests.
#   scripts/pg.sh start DIR   prints the conninfo on stdout
#   scripts/pg.sh stop DIR
# The conninfo names the role "aquabill", as the server connects in
# production: no superuser, no rights on the server's files; it may create
# databases (each test makes its own, owns it and creates the trusted
# extension citext in it), and the role "aquabill_report" (NOLOGIN, granted
# to "aquabill") that stored report statements run as. The cluster's
# superuser "aquabill_admin" is only used here to create these roles.
# Starting a cluster that runs already only makes sure the roles exist.
set -euo pipefail
cmd=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
port=${AQ_PG_PORT:-55432}
as_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    as_user "$bin/initdb" -D "$dir/data" -U aquabill_admin --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  fi
  if ! as_user "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    as_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-p $port -k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" start >/dev/null
  fi
  as_user "$bin/psql" -q -h "$dir" -p "$port" -U aquabill_admin -d postgres -v ON_ERROR_STOP=1 >/dev/null <<'SQL'
SELECT 'CREATE ROLE aquabill LOGIN CREATEDB NOSUPERUSER NOCREATEROLE NOREPLICATION'
WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'aquabill') \gexec
SELECT 'CREATE ROLE aquabill_report NOLOGIN NOSUPERUSER NOCREATEROLE NOCREATEDB NOREPLICATION NOINHERIT'
WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'aquabill_report') \gexec
GRANT aquabill_report TO aquabill;
SQL
  echo "host=$dir port=$port user=aquabill dbname=postgres"
  ;;
stop)
  as_user "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
  ;;
*) echo "usage: pg.sh start|stop DIR" >&2; exit 2 ;;
esac
