#!/bin/sh
# SPDX-License-Identifier: Zlib
# Runs a test program with a TMPDIR of 150 characters, deeper than a Unix
# socket's path may be: its compositors and X servers must still find room
# for their sockets. Its output and status are the program's.
#   long_tmpdir.sh PROGRAM [ARGS...]
set -eu
base=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-long-tmp.XXXXXX")
trap 'rm -rf "$base"' EXIT
pad=$((150 - ${#base} - 1))
long=$base/$(printf "%${pad}s" "" | tr ' ' d)
mkdir "$long"
# As /tmp: a test may run a program as another user.
chmod 1777 "$base" "$long"
[ ${#long} -eq 150 ] || { echo "long_tmpdir: $long is not 150 characters long" >&2; exit 1; }
rc=0
TMPDIR=$long "$@" || rc=$?
exit "$rc"
