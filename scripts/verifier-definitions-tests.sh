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
mapfile -t programmes < <(ninja -t targets all | grep -oP '^tests/[^:]*/tests_[a-z0-9_]+(?=: )' | sort -u)
# One query for all programs (ninja reads the whole build file each time it starts): a line
# "<program>:" opens each program's block, its object inputs follow.
declare -A objets
programme=""
while read -r ligne; do
  if [[ $ligne == *: && $ligne != input: && $ligne != outputs: ]]; then
    programme=${ligne%:}
  elif [[ $ligne == *.o ]]; then
    objets[$programme]+=" $ligne"
  fi
done < <(ninja -t query "${programmes[@]}" | awk '/^[^ ]/ {print; next} /^  input:/ {lire=1; next} /^  outputs:/ {lire=0} lire {print $1}')
statut=0
for programme in "${programmes[@]}"; do
  read -ra liste <<<"${objets[$programme]:-}"
  [ "${#liste[@]}" -ge 2 ] || continue
  # nm names each object before its symbols ("<object>:" lines) when given several.
  doubles=$(nm -S --defined-only "${liste[@]}" |
    awk -v externes="$externes" -F' ' '
      /^$/ {next}
      /:$/ {o = substr($0, 1, length($0) - 1); next}
      NF == 4 && $3 ~ /^[WVu]$/ && $4 !~ externes {
        cle = $4 "\t" $2
        if (!(cle in vu)) { vu[cle] = 1; n[$4]++; ou[$4] = ou[$4] "\n    " o }
      }
      END {for (s in n) if (n[s] > 1) print s ou[s]}')
  if [ -n "$doubles" ]; then
    echo "$programme : un nom défini deux fois, différemment :"
    echo "$doubles" | c++filt
    statut=1
  fi
done
exit $statut
