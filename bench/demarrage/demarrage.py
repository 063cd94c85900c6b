"""Start-up time: from process start to the first page load of the site, for the program
(its main window on BRENZA_URL) and for headless Chromium on the same page.

The page reports its own load event with a request to /charge; the time is taken when
that request reaches the local server, the same way for both. Each round starts both
programs cold in fresh profile folders; the first round is a warm-up and is not counted.
"""
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOURS = int(os.environ.get("BANC_DEMARRAGE_TOURS", "7"))
DELAI = 90.0

PAGE = b"""<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Accueil</title>
<style>body{font-family:sans-serif;margin:0;background:#f4f1ea}
header{background:#1d3557;color:#fff;padding:16px 24px}main{padding:24px}</style>
</head><body><header><h1>Accueil</h1></header>
<main><p>Page de mesure du d\xc3\xa9marrage.</p></main>
<script>
addEventListener("load", () => { fetch("/charge" + location.search, {cache: "no-store"}); });
</script></body></html>"""


class Site(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Requetes)
        self.verrou = threading.Lock()
        self.charges = {}

    def attendre(self, jeton, fin):
        while time.monotonic() < fin:
            with self.verrou:
                if jeton in self.charges:
                    return self.charges[jeton]
            time.sleep(0.002)
        return None


class Requetes(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        chemin, _, requete = self.path.partition("?")
        if chemin == "/charge":
            with self.server.verrou:
                self.server.charges.setdefault(requete, time.monotonic())
            corps, type_ = b"", "text/plain"
        elif chemin == "/":
            corps, type_ = PAGE, "text/html; charset=utf-8"
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", type_)
        self.send_header("Content-Length", str(len(corps)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(corps)


def arreter(p):
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()


def mesurer(site, commande, env, jeton):
    debut = time.monotonic()
    p = subprocess.Popen(commande, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        charge = site.attendre(jeton, debut + DELAI)
    finally:
        arreter(p)
    return None if charge is None else charge - debut


def environnement(profil):
    env = dict(os.environ)
    for nom in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                "XDG_RUNTIME_DIR", "TMPDIR"):
        dossier = os.path.join(profil, nom.lower())
        os.makedirs(dossier, mode=0o700)
        env[nom] = dossier
    env["NO_AT_BRIDGE"] = "1"
    return env


def main():
    programme, navigateur = sys.argv[1], sys.argv[2]
    site = Site()
    threading.Thread(target=site.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/" % site.server_address[1]

    def zizuze(profil, jeton):
        env = environnement(profil)
        env["BRENZA_URL"] = base + "?" + jeton
        return [programme], env

    def chromium(profil, jeton):
        env = environnement(profil)
        return [navigateur, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--password-store=basic",
                "--user-data-dir=" + os.path.join(profil, "chromium"),
                base + "?" + jeton], env

    concurrents = [("brenza-desktop", zizuze), ("chromium --headless", chromium)]
    temps = {nom: [] for nom, _ in concurrents}
    echecs = 0
    for tour in range(TOURS + 1):
        for nom, preparer in concurrents:
            profil = tempfile.mkdtemp(prefix="banc-demarrage-")
            try:
                jeton = "%s-%d" % (nom.split()[0], tour)
                commande, env = preparer(profil, jeton)
                t = mesurer(site, commande, env, jeton)
            finally:
                shutil.rmtree(profil, ignore_errors=True)
            if t is None:
                print("%s : pas de chargement en %.0f s" % (nom, DELAI), file=sys.stderr)
                echecs += 1
            elif tour > 0:
                temps[nom].append(t)
    site.shutdown()

    print("démarrage jusqu'au premier chargement de la page (%d tours, après un tour d'échauffement)" % TOURS)
    for nom, valeurs in temps.items():
        if valeurs:
            print("  %-20s médiane %7.1f ms   min %7.1f ms   max %7.1f ms" % (
                nom, 1000 * statistics.median(valeurs), 1000 * min(valeurs), 1000 * max(valeurs)))
    a, b = (temps[nom] for nom, _ in concurrents)
    if a and b:
        print("rapport temps démarrage brenza-desktop / chromium : %.2f" % (statistics.median(a) / statistics.median(b)))
    return 1 if echecs else 0


if __name__ == "__main__":
    sys.exit(main())
