#!/usr/bin/env bash
# Own HTTPS client against curl: both download the same 256 MiB over TLS from the same
# loopback server in this run (best of 3 each), and the MB/s are printed side by side.
# $1: the benchmark build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
sources=$(cd "$(dirname "$0")/../.." && pwd)
travail=$(mktemp -d)
serveur=""
trap '[ -n "$serveur" ] && kill "$serveur" 2>/dev/null; rm -rf "$travail"' EXIT

hote=faux.zizuze.test
taille=$((256 * 1024 * 1024))
cd "$travail"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ac.key -out ac.pem -days 1 \
  -subj "/CN=Autorite banc" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout srv.key -out srv.csr -subj "/CN=$hote" >/dev/null 2>&1
printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$hote" > ext.cnf
openssl x509 -req -in srv.csr -CA ac.pem -CAkey ac.key -CAcreateserial -out srv.pem -days 1 -extfile ext.cnf >/dev/null 2>&1
printf '{"routes":[{"chemin":"/gros","action":{"statut":200,"taille":%d}}]}' "$taille" > scenario.json

python=/usr/bin/python3
[ -x "$python" ] || python=python3
mkfifo port
"$python" "$sources/tests/faux/faux_https.py" --cert srv.pem --key srv.key --scenario scenario.json \
  --journal journal.jsonl --sans-entree < /dev/null > port &
serveur=$!
read -r _ port < port

nous=$(SSL_CERT_FILE=ac.pem "$build/bench/internet/bench_internet" "$hote" "$port" /gros "$taille" 3)
meilleur_curl=0
for _ in 1 2 3; do
  v=$(curl -s --cacert ac.pem --connect-to "$hote:443:127.0.0.1:$port" -o /dev/null -w '%{speed_download}' "https://$hote/gros")
  meilleur_curl=$(awk -v a="$meilleur_curl" -v b="$v" 'BEGIN { print (b / 1e6 > a) ? b / 1e6 : a }')
done
awk -v n="$nous" -v c="$meilleur_curl" 'BEGIN {
  printf "téléchargement TLS 256 Mio (boucle locale) : internet_get %.1f Mo/s, curl %.1f Mo/s\n", n, c;
  printf "rapport vitesse internet_get / curl : %.2f\n", n / c }'
