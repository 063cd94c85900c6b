#include "jeux/placements.hpp"

#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "jeux/identifiants.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace zizuze::jeux {

namespace {

using Json = nlohmann::json;

constexpr std::size_t MAX_JEUX_LUS = 100;

struct Cache {
    std::mutex verrou;
    std::optional<std::map<std::string, Json>> table;
};

Cache& cache()
{
    static Cache* c = new Cache; // threads may still write at exit
    return *c;
}

std::atomic<bool>& enregistrement_prevu()
{
    static std::atomic<bool> prevu{false};
    return prevu;
}

std::map<std::string, Json>& charge(Cache& c)
{
    if (!c.table) {
        // A damaged file is set aside, never replaced in silence by the next placement.
        std::optional<std::string> texte;
        if (auto chemin = chemin_fenetres_jeux()) {
            Json objet;
            texte = plateforme::lire_ou_mettre_de_cote(
                *chemin, "jeux", [&objet](std::string_view t) { return plateforme::objet_json_abime(t, objet); });
        }
        c.table = placements_depuis_json(texte);
    }
    return *c.table;
}

void enregistrer()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    enregistrement_prevu() = false;
    auto chemin = chemin_fenetres_jeux();
    if (!chemin)
        return;
    std::string texte;
    {
        auto& c = cache();
        std::lock_guard garde(c.verrou);
        Json objet = Json::object();
        for (const auto& [jeu, placement] : charge(c))
            objet[jeu] = placement;
        texte = objet.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    // Replaced whole: a crash during the write never leaves half a file.
    if (auto r = plateforme::remplacer_fichier(*chemin, texte); !r)
        std::fprintf(stderr, "jeux : place des fenêtres non retenue (%s)\n", coquille::texte_erreur_systeme(r.error()).c_str());
}

std::optional<std::int64_t> entier(const Json& j, const char* cle)
{
    auto it = j.find(cle);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

} // namespace

std::optional<std::filesystem::path> chemin_fenetres_jeux()
{
    auto dossier = coquille::dossier_donnees_cadre();
    if (!dossier)
        return std::nullopt;
    return *dossier / FICHIER_PLACEMENTS;
}

std::map<std::string, Json> placements_depuis_json(const std::optional<std::string>& octets)
{
    std::map<std::string, Json> table;
    if (!octets)
        return table;
    auto racine = Json::parse(*octets, nullptr, false);
    if (racine.is_discarded() || !racine.is_object())
        return table;
    // nlohmann's objects iterate in name order.
    for (const auto& [nom, valeur] : racine.items()) {
        if (table.size() == MAX_JEUX_LUS)
            break;
        if (jeu_id_valide(nom) && valeur.is_object())
            table.emplace(nom, valeur);
    }
    return table;
}

std::optional<Json> fenetre_placement_lire(const cadre::Fenetre& fenetre)
{
    auto etat = fenetre.etat();
    if (!etat)
        return std::nullopt;
    auto arrondi = [](double v) { return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5); };
    return Json{{"x", arrondi(etat->position.x)},
                {"y", arrondi(etat->position.y)},
                {"l", std::max<std::int64_t>(0, arrondi(etat->taille.largeur))},
                {"h", std::max<std::int64_t>(0, arrondi(etat->taille.hauteur))},
                {"max", etat->maximisee}};
}

bool placement_applicable(const Json& p, const std::vector<cadre::Ecran>& ecrans)
{
    auto x = entier(p, "x"), y = entier(p, "y"), l = entier(p, "l"), h = entier(p, "h");
    if (!x || !y || !l || !h || *l < 200 || *h < 150)
        return false;
    const double largeur = static_cast<double>(std::min<std::int64_t>(*l, 20000));
    const double hauteur = static_cast<double>(std::min<std::int64_t>(*h, 20000));
    for (const auto& e : ecrans) {
        const double gauche = std::max(static_cast<double>(*x), e.position.x);
        const double droite = std::min(static_cast<double>(*x) + largeur, e.position.x + e.taille.largeur);
        const double haut = std::max(static_cast<double>(*y), e.position.y);
        const double bas = std::min(static_cast<double>(*y) + hauteur, e.position.y + e.taille.hauteur);
        if (droite - gauche >= 80 && bas - haut >= 40)
            return true;
    }
    return false;
}

void fenetre_placement_appliquer(const cadre::Fenetre& fenetre, const Json& p, const std::vector<cadre::Ecran>& ecrans)
{
    if (auto m = p.find("max"); m != p.end() && *m == true) {
        (void)fenetre.appliquer(cadre::op::Maximiser{});
        return;
    }
    if (!placement_applicable(p, ecrans))
        return;
    const auto l = std::min<std::int64_t>(*entier(p, "l"), 20000), h = std::min<std::int64_t>(*entier(p, "h"), 20000);
    (void)fenetre.appliquer(cadre::op::Redimensionner{{static_cast<double>(l), static_cast<double>(h)}});
    (void)fenetre.appliquer(
        cadre::op::Deplacer{{static_cast<double>(*entier(p, "x")), static_cast<double>(*entier(p, "y"))}});
}

std::optional<Json> placement_jeu(std::string_view jeu)
{
    auto& c = cache();
    std::lock_guard garde(c.verrou);
    auto& table = charge(c);
    auto it = table.find(std::string(jeu));
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

void noter_placement_jeu(const cadre::Fenetre& fenetre, std::string_view jeu)
{
    auto etat = fenetre.etat();
    const bool reduite = etat && etat->reduite, plein = etat && etat->plein_ecran;
    const bool visible = !etat || etat->visible, maximisee = etat && etat->maximisee;
    if (reduite || plein || !visible)
        return;
    std::optional<Json> nouveau;
    if (maximisee) {
        nouveau = placement_jeu(jeu).value_or(Json::object());
        (*nouveau)["max"] = true;
    } else {
        nouveau = fenetre_placement_lire(fenetre);
    }
    if (!nouveau)
        return;
    {
        auto& c = cache();
        std::lock_guard garde(c.verrou);
        auto& table = charge(c);
        auto& place = table[std::string(jeu)];
        if (place == *nouveau)
            return;
        place = std::move(*nouveau);
    }
    if (enregistrement_prevu().exchange(true))
        return;
    try {
        std::thread(enregistrer).detach();
    } catch (const std::system_error&) {
        enregistrement_prevu() = false;
    }
}

void placements_essai_oublier()
{
    auto& c = cache();
    std::lock_guard garde(c.verrou);
    c.table.reset();
}

} // namespace zizuze::jeux
