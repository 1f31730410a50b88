#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its embedded
# default: a local demo database in the data folder, no server process.
#
# The demo database is created once, in ${AQ_DATA_DIR:-$XDG_DATA_HOME/aquabill}.
# Its administrator ("admin") gets the password from AQ_ADMIN_PASSWORD, or
# from a question on the terminal; there is no built-in password.
# Until the client program exists, the application server is started on the
# demo database instead, on port ${AQ_PORT:-2110} (ports below 1024, such as
# the clients' default 211, need root or CAP_NET_BIND_SERVICE on Linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${AQ_BUILD_DIR:-$root/build}
server="$build/platform/appserver/aquabill-server"
data=${AQ_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/aquabill}
db="$data/aquabill.db"
mkdir -p "$data"

if [ ! -f "$db" ]; then
  password=${AQ_ADMIN_PASSWORD:-}
  if [ -z "$password" ]; then
    if [ ! -t 0 ]; then
      echo "run.sh: set AQ_ADMIN_PASSWORD to create the demo database (no terminal to ask on)" >&2
      exit 1
    fi
    while :; do
      read -r -s -p "Password for the demo administrator \"admin\": " password; echo
      read -r -s -p "Again: " again; echo
      [ -n "$password" ] && [ "$password" = "$again" ] && break
      echo "The two entries differ or are empty; once more."
    done
  fi
  AQ_ADMIN_PASSWORD="$password" "$server" --db "sqlite:$db" --init
fi

export AQ_DB="sqlite:$db"
if [ -x "$build/MainFrm/aquabill" ]; then
  exec "$build/MainFrm/aquabill" "$@"
fi
port=${AQ_PORT:-2110}
echo "run.sh: the client program is not built yet; serving the demo database on port $port (Ctrl+C stops)"
exec "$server" --db "sqlite:$db" --port "$port" "$@"
