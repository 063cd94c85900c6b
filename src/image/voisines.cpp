#include "image/voisines.hpp"
#include "image/noms_image.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "image/etat.hpp"
#include "image/fichiers_image.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;



struct Voisine {
    std::size_t place = 0;
    fs::path chemin;
    std::size_t total = 0;
    bool trouvee = false;
};

Voisine chercher(const fs::path& fichier, int sens)
{
    auto liste = image_voisine_candidate(fichier.parent_path());
    std::stable_sort(liste.begin(), liste.end(), ordre_naturel);
    Voisine v;
    v.total = liste.size();
    for (std::size_t h = 0; h < liste.size(); ++h) {
        const auto& c = liste[h];
        if (c == fichier || coquille::memes_composants(c, fichier) || coquille::meme_fichier(c, fichier)) {
            const auto n = static_cast<long long>(liste.size());
            const long long s = sens > 0 ? 1 : sens < 0 ? -1 : 0;
            const long long place = (n + (static_cast<long long>(h) + s) % n) % n;
            v.place = static_cast<std::size_t>(place);
            v.chemin = liste[v.place];
            v.trouvee = true;
            break;
        }
    }
    return v;
}

} // namespace


std::vector<fs::path> image_voisine_candidate(const fs::path& dossier)
{
    std::vector<fs::path> r;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return r;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        fs::path chemin = dossier / it->path().filename();
        if (!image_extension_reconnue(chemin))
            continue;
        struct stat st{};
        if (::stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            r.push_back(std::move(chemin));
    }
    return r;
}

void image_voisine(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto sens = x.argument<std::int32_t>("sens");
        if (!sens)
            return std::unexpected(sens.error());
        const std::string& label = x.requete().fenetre;
        if (!est_fenetre_image(label))
            return std::unexpected(REFUS_PAS_IMAGE);
        const std::string id = label.substr(PREFIXE_IMAGE.size());
        auto fichier = image_fichier_de_fenetre(x.appli(), label);
        if (!fichier)
            return std::unexpected(fichier.error());
        if (!fichier->has_parent_path())
            return std::unexpected("image sans dossier");
        auto v = cadre::attendre_bloquant(
            x.appli(),
            [f = *fichier, s = *sens]() -> std::expected<Voisine, std::string> { return chercher(f, s); },
            "recherche des images interrompue : ");
        if (!v)
            return std::unexpected(v.error());
        if (!v->trouvee)
            return cadre::ReponseIpc::json(
                {{"nom", coquille::nom_de_fichier_ou(*fichier, "image")}, {"position", 0}, {"total", v->total}});
        if (*sens != 0)
            if (auto etat = x.appli().etat<FichiersImage>()) {
                auto g = etat->fenetres.verrouiller();
                if (!g.empoisonne())
                    (*g)[id] = v->chemin;
            }
        std::string nom = coquille::nom_de_fichier_ou(v->chemin, "image");
        if (auto f = x.appli().fenetre(label))
            (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(nom)});
        return cadre::ReponseIpc::json({{"nom", nom}, {"position", v->place + 1}, {"total", v->total}});
    });
}

} // namespace zizuze::image
