#!/usr/bin/env bash
# Serving over TLS on loopback, our server beside nginx in the same run, both with our
# server's certificate: a 1 GiB file to curl (throughput); a 1 KiB file with one new
# connection and full handshake per request, 1 and 10 clients (requests per second, and
# server CPU time per request); one curl request, connection included (median of 20); the
# 1 KiB file on kept-alive connections with wrk, 1 and 10 clients. Each row alternates ours
# and nginx; every ratio line reads ours over nginx ("vitesse": higher is better, "CPU":
# lower is better). Both run in a private network namespace when the system allows it, so
# the fixed ports never meet a running application. Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
serveur="$build/bench/ecrans/bench_ecrans_serveur"
client="$build/bench/ecrans/bench_ecrans_requetes"
[ -x "$serveur" ] || { echo "ecrans : $serveur absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
[ -x "$client" ] || { echo "ecrans : $client absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
for outil in nginx wrk curl jq xxd openssl; do
  command -v "$outil" >/dev/null || { echo "ecrans : $outil absent"; exit 1; }
done

if [ -z "${ZIZUZE_BANC_ISOLE:-}" ] && unshare -rn true 2>/dev/null; then
  exec unshare -rn env ZIZUZE_BANC_ISOLE=1 bash -c 'ip link set lo up 2>/dev/null || true; exec bash "$0" "$1"' "$0" "$build"
fi

travail=$(mktemp -d "${TMPDIR:-/tmp}/zizuze-banc-ecrans.XXXXXX")
pid_serveur=""; pid_nginx=""
nettoyer() {
  set +e
  exec 3>&- # closing the server's input ends it
  [ -n "$pid_nginx" ] && kill "$pid_nginx" 2>/dev/null
  [ -n "$pid_serveur" ] && { wait "$pid_serveur" 2>/dev/null || kill "$pid_serveur" 2>/dev/null; }
  [ -n "$pid_nginx" ] && wait "$pid_nginx" 2>/dev/null
  rm -rf "$travail"
  return 0
}
trap nettoyer EXIT

mkdir -p "$travail/partage" "$travail/donnees" "$travail/nginx"
head -c 1073741824 /dev/urandom > "$travail/partage/film.mp4"
head -c 1024 /dev/urandom > "$travail/partage/petit.mp4"
taille=$(stat -c %s "$travail/partage/film.mp4")

# Our server, its data folder private to this run.
mkfifo "$travail/entree"
XDG_DATA_HOME="$travail/donnees" "$serveur" "$travail/partage" film.mp4 petit.mp4 < "$travail/entree" > "$travail/ligne" 2> "$travail/serveur.log" &
pid_serveur=$!
exec 3> "$travail/entree"
for _ in $(seq 100); do [ -s "$travail/ligne" ] && break; sleep 0.1; done
read -r port jeton billet id id_petit < "$travail/ligne"

# nginx with our server's own certificate and key (ECDSA P-256), on other ports, not a daemon.
certificat=$(find "$travail/donnees" -name ecrans-certificat.json | head -n 1)
[ -n "$certificat" ] || { echo "ecrans : certificat du serveur introuvable"; exit 1; }
jq -r .certificat "$certificat" | xxd -r -p | openssl x509 -inform DER -out "$travail/nginx/cert.pem"
jq -r .cle "$certificat" | xxd -r -p | openssl pkey -inform DER -out "$travail/nginx/cle.pem"
cat > "$travail/nginx/nginx.conf" <<CONF
daemon off;
user root root;
master_process off;
worker_processes 1;
pid $travail/nginx/nginx.pid;
error_log $travail/nginx/erreurs.log warn;
events { worker_connections 64; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $travail/nginx/corps;
  proxy_temp_path $travail/nginx/proxy;
  fastcgi_temp_path $travail/nginx/fastcgi;
  uwsgi_temp_path $travail/nginx/uwsgi;
  scgi_temp_path $travail/nginx/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:47900 ssl;
    ssl_certificate $travail/nginx/cert.pem;
    ssl_certificate_key $travail/nginx/cle.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $travail/partage;
  }
  # The same, keeping connections open as ours does (idle time and requests per connection).
  server {
    listen 127.0.0.1:47901 ssl;
    keepalive_timeout 5s;
    keepalive_requests 100;
    ssl_certificate $travail/nginx/cert.pem;
    ssl_certificate_key $travail/nginx/cle.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $travail/partage;
  }
}
CONF
nginx -p "$travail/nginx" -c "$travail/nginx/nginx.conf" -e "$travail/nginx/erreurs.log" &
pid_nginx=$!
for _ in $(seq 50); do curl -sk -o /dev/null https://127.0.0.1:47900/ 2>/dev/null && break; sleep 0.1; done

# Runs per row, each server in turn: this loopback's speed drifts by a tenth from one
# run to the next (other guests of the machine, the cores the scheduler picks), so the best
# of five stands for each server.
essais=5
mesurer() { # url, then curl headers; prints bytes per second
  curl -sk -o /dev/null -w '%{size_download} %{speed_download}' "$@"
}
cat "$travail/partage/film.mp4" > /dev/null # same warm page cache for both
lire_ecrans() { mesurer "https://127.0.0.1:$port/zizuze/v1/fichier?f=$id" -H "Authorization: Bearer $jeton" -H "X-Zizuze-Profil: $billet"; }
lire_nginx() { mesurer "https://127.0.0.1:47900/film.mp4"; }

meilleur_ecrans=0; meilleur_nginx=0
for essai in $(seq "$essais"); do
  read -r octets vitesse <<< "$(lire_ecrans)"
  [ "$octets" = "$taille" ] || { echo "ecrans : réponse incomplète ($octets octets sur $taille)"; exit 1; }
  meilleur_ecrans=$(awk -v a="$meilleur_ecrans" -v b="$vitesse" 'BEGIN{print (b>a)?b:a}')
  read -r octets vitesse <<< "$(lire_nginx)"
  [ "$octets" = "$taille" ] || { echo "nginx : réponse incomplète ($octets octets)"; exit 1; }
  meilleur_nginx=$(awk -v a="$meilleur_nginx" -v b="$vitesse" 'BEGIN{print (b>a)?b:a}')
done
awk -v e="$meilleur_ecrans" -v n="$meilleur_nginx" -v k="$essais" 'BEGIN{
  printf "fichier de 1 Gio en TLS sur la boucle locale (meilleur de %d)\n", k;
  printf "  zizuze ecrans : %8.1f Mo/s\n", e/1e6;
  printf "  nginx         : %8.1f Mo/s\n", n/1e6;
  printf "  objectif      : 70 %% de nginx\n";
  printf "rapport vitesse zizuze / nginx (1 Gio) : %.2f\n", e/n }'

# CPU time (user and system) a process has used, in seconds.
tic=$(getconf CLK_TCK)
cpu_de() { awk -v t="$tic" '{ sub(/^.*\) /, ""); printf "%.3f\n", ($12 + $13) / t }' "/proc/$1/stat"; }

# Requests per second for the 1 KiB file, one connection (and TLS handshake) per request.
par_seconde() { # clients, then our server or nginx; prints "requests/s failures requests"
  if [ "$2" = ecrans ]; then
    "$client" "$port" "/zizuze/v1/fichier?f=$id_petit" "$1" 5 "Authorization: Bearer $jeton" "X-Zizuze-Profil: $billet"
  else
    "$client" 47900 /petit.mp4 "$1" 5
  fi
}
# One row, alternated runs: best requests per second, failures, and the servers' CPU
# time per request over all the runs.
rangee() { # label, then the measuring function and its first argument
  local titre=$1 mesure=$2 arg=$3
  local meilleur_e=0 meilleur_n=0 echecs_e=0 echecs_n=0 cpu_e=0 cpu_n=0 req_e=0 req_n=0
  local avant rps echecs nombre
  for essai in $(seq "$essais"); do
    avant=$(cpu_de "$pid_serveur")
    read -r rps echecs nombre <<< "$($mesure "$arg" ecrans)"
    cpu_e=$(awk -v a="$cpu_e" -v b="$avant" -v c="$(cpu_de "$pid_serveur")" 'BEGIN{print a + c - b}')
    req_e=$((req_e + nombre)); echecs_e=$((echecs_e + echecs))
    meilleur_e=$(awk -v a="$meilleur_e" -v b="$rps" 'BEGIN{print (b>a)?b:a}')
    avant=$(cpu_de "$pid_nginx")
    read -r rps echecs nombre <<< "$($mesure "$arg" nginx)"
    cpu_n=$(awk -v a="$cpu_n" -v b="$avant" -v c="$(cpu_de "$pid_nginx")" 'BEGIN{print a + c - b}')
    req_n=$((req_n + nombre)); echecs_n=$((echecs_n + echecs))
    meilleur_n=$(awk -v a="$meilleur_n" -v b="$rps" 'BEGIN{print (b>a)?b:a}')
  done
  awk -v t="$titre" -v e="$meilleur_e" -v n="$meilleur_n" -v ee="$echecs_e" -v en="$echecs_n" \
      -v ce="$cpu_e" -v cn="$cpu_n" -v re="$req_e" -v rn="$req_n" 'BEGIN{
    ue = (re > 0) ? 1e6 * ce / re : 0; un = (rn > 0) ? 1e6 * cn / rn : 0;
    printf "  %s : zizuze ecrans %8.1f req/s (%d échecs), nginx %8.1f req/s (%d échecs)\n", t, e, ee, n, en;
    printf "    CPU par requête : zizuze ecrans %7.1f µs, nginx %7.1f µs\n", ue, un;
    printf "rapport vitesse zizuze / nginx (%s) : %.2f\n", t, e / n;
    if (un > 0) printf "rapport CPU par requête zizuze / nginx (%s) : %.2f\n", t, ue / un }'
}

echo "fichier de 1 Kio, une connexion TLS par requête (meilleur de $essais mesures de 5 s, alternées)"
rangee "1 Kio, une connexion par requête, 1 client" par_seconde 1
rangee "1 Kio, une connexion par requête, 10 clients" par_seconde 10

# One request with curl, its connection and handshake included: median of 20, alternated.
mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for essai in $(seq 20); do
  curl -sk -o /dev/null -w '%{time_total}\n' "https://127.0.0.1:$port/zizuze/v1/fichier?f=$id_petit" \
    -H "Authorization: Bearer $jeton" -H "X-Zizuze-Profil: $billet" >> "$travail/curl_ecrans"
  curl -sk -o /dev/null -w '%{time_total}\n' "https://127.0.0.1:47900/petit.mp4" >> "$travail/curl_nginx"
done
awk -v e="$(mediane < "$travail/curl_ecrans")" -v n="$(mediane < "$travail/curl_nginx")" 'BEGIN{
  printf "une requête curl, connexion comprise (médiane de 20) : zizuze ecrans %6.2f ms, nginx %6.2f ms\n", 1e3 * e, 1e3 * n;
  printf "rapport vitesse zizuze / nginx (une requête curl) : %.2f\n", n / e }'

# Kept-alive connections: wrk, the 1 KiB file, 1 and 10 connections for 5 s.
gardee() { # connections, then our server or nginx; prints "requests/s failures requests"
  local fils=1
  [ "$1" -gt 1 ] && fils=2
  if [ "$2" = ecrans ]; then
    wrk -t"$fils" -c"$1" -d5s -H "Authorization: Bearer $jeton" -H "X-Zizuze-Profil: $billet" \
      "https://127.0.0.1:$port/zizuze/v1/fichier?f=$id_petit"
  else
    wrk -t"$fils" -c"$1" -d5s "https://127.0.0.1:47901/petit.mp4"
  fi | awk '/requests in/ { n = $1 } /Requests\/sec/ { r = $2 }
            /Non-2xx/ { e += $NF } /Socket errors/ { gsub(/,/, ""); e += $4 + $6 + $8 + $10 }
            END { printf "%s %d %d\n", r + 0, e, n }'
}
echo "fichier de 1 Kio, connexions gardées ouvertes (wrk, meilleur de $essais mesures de 5 s, alternées)"
rangee "1 Kio, connexion gardée, 1 client" gardee 1
rangee "1 Kio, connexion gardée, 10 clients" gardee 10
