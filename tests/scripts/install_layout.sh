#!/usr/bin/env bash
# cmake --install into a prefix of the test's own: the program and, beside it, the default
# structures and patch scripts it looks for in its program folder, so that a program folder that
# is the executable's folder can create and upgrade applications.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/qv-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/qvpmanager" || { echo "no program at $prefix/bin/qvpmanager" >&2; exit 1; }
# Every shipped file is there, as it is in the source tree.
if ! diff -r "$source/QvpDefStructs" "$prefix/bin/QvpDefStructs" >/dev/null; then
  echo "the installed QvpDefStructs differs from the shipped one:" >&2
  diff -rq "$source/QvpDefStructs" "$prefix/bin/QvpDefStructs" >&2 || true
  exit 1
fi
echo "installed: $prefix/bin/qvpmanager and $prefix/bin/QvpDefStructs"
