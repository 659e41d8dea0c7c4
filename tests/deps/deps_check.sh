#!/bin/sh
# SPDX-License-Identifier: Zlib
# scripts/deps.sh names the clang runtime by the clang of the system it runs
# on: the installed clang's, else the one apt would install, else (no
# package lists yet) the one apt knows after its update; and an
# administrator's line that cannot know it yet still runs as given. apt,
# dpkg, id and sudo are stand-ins here, so nothing is installed.
#   deps_check.sh scripts/deps.sh
set -eu
deps=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-deps-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir "$bin"
for tool in sh sed grep tr head cut env cat touch; do ln -s "$(command -v "$tool")" "$bin/$tool"; done

# Stand-ins, set by FAKE_INSTALLED (clang's Depends when clang is installed),
# FAKE_CANDIDATE (the clang-N apt knows), FAKE_LISTS (now, or after-update),
# FAKE_UID.
cat >"$bin/dpkg-query" <<'X'
#!/bin/sh
case "$*" in
  *'${Status}'*" clang") [ -n "$FAKE_INSTALLED" ] && echo "install ok installed" ;;
  *'${Depends}'*" clang") echo "$FAKE_INSTALLED" ;;
esac
exit 0
X
cat >"$bin/apt-cache" <<'X'
#!/bin/sh
[ "$FAKE_LISTS" = now ] || [ -f "$FAKE_DIR/updated" ] || exit 0
printf 'clang\n  Depends: %s\n  Breaks: <clang-3.2>\n' "$FAKE_CANDIDATE"
X
cat >"$bin/apt-get" <<'X'
#!/bin/sh
case " $* " in *" update "*) touch "$FAKE_DIR/updated" ;; esac
echo "$*" >>"$FAKE_DIR/apt-get.log"
X
cat >"$bin/id" <<'X'
#!/bin/sh
echo "$FAKE_UID"
X
chmod +x "$bin"/dpkg-query "$bin"/apt-cache "$bin"/apt-get "$bin"/id

failed=0
# case: installed-Depends | candidate | lists | uid | the runtime named
while IFS='|' read -r name installed candidate lists uid want; do
  [ -n "$name" ] || continue
  rm -f "$work/updated" "$work/apt-get.log"
  rc=0
  out=$(env -i PATH="$bin" FAKE_DIR="$work" FAKE_INSTALLED="$installed" FAKE_CANDIDATE="$candidate" \
    FAKE_LISTS="$lists" FAKE_UID="$uid" sh "$deps" test 2>&1) || rc=$?
  if [ "$uid" = 0 ]; then
    got=$(grep -E '(^| )install ' "$work/apt-get.log" 2>/dev/null | tr ' ' '\n' | grep '^libclang-rt-' || true)
  else
    # Not root, no sudo: the administrator's line, run here as it is printed.
    [ "$rc" -ne 0 ] || { echo "$name: not root without sudo, yet it succeeded"; failed=1; }
    line=$(echo "$out" | sed -n 's/^  apt-get update && //p')
    got=$(env -i PATH="$bin" FAKE_DIR="$work" FAKE_CANDIDATE="$candidate" FAKE_LISTS=after-update \
      sh -c "apt-get update && $line" >/dev/null 2>&1; grep -E '(^| )install ' "$work/apt-get.log" | tr ' ' '\n' | grep '^libclang-rt-' || true)
  fi
  if [ "$got" = "$want" ]; then
    echo "ok: $name: $got"
  else
    echo "FAIL: $name: wanted $want, got '${got}'"
    echo "$out" | sed 's/^/    /'
    failed=1
  fi
done <<'CASES'
installed clang of Debian 13|clang-19 (>= 19~), libc6|clang-14|now|0|libclang-rt-19-dev
installed clang of Debian 12|clang-14 (>= 14~)|clang-19|now|0|libclang-rt-14-dev
clang to be installed|||now|0|
clang to be installed, from the lists||clang-19|now|0|libclang-rt-19-dev
no lists before the update||clang-19|after-update|0|libclang-rt-19-dev
the administrator's line, no lists||clang-19|after-update|1000|libclang-rt-19-dev
CASES
exit "$failed"
