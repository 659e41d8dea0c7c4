#!/bin/sh
# SPDX-License-Identifier: Zlib
# check.sh a FILE: passes while FILE says a=1. check.sh b FILE: skips while
# FILE says b=1, fails otherwise.
[ -z "${KELVOR_FIXTURE_RED:-}" ] || [ "$1" != a ] || exit 1
if grep -qx "$1=1" "$2"; then
  [ "$1" = a ] && exit 0 || exit 77
fi
exit 1
