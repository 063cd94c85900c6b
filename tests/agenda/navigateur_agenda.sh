#!/bin/sh
# A browser for the calendar sign-in: follows the provider's answer back to the program's
# loopback listener, as a user who accepts would.
retour=$(curl -sS --max-time 30 --cacert "$SSL_CERT_FILE" -o /dev/null -w '%{redirect_url}' "$1") || exit 1
case "$retour" in
  http://127.0.0.1:*) curl -sS --max-time 30 -o /dev/null "$retour" ;;
  *) exit 1 ;;
esac
