#!/usr/bin/env bash
# Own HTTPS client against curl: both download the same 256 MiB over TLS (the same TLS 1.3
# cipher) from the same loopback server, in 3 rounds that take each side in turn, one
# process per download. internet_get hands its caller the whole body in memory, so the peer
# that does the same work is curl writing the body to a file on tmpfs (memory too). curl
# throwing it away (-o /dev/null) is printed beside it but is less work: it keeps no byte, each
# read lands in the same small buffer that stays in the processor's cache and the kernel
# prepares no page for the body, while 256 MiB held for a caller are 65,536 pages the kernel
# must prepare (the gap between curl's two lines is that cost). min / median / max MB/s, and
# the ratios of the medians.
# $1: the benchmark build folder.
set -euo pipefail
build=$(cd "$1" && pwd)
sources=$(cd "$(dirname "$0")/../.." && pwd)
travail=$(mktemp -d)
[ "$(stat -f -c %T /dev/shm)" = tmpfs ] || { echo "/dev/shm n'est pas un tmpfs" >&2; exit 1; }
memoire=$(mktemp -d /dev/shm/banc-internet.XXXXXX)
serveur=""
trap '[ -n "$serveur" ] && kill "$serveur" 2>/dev/null; rm -rf "$travail" "$memoire"' EXIT

hote=faux.zizuze.test
taille=$((256 * 1024 * 1024))
tours=3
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

curl_mo_s() { # $1: where curl writes the body; prints MB/s, fails on a short body
  local v
  v=$(curl -sS --fail --cacert ac.pem --connect-to "$hote:443:127.0.0.1:$port" -o "$1" \
    -w '%{speed_download} %{size_download}' "https://$hote/gros")
  [ "${v#* }" = "$taille" ] || { echo "curl : $v octets sur $taille" >&2; return 1; }
  awk -v v="${v% *}" 'BEGIN { printf "%.1f\n", v / 1e6 }'
}
nous=() garde=() jete=()
for _ in $(seq "$tours"); do
  # Only the bench's authority, as curl --cacert: a system certificate folder named in the
  # environment would be read on every start.
  nous+=("$(env -u SSL_CERT_DIR SSL_CERT_FILE=ac.pem "$build/bench/internet/bench_internet" "$hote" "$port" /gros "$taille" 1)")
  garde+=("$(curl_mo_s "$memoire/corps")")
  rm -f "$memoire/corps"
  jete+=("$(curl_mo_s /dev/null)")
done
mmm() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f %.1f %.1f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
read -r n_min n_med n_max <<<"$(mmm "${nous[@]}")"
read -r g_min g_med g_max <<<"$(mmm "${garde[@]}")"
read -r j_min j_med j_max <<<"$(mmm "${jete[@]}")"
echo "téléchargement TLS 256 Mio (boucle locale), Mo/s min / médiane / max sur $tours tours :"
echo "  internet_get (corps en mémoire)      : $n_min / $n_med / $n_max"
echo "  curl -o tmpfs (corps en mémoire)     : $g_min / $g_med / $g_max"
echo "  curl -o /dev/null (corps jeté)       : $j_min / $j_med / $j_max"
awk -v n="$n_med" -v g="$g_med" -v j="$j_med" 'BEGIN {
  printf "rapport vitesse internet_get / curl (corps en mémoire) : %.2f\n", n / g;
  printf "rapport vitesse internet_get / curl -o /dev/null (corps jeté) : %.2f\n", n / j }'
