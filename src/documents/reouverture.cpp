#include "documents/reouverture.hpp"

#include "coquille/texte.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "documents/brouillons.hpp"
#include "documents/etat.hpp"
#include "documents/instantane.hpp"
#include "documents/position.hpp"
#include "documents/sortes/descriptions.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::documents {

namespace {

constexpr std::uint64_t AGE_MAX_MS = 600000;
constexpr std::uint64_t AGE_MAX_ROUVRIR_MS = 86400000;
// A quit nobody could answer (a signal, a logout) is followed by a start hours or days
// later: its list holds for as long as the drafts it reopens.
constexpr std::uint64_t AGE_MAX_SORTIE_MS =
    std::chrono::duration_cast<std::chrono::milliseconds>(AGE_MAX_BROUILLON).count();

std::mutex& verrou_rouvreurs()
{
    static std::mutex m;
    return m;
}

// By kind identifier; what a kind's module installs, over its row's own.
std::map<std::string, Rouvreur, std::less<>>& rouvreurs()
{
    static std::map<std::string, Rouvreur, std::less<>> r;
    return r;
}

Rouvreur rouvreur_de(const DescriptionSorte& sorte)
{
    {
        std::lock_guard l(verrou_rouvreurs());
        if (auto it = rouvreurs().find(sorte.identifiant()); it != rouvreurs().end())
            return it->second;
    }
    return sorte.rouvrir ? Rouvreur(sorte.rouvrir) : Rouvreur();
}

void non_rouvert(std::string_view cause)
{
    fmt::print(stderr, "documents à part : document non rouvert ({})\n", cause);
}

// The list this start reopens, while it runs and after: which records have their window.
struct ListeEnCours {
    std::mutex m;
    bool active = false;    // a list was accepted and its reopening started
    bool reprise = false;   // a quit (or a newer list) owns the file now
    bool consommee = false; // its windows exist and the file went
    nlohmann::json documents = nlohmann::json::array();
    std::vector<bool> tentes;
    std::vector<std::optional<std::string>> labels;
};

ListeEnCours& liste_en_cours()
{
    static ListeEnCours l;
    return l;
}

// The reopening thread, joined by the application's end: left running, it would write to the
// list above while the process's exit destroys it.
plateforme::Verrou<std::optional<plateforme::Fil>>& fil_reouverture()
{
    static plateforme::Verrou<std::optional<plateforme::Fil>> f;
    return f;
}

// false once the reopening must stop.
bool avant_fiche(std::size_t i)
{
    auto& l = liste_en_cours();
    std::lock_guard g(l.m);
    return !l.active || (!l.reprise && i < l.tentes.size());
}

void apres_fiche(std::size_t i, const std::optional<std::string>& label)
{
    auto& l = liste_en_cours();
    std::lock_guard g(l.m);
    if (!l.active || i >= l.tentes.size())
        return;
    l.tentes[i] = true;
    l.labels[i] = label;
}

} // namespace

void installer_rouvreur(std::string_view sorte, Rouvreur rouvreur)
{
    std::lock_guard l(verrou_rouvreurs());
    if (rouvreur)
        rouvreurs()[std::string(sorte)] = std::move(rouvreur);
    else if (auto it = rouvreurs().find(sorte); it != rouvreurs().end())
        rouvreurs().erase(it);
}

bool documents_ouverts_acceptes(const nlohmann::json& fichier, std::uint64_t maintenant, bool rouvrir)
{
    if (!fichier.is_object())
        return false;
    auto v = fichier.find("version");
    auto e = fichier.find("ecrit");
    auto entier_positif = [](const nlohmann::json& n) {
        return n.is_number_unsigned() || (n.is_number_integer() && n.get<std::int64_t>() >= 0);
    };
    if (v == fichier.end() || !entier_positif(*v) || v->get<std::uint64_t>() != 1)
        return false;
    if (e == fichier.end() || !entier_positif(*e))
        return false;
    std::uint64_t ecrit = e->get<std::uint64_t>();
    std::uint64_t age = maintenant > ecrit ? maintenant - ecrit : 0;
    auto sortie = fichier.find("sortie");
    if (sortie != fichier.end() && sortie->is_boolean() && sortie->get<bool>())
        return age <= AGE_MAX_SORTIE_MS;
    return age <= (rouvrir ? AGE_MAX_ROUVRIR_MS : AGE_MAX_MS);
}

std::optional<nlohmann::json> lire_documents_ouverts(const std::vector<std::string>& arguments,
                                                     std::uint64_t maintenant)
{
    auto chemin = chemin_donnees_documents(NOM_DOCUMENTS_OUVERTS);
    if (!chemin)
        return std::nullopt;
    // A damaged list is set aside (it names the user's documents); a refused one goes; an
    // accepted one stays until its windows exist (or a quit rewrites it).
    nlohmann::json fichier;
    auto texte = plateforme::lire_ou_mettre_de_cote(
        *chemin, "documents à part", [&fichier](std::string_view t) { return plateforme::objet_json_abime(t, fichier); });
    if (!texte)
        return std::nullopt;
    bool rouvrir = false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        rouvrir = rouvrir || arguments[i] == "--rouvrir-documents";
    if (!documents_ouverts_acceptes(fichier, maintenant, rouvrir)) {
        effacer_documents_ouverts();
        return std::nullopt;
    }
    return fichier;
}

bool messagerie_visible(const nlohmann::json& fichier)
{
    auto m = fichier.find("messagerie");
    return m != fichier.end() && m->is_string() && m->get_ref<const std::string&>() == "visible";
}

void rouvrir_documents_au_demarrage(const cadre::Application& appli, const nlohmann::json& fichier)
{
    auto documents = fichier.find("documents");
    const bool liste = documents != fichier.end() && documents->is_array();
    for (std::size_t i = 0; liste && i < documents->size() && avant_fiche(i); ++i) {
        const auto& fiche = (*documents)[i];
        struct Fin {
            std::size_t i;
            std::optional<std::string> label;
            ~Fin() { apres_fiche(i, label); }
        } fin{i, std::nullopt};
        const DescriptionSorte* sorte = nullptr;
        if (fiche.is_object())
            if (auto g = fiche.find("genre"); g != fiche.end() && g->is_string())
                sorte = sorte_du_genre(g->get_ref<const std::string&>());
        if (!sorte) {
            non_rouvert("genre inconnu");
            continue;
        }
        auto p = fiche.find("position");
        std::string suffixe = suffixe_reprise(p == fiche.end() ? nullptr : &*p);
        bool avec_chemin = fiche.contains("chemin") && fiche["chemin"].is_string();
        // Each kind says which of its records come back.
        if (avec_chemin ? !sorte->rouvre_avec_chemin : !sorte->rouvre_sans_chemin)
            continue;
        auto rouvreur = rouvreur_de(*sorte);
        if (!rouvreur) {
            non_rouvert(fmt::format("fenêtres « {} » indisponibles", sorte->identifiant()));
            continue;
        }
        auto label = rouvreur(appli, fiche, suffixe);
        if (!label) {
            non_rouvert(label.error());
            continue;
        }
        fin.label = *label;
        if (auto place = fiche.find("place"); place != fiche.end() && place->is_object())
            place_appliquer(appli, *label, *place);
    }
    // Its windows exist: the list is used up, unless a quit took it over meanwhile.
    auto& l = liste_en_cours();
    std::lock_guard g(l.m);
    if (l.active && !l.reprise && !l.consommee) {
        effacer_documents_ouverts();
        l.consommee = true;
    }
}

void arreter_reouverture()
{
    auto& l = liste_en_cours();
    std::lock_guard g(l.m);
    l.reprise = true;
}

void finir_reouverture()
{
    // The loop has ended: what is not reopened yet stays on disk for the next start.
    arreter_reouverture();
    std::optional<plateforme::Fil> fil = std::exchange(*fil_reouverture().verrouiller(), std::nullopt);
    if (fil && fil->joignable())
        fil->joindre();
}

RestesAReouvrir reprendre_liste_a_rouvrir(const cadre::Application& appli)
{
    RestesAReouvrir r{nlohmann::json::array(), false};
    std::vector<bool> tentes;
    std::vector<std::optional<std::string>> labels;
    nlohmann::json fichier;
    {
        auto& l = liste_en_cours();
        std::lock_guard g(l.m);
        l.reprise = true;
        if (!l.active)
            return r;
        r.sur_disque = !l.consommee;
        tentes = l.tentes;
        labels = l.labels;
        fichier = l.documents;
    }
    std::map<std::string, EtatDocument> etats;
    if (auto d = appli.etat<DocumentsAPart>())
        etats = *d->etats.verrouiller();
    for (std::size_t i = 0; i < tentes.size() && i < fichier.size(); ++i) {
        bool garder = !tentes[i];
        // Of the windows open, only those of kinds that keep drafts: an unsaved draft may wait
        // behind a page not loaded yet.
        const DescriptionSorte* sorte = nullptr;
        if (const auto& f = fichier[i]; f.is_object())
            if (auto g = f.find("genre"); g != f.end() && g->is_string())
                sorte = sorte_du_genre(g->get_ref<const std::string&>());
        const bool a_brouillon = sorte && sorte->brouillons;
        if (!garder && a_brouillon && labels[i] && appli.fenetre(*labels[i])) {
            auto e = etats.find(*labels[i]);
            garder = e == etats.end() || e->second.modifie;
        }
        if (garder)
            r.documents.push_back(fichier[i]);
    }
    return r;
}

bool DocumentsARouvrir::principale_cachee() const
{
    return fichier && !messagerie_visible(*fichier);
}

void DocumentsARouvrir::lancer(const cadre::Application& appli) const
{
    if (!fichier)
        return;
    {
        // Recorded before the thread runs: a quit from now on knows what is left to reopen.
        auto& l = liste_en_cours();
        std::lock_guard g(l.m);
        auto d = fichier->find("documents");
        const std::size_t n = d != fichier->end() && d->is_array() ? d->size() : 0;
        l.active = true;
        l.reprise = false;
        l.consommee = false;
        l.tentes.assign(n, false);
        l.labels.assign(n, std::nullopt);
        l.documents = n ? *d : nlohmann::json::array();
    }
    auto fil = plateforme::Fil::lancer("reouverture", [appli, f = *fichier] { rouvrir_documents_au_demarrage(appli, f); });
    if (!fil) {
        fmt::print(stderr, "fil non créé : {}\n", fil.error());
        std::abort();
    }
    auto f = fil_reouverture().verrouiller();
    // One reopening per start; an earlier one (none in the program) is left to end by itself.
    if (*f)
        (*f)->detacher();
    *f = std::move(*fil);
}

DocumentsARouvrir preparer_documents_a_rouvrir(const std::vector<std::string>& arguments)
{
    return DocumentsARouvrir{lire_documents_ouverts(arguments, coquille::maintenant_ms())};
}

Rouvreur rouvreur_par_chemin(OuvrirChemin ouvrir, std::string sans_chemin)
{
    return [ouvrir = std::move(ouvrir), sans_chemin = std::move(sans_chemin)](
               const cadre::Application& appli, const nlohmann::json& fiche,
               const std::string& suffixe) -> std::expected<std::string, std::string> {
        auto c = fiche.find("chemin");
        if (c == fiche.end() || !c->is_string())
            return std::unexpected(sans_chemin);
        // Recorded as texte_de_nom gives it: the name's own bytes back.
        return ouvrir(appli, std::filesystem::path(coquille::nom_de_texte(c->get<std::string>())), suffixe);
    };
}

} // namespace zizuze::documents
