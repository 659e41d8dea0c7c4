#!/bin/sh
# SPDX-License-Identifier: Zlib
# Runs the shell command $1 on a pseudo-terminal (script's), where Wine
# gives a Windows program a console; its exit status is the command's.
# Where no pseudo-terminal can be made (a chroot without /dev/pts) the test
# is reported as skipped, in GoogleTest's words, with the reason.
if ! script -qec true /dev/null > /dev/null 2>&1; then
  echo "[  SKIPPED ] 1 test, listed below:"
  echo "[  SKIPPED ] no pseudo-terminal can be made here (script -qec true fails)"
  exit 0
fi
exec script -qfec "$1" /dev/null
