#!/usr/bin/env bash
# Real-time factor of separating a 4-minute track with two models of the expected shape
# (random weights), beside onnxruntime (npm onnxruntime-node, its install step skipped:
# the CPU library ships in the package) running the same models on the same blocks in the
# same run. Aim: our whole job at most 1.3 × onnxruntime's inference alone.
# Arguments: the benchmark build folder, then optionally the thread count (8).
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
fils=${2:-8}
ici=$(cd "$(dirname "$0")" && pwd)
banc="$build/bench/musique_separation/bench_musique_separation"
[ -x "$banc" ] || { echo "séparation : $banc absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
command -v node >/dev/null || { echo "séparation : node absent"; exit 1; }

travail=$(mktemp -d "${TMPDIR:-/tmp}/zizuze-banc-separation.XXXXXX")
trap 'rm -rf "$travail"' EXIT
/usr/bin/python3 "$ici/modele_unet.py" "$travail/voix.onnx" 1
/usr/bin/python3 "$ici/modele_unet.py" "$travail/acc.onnx" 2
( cd "$travail" && echo '{"name":"banc","private":true}' > package.json &&
  ONNXRUNTIME_NODE_INSTALL=skip npm install --no-audit --no-fund --loglevel=error onnxruntime-node@1.31.1 >/dev/null )

mkdir "$travail/blocs"
"$banc" "$travail/voix.onnx" "$travail/acc.onnx" "$fils" --blocs "$travail/blocs" >/dev/null
nous=$("$banc" "$travail/voix.onnx" "$travail/acc.onnx" "$fils")
eux=$(NODE_PATH="$travail/node_modules" node "$ici/ort_blocs.js" "$travail/voix.onnx" "$travail/acc.onnx" "$travail/blocs" "$fils")
echo "zizuze (tout le travail) : $nous"
echo "onnxruntime (modèles seuls) : $eux"
python3 - "$nous" "$eux" <<'PY'
import json, sys
n, o = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print(f"facteur temps réel : {n['facteur_temps_reel']:.3f} (but du travail entier : 1,3 fois l'inférence onnxruntime)")
print(f"rapport temps séparation, travail entier zizuze / inférence onnxruntime : {n['total_s'] / o['modeles_s']:.2f}")
print(f"rapport temps séparation, modèles OpenCV / onnxruntime : {n['modeles_s'] / o['modeles_s']:.2f}")
PY
