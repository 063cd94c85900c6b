#include "outils_media/installation.hpp"

#include "coquille/erreurs.hpp"
#include "outils_media/journal.hpp"
#include "outils_media/paquet.hpp"
#include "plateforme/dossiers.hpp"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#ifndef ZIZUZE_OUTILS_ADRESSE
#error "ZIZUZE_OUTILS_ADRESSE must be given by the build"
#endif

namespace zizuze::outils_media {

namespace fs = std::filesystem;

namespace {

constexpr int REQUETES_MAX = 5;

std::mutex& verrou_installation()
{
    static std::mutex m;
    return m;
}

std::string texte_ec(const std::error_code& ec) { return coquille::texte_erreur(ec); }

std::optional<std::uint64_t> longueur_annoncee(const internet::ListeEntetes& entetes)
{
    auto v = internet::entete_valeur(entetes, "content-length");
    if (!v)
        return std::nullopt;
    std::string_view t = *v;
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    std::uint64_t n = 0;
    auto [fin, err] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || err != std::errc() || fin != t.data() + t.size())
        return std::nullopt;
    return n;
}

bool sha256_valide(std::string_view t)
{
    return t.size() == 64 && t.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::expected<void, std::string> telecharger(const PaquetOutils& paquet, const fs::path& partiel,
                                             const fs::path& final_, const internet::ProgressionTelechargement& progression)
{
    std::string adresse = paquet.adresse;
    int redirections = 0;
    for (int requete = 0; requete < REQUETES_MAX; ++requete) {
        auto a = internet::internet_analyser_adresse(adresse);
        if (!a)
            return std::unexpected(a.error());
        auto flux = internet::internet_connecter(a->hote);
        if (!flux)
            return std::unexpected(flux.error());
        if (auto r = internet::internet_requete_get(*flux, a->hote, a->chemin, "*/*", std::nullopt); !r)
            return std::unexpected(fmt::format("{} : {}", a->hote, r.error()));
        auto tete = internet::internet_lire_entetes(*flux);
        if (!tete)
            return std::unexpected(fmt::format("{} : {}", a->hote, tete.error().message));
        const auto statut = tete->statut;
        if (statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308) {
            ++redirections;
            auto lieu = internet::entete_valeur(tete->entetes, "location");
            if (!lieu)
                return std::unexpected("redirection sans adresse");
            if (redirections >= REQUETES_MAX)
                return std::unexpected("trop de redirections");
            adresse = lieu->starts_with("/") ? fmt::format("https://{}{}", a->hote, *lieu) : *lieu;
            continue;
        }
        if (statut != 200)
            return std::unexpected(fmt::format("{} : HTTP {}", a->hote, statut));
        if (auto te = internet::entete_valeur(tete->entetes, "transfer-encoding"); te && te->find("chunked") != std::string::npos)
            return std::unexpected("téléchargement découpé non pris en charge");
        // The pinned size decides; a server announcing another one cannot be the package.
        if (auto annonce = longueur_annoncee(tete->entetes); annonce && *annonce != paquet.taille)
            return std::unexpected(fmt::format("téléchargement incomplet ({} octets annoncés)", *annonce));
        auto r = internet::internet_telecharger_verifie(partiel, tete->debut_corps, *flux, progression, paquet.taille,
                                              paquet.sha256, final_);
        if (!r) {
            std::error_code ec;
            if (!fs::remove(partiel, ec) && ec && ec != std::errc::no_such_file_or_directory)
                detail::journaliser("médiathèque : fichier partiel non effacé : " + texte_ec(ec));
            return std::unexpected(r.error());
        }
        return {};
    }
    return std::unexpected("trop de redirections");
}

std::expected<std::vector<std::uint8_t>, std::string> lire_tout(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    std::vector<std::uint8_t> octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad())
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    return octets;
}

// Everything but the final lookup, under the installation lock. True: a working copy was
// there already.
std::expected<void, std::string> installer_sous_verrou(const fs::path& donnees, const internet::ProgressionTelechargement& progression,
                                                       const PaquetOutils& paquet)
{
    const fs::path zone = donnees / DOSSIER_ZONE_OUTILS;
    const fs::path outils = dossier_outils(donnees);
    if (detail::outils_installes_valides(outils))
        return {};
    if (paquet.adresse.empty() || paquet.taille == 0 || !sha256_valide(paquet.sha256))
        return std::unexpected("installation de ffmpeg indisponible : paquet non défini dans cette version");

    if (auto r = plateforme::creer_dossiers_prives(zone); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    const fs::path final_ = zone / FICHIER_PAQUET;
    const fs::path partiel = fs::path(final_).replace_extension("part");
    if (auto r = telecharger(paquet, partiel, final_, progression); !r)
        return r;

    auto octets = lire_tout(final_);
    if (!octets)
        return std::unexpected(octets.error());
    const fs::path neuf = zone / fmt::format("{}.neuf", DOSSIER_OUTILS);
    std::error_code ec;
    fs::remove_all(neuf, ec);
    if (ec)
        return std::unexpected(texte_ec(ec));
    if (auto r = plateforme::creer_dossiers_prives(neuf); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    if (auto r = paquet_deballer(*octets, neuf); !r)
        return std::unexpected(r.error());
    fs::remove_all(outils, ec);
    if (ec)
        return std::unexpected(texte_ec(ec));
    fs::rename(neuf, outils, ec);
    if (ec)
        return std::unexpected(texte_ec(ec));
    if (!fs::remove(final_, ec) && ec)
        detail::journaliser("médiathèque : archive de ffmpeg non effacée : " + texte_ec(ec));
    return {};
}

} // namespace

const PaquetOutils& paquet_outils_integre()
{
    static const PaquetOutils p{ZIZUZE_OUTILS_ADRESSE, ZIZUZE_OUTILS_TAILLE, ZIZUZE_OUTILS_SHA256};
    return p;
}

std::expected<CheminsOutils, std::string>
outils_installer(const fs::path& donnees, const internet::ProgressionTelechargement& progression, const PaquetOutils& paquet)
{
    {
        std::lock_guard verrou(verrou_installation());
        if (auto r = installer_sous_verrou(donnees, progression, paquet); !r)
            return std::unexpected(r.error());
    }
    // The lookup runs the tools: outside the lock, so a slow one holds up nobody's install.
    if (auto c = outils_chemins(donnees))
        return *c;
    return std::unexpected("ffmpeg installé mais introuvable");
}

} // namespace zizuze::outils_media
