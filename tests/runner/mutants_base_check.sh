#!/bin/sh
# SPDX-License-Identifier: Zlib
# The mutation check stands on a green base, on a tree of its own
# (mutants-fixture): a fast test that fails unmutated stops it before any
# mutant, named; a test that only skipped unmutated kills no mutant.
#   mutants_base_check.sh SCRIPTS_MUTANTS FIXTURE
set -eu
mutants=$1
fixture=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-mutants-base.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$fixture" "$work/tree"
fail=0
bad() { echo "FAILED: $*"; fail=1; }

check() {
  case_name=$1
  shift
  rc=0
  env "$@" KELVOR_MUTANTS_OUT="$work/out-$case_name" python3 "$mutants" --tree "$work/tree" --workers 1 --jobs 1 \
    >"$work/$case_name.log" 2>&1 || rc=$?
  [ "$rc" -ne 0 ] || bad "$case_name: exit status 0"
}

check green KELVOR_FIXTURE_RED=
grep -q '^| a-broken | .* | killed | check_a |$' "$work/green.log" || bad "green: a-broken not killed by check_a"
grep -q '^| b-broken | .* | SURVIVED |  |$' "$work/green.log" || bad "green: b-broken counted as killed by a test that skipped unmutated"

check red KELVOR_FIXTURE_RED=1
grep -q '^mutants: the unmutated linux tree fails its fast tests, so no mutant was tried: check_a ' "$work/red.log" ||
  bad "red: the failing test is not named"
! grep -q '^mutants: [ab]-broken:' "$work/red.log" || bad "red: a mutant was tried on a red base"
! grep -q 'skip_b' "$work/red.log" || bad "red: a skipped test named as failed"

if [ "$fail" -ne 0 ]; then
  for f in "$work"/*.log; do echo "== $f"; cat "$f"; done
  exit 1
fi
echo "mutants base check: passed"
