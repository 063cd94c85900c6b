#!/usr/bin/env bash
# The tests of a folder are linked into one program: two of its sources (or two helpers'
# headers) defining one name differently would have the linker keep one definition for both.
# Looks, in each such program, for inline functions and variables of ours (outside the
# standard library, GoogleTest, JSON and fmt) that its objects define with different sizes.
# Argument: the build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build}" && pwd)
cd "$build"
externes='^_Z(Z|N|T[VISChv]|GV)?V?K?[RO]?(St|S[a-z]|7testing|8nlohmann|3fmt|9__gnu_cxx|12_GLOBAL__N)'
statut=0
for programme in $(ninja -t targets all | grep -oP '^tests/[^:]*/tests_[a-z0-9_]+(?=: )' | sort -u); do
  objets=$(ninja -t query "$programme" | awk '/^  input:/ {lire=1; next} /^  outputs:/ {lire=0} lire && $1 ~ /\.o$/ {print $1}')
  [ "$(echo "$objets" | wc -w)" -ge 2 ] || continue
  doubles=$(for o in $objets; do
      nm -S --defined-only "$o" | awk -v o="$o" 'NF == 4 && $3 ~ /^[WVu]$/ {print $4 "\t" $2 "\t" o}'
    done | grep -vP "$externes" | sort -u -k1,2 |
    awk -F'\t' '{n[$1]++; ou[$1] = ou[$1] "\n    " $3} END {for (s in n) if (n[s] > 1) print s ou[s]}')
  if [ -n "$doubles" ]; then
    echo "$programme : un nom défini deux fois, différemment :"
    echo "$doubles" | c++filt
    statut=1
  fi
done
exit $statut
