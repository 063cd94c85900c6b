#include "mediatheque/mod/objets_video.hpp"

#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/noms/spectacles.hpp"

#include <fmt/core.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>

namespace zizuze::mediatheque::construction {

Json reperes_objet(const Reperes& r)
{
    return {{"intro", r.intro ? Json::array({r.intro->first, r.intro->second}) : Json()},
            {"generique", r.generique ? Json(*r.generique) : Json()},
            {"source", r.source},
            {"confiance", r.confiance}};
}

std::vector<std::string> composants(std::string_view chemin)
{
    std::vector<std::string> r;
    std::size_t debut = 0;
    while (debut <= chemin.size()) {
        auto fin = chemin.find('/', debut);
        if (fin == std::string_view::npos)
            fin = chemin.size();
        if (fin > debut)
            r.emplace_back(chemin.substr(debut, fin - debut));
        debut = fin + 1;
    }
    return r;
}

SourceImage image_video(const std::string& chemin, double temps_s, bool affiche)
{
    return SourceImage{SourceImage::Sorte::image_video, chemin, temps_s, affiche};
}

bool genres_jeunesse(const std::vector<std::string>& genres)
{
    static constexpr std::string_view MOTS[] = {"animation", "dessin anime", "dessins animes", "animated",
                                                "animacion", "animazione",  "zeichentrick",   "famil",
                                                "famig",     "enfant",      "children",       "kids",
                                                "jeunesse"};
    for (const auto& g : genres) {
        const auto t = spectacle_normaliser(g);
        for (auto m : MOTS)
            if (t.find(m) != std::string::npos)
                return true;
    }
    return false;
}

DossierListe liste_de(const DossierParcouru& d)
{
    DossierListe l{d.chemin, d.relatif, d.dossier, {}, {}, d.herite};
    for (const auto& v : d.videos) {
        l.videos.push_back(v.nom);
        l.fichiers.push_back(v.nom);
    }
    l.fichiers.insert(l.fichiers.end(), d.autres.begin(), d.autres.end());
    return l;
}

// Stable sort by the normalised "titre" (a missing title counts as empty), keys made once.
Json trier_par_titre(Json& liste)
{
    std::vector<std::pair<std::string, std::size_t>> cles;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        const auto it = liste[i].find("titre");
        cles.emplace_back(it != liste[i].end() && it->is_string() ? noms_normaliser(it->get_ref<const std::string&>())
                                                                  : std::string(),
                          i);
    }
    std::stable_sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json r = Json::array();
    for (const auto& [cle, i] : cles)
        r.push_back(std::move(liste[i]));
    return r;
}

namespace {

// "size:seconds", "0:0" when the metadata cannot be read.
std::string tampon_fichier(const std::filesystem::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return "0:0";
    const long long secondes = st.st_mtim.tv_sec < 0 ? 0 : static_cast<long long>(st.st_mtim.tv_sec);
    return fmt::format("{}:{}", static_cast<unsigned long long>(st.st_size), secondes);
}

std::string source_image(const SourceImage& s, std::span<const coquille::DossierVirtuel> dossiers)
{
    switch (s.sorte) {
    case SourceImage::Sorte::fichier_voisin: {
        auto reel = coquille::chemin_virtuel_resoudre(dossiers, s.chemin);
        return "l:" + s.chemin + ":" + (reel ? tampon_fichier(*reel) : std::string("0:0"));
    }
    case SourceImage::Sorte::fichier_stocke:
        return "x:" + s.chemin + ":" + tampon_fichier(s.chemin);
    case SourceImage::Sorte::image_video:
        break;
    }
    // Whole seconds, halves to even (the default rounding of the format).
    return fmt::format("f:{}:{:.0f}:{}", s.chemin, s.temps_s, s.affiche ? "true" : "false");
}

} // namespace

void images_versionner(Json& liste, const TableImages& images, std::span<const coquille::DossierVirtuel> dossiers)
{
    for (auto& objet : liste) {
        if (!objet.is_object())
            continue;
        for (const char* membre : {"affiche", "fond"}) {
            auto it = objet.find(membre);
            if (it == objet.end() || !it->is_string())
                continue;
            auto job = images.find(it->get_ref<const std::string&>());
            if (job == images.end())
                continue;
            const auto source = source_image(job->second, dossiers);
            unsigned char condense[SHA256_DIGEST_LENGTH];
            SHA256(reinterpret_cast<const unsigned char*>(source.data()), source.size(), condense);
            *it = fmt::format("{}.{:02x}{:02x}{:02x}{:02x}", it->get_ref<const std::string&>(), condense[0],
                              condense[1], condense[2], condense[3]);
        }
    }
}

} // namespace zizuze::mediatheque::construction
