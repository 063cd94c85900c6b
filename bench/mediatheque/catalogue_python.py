# Python's json on the catalogue snapshot: reads it and writes it back compact with sorted
# keys (the form the rebuild publishes). Prints "<milliseconds> <peak resident KiB>".
import json, resource, sys, time

chemin, sortie = sys.argv[1], sys.argv[2]
t0 = time.perf_counter()
with open(chemin, "rb") as f:
    obj = json.loads(f.read().decode("utf-8"))
texte = json.dumps(obj, separators=(",", ":"), ensure_ascii=False, sort_keys=True).encode("utf-8")
with open(sortie, "wb") as f:
    f.write(texte)
ms = (time.perf_counter() - t0) * 1000
print(f"{ms:.1f} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}")
