#!/usr/bin/env bash
# The offline editor's opening time in the page (jsdom, the bundle as the build makes it) for a
# 200-page Word document and a 50,000-cell workbook, beside LibreOffice's headless conversion of
# the same files (its start-up measured apart on a one-line document).
# Argument: the benchmark build folder (unused: the page is built from the sources).
set -euo pipefail
command -v soffice >/dev/null || { echo "outil manquant : soffice"; exit 1; }
command -v node >/dev/null || { echo "outil manquant : node"; exit 1; }
exec node "$(dirname "$0")/ouverture.mjs"
