#!/usr/bin/env python3
"""HTTPS server of calendar links for the address guard test, on every address of the test's
own network namespace. Prints "PORT <n>" first; ends with its standard input.

  /cal.ics        a calendar naming the local address it was reached on (X-ADRESSE)
  /vers/<url>     302 towards <url> (percent-decoded)
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import urllib.parse

CALENDRIER = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-ADRESSE:{}\r\nEND:VCALENDAR\r\n"


class Gestionnaire(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/cal.ics":
            corps = CALENDRIER.format(self.connection.getsockname()[0]).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/calendar")
            self.send_header("Content-Length", str(len(corps)))
            self.end_headers()
            self.wfile.write(corps)
        elif self.path.startswith("/vers/"):
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(self.path[len("/vers/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--cert", required=True)
    a.add_argument("--key", required=True)
    args = a.parse_args()
    serveur = http.server.ThreadingHTTPServer(("0.0.0.0", 0), Gestionnaire)
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(args.cert, args.key)
    serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True)
    print(f"PORT {serveur.server_address[1]}", flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    serveur.serve_forever()


if __name__ == "__main__":
    main()
