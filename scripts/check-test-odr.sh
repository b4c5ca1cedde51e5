#!/usr/bin/env bash
# Test files that share an executable must not give one inline function two
# bodies: the linker keeps one of them silently and the other file's tests run
# someone else's helper. Lists every weak symbol of the objects (the list file
# holds one object per line) whose definition lies in the test folder, and
# fails when one name is defined at two different places.
#   scripts/check-test-odr.sh <object list> <test folder>
#
# A complete-object constructor or destructor (C1, D1) is usually an alias of
# its base-object twin (C2, D2), and nm -l names the alias's line together with
# the compilation unit's own file instead of the header the line belongs to. The
# alias shares the twin's code, so only the twin is looked at.
set -euo pipefail
list=$1
folder=$(cd "$2" && pwd)/
status=0
while read -r object; do
  [ -n "$object" ] || continue
  nm -l --defined-only "$object" | awk -F'\t' -v dir="$folder" '
    { split($1, f, " ") }
    f[2] == "W" || f[2] == "V" {
      sub(/ \(discriminator [0-9]+\)$/, "", $2)
      n++; name[n] = f[3]; place[n] = $2; defined[f[3]] = 1
    }
    END {
      for (i = 1; i <= n; i++) {
        if (index(place[i], dir) != 1) continue
        twin = name[i]
        if (match(twin, /[CD]1[EI]/)) {
          twin = substr(twin, 1, RSTART) "2" substr(twin, RSTART + 2)
          if (twin in defined) continue
        }
        print name[i], place[i]
      }
    }'
done < "$list" | sort -u | awk '
  { where[$1] = where[$1] "\n  " $2; count[$1]++ }
  END { for (name in count) if (count[name] > 1) { print name where[name]; bad = 1 } exit bad }' \
  > "$list.odr" || status=$?
if [ "$status" != 0 ]; then
  echo "inline functions defined twice with different bodies:"
  c++filt < "$list.odr"
  exit 1
fi
echo "no inline function of $folder is defined twice"
