#include "maj/installation.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "maj/dossier.hpp"
#include "maj/signature.hpp"
#include "maj/statut.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace fs = std::filesystem;

namespace zizuze::maj {

namespace {

const char* nom_moment(MomentMaj m)
{
    switch (m) {
    case MomentMaj::Maintenant: return "Maintenant";
    case MomentMaj::Fermeture: return "Fermeture";
    case MomentMaj::Ouverture: return "Ouverture";
    case MomentMaj::Rouvrir: break;
    }
    return "Rouvrir";
}

// A relative path that stays inside its root, read lexically ("./a/b" yes, "a/../../b" no).
bool chemin_interieur(const fs::path& p)
{
    if (p.empty() || p.is_absolute() || p.has_root_name())
        return false;
    int profondeur = 0;
    for (const auto& piece : p) {
        if (piece == "..") {
            if (--profondeur < 0)
                return false;
        } else if (piece != "." && !piece.empty()) {
            ++profondeur;
        }
    }
    return true;
}

struct Lecteur {
    archive* a = archive_read_new();
    ~Lecteur() { archive_read_free(a); }
};

struct Ecrivain {
    archive* a = archive_write_disk_new();
    ~Ecrivain() { archive_write_free(a); }
};

std::expected<void, std::string> extraire(std::string_view octets, const fs::path& cible)
{
    Lecteur l;
    Ecrivain e;
    archive_read_support_filter_gzip(l.a);
    archive_read_support_format_tar(l.a);
    // Pathnames are made absolute below, after they were checked: ".." and links through
    // which a write would leave the folder stay refused by libarchive too.
    archive_write_disk_set_options(e.a, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                            ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                            ARCHIVE_EXTRACT_UNLINK);
    if (archive_read_open_memory(l.a, octets.data(), octets.size()) != ARCHIVE_OK)
        return std::unexpected(std::string("archive illisible : ") + archive_error_string(l.a));
    archive_entry* entree = nullptr;
    while (true) {
        int r = archive_read_next_header(l.a, &entree);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return std::unexpected(std::string("archive illisible : ") + archive_error_string(l.a));
        const char* nom = archive_entry_pathname(entree);
        fs::path relatif = nom ? fs::path(nom) : fs::path();
        if (!chemin_interieur(relatif))
            return std::unexpected(fmt::format("chemin refusé dans l'archive : {}", nom ? nom : ""));
        auto type = archive_entry_filetype(entree);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return std::unexpected(fmt::format("entrée refusée dans l'archive : {}", relatif.string()));
        if (const char* lien = archive_entry_hardlink(entree)) {
            if (!chemin_interieur(lien))
                return std::unexpected(fmt::format("lien refusé dans l'archive : {}", relatif.string()));
            archive_entry_set_hardlink(entree, (cible / lien).c_str());
        }
        if (type == AE_IFLNK) {
            const char* vers = archive_entry_symlink(entree);
            if (!vers || !chemin_interieur(relatif.parent_path() / vers))
                return std::unexpected(fmt::format("lien refusé dans l'archive : {}", relatif.string()));
        }
        archive_entry_set_pathname(entree, (cible / relatif).c_str());
        if (archive_write_header(e.a, entree) != ARCHIVE_OK)
            return std::unexpected(std::string("écriture impossible : ") + archive_error_string(e.a));
        const void* bloc = nullptr;
        std::size_t taille = 0;
        la_int64_t position = 0;
        while ((r = archive_read_data_block(l.a, &bloc, &taille, &position)) == ARCHIVE_OK)
            if (archive_write_data_block(e.a, bloc, taille, position) != ARCHIVE_OK)
                return std::unexpected(std::string("écriture impossible : ") + archive_error_string(e.a));
        if (r != ARCHIVE_EOF)
            return std::unexpected(std::string("archive illisible : ") + archive_error_string(l.a));
        if (archive_write_finish_entry(e.a) != ARCHIVE_OK)
            return std::unexpected(std::string("écriture impossible : ") + archive_error_string(e.a));
    }
    if (archive_write_close(e.a) != ARCHIVE_OK)
        return std::unexpected(std::string("écriture impossible : ") + archive_error_string(e.a));
    return {};
}

std::string erreur_systeme(int e)
{
    return std::system_category().message(e);
}

// Swaps two folders in one step; where the file system cannot, moves the old one aside
// and puts it back when the new one cannot take its place.
std::expected<void, std::string> echanger(const fs::path& nouveau, const fs::path& installe)
{
    if (renameat2(AT_FDCWD, nouveau.c_str(), AT_FDCWD, installe.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(erreur_systeme(errno));
    auto ancien = nouveau.string() + ".ancien";
    if (std::rename(installe.c_str(), ancien.c_str()) != 0)
        return std::unexpected(erreur_systeme(errno));
    if (std::rename(nouveau.c_str(), installe.c_str()) != 0) {
        int e = errno;
        std::rename(ancien.c_str(), installe.c_str());
        return std::unexpected(erreur_systeme(e));
    }
    std::rename(ancien.c_str(), nouveau.c_str());
    return {};
}

} // namespace

std::expected<void, std::string> maj_remplacer_arbre(const fs::path& installe, std::string_view archive,
                                                     std::string_view executable)
{
    auto parent = installe.parent_path();
    std::string modele = (parent / ("." + installe.filename().string() + ".nouveau-XXXXXX")).string();
    if (!mkdtemp(modele.data()))
        return std::unexpected(erreur_systeme(errno));
    fs::path nouveau = modele;
    std::error_code ec;
    // The fresh folder takes the installed one's permissions (mkdtemp makes it private).
    fs::permissions(nouveau, fs::status(installe, ec).permissions(), ec);
    auto r = extraire(archive, nouveau);
    if (r && !fs::is_regular_file(fs::symlink_status(nouveau / executable, ec)))
        r = std::unexpected(fmt::format("archive sans le programme {}", executable));
    // The folder is swapped whole: only a tree of our own, never a shared one such as a
    // system "bin" folder, whose other entries the archive would not bring back.
    for (fs::directory_iterator it(installe, ec), fin; r && !ec && it != fin; it.increment(ec))
        if (!fs::exists(fs::symlink_status(nouveau / it->path().filename())))
            r = std::unexpected(fmt::format("dossier installé partagé ({} absent de l'archive)",
                                            it->path().filename().string()));
    if (r && ec)
        r = std::unexpected(ec.message());
    if (r)
        r = echanger(nouveau, installe);
    // After a swap the fresh folder's name holds the old tree.
    fs::remove_all(nouveau, ec);
    return r;
}

std::vector<std::string> arguments_du_lancement()
{
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string tout((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::string> args;
    std::size_t debut = 0;
    for (std::size_t i = 0; i < tout.size(); ++i)
        if (tout[i] == '\0') {
            args.emplace_back(tout, debut, i - debut);
            debut = i + 1;
        }
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

void maj_lancer_redemarrage(const ContexteMaj& c, bool reouvrir)
{
    std::thread([c, reouvrir] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto arguments = reouvrir ? std::vector<std::string>{"--rouvrir-documents"} : arguments_du_lancement();
        if (c.relancer)
            c.relancer(c.dossier_installe / c.executable, arguments);
    }).detach();
}

std::expected<void, std::string> maj_appliquer(const ContexteMaj& c, MomentMaj moment)
{
    auto raison = [&]() -> std::optional<std::string> {
        return c.raison_attente ? c.raison_attente() : std::nullopt;
    };
    if (moment != MomentMaj::Fermeture)
        if (auto r = raison())
            return std::unexpected(*r);
    if (c.maj->donnees.verrouiller()->installee) {
        if (moment != MomentMaj::Fermeture)
            maj_lancer_redemarrage(c, moment == MomentMaj::Rouvrir);
        return {};
    }
    std::optional<std::string> version;
    std::optional<MiseAJour> u;
    {
        auto g = c.maj->donnees.verrouiller();
        if (g->phase == PhaseMaj::prete && !g->installation_faite && !g->installation) {
            g->installation = true;
            version = g->version;
            u = g->mise_a_jour;
        }
    }
    if (!version)
        return std::unexpected("pas-prete");

    auto publier = [&] {
        if (c.publier)
            c.publier();
    };
    auto echouer = [&](ErreurMaj e) {
        auto g = c.maj->donnees.verrouiller();
        g->erreur = e;
        g->phase = PhaseMaj::erreur;
    };
    auto resultat = [&]() -> std::expected<void, std::string> {
        auto chemins = chemin_maj_partiel(c, *version);
        if (!chemins)
            return std::unexpected("pas-prete");
        auto sig = plateforme::lire_fichier(chemins->sig);
        if (!sig)
            return std::unexpected("pas-prete");
        if (!c.cle_publique)
            return std::unexpected("cle");
        auto archive = plateforme::lire_fichier(chemins->archive);
        if (!archive)
            return std::unexpected("pas-prete");
        auto v = maj_verifier_signature(*archive, *sig, *c.cle_publique, *version);
        if (v && u && rogner(u->signature) != rogner(*sig))
            v = std::unexpected("signature différente de celle du serveur");
        if (!v) {
            coquille::journal_diagnostic(
                fmt::format("mise à jour {} : fichier gardé REFUSÉ à l'installation ({})", *version, v.error()));
            maj_nettoyer_dossier(c, std::nullopt);
            echouer(ErreurMaj::signature);
            publier();
            return std::unexpected("signature");
        }
        if (moment != MomentMaj::Fermeture)
            if (auto r = raison())
                return std::unexpected(*r);
        coquille::journal_diagnostic(fmt::format("mise à jour {} : installation ({})", *version, nom_moment(moment)));
        std::expected<void, std::string> pose = std::unexpected("réponse du serveur absente");
        if (u) {
            // Quitting waits for this: the tree is never left half replaced.
            std::lock_guard l(c.maj->remplacement);
            pose = maj_remplacer_arbre(c.dossier_installe, *archive, c.executable);
        }
        if (!pose) {
            coquille::journal_diagnostic(
                fmt::format("mise à jour {} : installation impossible ({})", *version, pose.error()));
            echouer(ErreurMaj::installation);
            publier();
            return std::unexpected("installation");
        }
        c.maj->donnees.verrouiller()->installee = true;
        if (moment == MomentMaj::Fermeture)
            return {};
        if (auto r = raison()) {
            coquille::journal_diagnostic(fmt::format("mise à jour installée, redémarrage reporté ({})", *r));
            publier();
            return std::unexpected(*r);
        }
        maj_lancer_redemarrage(c, moment == MomentMaj::Rouvrir);
        return {};
    }();
    {
        auto g = c.maj->donnees.verrouiller();
        g->installation = false;
        if (resultat)
            g->installation_faite = true;
    }
    return resultat;
}

void maj_quitter_ou_installer(const ContexteMaj& c)
{
    bool installer = false;
    {
        auto g = c.maj->donnees.verrouiller();
        installer = g->phase == PhaseMaj::prete && !g->installation_faite;
    }
    if (!installer) {
        // A running installation finishes its swap first.
        std::lock_guard l(c.maj->remplacement);
        if (c.quitter)
            c.quitter();
        return;
    }
    std::thread([c] {
        if (auto r = maj_appliquer(c, MomentMaj::Fermeture); !r) {
            coquille::journal_diagnostic("mise à jour à la fermeture impossible : " + r.error());
            std::lock_guard l(c.maj->remplacement);
        }
        if (c.quitter)
            c.quitter();
    }).detach();
}

void maj_installer_ouverture(const ContexteMaj& c, EtatOuverture& e)
{
    if (!e.lance_a_l_ouverture || e.traitee)
        return;
    if (std::chrono::steady_clock::now() - e.debut > std::chrono::seconds(600)) {
        e.traitee = true;
        return;
    }
    bool prete = false;
    {
        auto g = c.maj->donnees.verrouiller();
        prete = g->phase == PhaseMaj::prete;
        if (!g->derniere_verif && !prete)
            return;
    }
    e.traitee = true;
    if (!prete || !c.session_inoccupee || !c.session_inoccupee())
        return;
    if (auto r = maj_appliquer(c, MomentMaj::Ouverture); !r)
        coquille::journal_diagnostic("mise à jour à l'ouverture de session reportée : " + r.error());
}

} // namespace zizuze::maj
