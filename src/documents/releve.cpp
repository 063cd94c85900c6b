#include "documents/releve.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "coquille/fils/canal.hpp"
#include "coquille/systeme.hpp"
#include "documents/etat.hpp"
#include "documents/instantane.hpp"
#include "documents/modifications_perdues.hpp"
#include "documents/question.hpp"
#include "documents/reouverture.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"
#include "documents/sortes/fenetres.hpp"
#include "maj/etat.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::documents {

namespace {

using Horloge = std::chrono::steady_clock;

std::vector<std::string> labels_tries(const cadre::Application& appli)
{
    auto l = appli.fenetres();
    std::sort(l.begin(), l.end());
    return l;
}

// A window of a kind whose pages note nothing: whether its task would be lost.
bool occupee(const cadre::Application& appli, const DescriptionSorte& sorte, const std::string& label)
{
    return sorte.occupee(appli, label.substr(sorte.prefixe().size()));
}

bool maj_prete(const cadre::Application& appli)
{
    auto m = appli.etat<maj::Maj>();
    if (!m)
        return false;
    auto g = m->donnees.verrouiller();
    return g->phase == maj::PhaseMaj::prete || g->installee || g->installation_faite;
}

// True once every awaited window has a note or no longer exists (or nothing is awaited).
bool notes_completes(const cadre::Application& appli, DocumentsAPart& d)
{
    std::set<std::string> attendus;
    std::set<std::string> notes;
    {
        auto g = d.releve.verrouiller();
        if (!*g)
            return true;
        attendus = (*g)->attendus;
        for (const auto& [label, n] : (*g)->notes)
            notes.insert(label);
    }
    for (const auto& label : attendus)
        if (!notes.contains(label) && appli.fenetre(label))
            return false;
    return true;
}

// The snapshot that the next start reopens, replaced whole.
// `sortie`: written by a quit nobody could answer, whose next start may come days later.
std::expected<void, std::string> ecrire_documents_ouverts(const cadre::Application& appli, nlohmann::json documents,
                                                          bool sortie = false)
{
    nlohmann::json fichier = {
        {"version", 1},
        {"ecrit", coquille::maintenant_ms()},
        {"messagerie", etat_messagerie(appli)},
        {"documents", std::move(documents)},
    };
    if (sortie)
        fichier["sortie"] = true;
    // A list of this start still being reopened is replaced: its thread must not remove this one.
    arreter_reouverture();
    auto chemin = chemin_donnees_documents(NOM_DOCUMENTS_OUVERTS);
    if (!chemin)
        return std::unexpected("dossier de configuration introuvable");
    if (auto r = plateforme::creer_dossiers_prives(chemin->parent_path()); !r)
        return std::unexpected(std::system_category().message(r.error()));
    std::string texte = fichier.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto r = plateforme::remplacer_fichier(*chemin, texte); !r)
        return std::unexpected("documents ouverts non écrits : " + std::system_category().message(r.error()));
    return {};
}

// What the journal names a document by: its file, else its window.
std::string nom_du_document(const cadre::Application& appli, const std::string& label)
{
    if (const auto* sorte = sorte_de_document(label); sorte && sorte->avec_fichiers())
        if (auto f = fichier_de_fenetre(appli, *sorte, label))
            return f->string();
    return label;
}

// Two records of one document: the same kind and file (or site address).
bool meme_document(const nlohmann::json& a, const nlohmann::json& b)
{
    if (!a.is_object() || !b.is_object())
        return false;
    auto pareils = [&](std::string_view cle) {
        const auto x = a.find(cle), y = b.find(cle);
        const bool dans_a = x != a.end() && !x->is_null(), dans_b = y != b.end() && !y->is_null();
        return dans_a == dans_b && (!dans_a || *x == *y);
    };
    if (!pareils("genre") || !pareils("chemin"))
        return false;
    // A kind's own keys of a record without a file (a site PDF's address and draft).
    if (auto g = a.find("genre"); g != a.end() && g->is_string())
        if (const auto* sorte = sorte_nommee(g->get_ref<const std::string&>()))
            for (auto cle : sorte->cles_document)
                if (!pareils(cle))
                    return false;
    return true;
}

void mettre_devant(const cadre::Application& appli, const std::string& label)
{
    if (auto f = appli.fenetre(label)) {
        (void)f->restaurer();
        (void)f->focus();
    }
}

} // namespace

void releve_noter(const cadre::Application& appli, const std::string& label, const std::string& jeton,
                  const NoteDocument& note)
{
    auto d = appli.etat<DocumentsAPart>();
    if (!d)
        return;
    auto g = d->releve.verrouiller();
    if (*g && (*g)->jeton == jeton)
        (*g)->notes[label] = note;
}

std::expected<void, std::string> redemarrer_maj_documents(const cadre::Application& appli, const ServicesMaj& maj,
                                                          DelaisReleve delais)
{
    auto d = appli.etat<DocumentsAPart>();
    if (!d)
        return std::unexpected("documents à part indisponibles");
    // 1. Nothing open: a plain restart.
    if (appli.fenetres().empty())
        return maj.appliquer(0);
    if (maj.raison_attente)
        if (auto raison = maj.raison_attente())
            return std::unexpected(*raison);
    if (!maj_prete(appli))
        return std::unexpected("pas-prete");

    // 4. The user decides.
    auto [emetteur, recepteur] = coquille::canal<bool>();
    question_ouvrir(appli, "maj", std::move(emetteur));
    auto [oui, fin] = recepteur.recevoir_jusqua(Horloge::now() + delais.question);
    if (!oui || !*oui)
        return std::unexpected("annule");

    // 5-7. Each document page notes its state.
    std::vector<std::string> listees;
    for (const auto& label : labels_tries(appli)) {
        const auto* s = sorte_de_document(label);
        if (s && !s->gardee_par_son_module)
            listees.push_back(label);
    }
    ReleveDocuments releve;
    releve.jeton = coquille::jeton_hasard();
    for (const auto& label : listees)
        if (!sorte_de_document(label)->occupee)
            releve.attendus.insert(label);
    nlohmann::json detail = {{"jeton", releve.jeton}, {"raison", "maj"}};
    {
        auto g = d->releve.verrouiller();
        *g = std::move(releve);
    }
    for (const auto& label : appli.fenetres())
        if (auto f = appli.fenetre(label))
            (void)f->emettre("document-noter", detail);

    // 8. Poll for the notes, a little over 8 s at most.
    auto debut = Horloge::now();
    while (!notes_completes(appli, *d) && Horloge::now() - debut <= delais.notes)
        std::this_thread::sleep_for(delais.pas);

    // 9.
    std::map<std::string, NoteDocument> notes;
    {
        auto g = d->releve.verrouiller();
        if (*g)
            notes = std::move((*g)->notes);
        g->reset();
    }
    std::map<std::string, EtatDocument> connues;
    {
        auto g = d->etats.verrouiller();
        connues = *g;
    }

    // 10. Refusals and records, in label order.
    std::optional<std::string> brouillon, sans_note;
    nlohmann::json documents = nlohmann::json::array();
    for (const auto& label : listees) {
        const auto* sorte = sorte_de_document(label);
        std::optional<nlohmann::json> position;
        if (sorte->occupee) {
            if (!brouillon && occupee(appli, *sorte, label))
                brouillon = label;
        } else {
            auto n = notes.find(label);
            if (n == notes.end()) {
                if (!sans_note)
                    sans_note = label;
            } else {
                if (n->second.modifie && !n->second.brouillon && !brouillon)
                    brouillon = label;
                position = n->second.position;
            }
        }
        if (!position)
            if (auto c = connues.find(label); c != connues.end())
                position = c->second.position;
        if (auto fiche = fiche_de_document(appli, label, sorte, position))
            documents.push_back(std::move(*fiche));
    }
    if (brouillon) {
        mettre_devant(appli, *brouillon);
        return std::unexpected("brouillon");
    }
    if (sans_note) {
        mettre_devant(appli, *sans_note);
        return std::unexpected("document");
    }

    // 12-13. The snapshot, replaced whole.
    if (auto r = ecrire_documents_ouverts(appli, std::move(documents)); !r)
        return r;

    // 14.
    if (auto r = maj.appliquer(3); !r) {
        effacer_documents_ouverts();
        return std::unexpected(r.error());
    }
    return {};
}

std::size_t garder_brouillons_avant_sortie(const cadre::Application& appli, std::chrono::milliseconds delai,
                                          const std::atomic<bool>& arret)
{
    auto d = appli.etat<DocumentsAPart>();
    if (!d)
        return 0;
    // A start still reopening its list opens nothing more; what it has not brought back yet
    // is written again below.
    arreter_reouverture();
    // Asked: every editor window (its page tells its change 800 ms after a key, so a quit
    // right after typing would miss it) and any other document its page said was modified.
    std::set<std::string> attendus, connus_modifies;
    {
        auto etats = *d->etats.verrouiller();
        for (const auto& label : labels_tries(appli)) {
            const auto* sorte = sorte_de_document(label);
            if (!sorte || sorte->occupee || sorte->gardee_par_son_module)
                continue;
            const auto e = etats.find(label);
            const bool modifie = e != etats.end() && e->second.modifie;
            if (modifie)
                connus_modifies.insert(label);
            if (modifie || sorte->brouillons)
                attendus.insert(label);
        }
    }
    // What this start had still to bring back, as it stands now: a page answering below may
    // not have put its draft back yet.
    auto restes = reprendre_liste_a_rouvrir(appli);
    std::map<std::string, NoteDocument> notes;
    bool demande = false;
    if (!attendus.empty()) {
        ReleveDocuments releve;
        releve.jeton = coquille::jeton_hasard();
        releve.attendus = attendus;
        const nlohmann::json detail = {{"jeton", releve.jeton}, {"raison", "maj"}};
        {
            auto g = d->releve.verrouiller();
            // An update restart asking at the same moment keeps its own request.
            if (!*g) {
                *g = std::move(releve);
                demande = true;
            }
        }
        if (demande) {
            for (const auto& label : attendus)
                if (auto f = appli.fenetre(label))
                    (void)f->emettre("document-noter", detail);
            const auto fin = Horloge::now() + delai;
            while (!notes_completes(appli, *d) && Horloge::now() < fin && !arret.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            auto g = d->releve.verrouiller();
            if (*g)
                notes = std::move((*g)->notes);
            g->reset();
        }
    }
    // Only a draft the page says the application wrote counts; a document still modified
    // without one is named, its changes are lost.
    std::size_t gardes = 0, modifies = 0;
    nlohmann::json documents = nlohmann::json::array();
    std::vector<std::string> perdus;
    for (const auto& label : demande ? attendus : std::set<std::string>()) {
        auto n = notes.find(label);
        const bool modifie = n != notes.end() ? n->second.modifie || n->second.brouillon : connus_modifies.contains(label);
        if (!modifie)
            continue;
        ++modifies;
        if (n != notes.end() && n->second.brouillon) {
            ++gardes;
            if (auto fiche = fiche_de_document(appli, label, sorte_de_document(label), n->second.position))
                documents.push_back(std::move(*fiche));
        } else if (n == notes.end() || n->second.modifie) {
            perdus.push_back(nom_du_document(appli, label));
            std::fprintf(stderr, "sortie : brouillon non gardé pour %s : ses modifications non enregistrées sont perdues\n",
                         perdus.back().c_str());
        }
    }
    if (modifies > 0)
        std::fprintf(stderr, "sortie : brouillons gardés pour %zu document(s) modifié(s) sur %zu\n", gardes, modifies);
    // The next start tells them, even on a disk with no byte left.
    if (!perdus.empty() && !noter_modifications_perdues(perdus))
        std::fprintf(stderr, "sortie : documents aux modifications perdues non notés pour le prochain démarrage\n");
    // What this start had still to bring back goes with them.
    for (auto& fiche : restes.documents)
        if (std::none_of(documents.begin(), documents.end(),
                         [&](const nlohmann::json& f) { return meme_document(f, fiche); }))
            documents.push_back(std::move(fiche));
    // The next start reopens them with their drafts (a later one offers each draft when its
    // file is opened).
    if (!documents.empty()) {
        if (auto r = ecrire_documents_ouverts(appli, std::move(documents), true); !r)
            std::fprintf(stderr, "sortie : %s\n", r.error().c_str());
    } else if (restes.sur_disque) {
        effacer_documents_ouverts();
    }
    return gardes;
}

} // namespace zizuze::documents
