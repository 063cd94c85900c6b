#include "musique/commandes/envois.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "musique/collections/fiches.hpp"
#include "musique/commandes/erreurs_envoi.hpp"
#include "musique/commandes/tranches.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

bool mp4(std::span<const std::uint8_t> o)
{
    return o.size() >= 12 && o[4] == 'f' && o[5] == 't' && o[6] == 'y' && o[7] == 'p';
}

bool webm(std::span<const std::uint8_t> o)
{
    return o.size() >= 4 && o[0] == 0x1A && o[1] == 0x45 && o[2] == 0xDF && o[3] == 0xA3;
}

// What differs between the two uploads.
struct Envoi {
    std::uint64_t min = 16, max = 0;
    std::string refus_taille;  // "{}" gets the total
    std::string refus_format;
    bool (*format)(std::span<const std::uint8_t>) = nullptr;
    std::expected<fs::path, std::string> (*dossier)() = nullptr;
    std::string partiel;       // file name of the partial file
    std::string journal;       // log line of a failed deletion
    std::function<std::expected<void, std::string>(const fs::path& dossier)> terminer;
};

// The chunk rule shared by both commands (after the window and key checks).
Resultat recevoir_tranche(cadre::Appel& appel, const Envoi& e)
{
    const auto& h = appel.requete.entetes;
    auto lire = [&](const char* nom) -> std::optional<std::uint64_t> {
        auto t = coquille::entete_texte(h, nom);
        return t ? plateforme::lire_decimal(*t) : std::nullopt;
    };
    auto debut = lire("x-debut");
    if (!debut)
        return std::unexpected(std::string("début manquant"));
    auto total = lire("x-total");
    if (!total)
        return std::unexpected(std::string("taille manquante"));
    if (*total < e.min || *total > e.max)
        return std::unexpected(fmt::format(fmt::runtime(e.refus_taille), *total));
    auto corps = coquille::lire_octets_ipc(appel.requete.corps);
    if (!corps)
        return std::unexpected(corps.error());
    if (corps->size() > *total || *debut > *total - corps->size())
        return std::unexpected(std::string("tranche hors d'ordre"));
    auto dossier = e.dossier();
    if (!dossier)
        return std::unexpected(dossier.error());
    if (auto c = creer_dossiers(*dossier); !c)
        return std::unexpected(c.error());
    fs::path partiel = *dossier / e.partiel;

    if (*debut == 0 && !e.format(*corps))
        return std::unexpected(e.refus_format);
    auto tranche = ecrire_tranche(partiel, *debut, *corps, *total, e.journal);
    if (!tranche)
        return std::unexpected(tranche.error());
    if (!tranche->derniere)
        return cadre::ReponseIpc::json(nullptr);
    if (auto t = e.terminer(*dossier); !t)
        return std::unexpected(t.error());
    return cadre::ReponseIpc::json(nullptr);
}

} // namespace

void musique_chant_ajouter(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto cle = coquille::entete_texte(appel.requete.entetes, "x-cle");
        if (!cle || !id_morceau_valide(*cle))
            return std::unexpected(std::string("clé refusée"));
        Envoi e;
        e.max = 83886080;
        e.refus_taille = "enregistrement refusé ({} octets)";
        e.refus_format = "enregistrement refusé : MP4 (AAC) ou WebM (Opus) attendu";
        e.format = [](std::span<const std::uint8_t> o) { return mp4(o) || webm(o); };
        e.dossier = dossier_enregistrements;
        e.partiel = *cle + ".part";
        e.journal = "musique : enregistrement provisoire non effacé : {}";
        e.terminer = [&](const fs::path& dossier) -> std::expected<void, std::string> {
            fs::path partiel = dossier / (*cle + ".part");
            std::uint8_t tete[12] = {};
            int fd = ::open(partiel.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return std::unexpected(coquille::texte_erreur_systeme(errno));
            ssize_t n = ::read(fd, tete, sizeof tete);
            int err = errno;
            ::close(fd);
            if (n < 0)
                return std::unexpected(coquille::texte_erreur_systeme(err));
            std::span<const std::uint8_t> lu(tete, static_cast<std::size_t>(n));
            const char* ext = mp4(lu) ? "m4a" : webm(lu) ? "webm" : nullptr;
            if (!ext)
                return std::unexpected(std::string("enregistrement illisible"));
            auto fiche = coquille::entete_texte(appel.requete.entetes, "x-fiche").value_or("");
            auto vue = vue_chant(*cle, fiche, coquille::maintenant_ms());
            fs::path audio = dossier / fmt::format("{}.{}", *cle, ext);
            if (::rename(partiel.c_str(), audio.c_str()) != 0)
                return std::unexpected(coquille::texte_erreur_systeme(errno));
            if (auto w = plateforme::remplacer_fichier(dossier / (*cle + ".json"), vue.dump()); !w)
                return std::unexpected(coquille::texte_erreur_systeme(w.error()));
            // The same take sent again in the other format: the older file is not this take any more.
            fs::path autre = dossier / fmt::format("{}.{}", *cle, std::string_view(ext) == "m4a" ? "webm" : "m4a");
            if (::unlink(autre.c_str()) != 0 && errno != ENOENT)
                fmt::print(stderr, "musique : ancien enregistrement non effacé : {}\n", coquille::texte_erreur_systeme(errno));
            return {};
        };
        return recevoir_tranche(appel, e);
    });
}

void musique_karaoke_piste(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto id = coquille::entete_texte(appel.requete.entetes, "x-id");
        if (!id || !id_morceau_valide(*id))
            return std::unexpected(std::string("identifiant refusé"));
        auto piste = coquille::entete_texte(appel.requete.entetes, "x-piste");
        if (!piste || (*piste != "voix" && *piste != "acc"))
            return std::unexpected(std::string("piste refusée"));
        Envoi e;
        e.max = 62914560;
        e.refus_taille = "piste refusée ({} octets)";
        e.refus_format = "piste refusée : WebM (Opus) attendu";
        e.format = [](std::span<const std::uint8_t> o) { return webm(o) && !mp4(o); };
        e.dossier = dossier_karaoke;
        std::string base = fmt::format("{}.{}", *id, *piste);
        e.partiel = base + ".part";
        e.journal = "musique : piste provisoire non effacée : {}";
        e.terminer = [&](const fs::path& dossier) -> std::expected<void, std::string> {
            if (::rename((dossier / (base + ".part")).c_str(), (dossier / (base + ".pret")).c_str()) != 0)
                return std::unexpected(coquille::texte_erreur_systeme(errno));
            return {};
        };
        return recevoir_tranche(appel, e);
    });
}

} // namespace zizuze::musique
