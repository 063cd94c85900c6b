#!/usr/bin/env bash
# The optimised program as `make run` builds it (build/run), at a lower priority (nice 5) than
# the work beside it. `make test` starts it at once, beside the sanitizer build: both share the
# processors, so that the optimised program is there by the time the tests run, or soon after.
# The suite's entry compilation_optimisee runs this again: it waits for that build (one build of
# build/run at a time), finds nothing left to do and lets the tests of the optimised program
# begin; run by ctest without `make test`, it builds the program itself.
# Fewer parallel jobs than JOBS when memory is short: the sanitizer build's compilers run at the
# same time, and a compiler of a unity batch takes up to about 1.5 GB.
# Output in build/compilation-optimisee.log, whose end is shown when the build fails.
set -uo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$racine/build"
journal=$racine/build/compilation-optimisee.log
jobs=${JOBS:-$(nproc)}
disponible=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
par_compilateur=$((1536 * 1024))
if [ -n "$disponible" ]; then
  possibles=$((disponible / par_compilateur - jobs))
  [ "$possibles" -ge 1 ] || possibles=1
  [ "$possibles" -ge "$jobs" ] || jobs=$possibles
fi
exec 9>"$racine/build/compilation-optimisee.verrou"
flock 9
nice -n 5 make -C "$racine" --no-print-directory build-run JOBS="$jobs" >"$journal" 2>&1
statut=$?
if [ $statut -ne 0 ]; then
  tail -n 60 "$journal"
  echo "la compilation optimisée a échoué (journal : $journal)" >&2
fi
exit $statut
