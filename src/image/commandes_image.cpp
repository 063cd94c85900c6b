#include "image/commandes_image.hpp"
#include "image/noms_image.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "fichiers/documents_locaux.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/sauvegarde_document.hpp"
#include "fichiers/emballage.hpp"
#include "image/fichiers_image.hpp"
#include "image/heic.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "image/description_image.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

constexpr std::array<std::string_view, 5> REECRITES{"jpg", "jpeg", "png", "webp", "bmp"};
constexpr std::array<std::string_view, 5> COPIES{"jpg", "png", "webp", "gif", "bmp"};

template <std::size_t N>
bool parmi(const std::array<std::string_view, N>& liste, std::string_view e)
{
    for (auto x : liste)
        if (x == e)
            return true;
    return false;
}


// Created exclusively (never over an existing name, never through a link), written and
// flushed; removed again when any step fails.
std::expected<void, std::string> creer_copie(const fs::path& chemin, std::span<const std::uint8_t> octets)
{
    int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    int e = plateforme::ecrire_tout(fd, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
    if (e == 0) {
        while (::fsync(fd) != 0) {
            if (errno != EINTR) {
                e = errno;
                break;
            }
        }
    }
    ::close(fd);
    if (e != 0) {
        ::unlink(chemin.c_str());
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }
    return {};
}

} // namespace

void image_prendre_fichier_pc(cadre::Appel& appel)
{
    documents::donner_fichier_de_fenetre(appel, description_image(), image_lire_fichier);
}

void image_enregistrer_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto envoi = documents::envoi_de_fenetre(x, description_image());
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [chemin, octets] = *envoi;
        auto extension = image_extension_reconnue(chemin);
        if (!extension)
            return std::unexpected("format non pris en charge");
        if (!parmi(REECRITES, *extension))
            return std::unexpected(fmt::format("le format {} ne se réécrit pas : enregistre une copie", *extension));
        if (octets.empty() || octets.size() > TAILLE_MAX_IMAGE)
            return std::unexpected("taille refusée");
        if (!image_contenu_conforme(*extension, octets))
            return std::unexpected("le contenu ne correspond pas à l'extension du fichier");
        if (auto r = fichiers::enregistrer_document(chemin, octets); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void image_enregistrer_copie_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto envoi = documents::envoi_de_fenetre(x, description_image());
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [chemin, octets] = *envoi;
        if (octets.empty() || octets.size() > TAILLE_MAX_IMAGE)
            return std::unexpected("taille refusée");
        const auto& entetes = x.requete().entetes;
        std::string extension = plateforme::minuscules_ascii(
            coquille::entete_texte(entetes, "x-brenza-extension").value_or(""));
        if (!parmi(COPIES, extension) || !image_contenu_conforme(extension, octets))
            return std::unexpected(fmt::format("format de copie refusé : {}", extension));
        std::string suffixe = suffixe_de_copie(
            fichiers::decoder_pourcent(coquille::entete_texte(entetes, "x-brenza-suffixe").value_or("")));
        auto cible = nom_de_copie(chemin, suffixe, extension);
        if (!cible)
            return std::unexpected(cible.error());
        if (auto r = creer_copie(*cible, octets); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(coquille::nom_de_fichier_ou(*cible, "image"));
    });
}

void image_heic_en_jpeg(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto chemin = image_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto octets = image_lire_fichier(*chemin);
        if (!octets)
            return std::unexpected(octets.error());
        auto sorte = image_sorte_par_contenu(*octets);
        if (!sorte || *sorte != "heic")
            return std::unexpected("ce n'est pas une photo HEIC");
        auto jpeg = cadre::attendre_bloquant(
            x.appli(), [heic = std::move(*octets)] { return heic_en_jpeg(heic); }, "conversion HEIC interrompue : ");
        if (!jpeg)
            return std::unexpected(jpeg.error());
        auto fin = image_sorte_par_contenu(*jpeg);
        if (!fin || *fin != "jpeg")
            return std::unexpected("conversion HEIC incomplète");
        return cadre::ReponseIpc::brut(std::move(*jpeg));
    });
}

} // namespace zizuze::image
