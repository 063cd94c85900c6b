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

# espace_prive <prefix>: sets $travail to an empty folder on a file system of its own (a sparse
# ext4 image on a loop device that writes straight to the image, not through a second page
# cache) where mounting is allowed, so that the syncfs after each side of a row writes that
# side's files and nothing other programs left dirty on the shared disk; a plain temporary
# folder otherwise (said on stderr). Both go on exit.
espace_prive() {
  travail=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  _image_privee="$travail.img"
  _boucle=""
  if truncate -s 8G "$_image_privee" 2>/dev/null \
    && mkfs.ext4 -q -F -N 100000 -E lazy_itable_init=0,lazy_journal_init=0,nodiscard "$_image_privee" >/dev/null 2>&1 \
    && _boucle=$(losetup --find --show --direct-io=on "$_image_privee" 2>/dev/null) \
    && mount "$_boucle" "$travail" 2>/dev/null; then
    echo "dossier de travail : système de fichiers à lui (ext4 sur $_boucle, E/S directes)" >&2
  else
    [ -n "$_boucle" ] && losetup -d "$_boucle" 2>/dev/null
    rm -f "$_image_privee"
    _image_privee=""
    _boucle=""
    echo "dossier de travail : sur le disque commun (montage impossible), syncfs de ce disque" >&2
  fi
  trap espace_liberer EXIT
}

espace_liberer() {
  if [ -n "${_image_privee:-}" ]; then
    umount "$travail" 2>/dev/null || umount -l "$travail" 2>/dev/null || true
    losetup -d "$_boucle" 2>/dev/null || true
    rm -f "$_image_privee"
  fi
  rm -rf "$travail"
}

# chrono <destination> <command>...: the machine's dirty pages written first (untimed), then
# the command (output discarded) and the flush of the destination's file system (syncfs), both
# timed; prints the seconds. Every side of a row goes through it, ours too, so that each pays
# the same flush and none pays for what other programs left dirty.
chrono() {
  local cible="$1" debut fin
  shift
  sync
  debut=$(date +%s.%N)
  "$@" > /dev/null || return
  mkdir -p "$cible"
  sync -f "$cible"
  fin=$(date +%s.%N)
  awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }'
}

# donnees_en_cache <build folder> <MiB> <seed>: prints the folder of mixed files kept in the
# build folder, made the first time only (a run cut short leaves no half folder behind).
donnees_en_cache() {
  local dossier="$1/donnees-banc/mixtes-$2-$3"
  if [ ! -f "$dossier.fait" ]; then
    rm -rf "$dossier" "$dossier.tmp"
    donnees_mixtes "$dossier.tmp" "$2" "$3" >&2
    mv "$dossier.tmp" "$dossier"
    touch "$dossier.fait"
  fi
  echo "$dossier"
}

# en_cache <file> <command>...: makes <file> with the command (which writes "$sortie") the first
# time only; later runs reuse it.
en_cache() {
  local fichier="$1"; shift
  [ -f "$fichier" ] && return 0
  mkdir -p "$(dirname "$fichier")"
  sortie="$fichier.tmp"
  rm -f "$sortie"
  "$@" >&2
  mv "$sortie" "$fichier"
}

# tars_en_cache <data folder>: its .tar, .tar.zst and .tar.gz beside it, made the first time only.
tars_en_cache() {
  local cache base
  cache=$(dirname "$1")
  base=$(basename "$1")
  en_cache "$cache/$base.tar" sh -c 'tar -cf "$0" -C "$1" "$2"' "$cache/$base.tar.tmp" "$cache" "$base"
  en_cache "$cache/$base.tar.zst" sh -c 'zstd -q -T0 -3 "$1" -o "$0"' "$cache/$base.tar.zst.tmp" "$cache/$base.tar"
  en_cache "$cache/$base.tar.gz" sh -c 'gzip -6 -c "$1" > "$0"' "$cache/$base.tar.gz.tmp" "$cache/$base.tar"
}

# rapport <label> <our seconds> <peer seconds>: the ratio line of a time (lower is better), in
# the one form every row prints: "rapport <what> <ours> / <peer> (<case>) : <ratio>".
rapport() {
  awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN { printf "rapport temps %s : %.2f\n", l, a / b }'
}
