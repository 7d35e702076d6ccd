#!/usr/bin/env bash
# Each server of scripts/test-servers comes up although the port drawn for it is taken between the
# draw and the server's bind: by a client connection on a port the kernel handed out (nothing
# answers on it, yet it cannot be bound) or by a listener. The start finds the failed bind, draws
# another port and starts the server there.
# Usage: port_taken_at_start.sh ROOT SERVER HOLDER DRAW: SERVER one of pg my mybin redis ftp smtp,
# HOLDER client or listener, DRAW the number of the draw that hands out the held port (the SMTP
# sink draws three ports a try).
set -euo pipefail
root=$1 server=$2 holder_kind=$3 draw=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export QV_SERVERS_DIR=$work/servers
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  # The data may live in a folder of their own (when the postgres user cannot enter this one).
  local data
  data=$(readlink -f "$QV_SERVERS_DIR/pg" 2>/dev/null || true)
  "$root/scripts/test-servers" stop "$server" >/dev/null 2>&1 || true
  rm -rf "$work"
  [ -n "$data" ] && rm -rf "$data" || true
}
trap cleanup EXIT
# Stopped from outside (ctest's timeout), it still cleans up.
trap 'exit 143' TERM INT

/usr/bin/python3 "$here/hold_port.py" "$holder_kind" 0 "$work/held" 2>"$work/holder.err" &
holder=$!
for _ in $(seq 1 100); do [ -e "$work/held" ] || ! kill -0 "$holder" 2>/dev/null || sleep 0.1; done
[ -e "$work/held" ] || { echo "the $holder_kind could not hold a port:" >&2; cat "$work/holder.err" >&2; exit 1; }
held=$(cat "$work/held")

# The script's own functions, with its draw of a port made to hand out the held one once: as if
# the port had been taken right after it was found free.
# shellcheck source=/dev/null
source "$root/scripts/test-servers"
eval "$(declare -f free_port | sed '1s/^free_port/drawn_port/')"
free_port() {
  local n
  n=$(( $(cat "$work/draws" 2>/dev/null || echo 0) + 1 ))
  echo "$n" > "$work/draws"
  if [ "$n" -eq "$draw" ]; then echo "$held"; else drawn_port; fi
}
processes=1
mkdir -p "$base"
rc=0
"start_$server" 2>"$work/start.err" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "$server did not start when the port $held handed to it was held by a $holder_kind ($rc):" >&2
  cat "$work/start.err" >&2
  exit 1
fi
[ "$(cat "$work/draws")" -gt "$draw" ] || { echo "$server started without drawing again after the held port" >&2; exit 1; }
print_env > "$envfile"
eval "$(print_env)"

# Whatever the server wrote as its ports is not the held one, and the server answers there.
case "$server" in
  pg) ports_now="$QV_TEST_PG_PORT $(cat "$base/pg.lastport")"
      answer=$(PGPASSWORD=$QV_TEST_PG_PASSWORD PGCONNECT_TIMEOUT=10 psql -h 127.0.0.1 -p "$QV_TEST_PG_PORT" \
        -U postgres -d postgres -Atc "select 'up'") ;;
  my|mybin)
      var=QV_TEST_${server^^}_PORT pwvar=QV_TEST_${server^^}_PASSWORD
      ports_now=${!var}
      answer=$(MYSQL_PWD=${!pwvar} mariadb --no-defaults -h 127.0.0.1 -P "${!var}" -uroot \
        --connect-timeout=10 -Ne "select 'up'") ;;
  redis) ports_now=$QV_TEST_REDIS_PORT
      answer=$(REDISCLI_AUTH=$QV_TEST_REDIS_PASSWORD timeout 10 redis-cli -h 127.0.0.1 -p "$QV_TEST_REDIS_PORT" \
        echo up) ;;
  ftp) ports_now=$QV_TEST_FTP_PORT
      answer=$(/usr/bin/python3 -c 'import ftplib, sys
f = ftplib.FTP(); f.connect("127.0.0.1", int(sys.argv[1]), timeout=10); f.login(sys.argv[2], sys.argv[3])
f.quit(); print("up")' "$QV_TEST_FTP_PORT" "$QV_TEST_FTP_USER" "$QV_TEST_FTP_PASSWORD") ;;
  smtp) ports_now="$QV_TEST_SMTP_PORT $QV_TEST_SMTP_STARTTLS_PORT $QV_TEST_SMTP_SMTPS_PORT"
      answer=$(/usr/bin/python3 -c 'import smtplib, ssl, sys
ctx = ssl.create_default_context(cafile=sys.argv[4])
for c in (smtplib.SMTP("127.0.0.1", int(sys.argv[1]), timeout=10),
          smtplib.SMTP("127.0.0.1", int(sys.argv[2]), timeout=10),
          smtplib.SMTP_SSL("127.0.0.1", int(sys.argv[3]), timeout=10, context=ctx)):
    code, _ = c.ehlo(); assert code == 250, code; c.quit()
print("up")' "$QV_TEST_SMTP_PORT" "$QV_TEST_SMTP_STARTTLS_PORT" "$QV_TEST_SMTP_SMTPS_PORT" "$QV_TEST_SMTP_CA") ;;
  *) echo "port_taken_at_start.sh: unknown server $server" >&2; exit 2 ;;
esac
for p in $ports_now; do
  [ "$p" != "$held" ] || { echo "$server wrote the held port $held as its own" >&2; exit 1; }
done
[ "$answer" = up ] || { echo "$server does not answer on $ports_now: $answer" >&2; exit 1; }
echo "$server came up on $ports_now after the port $held drawn for it was held by a $holder_kind"
