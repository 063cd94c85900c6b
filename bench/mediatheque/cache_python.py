# Python's json on the same cache: charger <file> | enregistrer <file>.
# Prints "<milliseconds> <peak resident KiB>" like the C++ side (fsync included on save).
import json, os, resource, sys, time

mode, chemin = sys.argv[1], sys.argv[2]
if mode == "charger":
    t0 = time.perf_counter()
    with open(chemin, "rb") as f:
        obj = json.loads(f.read().decode("utf-8"))
    ms = (time.perf_counter() - t0) * 1000
else:
    with open(chemin, "rb") as f:
        obj = json.loads(f.read().decode("utf-8"))
    sortie = os.path.join(os.path.dirname(chemin), "sortie-python.json")
    t0 = time.perf_counter()
    texte = json.dumps(obj, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    with open(sortie + ".tmp", "wb") as f:
        f.write(texte)
        f.flush()
        os.fsync(f.fileno())
    os.replace(sortie + ".tmp", sortie)
    ms = (time.perf_counter() - t0) * 1000
print(f"{ms:.1f} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}")
