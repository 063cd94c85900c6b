// Reading commands: an archive received as bytes, one chosen with the open dialog, the
// listing, the preview of one entry and the archive's own bytes.
#include <cstdio>
#include <fstream>

#include "archives/antivirus.hpp"
#include "archives/mod/appel_fenetre.hpp"
#include "archives/mod/commandes.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/lecture.hpp"
#include "archives/mod/ouverture.hpp"
#include "archives/mod/quarantaine.hpp"
#include "archives/travail/processus.hpp"
#include "cadre/arguments.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/dernier_dossier.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t PLAFOND_RECU = 4294967296ULL;
constexpr std::uint64_t PLAFOND_ARCHIVE = 1073741824ULL;
constexpr std::uint64_t PLAFOND_APERCU = 314572800ULL;

constexpr auto MOT_DE_PASSE_LECTURE = cadre::facultatif<std::string>("motDePasse");

std::expected<std::vector<std::uint8_t>, std::string> lire_fichier_entier(const fs::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    if (!f)
        return std::unexpected(erreur_es(std::system_category().message(errno)));
    std::vector<std::uint8_t> o((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad())
        return std::unexpected(erreur_es("lecture interrompue"));
    return o;
}

// A name filtered as the file names the pages send: no control or reserved characters.
bool caractere_refuse(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'"' || c == U'*' || c == U'/' || c == U':' ||
           c == U'<' || c == U'>' || c == U'?' || c == U'\\' || c == U'|';
}

} // namespace

std::string filtrer_nom(std::string_view texte, std::size_t maximum)
{
    std::string r;
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < texte.size() && n < maximum) {
        auto c = static_cast<unsigned char>(texte[i]);
        std::size_t l = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + l > texte.size())
            break;
        char32_t cp = c < 0x80 ? c : c < 0xE0 ? (c & 0x1F) : c < 0xF0 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < l; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(texte[i + k]) & 0x3F);
        if (!caractere_refuse(cp)) {
            r.append(texte.substr(i, l));
            ++n;
        }
        i += l;
    }
    return r;
}

std::string nom_recu(const std::optional<std::string>& entete)
{
    if (!entete)
        return "archive.zip";
    std::string decode = coquille::texte_depuis_octets(plateforme::decoder_pourcent_octets(*entete));
    // Leading dots and white space go together: ". . ." leaves nothing.
    std::string nom(coquille::rogner(filtrer_nom(decode, 150)));
    while (!nom.empty() && nom.front() == '.') {
        std::size_t points = 0;
        while (points < nom.size() && nom[points] == '.')
            ++points;
        nom = std::string(coquille::rogner(std::string_view(nom).substr(points)));
    }
    return nom.empty() ? "archive.zip" : nom;
}

std::vector<std::uint8_t> octets_nommes(std::string_view nom, const std::vector<std::uint8_t>& contenu)
{
    std::vector<std::uint8_t> r;
    r.reserve(4 + nom.size() + contenu.size());
    auto n = static_cast<std::uint32_t>(nom.size());
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    r.insert(r.end(), nom.begin(), nom.end());
    r.insert(r.end(), contenu.begin(), contenu.end());
    return r;
}

void archives_ouvrir_octets(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        const std::string label = x.requete().fenetre;
        auto cle = garde_fenetre_archives(label);
        if (label != "main" && !cle)
            return std::unexpected("es:réservé à la fenêtre principale");
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (octets->size() > PLAFOND_RECU)
            return std::unexpected("plafond:" + std::to_string(octets->size()));
        auto archives = x.etat<Archives>();
        if (!archives)
            return std::unexpected(archives.error());
        std::string nom = nom_recu(coquille::entete_texte(x.requete().entetes, "x-brenza-nom"));
        fs::path dossier = dossier_travail_archives("recus") / coquille::jeton_hasard().substr(0, 16);
        std::error_code ec;
        fs::create_directories(dossier, ec);
        if (ec)
            return std::unexpected(erreur_es(ec.message()));
        fs::path fichier = dossier / nom;
        if (auto r = plateforme::remplacer_fichier(
                fichier, std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
            !r)
            return std::unexpected(erreur_es(std::system_category().message(r.error())));
        archives_poser_quarantaine(fichier, valeur_quarantaine_recue(coquille::maintenant_s()));

        bool place = false;
        if (cle) {
            auto fenetres = (*archives)->fenetres.verrouiller();
            if (fenetres.empoisonne())
                return std::unexpected(erreur_verrou());
            auto it = fenetres->find(*cle);
            if (it != fenetres->end() && !it->second.chemin && it->second.sources.empty()) {
                it->second.chemin = fichier;
                it->second.recu = true;
                it->second.analyse = lancer_analyse(fichier);
                place = true;
            }
        }
        if (place) {
            if (auto f = x.appli().fenetre(label))
                (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(nom)});
        } else if (auto r = archives_ouvrir_fichier(x.appli(), fichier, true, std::nullopt); !r) {
            return std::unexpected(r.error());
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void archives_choisir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto appelant = fenetre_appelee.lire(x);
        if (!appelant)
            return std::unexpected(appelant.error());
        cadre::DemandeDialogue d;
        d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
        d.fenetre = appelant->label;
        d.filtres = {{"Archives", {"zip", "zipx", "7z", "rar", "tar", "gz", "tgz", "bz2", "tbz", "tbz2", "xz", "txz",
                                   "zst", "tzst", "iso", "cab", "lzh", "lha", "cpio"}},
                     {"*", {"*"}}};
        if (auto dernier = coquille::lire_dernier_dossier())
            d.dossier_depart = dernier->string();
        auto chemin = chemin_choisi(x.appli(), d, "emplacement qui n'est pas un fichier local");
        if (!chemin)
            return std::unexpected(chemin.error());
        if (!*chemin)
            return cadre::ReponseIpc::json(false);
        fs::path fichier = **chemin;
        coquille::retenir_dernier_dossier(fichier);
        auto analyse = lancer_analyse(fichier);
        {
            auto fenetres = appelant->archives->fenetres.verrouiller();
            if (!fenetres.empoisonne())
                if (auto it = fenetres->find(appelant->cle); it != fenetres->end()) {
                    it->second.chemin = fichier;
                    it->second.recu = false;
                    it->second.analyse = analyse;
                }
        }
        if (auto f = x.appli().fenetre(appelant->label))
            (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(coquille::nom_de_fichier_ou(fichier, "Archive"))});
        return cadre::ReponseIpc::json(true);
    });
}

void archives_infos(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, MOT_DE_PASSE_LECTURE, archive_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [mdp, appelant] = *p;
        auto requete = requete_travail("lister", appelant.archive.chemin, mdp);
        auto r = cadre::attendre_bloquant(
            x.appli(), [requete] { return executer_travail_archives(requete, 1800); }, "es:");
        if (!r)
            return std::unexpected(r.error());
        if (r->is_object())
            (*r)["compteEnfant"] = appelant.archives->enfant.load();
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void archives_apercu(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, cadre::requis<std::uint64_t>("index"), MOT_DE_PASSE_LECTURE, archive_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [index, mdp, appelant] = *p;
        if (auto r = refuser_si_menace(appelant.archive.analyse); !r)
            return std::unexpected(r.error());
        fs::path dossier = dossier_travail_archives("apercus");
        std::error_code ec;
        fs::create_directories(dossier, ec);
        if (ec)
            return std::unexpected(erreur_es(ec.message()));
        fs::path sortie = dossier / coquille::jeton_hasard().substr(0, 16);
        auto requete = requete_travail("apercu", appelant.archive.chemin, mdp);
        requete["index"] = index;
        requete["max"] = PLAFOND_APERCU;
        requete["sortie"] = coquille::texte_de_nom(sortie.native());
        auto r = cadre::attendre_bloquant(
            x.appli(),
            [requete, sortie]() -> std::expected<std::pair<nlohmann::json, std::vector<std::uint8_t>>, std::string> {
                auto fin = executer_travail_archives(requete, 600);
                std::expected<std::pair<nlohmann::json, std::vector<std::uint8_t>>, std::string> resultat =
                    std::unexpected(std::string());
                if (!fin) {
                    resultat = std::unexpected(fin.error());
                } else if (auto o = lire_fichier_entier(sortie); !o) {
                    resultat = std::unexpected(o.error());
                } else {
                    resultat = std::pair(std::move(*fin), std::move(*o));
                }
                std::error_code ignore;
                fs::remove(sortie, ignore);
                return resultat;
            },
            "es:");
        if (!r)
            return std::unexpected(r.error());
        std::string nom = "fichier";
        if (r->first.is_object())
            if (auto it = r->first.find("nom"); it != r->first.end() && it->is_string())
                nom = it->get<std::string>();
        return cadre::ReponseIpc::brut(octets_nommes(nom, r->second));
    });
}

void archives_octets_archive(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto appelant = archive_appelee.lire(x);
        if (!appelant)
            return std::unexpected(appelant.error());
        const auto& archive = appelant->archive;
        if (auto r = refuser_si_menace(archive.analyse); !r)
            return std::unexpected(r.error());
        std::error_code ec;
        auto taille = fs::file_size(archive.chemin, ec);
        if (ec)
            return std::unexpected(erreur_es(ec.message()));
        if (taille > PLAFOND_ARCHIVE)
            return std::unexpected("plafond:" + std::to_string(taille));
        std::string nom = coquille::nom_de_fichier_ou(archive.chemin, "archive.zip");
        fs::path chemin = archive.chemin;
        auto o = cadre::attendre_bloquant(x.appli(), [chemin] { return lire_fichier_entier(chemin); }, "es:");
        if (!o)
            return std::unexpected(o.error());
        return cadre::ReponseIpc::brut(octets_nommes(nom, *o));
    });
}

} // namespace zizuze::archives
