#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need (scripts/paquets/*.txt).
# Always Node.js and shell/'s npm packages (the pages' embedded libraries are built in). With
# --tests, also what only the tests need (scripts/paquets/tests/*.txt); with --fuzz, the tests'
# tools and clang for the fuzz build (scripts/paquets/fuzz); with --banc, the tests' tools and
# the benchmarks' peers (scripts/paquets/banc).
# Safe to run again: it does nothing when all is there, and mends what a stopped run left.
set -euo pipefail
cd "$(dirname "$0")/.."
usage=run
case "${1:-}" in
  "") ;;
  --tests) usage=tests ;;
  --fuzz) usage=fuzz ;;
  --banc) usage=banc ;;
  *) echo "option inconnue : $1 (--tests, --fuzz ou --banc)" >&2; exit 2 ;;
esac

sudo_si_besoin() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Another package run (the first boot's automatic updates, a software centre) holds the
# package manager's locks: wait until none is held, saying for whom, at most
# ZIZUZE_ATTENTE_PAQUETS seconds (15 minutes by default), then go on. Both kinds of lock
# count (dpkg and apt take fcntl locks, a script may take flock): /proc/locks lists them by
# device and inode.
verrous_paquets=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
verrou_tenu() {
  local f maj min ino cle pid
  for f in "${verrous_paquets[@]}"; do
    read -r maj min ino < <(stat -L -c '%Hd %Ld %i' "$f" 2>/dev/null) || continue
    # /proc/locks: "1: POSIX  ADVISORY  WRITE <pid> <maj>:<min>:<inode> 0 EOF" (device in hex);
    # a waiter's line has "->" in front. Waiters do not hold the lock.
    cle=$(printf '%02x:%02x:%s' "$maj" "$min" "$ino")
    pid=$(awk -v cle="$cle" '$2 != "->" { for (i = 2; i <= NF; i++) if ($i == cle) { print $(i - 1); exit } }' /proc/locks)
    if [ -n "$pid" ]; then
      echo "$f $pid"
      return 0
    fi
  done
  return 1
}
attendre_verrou_paquets() {
  local limite=$((SECONDS + ${ZIZUZE_ATTENTE_PAQUETS:-900})) tenu annonce=""
  while tenu=$(verrou_tenu); do
    if [ "$SECONDS" -ge "$limite" ]; then
      echo "le verrou des paquets est toujours tenu (${tenu% *}, processus ${tenu##* }) : on continue" >&2
      return 0
    fi
    if [ "$tenu" != "$annonce" ]; then
      echo "attente du verrou des paquets ${tenu% *}, tenu par le processus ${tenu##* }" \
        "($(tr '\0\n' '  ' 2>/dev/null </proc/"${tenu##* }"/cmdline | cut -c1-80))" >&2
      annonce=$tenu
    fi
    sleep 1
  done
  [ -z "$annonce" ] || echo "verrou des paquets libre : on continue" >&2
}

listes=(scripts/paquets/*.txt)
if [ "$usage" != run ]; then
  listes+=(scripts/paquets/tests/*.txt)
fi
if [ "$usage" = fuzz ]; then
  listes+=(scripts/paquets/fuzz/*.txt)
fi
if [ "$usage" = banc ]; then
  listes+=(scripts/paquets/banc/*.txt)
fi
mapfile -t paquets < <(grep -hv '^\s*#' "${listes[@]}" | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
# npm brings the pages' embedded libraries (hls.js, built into the program) and the page tests'
# packages; Node.js may already be there from elsewhere: Debian's packages only when it is missing.
command -v node >/dev/null 2>&1 || paquets+=(nodejs)
command -v npm >/dev/null 2>&1 || paquets+=(npm)

manquants=()
for p in "${paquets[@]}"; do
  statut=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$statut" = "install ok installed" ] || manquants+=("$p")
done

if [ ${#manquants[@]} -gt 0 ]; then
  echo "installation : ${manquants[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # An apt run stopped half-way leaves packages unpacked but not configured, and apt refuses
  # to install anything until they are: finish that first.
  attendre_verrou_paquets
  sudo_si_besoin dpkg --configure -a
  attendre_verrou_paquets
  sudo_si_besoin apt-get -o DPkg::Lock::Timeout=300 update -qq
  attendre_verrou_paquets
  sudo_si_besoin apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "${manquants[@]}"
fi

# The embedded page libraries and the page tests' packages, pinned by shell/package-lock.json.
# A folder that exists proves nothing (an npm ci killed or failed half-way leaves one): the
# marker holds the digest of the lock file it was installed from and is written only after a
# run that ended well and left the files the build reads (src/cadre/pages_locales/CMakeLists.txt).
marqueur=shell/node_modules/.zizuze-installe
npm_complet() {
  [ -f "$marqueur" ] && [ "$(cat "$marqueur")" = "$(sha256sum <shell/package-lock.json)" ] || return 1
  local f
  for f in .package-lock.json hls.js/dist/hls.light.min.js esbuild/package.json fflate/package.json; do
    [ -f "shell/node_modules/$f" ] || return 1
  done
  # esbuild's own binary, which its install script puts in place and the build runs.
  shell/node_modules/.bin/esbuild --version >/dev/null 2>&1
}
npm_ci() {
  rm -f "$marqueur"
  (cd shell && npm ci --no-audit --no-fund --loglevel=error)
}
if [ -f shell/package.json ] && ! npm_complet; then
  # Once more on failure: esbuild's install script can fail on a loaded machine (ETXTBSY).
  if ! npm_ci; then
    echo "npm ci a échoué : nouvel essai" >&2
    npm_ci
  fi
  sha256sum <shell/package-lock.json >"$marqueur"
  if ! npm_complet; then
    rm -f "$marqueur"
    echo "shell/node_modules incomplet après npm ci" >&2
    exit 1
  fi
fi
