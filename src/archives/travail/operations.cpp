#include "archives/travail/operations.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include "archives/mod/fenetres.hpp"
#include "archives/mod/quarantaine.hpp"
#include "archives/travail/requete.hpp"
#include "archives_coeur/creation.hpp"
#include "archives_coeur/extraction.hpp"
#include "archives_coeur/base/json.hpp"
#include "archives_coeur/lecture.hpp"
#include "archives_coeur/noms.hpp"
#include "archives_coeur/reparation.hpp"
#include "coquille/texte.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<nlohmann::json, ErreurArchive>;

std::string texte_chemin(const fs::path& p)
{
    return coquille::texte_de_nom(p.native());
}

// A required path key: absent or empty stops the operation with "format-inconnu". Paths come
// as texte_de_nom gives them: the name's own bytes are taken back.
std::expected<std::string, ErreurArchive> exiger(const nlohmann::json& requete, std::string_view cle)
{
    if (auto t = texte_requete(requete, cle))
        return coquille::nom_de_texte(*t);
    return std::unexpected(ErreurArchive(FormatInconnu{}));
}

std::expected<ListeArchive, ErreurArchive> ouvrir(const nlohmann::json& requete)
{
    auto chemin = exiger(requete, "chemin");
    if (!chemin)
        return std::unexpected(chemin.error());
    return ouvrir_archive(*chemin, texte_requete(requete, "mdp"));
}

Reponse creer(const nlohmann::json& requete, ControleTache& controle)
{
    auto sources = textes_requete(requete, "sources");
    for (auto& s : sources)
        s = coquille::nom_de_texte(s);
    auto format = texte_requete(requete, "format");
    auto lu = format ? lire_format_creation(*format) : std::nullopt;
    if (!lu)
        return std::unexpected(ErreurArchive(NonPrisEnCharge{"format"}));
    OptionsCreation options;
    options.format = *lu;
    options.niveau = static_cast<std::uint32_t>(std::min<std::uint64_t>(entier_requete(requete, "niveau").value_or(5), 9));
    options.mdp = texte_requete(requete, "mdp");
    options.chiffrer_noms = interrupteur_requete(requete, "chiffrerNoms");
    if (auto v = entier_requete(requete, "volume"); v && *v > 0)
        options.volume = *v;
    auto sortie = exiger(requete, "sortie");
    if (!sortie)
        return std::unexpected(sortie.error());
    auto elements = rassembler_sources(sources, controle);
    if (!elements)
        return std::unexpected(elements.error());
    auto fichiers = creer_archive(*sortie, *elements, options, controle);
    if (!fichiers)
        return std::unexpected(fichiers.error());
    std::uint64_t octets = 0;
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& f : *fichiers) {
        std::error_code ec;
        auto t = fs::file_size(f, ec);
        octets += ec ? 0 : t;
        liste.push_back(coquille::texte_de_nom(f));
    }
    return nlohmann::json{{"fichiers", std::move(liste)}, {"octets", octets}};
}

Reponse lister(const nlohmann::json& requete)
{
    auto liste = ouvrir(requete);
    if (!liste)
        return std::unexpected(liste.error());
    // The entries' names as texte_de_nom gives them: two names that differ in one byte stay apart.
    auto r = rapport_liste_json(*liste);
    r["nom"] = coquille::texte_de_nom(liste->chemin.filename().native());
    for (std::size_t i = 0; i < liste->entrees.size() && i < r["entrees"].size(); ++i)
        r["entrees"][i]["chemin"] = coquille::texte_de_nom(liste->entrees[i].chemin);
    return r;
}

Reponse apercu(const nlohmann::json& requete, ControleTache& controle)
{
    auto liste = ouvrir(requete);
    if (!liste)
        return std::unexpected(liste.error());
    auto index = entier_requete(requete, "index").value_or(std::numeric_limits<std::uint64_t>::max());
    auto maximum = entier_requete(requete, "max").value_or(314572800);
    auto octets = lire_entree_en_memoire(*liste, index, maximum, controle);
    if (!octets)
        return std::unexpected(octets.error());
    auto sortie = exiger(requete, "sortie");
    if (!sortie)
        return std::unexpected(sortie.error());
    int fd = ::open(sortie->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(errno)));
    int e = plateforme::ecrire_tout(
        fd, std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e != 0)
        return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(e)));
    std::string nom;
    if (index < liste->entrees.size())
        nom = dernier_composant(liste->entrees[index].chemin);
    return nlohmann::json{{"nom", coquille::texte_de_nom(nom)}, {"taille", octets->size()}};
}

// Reads every entry and keeps what failed; only the errors that make the rest pointless stop it.
class RecepteurTest final : public RecepteurEntrees {
public:
    std::vector<std::pair<std::string, std::string>> erreurs;
    std::uint64_t extraits = 0;
    std::uint64_t octets = 0;

    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& entree) override
    {
        return !entree.dossier && !entree.lien;
    }
    Resultat ecrire_donnees(std::span<const std::uint8_t> donnees) override
    {
        octets += donnees.size();
        return {};
    }
    Resultat finir_entree(const EntreeArchive& entree, const Resultat& issue) override
    {
        if (issue) {
            ++extraits;
            return {};
        }
        const auto& e = issue.error();
        if (e.est<MotDePasseRequis>() || e.est<VolumeManquant>() || e.est<Annule>() || e.est<EspaceInsuffisant>())
            return std::unexpected(e);
        erreurs.emplace_back(entree.chemin, std::string(e.code()));
        return {};
    }
};

Reponse tester(const nlohmann::json& requete, ControleTache& controle)
{
    auto liste = ouvrir(requete);
    if (!liste)
        return std::unexpected(liste.error());
    std::uint64_t total = 0, fichiers = 0;
    for (const auto& e : liste->entrees) {
        total += e.taille;
        fichiers += e.dossier ? 0 : 1;
    }
    controle.octets_total.store(total);
    controle.entrees_total.store(fichiers);
    RecepteurTest recepteur;
    if (auto r = extraire_entrees(*liste, std::nullopt, recepteur, controle); !r)
        return std::unexpected(r.error());
    nlohmann::json erreurs = nlohmann::json::array();
    for (const auto& [nom, code] : recepteur.erreurs)
        erreurs.push_back({coquille::texte_de_nom(nom), code});
    return nlohmann::json{{"extraits", recepteur.extraits}, {"dossiers", 0},          {"sautes", 0},
                          {"octets", recepteur.octets},     {"bloques", nlohmann::json::array()},
                          {"erreurs", std::move(erreurs)},  {"executables", nlohmann::json::array()}};
}

Reponse reparer(const nlohmann::json& requete, ControleTache& controle)
{
    auto chemin = exiger(requete, "chemin");
    if (!chemin)
        return std::unexpected(chemin.error());
    auto sortie = exiger(requete, "sortie");
    if (!sortie)
        return std::unexpected(sortie.error());
    auto rapport = reparer_zip(*chemin, *sortie, controle);
    if (!rapport)
        return std::unexpected(rapport.error());
    return rapport_reparation_json(*rapport);
}

Reponse extraire(const nlohmann::json& requete, ControleTache& controle, Vidage* a_vider)
{
    Selection selection = indices_requete(requete, "indices");
    auto mode = texte_requete(requete, "mode");
    // Every entry, and a destination that does not depend on the listing: a tar need not be
    // read twice (once to list, once to extract).
    const bool tout = !selection && mode != "ici";
    auto chemin = exiger(requete, "chemin");
    if (!chemin)
        return std::unexpected(chemin.error());
    auto mdp = texte_requete(requete, "mdp");
    auto liste = tout ? ouvrir_archive_pour_extraction(*chemin, mdp) : ouvrir_archive(*chemin, mdp);
    if (!liste)
        return std::unexpected(liste.error());
    auto parent = exiger(requete, "parent");
    if (!parent)
        return std::unexpected(parent.error());
    fs::path dest = *parent;
    if (mode == "vers")
        dest = dossier_destination_nomme(*chemin, *parent);
    else if (mode == "ici")
        dest = choisir_destination_ici(*liste, *parent, selection);
    OptionsExtraction options;
    options.destination = dest;
    options.conflit = lire_conflit(texte_requete(requete, "conflit"));
    options.base = texte_requete(requete, "base");
    if (options.base)
        options.base = coquille::nom_de_texte(*options.base);
    options.reprise = interrupteur_requete(requete, "reprise");
    options.bloquer_executables = interrupteur_requete(requete, "bloquerExecutables");
    options.accord_bombe = interrupteur_requete(requete, "accordBombe");
    options.taux_max = 1000;
    options.seuil_taux = 52428800;
    options.plafond_octets = 21474836480ULL;
    // What a killed worker leaves is swept at the next start.
    options.journal = dossier_travail_archives(DOSSIER_EXTRACTIONS);
    if (auto marque = lire_marque(requete))
        options.apres_extraction = action_quarantaine(std::move(*marque));
    // The caller flushes before it answers, what a stopped extraction kept too.
    options.vidage = a_vider;
    auto rapport = extraire_selection(*liste, selection, options, controle);
    if (!rapport)
        return std::unexpected(rapport.error());
    auto r = rapport_extraction_json(*rapport);
    // Entry names as texte_de_nom gives them, as the listing does.
    for (auto [cle, liste] : {std::pair{"bloques", &rapport->bloques}, std::pair{"erreurs", &rapport->erreurs}})
        for (std::size_t i = 0; i < liste->size(); ++i)
            r[cle][i][0] = coquille::texte_de_nom((*liste)[i].first);
    for (std::size_t i = 0; i < rapport->executables.size(); ++i)
        r["executables"][i] = coquille::texte_de_nom(rapport->executables[i]);
    if (rapport->premier)
        r["premier"] = texte_chemin(*rapport->premier);
    r["dest"] = texte_chemin(dest);
    return r;
}

} // namespace

std::expected<nlohmann::json, ErreurArchive> executer_operation(const nlohmann::json& requete,
                                                                ControleTache& controle,
                                                                Vidage* a_vider)
{
    auto op = texte_requete(requete, "op").value_or("");
    if (op == "creer")
        return creer(requete, controle);
    if (op == "lister")
        return lister(requete);
    if (op == "apercu")
        return apercu(requete, controle);
    if (op == "tester")
        return tester(requete, controle);
    if (op == "reparer")
        return reparer(requete, controle);
    if (op == "extraire")
        return extraire(requete, controle, a_vider);
    return std::unexpected(ErreurArchive(NonPrisEnCharge{"opération " + op}));
}

} // namespace zizuze::archives
