#!/usr/bin/env bash
# Serving over TLS on loopback, our server beside nginx in the same run: a 1 GiB file to
# curl (throughput), then a 1 KiB file with one new connection and full handshake per
# request, 1 and 10 clients (requests per second; nginx closes after each request too). Both run in a private network namespace when the system allows it, so the
# fixed port never meets a running application. Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
serveur="$build/bench/ecrans/bench_ecrans_serveur"
client="$build/bench/ecrans/bench_ecrans_requetes"
[ -x "$serveur" ] || { echo "ecrans : $serveur absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
[ -x "$client" ] || { echo "ecrans : $client absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
command -v nginx >/dev/null || { echo "ecrans : nginx absent"; exit 1; }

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

# nginx with the same kind of certificate (ECDSA P-256), on another port, not a daemon.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=ZIZUZE PC" \
  -keyout "$travail/nginx/cle.pem" -out "$travail/nginx/cert.pem" 2>/dev/null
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
}
CONF
nginx -p "$travail/nginx" -c "$travail/nginx/nginx.conf" -e "$travail/nginx/erreurs.log" &
pid_nginx=$!
for _ in $(seq 50); do curl -sk -o /dev/null https://127.0.0.1:47900/ 2>/dev/null && break; sleep 0.1; done

mesurer() { # url, then curl headers; prints bytes per second
  curl -sk -o /dev/null -w '%{size_download} %{speed_download}' "$@"
}
cat "$travail/partage/film.mp4" > /dev/null # same warm page cache for both
lire_ecrans() { mesurer "https://127.0.0.1:$port/zizuze/v1/fichier?f=$id" -H "Authorization: Bearer $jeton" -H "X-Zizuze-Profil: $billet"; }
lire_nginx() { mesurer "https://127.0.0.1:47900/film.mp4"; }

meilleur_ecrans=0; meilleur_nginx=0
for essai in 1 2 3; do
  read -r octets vitesse <<< "$(lire_ecrans)"
  [ "$octets" = "$taille" ] || { echo "ecrans : réponse incomplète ($octets octets sur $taille)"; exit 1; }
  meilleur_ecrans=$(awk -v a="$meilleur_ecrans" -v b="$vitesse" 'BEGIN{print (b>a)?b:a}')
  read -r octets vitesse <<< "$(lire_nginx)"
  [ "$octets" = "$taille" ] || { echo "nginx : réponse incomplète ($octets octets)"; exit 1; }
  meilleur_nginx=$(awk -v a="$meilleur_nginx" -v b="$vitesse" 'BEGIN{print (b>a)?b:a}')
done
awk -v e="$meilleur_ecrans" -v n="$meilleur_nginx" 'BEGIN{
  printf "fichier de 1 Gio en TLS sur la boucle locale (meilleur de 3)\n";
  printf "  zizuze ecrans : %8.1f Mo/s\n", e/1e6;
  printf "  nginx         : %8.1f Mo/s\n", n/1e6;
  printf "  rapport       : %8.1f %% de nginx (objectif : 70 %%)\n", 100*e/n }'

# Requests per second for the 1 KiB file, one connection (and TLS handshake) per request.
par_seconde() { # clients, then our server or nginx; prints "requests/s failures"
  if [ "$2" = ecrans ]; then
    "$client" "$port" "/zizuze/v1/fichier?f=$id_petit" "$1" 5 "Authorization: Bearer $jeton" "X-Zizuze-Profil: $billet"
  else
    "$client" 47900 /petit.mp4 "$1" 5
  fi
}
echo "fichier de 1 Kio, une connexion TLS par requête (meilleur de 3 mesures de 5 s, alternées)"
for clients in 1 10; do
  meilleur_e=0; meilleur_n=0; echecs_e=0; echecs_n=0
  for essai in 1 2 3; do
    read -r rps echecs <<< "$(par_seconde "$clients" ecrans)"
    echecs_e=$((echecs_e + echecs)); meilleur_e=$(awk -v a="$meilleur_e" -v b="$rps" 'BEGIN{print (b>a)?b:a}')
    read -r rps echecs <<< "$(par_seconde "$clients" nginx)"
    echecs_n=$((echecs_n + echecs)); meilleur_n=$(awk -v a="$meilleur_n" -v b="$rps" 'BEGIN{print (b>a)?b:a}')
  done
  awk -v c="$clients" -v e="$meilleur_e" -v n="$meilleur_n" -v ee="$echecs_e" -v en="$echecs_n" 'BEGIN{
    printf "  %2d client(s) : zizuze ecrans %8.1f req/s (%d échecs), nginx %8.1f req/s (%d échecs), rapport %5.1f %% (objectif : 100 %%)\n", c, e, ee, n, en, 100*e/n }'
done
