#include "capture_native/puits.hpp"

#include <algorithm>

namespace zizuze::capture_native {

std::uint64_t microsecondes_depuis(Horloge::time_point debut)
{
    auto d = Horloge::now() - debut;
    if (d.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

void pousser_paquet(const PuitsPaquets& puits, Octets paquet)
{
    bool trop = false;
    {
        std::lock_guard l(puits.file->verrou);
        puits.file->octets += paquet.size();
        puits.file->paquets.push_back(std::move(paquet));
        if (puits.file->octets > FILE_OCTETS_MAX) {
            trop = true;
            auto& q = puits.file->paquets;
            std::erase_if(q, [](const Octets& p) { return !p.empty() && p[0] == PAQUET_VIDEO; });
            std::size_t total = 0;
            for (const auto& p : q)
                total += p.size();
            puits.file->octets = total;
        }
    }
    if (trop) {
        // Decoding can only resume from a key frame once video was dropped.
        std::lock_guard l(puits.ordres->verrou);
        puits.ordres->image_cle = true;
    }
    puits.file->cv.notify_all();
}

Octets lire_paquets(FilePaquets& file, const std::atomic<bool>& arret, Horloge::time_point debut,
                    std::uint32_t attente_ms)
{
    auto attente = std::chrono::milliseconds(std::min<std::uint32_t>(attente_ms, 1000));
    std::unique_lock l(file.verrou);
    file.derniere_lecture = Horloge::now();
    if (file.paquets.empty() && !arret.load())
        file.cv.wait_for(l, attente);
    file.derniere_lecture = Horloge::now();
    Octets corps;
    while (!file.paquets.empty()) {
        auto& p = file.paquets.front();
        if (!corps.empty() && corps.size() + p.size() > LECTURE_OCTETS_MAX)
            break;
        file.octets -= p.size();
        corps.insert(corps.end(), p.begin(), p.end());
        file.paquets.pop_front();
    }
    if (corps.empty())
        return corps;
    Octets r = paquet_heure_lecture(microsecondes_depuis(debut));
    r.insert(r.end(), corps.begin(), corps.end());
    return r;
}

void reveiller_lecteurs(FilePaquets& file)
{
    { std::lock_guard l(file.verrou); }
    file.cv.notify_all();
}

} // namespace zizuze::capture_native
