#include "musique/separation/studio.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/ipc.hpp"
#include "musique/commandes/erreurs_envoi.hpp"
#include "musique/commandes/tranches.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/fichiers/cache_wav.hpp"
#include "musique/fichiers/verification.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique::separation {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

std::string erreur_fichier_studio(int e) { return coquille::texte_erreur_systeme(e); }

} // namespace

std::optional<std::string> refus_tranche_studio(std::uint64_t debut, std::uint64_t total,
                                                std::span<const std::uint8_t> tranche)
{
    if (total < STUDIO_MIN || total > STUDIO_MAX)
        return fmt::format("titre séparé refusé ({} octets : 10 minutes au plus)", total);
    if (debut == 0 && !wav_studio_valide(tranche))
        return std::string("titre séparé refusé : WAV 4 canaux 16 bits 44,1 kHz attendu");
    // debut + size > total, without wrapping.
    if (tranche.size() > total || debut > total - tranche.size())
        return std::string("tranche hors d'ordre");
    return std::nullopt;
}

void musique_ia_studio(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        const auto& h = appel.requete.entetes;
        auto id = coquille::entete_texte(h, "x-id");
        if (!id || !id_morceau_valide(*id))
            return std::unexpected(std::string("identifiant refusé"));
        auto nombre = [&](const char* nom) {
            auto t = coquille::entete_texte(h, nom);
            return t ? plateforme::lire_decimal(*t) : std::nullopt;
        };
        auto debut = nombre("x-debut");
        if (!debut)
            return std::unexpected(std::string("début manquant"));
        auto total = nombre("x-total");
        if (!total)
            return std::unexpected(std::string("taille manquante"));
        if (*total < STUDIO_MIN || *total > STUDIO_MAX)
            return std::unexpected(fmt::format("titre séparé refusé ({} octets : 10 minutes au plus)", *total));
        auto corps = coquille::lire_octets_ipc(appel.requete.corps);
        if (!corps)
            return std::unexpected(corps.error());
        if (auto refus = refus_tranche_studio(*debut, *total, *corps))
            return std::unexpected(std::move(*refus));
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto final_ = musique_chemin_studio(**etat, *id);
        if (!final_)
            return std::unexpected(std::string("morceau inconnu"));
        const fs::path dossier = final_->parent_path();
        if (dossier.empty())
            return std::unexpected(std::string("dossier du cache introuvable"));
        if (auto c = creer_dossiers(dossier); !c)
            return std::unexpected(c.error());
        fs::path partiel = *final_;
        partiel.replace_extension("part");

        auto tranche = ecrire_tranche(partiel, *debut, *corps, *total, "musique : titre studio provisoire non effacé : {}");
        if (!tranche)
            return std::unexpected(tranche.error());
        if (!tranche->derniere)
            return cadre::ReponseIpc::json(nullptr);
        if (::rename(partiel.c_str(), final_->c_str()) != 0)
            return std::unexpected(erreur_fichier_studio(errno));
        alleger_cache_wav(dossier);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::musique::separation
