#!/usr/bin/env bash
# The optimised program as `make run` builds it (build/run), at the idle scheduling class: it
# takes only the processor time that other work leaves, and never slows that work down.
# `make test` starts it at once, beside the sanitizer build and then the suite; the suite's
# entry compilation_optimisee runs it again, which waits for that build (one build of build/run
# at a time), finds nothing left to do and lets the tests of the optimised program begin (or
# builds it, when ctest runs without `make test`). Output in build/compilation-optimisee.log,
# whose end is shown when the build fails.
set -uo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$racine/build"
journal=$racine/build/compilation-optimisee.log
exec 9>"$racine/build/compilation-optimisee.verrou"
flock 9
chrt --idle 0 make -C "$racine" --no-print-directory build-run >"$journal" 2>&1
statut=$?
if [ $statut -ne 0 ]; then
  tail -n 60 "$journal"
  echo "la compilation optimisée a échoué (journal : $journal)" >&2
fi
exit $statut
