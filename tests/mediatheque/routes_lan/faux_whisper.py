#!/usr/bin/env python3
# A speech-to-text service on 127.0.0.1 for the dictation route: answers every POST
# /transcrire with a fixed text, followed by the interface language when the form had one.
import http.server
import json
import sys


class Service(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        corps = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        texte = "bonjour le film"
        marque = b'name="langue_interface"\r\n\r\n'
        if marque in corps:
            debut = corps.index(marque) + len(marque)
            texte += " " + corps[debut:debut + 2].decode()
        reponse = json.dumps({"texte": texte}).encode()
        self.send_response(200 if self.path == "/transcrire" else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reponse)))
        self.end_headers()
        self.wfile.write(reponse)

    def log_message(self, *args):
        pass


serveur = http.server.HTTPServer(("127.0.0.1", 0), Service)
with open(sys.argv[1], "w") as f:
    f.write(str(serveur.server_address[1]))
serveur.serve_forever()
