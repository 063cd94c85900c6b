#include "fichiers/documents_locaux.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "cadre/aiguillage.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/sauvegarde_document.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

constexpr std::array FORMATS{"doc", "docx", "odt", "rtf", "xls", "xlsx", "ods", "csv", "ppt", "pptx", "odp", "pdf", "txt"};

bool lettre_ou_chiffre(UChar32 c)
{
    if (u_isUAlphabetic(c))
        return true;
    auto t = u_charType(c);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string erreur_systeme(int e)
{
    return std::strerror(e);
}

// A safe name keeps this much of a file name's 255 bytes free: room for the " (100000)" of a
// free name, or for the "{ms}-{n}-" in front of a backup copy.
constexpr std::size_t MARGE_NOM = 24;

struct Document {
    std::vector<std::uint8_t> octets;
    std::string nom;
    std::string extension;
};

std::expected<Document, std::string> lire_document(const cadre::Appel& appel, const char* trop_gros)
{
    auto octets = coquille::lire_octets_ipc(appel.requete.corps);
    if (!octets)
        return std::unexpected(octets.error());
    if (octets->empty())
        return std::unexpected("fichier vide");
    if (octets->size() > TAILLE_MAX_DOCUMENT)
        return std::unexpected(trop_gros);
    Document d;
    d.octets = std::move(*octets);
    auto entete = coquille::entete_texte(appel.requete.entetes, "x-brenza-nom");
    d.nom = entete ? decoder_pourcent(*entete) : "document";
    auto point = d.nom.rfind('.');
    if (point != std::string::npos)
        d.extension = plateforme::minuscules_ascii(std::string_view(d.nom).substr(point + 1));
    bool permis = false;
    for (const char* f : FORMATS)
        permis = permis || d.extension == f;
    if (!permis)
        return std::unexpected("format non autorisé : " + d.extension);
    return d;
}

} // namespace

std::string decoder_pourcent(std::string_view texte)
{
    return coquille::texte_depuis_octets(plateforme::decoder_pourcent_octets(texte));
}

std::string nom_de_fichier_sur(std::string_view nom, std::string_view extension)
{
    auto barre = nom.find_last_of("/\\");
    std::string_view morceau = barre == std::string_view::npos ? nom : nom.substr(barre + 1);
    auto point = morceau.rfind('.');
    std::string_view tige = point == std::string_view::npos ? morceau : morceau.substr(0, point);
    std::string garde;
    std::size_t gardes = 0;
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(tige.data());
    auto longueur = static_cast<int32_t>(tige.size());
    while (i < longueur && gardes < 80) {
        int32_t debut = i;
        UChar32 c;
        U8_NEXT(s, i, longueur, c);
        if (c < 0)
            continue;
        if (lettre_ou_chiffre(c) || c == ' ' || c == '(' || c == ')' || c == '-' || c == '_') {
            garde.append(tige.substr(static_cast<std::size_t>(debut), static_cast<std::size_t>(i - debut)));
            ++gardes;
        }
    }
    std::string_view propre = coquille::rogner(garde);
    // Eighty characters can be four times as many bytes: the name must still fit a file name.
    const std::size_t place = 255 - MARGE_NOM;
    const std::size_t max_tige = extension.size() + 1 < place ? place - extension.size() - 1 : 0;
    if (propre.size() > max_tige) {
        std::size_t fin = max_tige;
        while (fin > 0 && (static_cast<unsigned char>(propre[fin]) & 0xC0) == 0x80)
            --fin;
        propre = coquille::rogner(propre.substr(0, fin));
    }
    return fmt::format("{}.{}", propre.empty() ? std::string_view("document") : propre, extension);
}

std::expected<fs::path, std::string> dossier_telechargements()
{
    if (const char* x = std::getenv("XDG_DOWNLOAD_DIR"); x && *x == '/')
        return fs::path(x);
    if (auto xdg = coquille::dossier_utilisateur_xdg("XDG_DOWNLOAD_DIR"))
        return *xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return std::unexpected("dossier Téléchargements introuvable");
    return fs::path(home) / "Downloads";
}

std::expected<fs::path, std::string> reserver_nom_libre(const fs::path& dossier, std::string_view nom,
                                                        std::string_view extension)
{
    std::string tige(nom.substr(0, nom.size() - extension.size() - 1));
    for (unsigned k = 1;; ++k) {
        fs::path candidat = k == 1 ? dossier / std::string(nom) : dossier / fmt::format("{} ({}).{}", tige, k, extension);
        int fd = ::open(candidat.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidat;
        }
        if (errno != EEXIST || k >= 100000)
            return std::unexpected(erreur_systeme(errno));
    }
}

void ouvrir_document_local(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto d = lire_document(appel, "fichier trop volumineux pour être ouvert ainsi");
        if (!d)
            return std::unexpected(d.error());
        auto dossier = coquille::dossier_documents();
        if (!dossier)
            return std::unexpected(dossier.error());
        fs::path cible = *dossier / nom_de_fichier_sur(d->nom, d->extension);
        auto secours = fichiers::dossier_de_secours();
        if (!secours)
            return std::unexpected(secours.error());
        if (auto r = fichiers::copie_de_secours(cible, d->octets, *secours); !r)
            return std::unexpected(r.error());
        coquille::poser_quarantaine(cible);
        if (auto r = x.appli().ouvrir_dehors(cible.string()); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void enregistrer_document_local(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto d = lire_document(appel, "fichier trop volumineux");
        if (!d)
            return std::unexpected(d.error());
        auto dossier = dossier_telechargements();
        if (!dossier)
            return std::unexpected(dossier.error());
        std::error_code ec;
        fs::create_directories(*dossier, ec);
        if (ec)
            return std::unexpected(ec.message());
        auto cible = reserver_nom_libre(*dossier, nom_de_fichier_sur(d->nom, d->extension), d->extension);
        if (!cible)
            return std::unexpected(cible.error());
        // The free name is held by an empty file; the document replaces it as every save does
        // (whole or not at all, then the kind's icon).
        if (auto r = enregistrer_document(*cible, d->octets); !r) {
            ::unlink(cible->c_str());
            return std::unexpected(r.error());
        }
        coquille::poser_quarantaine(*cible);
        (void)x.appli().reveler(cible->string());
        return cadre::ReponseIpc::json(coquille::texte_de_nom(cible->native()));
    });
}

} // namespace zizuze::fichiers
