// Phone request bodies against the media library's checks: never a crash, an answer or a
// refusal every time. The context has no data folder (nothing is written) and a small
// catalogue, so the checks past the lock are reached too.
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/requetes/affiches.hpp"
#include "mediatheque/requetes/corrections.hpp"
#include "mediatheque/requetes/flux_media.hpp"
#include "mediatheque/requetes/reglages_dossiers.hpp"
#include "mediatheque/requetes/taches.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zizuze::mediatheque;

namespace {

std::shared_ptr<ContexteMediatheque> contexte_essai()
{
    auto c = std::make_shared<ContexteMediatheque>(std::nullopt);
    auto etat = mediatheque_verrouiller(*c);
    etat->charge = true;
    etat->outils = OutilsFfmpeg{"/nulle/part/ffmpeg", "/nulle/part/ffprobe"};
    auto cat = std::make_shared<CatalogueConstruit>();
    const std::string id = "0123456789abcdef0123456789abcdef";
    cat->tables.medias[id] = "Films/a.mkv";
    cat->saisons_episodes = {{id}};
    cat->series_ids = {"s0123456789abcdef0123"};
    etat->catalogue = cat;
    Entree e;
    SondeEnregistree s;
    s.duree_s = 300;
    s.audio.resize(2);
    e.sonde = s;
    etat->cache.videos["Films/a.mkv"] = e;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    static auto contexte = contexte_essai();
    const std::string texte(reinterpret_cast<const char*>(donnees), taille);
    auto corps = nlohmann::json::parse(texte, nullptr, false);
    if (corps.is_discarded())
        corps = nlohmann::json(texte);
    (void)telephone_demander_tache(*contexte, corps);
    {
        auto etat = mediatheque_verrouiller(*contexte);
        if (etat->taches.size() > 100)
            etat->taches.clear();
    }
    // The changes stay in memory (no data folder): refusals only past the checks.
    (void)telephone_regler_nature(*contexte, corps, "PC");
    (void)telephone_regler_enfants(*contexte, corps, taille % 2 == 0, "PC");
    OptionsFlux o;
    o.sous_titre = texte;
    (void)conversion_cle(o, texte, static_cast<std::uint32_t>(taille));
    (void)nom_image_sans_version(texte);
    return 0;
}
