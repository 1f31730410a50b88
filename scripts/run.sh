#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its embedded
# default: the in-process server on a local demo database, no server process.
#
# The data folder ${AQ_DATA_DIR:-$XDG_DATA_HOME/aquabill} is the program's
# own folder (--app-path): its settings file Aquabill.ini, the operators'
# cache files, logs and the navigation page live there. On the first run it
# gets
#   aquabill.db   the demo database with a demo company (areas, books,
#                 calibers, 300 customers and their meters); its
#                 administrator ("admin") gets the password from
#                 AQ_ADMIN_PASSWORD, or from a question on the terminal;
#                 there is no built-in password;
#   Aquabill.ini  [ServerObj] serverPort=0 and LocalDatabase=<aquabill.db>
#                 (written only when there is no settings file yet);
#   Web/          the default navigation page (only when Web/index.htm is
#                 missing).
# Arguments go to the program.
#
# AQ_SERVER=1 starts the application server on the demo database instead,
# on port ${AQ_PORT:-2110} (ports below 1024, such as the clients' default
# 211, need root or CAP_NET_BIND_SERVICE on Linux); clients reach it by
# setting server and port in the login dialog's settings.
# AQ_PREPARE_ONLY=1 prepares the data folder and starts nothing;
# AQ_SKIP_BUILD=1 uses the programs as they are built (scripts/screenshots.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${AQ_SKIP_BUILD:-}" ]; then
  "$root/scripts/setup.sh"
  # Only the two programs this script starts.
  AQ_TARGETS="${AQ_TARGETS:-aquabill aquabill-server}" "$root/scripts/build.sh"
fi
build=${AQ_BUILD_DIR:-$root/build}
server="$build/platform/appserver/aquabill-server"
client="$build/MainFrm/aquabill"
data=${AQ_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/aquabill}
mkdir -p "$data"
data=$(cd "$data" && pwd)
db="$data/aquabill.db"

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
  AQ_ADMIN_PASSWORD="$password" "$server" --db "sqlite:$db" --init --demo-data
fi

# The client's settings: the embedded connection on the demo database. An
# existing file is the user's and stays as it is.
ini="$data/Aquabill.ini"
if [ ! -e "$ini" ]; then
  tmp=$(mktemp "$data/.Aquabill.ini.XXXXXX")
  printf '[ServerObj]\nserverName=127.0.0.1\nserverPort=0\nLocalDatabase="%s"\n' "$db" > "$tmp"
  mv -n "$tmp" "$ini"
  rm -f "$tmp"
fi

# The navigation page belongs to the installation; give a fresh data folder
# the default one, never replacing a page that is there.
if [ ! -e "$data/Web/index.htm" ]; then
  mkdir -p "$data/Web"
  cp -Rn "$root/MainFrm/Web/." "$data/Web/"
fi

if [ -n "${AQ_PREPARE_ONLY:-}" ]; then
  echo "$data"
  exit 0
fi
if [ -n "${AQ_SERVER:-}" ]; then
  port=${AQ_PORT:-2110}
  echo "run.sh: serving the demo database on port $port (Ctrl+C stops)"
  exec "$server" --db "sqlite:$db" --port "$port"
fi
exec "$client" --app-path "$data" "$@"
