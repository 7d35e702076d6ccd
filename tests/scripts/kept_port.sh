#!/usr/bin/env bash
# The private PostgreSQL of scripts/test-servers keeps its port between runs. When another program
# holds it, by a listener or by a mere client connection that nothing answers on, one run takes a
# stand-in and says so; once the port is free again, the next run is back on it, so that the
# applications listed with that port reach their server again. That holds also when the stand-in's
# server died without a stop and left its port behind.
# Usage: kept_port.sh ROOT HOLDER END, HOLDER listener or client, END stop or crash.
set -euo pipefail
root=$1 holder_kind=$2 end=$3
dir=$(mktemp -d)
export QV_SERVERS_DIR=$dir/servers
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  # The data may live in a folder of their own (when the postgres user cannot enter this one).
  local data
  data=$(readlink -f "$QV_SERVERS_DIR/pg" 2>/dev/null || true)
  "$root/scripts/test-servers" stop pg >/dev/null 2>&1 || true
  rm -rf "$dir"
  [ -n "$data" ] && rm -rf "$data" || true
}
trap cleanup EXIT
# Stopped from outside (ctest's timeout), it still cleans up.
trap 'exit 143' TERM INT
ts() { "$root/scripts/test-servers" "$@" --processes 1 pg; }
ts start >/dev/null
real=$(readlink -f "$QV_SERVERS_DIR/pg")
kept=$(cat "$QV_SERVERS_DIR/pg.port")
"$root/scripts/test-servers" stop pg >/dev/null

# Another program on the kept port.
/usr/bin/python3 "$(dirname "$0")/hold_port.py" "$holder_kind" "$kept" "$dir/held" 2>"$dir/holder.err" &
holder=$!
for _ in $(seq 1 100); do [ -e "$dir/held" ] || ! kill -0 "$holder" 2>/dev/null || sleep 0.1; done
[ -e "$dir/held" ] || { echo "the $holder_kind could not hold the port $kept:" >&2; cat "$dir/holder.err" >&2; exit 1; }
rc=0
ts start 2>"$dir/standin.err" >/dev/null || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "with a $holder_kind on the kept port $kept the start failed ($rc):" >&2; cat "$dir/standin.err" >&2; exit 1
fi
standin=$(cat "$QV_SERVERS_DIR/pg.port")
if [ "$standin" = "$kept" ]; then echo "the server took the held port $kept" >&2; exit 1; fi
grep -q "the port $kept of the earlier runs is taken" "$dir/standin.err" \
  || { echo "the stand-in run did not say so:" >&2; cat "$dir/standin.err" >&2; exit 1; }

case "$end" in
  stop) "$root/scripts/test-servers" stop pg >/dev/null ;;
  crash)
    # The server dies as in a power cut or at the hands of the out-of-memory killer: the
    # postmaster and every process of it at once, its port file and lock file left behind.
    # The postmaster is stopped first, so that it starts no process between the count and the kill.
    pm=$(head -n1 "$real/data/postmaster.pid")
    kill -STOP "$pm"
    procs="$pm $(pgrep -P "$pm" | tr '\n' ' ')"
    # shellcheck disable=SC2086
    kill -KILL $procs
    for p in $procs; do
      for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$p" 2>/dev/null; then echo "the server's process $p outlived its kill" >&2; exit 1; fi
    done
    [ "$(cat "$QV_SERVERS_DIR/pg.port")" = "$standin" ] || { echo "the dead server's port file is gone" >&2; exit 1; }
    ;;
  *) echo "kept_port.sh: unknown end $end" >&2; exit 2 ;;
esac
kill "$holder"; wait "$holder" 2>/dev/null || true; holder=

ts start >/dev/null
back=$(cat "$QV_SERVERS_DIR/pg.port")
if [ "$back" != "$kept" ]; then
  echo "after the stand-in run on $standin (ended by $end) the server came up on $back, not on its kept port $kept" >&2
  exit 1
fi
echo "back on $kept after a stand-in run on $standin, ended by $end"
