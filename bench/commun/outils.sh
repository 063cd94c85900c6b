# Shared by the archive benchmark scripts (sourced, not run).

# trouver_exe <build folder> <name>: prints the benchmark program's path, or fails.
trouver_exe() {
  local exe
  exe=$(find "$1" -type f -name "$2" -perm -u+x | head -n 1)
  [ -n "$exe" ] || { echo "$2 introuvable dans $1" >&2; return 1; }
  echo "$exe"
}

# exiger_outils <tool>...: fails naming the first missing tool.
exiger_outils() {
  local outil
  for outil in "$@"; do
    command -v "$outil" >/dev/null || { echo "outil manquant : $outil" >&2; return 1; }
  done
}

# donnees_mixtes <folder> <MiB> <seed>: the mixed files every archive benchmark uses.
donnees_mixtes() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/donnees_mixtes.py" "$@"
}

# chrono <command>...: runs it (output discarded), flushes to disk, prints its seconds.
chrono() {
  local debut fin
  debut=$(date +%s.%N)
  "$@" > /dev/null
  sync
  fin=$(date +%s.%N)
  awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }'
}
