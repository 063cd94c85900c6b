#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need (scripts/paquets/*.txt).
# Always Node.js and shell/'s npm packages (the pages' embedded libraries are built in). With
# --tests, also what only the tests need (scripts/paquets/tests/*.txt); with --banc, the tests'
# tools and the benchmarks' peers (scripts/paquets/banc).
# Safe to run again: it does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."
usage=run
case "${1:-}" in
  "") ;;
  --tests) usage=tests ;;
  --banc) usage=banc ;;
  *) echo "option inconnue : $1 (--tests ou --banc)" >&2; exit 2 ;;
esac

sudo_si_besoin() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

listes=(scripts/paquets/*.txt)
if [ "$usage" != run ]; then
  listes+=(scripts/paquets/tests/*.txt)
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
  sudo_si_besoin apt-get -o DPkg::Lock::Timeout=300 update -qq
  sudo_si_besoin apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "${manquants[@]}"
fi

# The embedded page libraries and the page tests' packages, pinned by shell/package-lock.json.
if [ -f shell/package.json ]; then
  if [ ! -d shell/node_modules ] || [ shell/package-lock.json -nt shell/node_modules/.package-lock.json ]; then
    (cd shell && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
