#!/usr/bin/env bash
# Catalogue answers per second for a 20,000-track library, plain and gzip, our server beside
# nginx serving the very same bytes as a static file (one new TLS connection per request,
# 1 and 10 clients). Private network namespace when the system allows it. Argument: the
# benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
serveur="$build/bench/musique_partage/bench_musique_catalogue"
client="$build/bench/ecrans/bench_ecrans_requetes"
[ -x "$serveur" ] || { echo "musique : $serveur absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
[ -x "$client" ] || { echo "musique : $client absent (construire avec -DZIZUZE_BENCH=ON)"; exit 1; }
command -v nginx >/dev/null || { echo "musique : nginx absent"; exit 1; }

if [ -z "${ZIZUZE_BANC_ISOLE:-}" ] && unshare -rn true 2>/dev/null; then
  exec unshare -rn env ZIZUZE_BANC_ISOLE=1 bash -c 'ip link set lo up 2>/dev/null || true; exec bash "$0" "$1"' "$0" "$build"
fi

travail=$(mktemp -d "${TMPDIR:-/tmp}/zizuze-banc-musique.XXXXXX")
pid_serveur=""; pid_nginx=""
nettoyer() {
  set +e
  exec 3>&-
  [ -n "$pid_nginx" ] && kill "$pid_nginx" 2>/dev/null
  [ -n "$pid_serveur" ] && { wait "$pid_serveur" 2>/dev/null || kill "$pid_serveur" 2>/dev/null; }
  [ -n "$pid_nginx" ] && wait "$pid_nginx" 2>/dev/null
  rm -rf "$travail"
  return 0
}
trap nettoyer EXIT
mkdir -p "$travail/statique" "$travail/donnees" "$travail/nginx"

mkfifo "$travail/entree"
XDG_DATA_HOME="$travail/donnees" "$serveur" "$travail/statique" < "$travail/entree" > "$travail/ligne" 2> "$travail/serveur.log" &
pid_serveur=$!
exec 3> "$travail/entree"
for _ in $(seq 200); do [ -s "$travail/ligne" ] && break; sleep 0.1; done
read -r port jeton < "$travail/ligne"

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
  default_type application/json;
  server {
    listen 127.0.0.1:47901 ssl;
    ssl_certificate $travail/nginx/cert.pem;
    ssl_certificate_key $travail/nginx/cle.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $travail/statique;
    location = /catalogue.json.gz { add_header Content-Encoding gzip; }
  }
}
CONF
nginx -p "$travail/nginx" -c "$travail/nginx/nginx.conf" -e "$travail/nginx/erreurs.log" &
pid_nginx=$!
for _ in $(seq 50); do curl -sk -o /dev/null https://127.0.0.1:47901/ 2>/dev/null && break; sleep 0.1; done

printf "catalogue de 20 000 titres : %s octets, %s en gzip\n" \
  "$(stat -c %s "$travail/statique/catalogue.json")" "$(stat -c %s "$travail/statique/catalogue.json.gz")"
# Same bytes from both: the plain catalogue of our server equals the static file.
curl -sk -H "Authorization: Bearer $jeton" "https://127.0.0.1:$port/zizuze/v1/musique/catalogue" \
  | cmp -s - "$travail/statique/catalogue.json" || { echo "musique : le catalogue servi diffère du fichier"; exit 1; }

par_seconde() { # clients, ecrans|nginx, plain|gzip; prints "requests/s failures"
  if [ "$2" = ecrans ]; then
    if [ "$3" = gzip ]; then
      "$client" "$port" /zizuze/v1/musique/catalogue "$1" 5 "Authorization: Bearer $jeton" "Accept-Encoding: gzip"
    else
      "$client" "$port" /zizuze/v1/musique/catalogue "$1" 5 "Authorization: Bearer $jeton"
    fi
  elif [ "$3" = gzip ]; then
    "$client" 47901 /catalogue.json.gz "$1" 5 "Accept-Encoding: gzip"
  else
    "$client" 47901 /catalogue.json "$1" 5
  fi
}
echo "réponses par seconde, une connexion TLS par requête (meilleur de 3 mesures de 5 s, alternées)"
for forme in plain gzip; do
  for clients in 1 10; do
    meilleur_e=0; meilleur_n=0; echecs_e=0; echecs_n=0
    for essai in 1 2 3; do
      read -r rps echecs _ <<< "$(par_seconde "$clients" ecrans "$forme")"
      echecs_e=$((echecs_e + echecs)); meilleur_e=$(awk -v a="$meilleur_e" -v b="$rps" 'BEGIN{print (b>a)?b:a}')
      read -r rps echecs _ <<< "$(par_seconde "$clients" nginx "$forme")"
      echecs_n=$((echecs_n + echecs)); meilleur_n=$(awk -v a="$meilleur_n" -v b="$rps" 'BEGIN{print (b>a)?b:a}')
    done
    awk -v f="$forme" -v c="$clients" -v e="$meilleur_e" -v n="$meilleur_n" -v ee="$echecs_e" -v en="$echecs_n" 'BEGIN{
      printf "  %-5s %2d client(s) : zizuze %8.1f rép/s (%d échecs), nginx %8.1f rép/s (%d échecs)\n", f, c, e, ee, n, en;
      printf "rapport vitesse zizuze / nginx (catalogue %s, %d client(s)) : %.2f\n", f, c, e / n }'
  done
done
