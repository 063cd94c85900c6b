#include "documents/brouillons.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/gardes.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/lecture.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::documents {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> chemin_brouillon(std::string_view dossier, const fs::path& fichier,
                                                      std::string_view extension)
{
    auto donnees = coquille::dossier_donnees_cadre();
    if (!donnees)
        return std::unexpected("dossier de l'appli introuvable");
    std::error_code ec;
    fs::path canonique = fs::canonical(fichier, ec);
    std::string texte = coquille::texte_de_nom(ec ? fichier.native() : canonique.native());
    unsigned char empreinte[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), empreinte);
    return *donnees / fs::path(dossier) /
           (coquille::en_hexa(coquille::VueOctets(std::span(empreinte, 16))) + std::string(extension));
}

std::expected<std::vector<std::uint8_t>, std::string> lire_brouillon(const fs::path& chemin, std::uint64_t taille_max)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::vector<std::uint8_t>();
    using namespace std::chrono;
    const auto modifie = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    const auto age = system_clock::now() - modifie;
    // A time in the future cannot be aged: the draft is kept.
    const bool trop_vieux = age > duration_cast<system_clock::duration>(AGE_MAX_BROUILLON);
    if (static_cast<std::uint64_t>(st.st_size) > taille_max || trop_vieux) {
        ::unlink(chemin.c_str());
        ::unlink(chemin_origine(chemin).c_str());
        return std::vector<std::uint8_t>();
    }
    auto contenu = fichiers::lire_octets(chemin, taille_max);
    if (!contenu)
        return std::unexpected(contenu.error());
    const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const std::uint64_t horodatage = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
    std::vector<std::uint8_t> r;
    r.reserve(8 + contenu->size());
    for (int i = 0; i < 8; ++i)
        r.push_back(static_cast<std::uint8_t>(horodatage >> (8 * i)));
    r.insert(r.end(), contenu->begin(), contenu->end());
    return r;
}

std::expected<void, std::string> ecrire_brouillon(const fs::path& chemin, std::span<const std::uint8_t> octets)
{
    // The drafts' folder holds the user's work: private to them.
    std::error_code ec;
    fs::create_directories(chemin.parent_path().parent_path(), ec);
    if (::mkdir(chemin.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto secours = fichiers::dossier_de_secours();
    if (!secours)
        return std::unexpected("copie de secours impossible : " + secours.error());
    return fichiers::copie_de_secours(chemin, octets, *secours);
}

void supprimer_brouillon(const fs::path& chemin, std::string_view qui)
{
    std::error_code ec;
    if (!fs::remove(chemin, ec) && ec && ec != std::errc::no_such_file_or_directory)
        fmt::print(stderr, "{} brouillon non effacé : {}\n", qui, coquille::texte_erreur(ec));
    fs::remove(chemin_origine(chemin), ec);
}

namespace {

std::int64_t ns_de(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::mutex& verrou_a_trancher()
{
    static std::mutex m;
    return m;
}

std::set<std::string, std::less<>>& a_trancher()
{
    static std::set<std::string, std::less<>> s;
    return s;
}

void marquer_a_trancher(const std::string& label, bool oui)
{
    std::lock_guard l(verrou_a_trancher());
    if (oui)
        a_trancher().insert(label);
    else
        a_trancher().erase(label);
}

} // namespace

bool brouillon_a_trancher(std::string_view label)
{
    std::lock_guard l(verrou_a_trancher());
    return a_trancher().contains(label);
}

fs::path chemin_origine(const fs::path& brouillon)
{
    return fs::path(brouillon.native() + ".origine");
}

std::expected<OrigineBrouillon, std::string> origine_du_fichier(const fs::path& fichier, std::uint64_t taille_max)
{
    struct stat st{};
    if (::stat(fichier.c_str(), &st) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto contenu = fichiers::lire_octets(fichier, taille_max);
    if (!contenu)
        return std::unexpected(contenu.error());
    unsigned char empreinte[SHA256_DIGEST_LENGTH];
    SHA256(contenu->data(), contenu->size(), empreinte);
    return OrigineBrouillon{contenu->size(), ns_de(st.st_mtim),
                            coquille::en_hexa(coquille::VueOctets(std::span(empreinte, sizeof empreinte)))};
}

std::expected<void, std::string> ecrire_origine(const fs::path& brouillon, const OrigineBrouillon& o)
{
    const nlohmann::json j = {{"empreinte", o.empreinte}, {"modifie_ns", o.modifie_ns}, {"taille", o.taille}};
    if (auto r = plateforme::remplacer_fichier(chemin_origine(brouillon), j.dump()); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    return {};
}

bool fichier_change_depuis_brouillon(const fs::path& brouillon, const fs::path& fichier, std::uint64_t taille_max)
{
    auto maintenant = origine_du_fichier(fichier, taille_max);
    if (!maintenant)
        return true;
    if (auto texte = plateforme::lire_fichier(chemin_origine(brouillon))) {
        auto j = nlohmann::json::parse(*texte, nullptr, false);
        if (j.is_object() && j.contains("taille") && j["taille"].is_number_unsigned() && j.contains("empreinte") &&
            j["empreinte"].is_string())
            return j["taille"].get<std::uint64_t>() != maintenant->taille ||
                   j["empreinte"].get<std::string>() != maintenant->empreinte;
    }
    // A draft of an older run, or whose origin could not be written: the file's time tells.
    struct stat b{};
    if (::stat(brouillon.c_str(), &b) != 0)
        return false;
    return maintenant->modifie_ns > ns_de(b.st_mtim);
}

std::string nom_copie_brouillon(const fs::path& fichier, std::string_view langue, unsigned n)
{
    const fs::path nom = fichier.filename();
    std::string mots = langue == "fr"   ? "mes modifications"
                       : langue == "de" ? "meine Änderungen"
                       : langue == "es" ? "mis cambios"
                       : langue == "it" ? "le mie modifiche"
                                        : "my changes";
    if (n > 1)
        mots += " " + std::to_string(n);
    return nom.stem().string() + " (" + mots + ")" + nom.extension().string();
}

std::expected<fs::path, std::string> ecrire_copie_a_cote(const fs::path& fichier, std::span<const std::uint8_t> octets,
                                                         std::string_view langue)
{
    const fs::path dossier = fichier.parent_path().empty() ? fs::path(".") : fichier.parent_path();
    std::string modele = (dossier / ".~copie.XXXXXX").string();
    const int fd = ::mkostemp(modele.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    struct stat st{};
    (void)::fchmod(fd, ::stat(fichier.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0644);
    int e = plateforme::ecrire_tout(fd, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
    if (e == 0 && ::fsync(fd) != 0)
        e = errno;
    ::close(fd);
    std::expected<fs::path, std::string> r = std::unexpected(coquille::texte_erreur_systeme(e));
    // Linked under a free name: an existing file is never replaced.
    for (unsigned n = 1; e == 0 && n <= 100; ++n) {
        const fs::path cible = dossier / nom_copie_brouillon(fichier, langue, n);
        if (::link(modele.c_str(), cible.c_str()) == 0) {
            r = cible;
            break;
        }
        if (errno != EEXIST) {
            r = std::unexpected(coquille::texte_erreur_systeme(errno));
            break;
        }
    }
    ::unlink(modele.c_str());
    return r;
}

std::expected<fs::path, std::string> brouillon_du_fichier(const SorteBrouillon& s, const fs::path& fichier)
{
    return chemin_brouillon(s.dossier, fichier, s.extension);
}

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

// The file bound to the calling window and its draft.
std::expected<std::pair<fs::path, fs::path>, std::string> brouillon_de_fenetre(const SorteBrouillon& s,
                                                                               cadre::Extraction& x)
{
    auto fichier = fichier_de_fenetre(x.appli(), description(s.sorte), x.requete().fenetre);
    if (!fichier)
        return std::unexpected(fichier.error());
    auto chemin = brouillon_du_fichier(s, *fichier);
    if (!chemin)
        return std::unexpected(chemin.error());
    return std::pair{*fichier, *chemin};
}

void garder_origine(const SorteBrouillon& s, const fs::path& fichier, const fs::path& brouillon)
{
    auto o = origine_du_fichier(fichier, s.taille_max);
    auto e = o ? ecrire_origine(brouillon, *o) : std::expected<void, std::string>(std::unexpected(o.error()));
    if (!e) {
        // Without it, the file's time decides whether the file changed since.
        std::error_code ec;
        fs::remove(chemin_origine(brouillon), ec);
        fmt::print(stderr, "{} origine du brouillon non gardée : {}\n", s.qui, e.error());
    }
}

} // namespace

void commande_brouillon_lire(cadre::Appel& appel, const SorteBrouillon& s)
{
    cadre::repondre_avec(appel, [&s](cadre::Extraction& x) -> Reponse {
        auto b = brouillon_de_fenetre(s, x);
        if (!b)
            return std::unexpected(b.error());
        const auto& [fichier, chemin] = *b;
        auto r = lire_brouillon(chemin, s.taille_max);
        if (!r)
            return std::unexpected(r.error());
        const auto origine = x.optionnel<bool>("origine");
        const bool avec_origine = origine && *origine && **origine;
        if (r->empty())
            return cadre::ReponseIpc::brut(std::move(*r));
        const bool change = fichier_change_depuis_brouillon(chemin, fichier, s.taille_max);
        if (change) {
            marquer_a_trancher(x.requete().fenetre, true);
            fmt::print(stderr, "{} brouillon de {} : le fichier a changé depuis que le brouillon a été gardé\n",
                       s.qui, fichier.string());
        }
        if (avec_origine)
            r->insert(r->begin() + 8, static_cast<std::uint8_t>(change ? 1 : 0));
        return cadre::ReponseIpc::brut(std::move(*r));
    });
}

void commande_brouillon_ecrire(cadre::Appel& appel, const SorteBrouillon& s)
{
    cadre::repondre_avec(appel, [&s](cadre::Extraction& x) -> Reponse {
        auto envoi = envoi_de_fenetre(x, description(s.sorte));
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [fichier, octets] = *envoi;
        if (auto v = s.verifier(fichier, octets); !v)
            return std::unexpected(v.error());
        auto chemin = brouillon_du_fichier(s, fichier);
        if (!chemin)
            return std::unexpected(chemin.error());
        const std::string& label = x.requete().fenetre;
        const auto choix = coquille::entete_texte(x.requete().entetes, ENTETE_CHOIX_BROUILLON).value_or("");
        if (choix == "les_deux") {
            auto copie = ecrire_copie_a_cote(fichier, octets, coquille::langue_systeme());
            if (!copie)
                return std::unexpected("copie impossible : " + copie.error());
            fmt::print(stderr, "{} brouillon de {} gardé sous {}\n", s.qui, fichier.string(), copie->string());
            supprimer_brouillon(*chemin, s.qui);
            marquer_a_trancher(label, false);
            return cadre::ReponseIpc::json({{"copie", fichiers::texte_de_chemin(copie->filename())}});
        }
        if (choix == "prendre") {
            // The draft on disk is these bytes: from now on it is made from the file as it is.
            marquer_a_trancher(label, false);
            garder_origine(s, fichier, *chemin);
            return cadre::ReponseIpc::json(nullptr);
        }
        if (!choix.empty())
            return std::unexpected("choix inconnu : " + choix);
        if (auto e = ecrire_brouillon(*chemin, octets); !e)
            return std::unexpected(e.error());
        // Until the user chose, the draft stays made from the file as it was.
        if (!brouillon_a_trancher(label))
            garder_origine(s, fichier, *chemin);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void commande_brouillon_effacer(cadre::Appel& appel, const SorteBrouillon& s)
{
    cadre::repondre_avec(appel, [&s](cadre::Extraction& x) -> Reponse {
        auto fichier = fichier_de_fenetre(x.appli(), description(s.sorte), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        if (auto chemin = brouillon_du_fichier(s, *fichier))
            supprimer_brouillon(*chemin, s.qui);
        marquer_a_trancher(x.requete().fenetre, false);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::documents
