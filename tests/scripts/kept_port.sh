#!/usr/bin/env bash
# The private PostgreSQL of scripts/test-servers keeps its port between runs. When another program
# holds it, one run takes a stand-in; once the port is free again, the next run is back on it, so
# that the applications listed with that port reach their server again.
set -euo pipefail
root=$1
dir=$(mktemp -d)
export QV_SERVERS_DIR=$dir/servers
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  "$root/scripts/test-servers" stop pg >/dev/null 2>&1 || true
  rm -rf "$dir"
  # The data may live in a folder of their own (when the postgres user cannot enter this one).
  [ -n "${real:-}" ] && rm -rf "$real" || true
}
trap cleanup EXIT
ts() { "$root/scripts/test-servers" "$@" --processes 1 pg; }
ts start >/dev/null
real=$(readlink -f "$QV_SERVERS_DIR/pg")
kept=$(cat "$QV_SERVERS_DIR/pg.port")
"$root/scripts/test-servers" stop pg >/dev/null

# Another program on the kept port.
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(5)
open(sys.argv[2], "w").close()
time.sleep(600)' "$kept" "$dir/listening" &
holder=$!
for _ in $(seq 1 100); do [ -e "$dir/listening" ] && break; sleep 0.1; done
[ -e "$dir/listening" ] || { echo "the stand-in listener did not start" >&2; exit 1; }
ts start 2>"$dir/standin.err" >/dev/null
standin=$(cat "$QV_SERVERS_DIR/pg.port")
if [ "$standin" = "$kept" ]; then echo "the server took the held port $kept" >&2; exit 1; fi
grep -q "the port $kept of the earlier runs is taken" "$dir/standin.err" \
  || { echo "the stand-in run did not say so:" >&2; cat "$dir/standin.err" >&2; exit 1; }
"$root/scripts/test-servers" stop pg >/dev/null
kill "$holder"; wait "$holder" 2>/dev/null || true; holder=

ts start >/dev/null
back=$(cat "$QV_SERVERS_DIR/pg.port")
if [ "$back" != "$kept" ]; then
  echo "after the stand-in run on $standin the server came up on $back, not on its kept port $kept" >&2
  exit 1
fi
echo "back on $kept after a stand-in run on $standin"
