#!/bin/sh
# SPDX-License-Identifier: Zlib
# scripts/spdx on a small tree of its own: the check names exactly the
# source files that lack the line, and --add puts it where the check wants it.
#   spdx_check.sh SCRIPT
set -eu
spdx=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "spdx_check: $*" >&2; exit 1; }

mkdir -p "$tree/src" "$tree/data"
printf 'int F();\n' >"$tree/src/bare.cpp"
printf '#!/bin/sh\necho hi\n' >"$tree/src/run"
printf '#!/bin/sh\n# SPDX-License-Identifier: Zlib\necho hi\n' >"$tree/src/marked"
printf '# SPDX-License-Identifier: Zlib\nadd_library(x)\n' >"$tree/src/CMakeLists.txt"
printf 'print(1)\n# SPDX-License-Identifier: Zlib\n' >"$tree/src/late.py"
printf '.TH X 1\n' >"$tree/src/x.1"
printf 'TGA\n' >"$tree/data/image.tga"
printf 'notes\n' >"$tree/data/notes"

if out=$(sh "$spdx" "$tree" 2>&1); then fail "passed a tree with unmarked files: $out"; fi
named=$(echo "$out" | sed -n 's/^spdx: \([^ ]*\) lacks.*/\1/p' | sort | tr '\n' ' ')
[ "$named" = "src/bare.cpp src/late.py src/run src/x.1 " ] || fail "named: $named"

sh "$spdx" --add "$tree" >/dev/null
sh "$spdx" "$tree" || fail "still unmarked after --add"
[ "$(head -n 1 "$tree/src/bare.cpp")" = "// SPDX-License-Identifier: Zlib" ] || fail "bare.cpp: $(head -n 1 "$tree/src/bare.cpp")"
[ "$(sed -n 2p "$tree/src/bare.cpp")" = "int F();" ] || fail "bare.cpp lost its code"
[ "$(head -n 2 "$tree/src/run" | tr '\n' '|')" = "#!/bin/sh|# SPDX-License-Identifier: Zlib|" ] || fail "run: the shebang must stay first"
[ "$(head -n 1 "$tree/src/x.1")" = '.\" SPDX-License-Identifier: Zlib' ] || fail "x.1: $(head -n 1 "$tree/src/x.1")"
[ "$(cat "$tree/data/image.tga")" = "TGA" ] || fail "data was changed"
[ "$(grep -c SPDX "$tree/src/marked")" = 1 ] || fail "a marked file was marked again"
