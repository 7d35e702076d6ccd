#!/usr/bin/env bash
# scripts/run for an account that is not root, on a machine where every package is installed and
# there is no sudo: it gets past
# the package check and on to the build. A stand-in cmake stops it there with a code of its own,
# and a stand-in sudo notes that it was called.
set -euo pipefail
root=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
cat > "$stubs/sudo" <<STUB
#!/bin/sh
touch "$stubs/sudo-called"
echo "sudo: command not found" >&2
exit 127
STUB
cat > "$stubs/cmake" <<'STUB'
#!/bin/sh
exit 42
STUB
# A newcomer's own account, also when the test runs as root.
cat > "$stubs/id" <<'STUB'
#!/bin/sh
if [ "$1" = "-u" ]; then echo 1000; else exec /usr/bin/id "$@"; fi
STUB
chmod +x "$stubs/sudo" "$stubs/cmake" "$stubs/id"
# The check is the one scripts/setup makes: run only where it finds nothing missing.
if ! "$root/scripts/setup" >/dev/null 2>&1 </dev/null; then
  echo "scripts/setup finds packages missing on this machine; nothing to check" >&2
  exit 1
fi
rc=0
env PATH="$stubs:$PATH" QT_QPA_PLATFORM=offscreen QV_DATA_DIR="$stubs/data" \
  bash "$root/scripts/run" </dev/null >"$stubs/out" 2>&1 || rc=$?
if [ -e "$stubs/sudo-called" ]; then
  echo "scripts/run called sudo although nothing is missing:" >&2; cat "$stubs/out" >&2; exit 1
fi
if [ "$rc" -ne 42 ]; then
  echo "scripts/run stopped with $rc before the build:" >&2; cat "$stubs/out" >&2; exit 1
fi
echo "scripts/run went on to the build without sudo"
