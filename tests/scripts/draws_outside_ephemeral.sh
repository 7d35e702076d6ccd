#!/usr/bin/env bash
# scripts/test-servers draws its ports outside the range the kernel hands out to outgoing
# connections, as this machine reports it, and never at or below 1024: any client connection may
# hold a port of that range at any moment.
set -euo pipefail
root=$1
read -r low high </proc/sys/net/ipv4/ip_local_port_range
# shellcheck source=/dev/null
source "$root/scripts/test-servers"
inside=0
for _ in $(seq 1 100); do
  p=$(free_port)
  if [ "$p" -le 1024 ] || [ "$p" -gt 65535 ] || { [ "$p" -ge "$low" ] && [ "$p" -le "$high" ]; }; then
    echo "drew $p, with the ephemeral range $low-$high" >&2
    inside=$(( inside + 1 ))
  fi
done
[ "$inside" -eq 0 ] || { echo "$inside of 100 draws were not outside the ephemeral range $low-$high" >&2; exit 1; }
echo "100 draws outside the ephemeral range $low-$high"
