#include "musique/commandes/lecture.hpp"

#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/texte.hpp"
#include "musique/bibliotheque/vues.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/fenetres/fenetres.hpp"
#include "musique/magasin/index_fichier.hpp"

namespace zizuze::musique {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// Decodes one UTF-8 character at i (invalid bytes count as one character).
std::size_t longueur_car(std::string_view s, std::size_t i, char32_t& c)
{
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > s.size())
        n = 1;
    c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return n;
}

} // namespace

std::string titre_fenetre_musique(std::string_view titre)
{
    std::string propre;
    std::size_t gardes = 0;
    for (std::size_t i = 0; i < titre.size() && gardes < 200;) {
        char32_t c = 0;
        std::size_t n = longueur_car(titre, i, c);
        if (!(c < 0x20 || (c >= 0x7F && c <= 0x9F))) {
            propre.append(titre.substr(i, n));
            ++gardes;
        }
        i += n;
    }
    if (propre.empty())
        return "ZIZUZE Musique";
    return propre + " — ZIZUZE Musique";
}

void musique_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto lecture = x.argument<bool>("lecture");
        if (!lecture)
            return std::unexpected(lecture.error());
        auto titre = x.argument<std::string>("titre");
        if (!titre)
            return std::unexpected(titre.error());
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        if (auto f = appel.appli.fenetre(appel.requete.fenetre))
            (void)f->appliquer(cadre::op::Titre{titre_fenetre_musique(*titre)});
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_montrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = exiger_fenetres_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto f = appel.appli.fenetre(LABEL_MUSIQUE);
        if (!f)
            return cadre::ReponseIpc::json(nullptr);
        (void)f->restaurer();
        (void)f->montrer();
        if (auto r = f->focus(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_mini(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto ouvrir = x.argument<bool>("ouvrir");
        if (!ouvrir)
            return std::unexpected(ouvrir.error());
        if (auto g = exiger_fenetres_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        if (!*ouvrir) {
            if (auto f = appel.appli.fenetre(LABEL_MINI))
                if (auto r = f->detruire(); !r)
                    return std::unexpected(r.error());
            return cadre::ReponseIpc::json(nullptr);
        }
        if (appel.requete.fenetre != LABEL_MUSIQUE)
            return std::unexpected(std::string("seul le lecteur ouvre le mini-lecteur"));
        lancer_fil_fenetre(appel.appli, fil_mini_lecteur);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = coquille::exiger_principale(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        lancer_fil_fenetre(appel.appli, fil_fenetre_musique);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_a_jouer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = cadre::etat_garde<Musique>(x, exiger_fenetre_musique);
        if (!etat)
            return std::unexpected(etat.error());
        std::vector<std::string> ids;
        {
            auto g = (*etat)->a_jouer.verrouiller();
            if (g.empoisonne())
                return std::unexpected(std::string(VERROU_EMPOISONNE));
            ids.swap(*g);
        }
        return cadre::ReponseIpc::json(nlohmann::json(ids));
    });
}

void musique_indexation(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = cadre::etat_garde<Musique>(x, exiger_fenetre_musique);
        if (!etat)
            return std::unexpected(etat.error());
        auto p = copie_indexation(**etat);
        if (!p)
            return std::unexpected(p.error());
        if (!*p)
            return cadre::ReponseIpc::json(nullptr);
        return cadre::ReponseIpc::json(nlohmann::json{{"fait", (*p)->first}, {"total", (*p)->second}});
    });
}

} // namespace zizuze::musique
