// The small synchronous commands of the archive windows.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "archives/antivirus.hpp"
#include "archives/mod/appel_fenetre.hpp"
#include "archives/mod/commandes.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/ouverture.hpp"
#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

std::expected<std::shared_ptr<Archives>, std::string> etat_archives(cadre::Extraction& x)
{
    return x.etat<Archives>();
}

bool label_archives(std::string_view label)
{
    return garde_fenetre_archives(label).has_value();
}

} // namespace

void archives_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto mode = x.optionnel<std::string>("mode");
        if (!mode)
            return std::unexpected(mode.error());
        const auto& label = x.requete().fenetre;
        if (label != "main" && !label_archives(label))
            return std::unexpected("es:réservé à la fenêtre principale");
        bool creer = *mode && **mode == "creer";
        ouvrir_fenetre_archives(x.appli(), std::nullopt, false, {}, creer ? 'c' : 'f', std::nullopt);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void archives_sources(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto archives = etat_archives(x);
        if (!archives)
            return std::unexpected(archives.error());
        auto sources = sources_de_fenetre(**archives, x.requete().fenetre);
        if (!sources)
            return std::unexpected(sources.error());
        return cadre::ReponseIpc::json(vue_sources(*sources));
    });
}

void archives_retirer_source(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, cadre::requis<std::uint64_t>("index"), fenetre_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [index, appelant] = *p;
        return repondre_sources_changees(appelant, [index](std::vector<fs::path>& sources) {
            if (index < sources.size())
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index));
        });
    });
}

void archives_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        if (auto cle = garde_fenetre_archives(x.requete().fenetre); !cle)
            return std::unexpected(cle.error());
        auto fenetre = x.appli().fenetre(x.requete().fenetre);
        if (!fenetre)
            return std::unexpected("es:fenêtre introuvable");
        if (auto r = fenetre->detruire(); !r)
            return std::unexpected("es:" + r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void archives_compte(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto enfant = x.argument<bool>("enfant");
        if (!enfant)
            return std::unexpected(enfant.error());
        if (auto r = coquille::exiger_principale(x.requete().fenetre); !r)
            return std::unexpected(r.error());
        auto archives = etat_archives(x);
        if (!archives)
            return std::unexpected(archives.error());
        (*archives)->enfant.store(*enfant);
        auto chemin = chemin_archives_json();
        if (!chemin)
            return cadre::ReponseIpc::json(nullptr);
        std::error_code ec;
        fs::create_directories(chemin->parent_path(), ec);
        std::string texte = *enfant ? R"({"enfant":true})" : R"({"enfant":false})";
        // A failed write keeps the setting saved before.
        if (auto r = plateforme::remplacer_fichier(*chemin, texte); !r)
            std::fprintf(stderr, "[archives] réglage du compte non retenu (%s) : %s\n", chemin->c_str(),
                         std::system_category().message(r.error()).c_str());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void archives_analyse(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto appelant = archive_appelee.lire(x);
        if (!appelant)
            return std::unexpected(appelant.error());
        auto vue = vue_analyse(appelant->archive.analyse);
        if (!vue)
            return std::unexpected(vue.error());
        return cadre::ReponseIpc::json(std::move(*vue));
    });
}

} // namespace zizuze::archives
