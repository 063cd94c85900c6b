#include "ecrans/serveur/liste.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/http/medias.hpp"
#include "ecrans/http/texte_unicode.hpp"
#include "ecrans/serveur/partage_ouvert.hpp"
#include "ecrans/table_identifiants.hpp"

namespace zizuze::ecrans {

using nlohmann::json;

namespace {

std::uint64_t modifie_ms(const struct stat& st)
{
    return coquille::date_en_ms(coquille::DateFichier{st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
}

// Components of a virtual path, empty ones dropped.
std::vector<std::string_view> parties(std::string_view virtuel)
{
    std::vector<std::string_view> p;
    std::size_t debut = 0;
    while (debut <= virtuel.size()) {
        auto fin = virtuel.find('/', debut);
        if (fin == std::string_view::npos)
            fin = virtuel.size();
        if (fin > debut)
            p.push_back(virtuel.substr(debut, fin - debut));
        debut = fin + 1;
    }
    return p;
}

// Folders first, then names lower-cased, byte by byte; computed once per element.
void trier(std::vector<ElementDossier>& elements)
{
    std::vector<std::pair<std::string, std::size_t>> cles;
    cles.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        cles.emplace_back(minuscules(elements[i].nom), i);
    std::stable_sort(cles.begin(), cles.end(), [&](const auto& a, const auto& b) {
        const bool da = elements[a.second].dossier(), db = elements[b.second].dossier();
        if (da != db)
            return da;
        return a.first < b.first;
    });
    std::vector<ElementDossier> tries;
    tries.reserve(elements.size());
    for (const auto& [cle, i] : cles)
        tries.push_back(std::move(elements[i]));
    elements = std::move(tries);
}

} // namespace

std::optional<ElementDossier> element_de_dossier(int dossier, const char* nom)
{
    struct stat st {};
    if (::fstatat(dossier, nom, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode) || nom[0] == '.')
        return std::nullopt;
    ElementDossier e;
    // The name's text gives its bytes back (two names shown alike stay two files).
    e.nom = coquille::texte_de_nom(nom);
    e.octets = nom;
    e.modifie_ms = modifie_ms(st);
    if (S_ISDIR(st.st_mode)) {
        e.type = "dossier";
        return e;
    }
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    const auto categorie = categorie_par_extension(nom);
    if (!categorie)
        return std::nullopt;
    e.type = std::string(*categorie);
    e.taille = static_cast<std::uint64_t>(st.st_size);
    return e;
}

std::optional<ParcoursDossier> ParcoursDossier::ouvrir(int dossier)
{
    const int fd = ::openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR* flux = ::fdopendir(fd);
    if (!flux) {
        ::close(fd);
        return std::nullopt;
    }
    return ParcoursDossier(flux);
}

ParcoursDossier::~ParcoursDossier()
{
    if (flux_)
        ::closedir(flux_);
}

std::optional<ElementDossier> ParcoursDossier::suivant()
{
    while (const dirent* e = ::readdir(flux_)) {
        if (auto element = element_de_dossier(::dirfd(flux_), e->d_name))
            return element;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> compter_elements(int parent, const char* nom)
{
    Descripteur fd(::openat(parent, nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    DIR* flux = ::fdopendir(fd.fd());
    if (!flux)
        return std::nullopt;
    fd.relacher();
    std::uint32_t comptes = 0, examines = 0;
    while (const dirent* e = ::readdir(flux)) {
        if (std::string_view(e->d_name) == "." || std::string_view(e->d_name) == "..")
            continue;
        if (examines++ >= COMPTE_ENTREES_MAX)
            break;
        if (element_de_dossier(::dirfd(flux), e->d_name) && ++comptes >= COMPTE_MAX)
            break;
    }
    ::closedir(flux);
    return comptes;
}

std::string nom_affiche(std::string_view virtuel, const ContexteServeur& c)
{
    if (virtuel.empty())
        return c.nom_pc;
    const auto p = parties(virtuel);
    if (c.dossiers.size() == 1) {
        const auto seul = parties(c.dossiers.front().nom);
        if (virtuel == c.dossiers.front().nom || p == seul)
            return c.nom_partage;
    }
    if (p.empty())
        return c.nom_partage;
    return utf8_repare(p.back());
}

ReponseEcrans liste_racines(const ContexteServeur& c)
{
    if (!c.identifiants)
        return reponse_erreur(500, "table des identifiants");
    json elements = json::array();
    std::vector<std::pair<const DossierServi*, std::pair<struct stat, std::optional<std::uint32_t>>>> vus;
    for (const auto& d : c.dossiers) {
        struct stat st {};
        if (::stat(d.chemin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        vus.push_back({&d, {st, compter_elements(AT_FDCWD, d.chemin.c_str())}});
    }
    auto table = c.identifiants->verrouiller();
    if (table.empoisonne())
        return reponse_erreur(500, "table des identifiants");
    for (const auto& [d, info] : vus) {
        json e{{"id", table->identifiant_de(d->nom)},
               {"nom", d->nom},
               {"type", "dossier"},
               {"modifieLe", modifie_ms(info.first)}};
        if (info.second)
            e["nb"] = *info.second;
        elements.push_back(std::move(e));
    }
    return reponse_json(200, json{{"id", table->identifiant_de("")},
                                  {"nom", c.nom_pc},
                                  {"parents", json::array()},
                                  {"elements", std::move(elements)}});
}

ReponseEcrans liste_dossier(const ContexteServeur& c, std::optional<std::string_view> d)
{
    if (!c.identifiants)
        return reponse_erreur(500, "table des identifiants");
    std::string virtuel;
    if (!d || d->empty()) {
        if (c.dossiers.size() != 1)
            return liste_racines(c);
        virtuel = c.dossiers.front().nom;
    } else {
        std::optional<std::string> trouve;
        {
            auto table = c.identifiants->verrouiller();
            if (table.empoisonne())
                return reponse_erreur(500, "table des identifiants");
            trouve = table->chemin_de_identifiant(*d);
        }
        if (!trouve)
            return reponse_erreur(404, "dossier inconnu");
        if (trouve->empty())
            return liste_racines(c);
        virtuel = std::move(*trouve);
    }

    auto ouvert = ouvrir_sous_partage(c, virtuel, O_RDONLY | O_DIRECTORY);
    if (!ouvert) {
        if (ouvert.error() == EACCES || ouvert.error() == EPERM || ouvert.error() == EIO) {
            fmt::print(stderr, "écrans : dossier illisible : {}\n", texte_erreur_systeme(ouvert.error()));
            return reponse_erreur(404, "dossier illisible");
        }
        return reponse_erreur(404, "dossier introuvable");
    }
    auto parcours = ParcoursDossier::ouvrir(ouvert->fd.fd());
    if (!parcours) {
        fmt::print(stderr, "écrans : dossier illisible : {}\n", texte_erreur_systeme(errno));
        return reponse_erreur(404, "dossier illisible");
    }
    std::vector<ElementDossier> elements;
    while (auto e = parcours->suivant())
        elements.push_back(std::move(*e));
    trier(elements);
    if (elements.size() > LISTE_ELEMENTS_MAX)
        elements.resize(LISTE_ELEMENTS_MAX);
    // Counting reads the disk: done before the table's lock is taken.
    std::vector<std::optional<std::uint32_t>> comptes(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].dossier())
            comptes[i] = compter_elements(ouvert->fd.fd(), elements[i].octets.c_str());

    auto table = c.identifiants->verrouiller();
    if (table.empoisonne())
        return reponse_erreur(500, "table des identifiants");
    json parents = json::array();
    if (c.dossiers.size() != 1)
        parents.push_back(json{{"id", table->identifiant_de("")}, {"nom", c.nom_pc}});
    const auto p = parties(virtuel);
    std::string prefixe;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        if (!prefixe.empty())
            prefixe.push_back('/');
        prefixe.append(p[i]);
        parents.push_back(json{{"id", table->identifiant_de(prefixe)}, {"nom", nom_affiche(prefixe, c)}});
    }
    json liste = json::array();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& e = elements[i];
        json o{{"id", table->identifiant_de(virtuel + "/" + e.nom)},
               {"nom", e.nom},
               {"type", e.type},
               {"modifieLe", e.modifie_ms}};
        if (!e.dossier())
            o["taille"] = e.taille;
        else if (comptes[i])
            o["nb"] = *comptes[i];
        liste.push_back(std::move(o));
    }
    return reponse_json(200, json{{"id", table->identifiant_de(virtuel)},
                                  {"nom", nom_affiche(virtuel, c)},
                                  {"parents", std::move(parents)},
                                  {"elements", std::move(liste)}});
}

} // namespace zizuze::ecrans
