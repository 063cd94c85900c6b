#include "archives/travail/travailleur.hpp"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "archives/travail/lignes.hpp"
#include "archives/travail/operations.hpp"
#include "archives_coeur/extraction.hpp"
#include "coquille/texte.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::archives {

namespace {

std::mutex verrou_sortie;
// Held while a progress line is read and written, so that none follows the last one.
std::mutex verrou_avancement;

nlohmann::json ligne_erreur(const ErreurArchive& e)
{
    return {{"erreur", {{"code", std::string(e.code())}, {"detail", e.detail()}}}};
}

} // namespace

void ecrire_ligne_json(const nlohmann::json& valeur)
{
    std::string ligne = valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ligne.push_back('\n');
    std::lock_guard garde(verrou_sortie);
    (void)plateforme::ecrire_tout(STDOUT_FILENO, ligne);
}

namespace {

// Applies one control line; true once nothing more is to be listened to.
bool appliquer_commande(const std::optional<std::string>& ligne, ControleTache& avancement)
{
    if (!ligne || coquille::rogner(sans_fin_de_ligne(*ligne)) == "couper") {
        // The program goes or went (a quit, the end of the session): what was cut is told at
        // its next start.
        avancement.coupe.store(true);
        avancement.annule.store(true);
        avancement.en_pause.store(false);
        return true;
    }
    const std::string texte = sans_fin_de_ligne(*ligne);
    const std::string_view commande = coquille::rogner(texte);
    if (commande == "pause") {
        avancement.en_pause.store(true);
    } else if (commande == "reprendre") {
        avancement.en_pause.store(false);
    } else if (commande == "annuler") {
        avancement.annule.store(true);
        avancement.en_pause.store(false);
        return true;
    }
    return false;
}

} // namespace

void ecouter_commandes_travailleur(LecteurLignes& entree, ControleTache& avancement)
{
    for (;;) {
        auto ligne = entree.lire();
        if (appliquer_commande(ligne ? *ligne : std::nullopt, avancement))
            return;
    }
}

namespace {

void ecrire_avancement(const ControleTache& avancement)
{
    nlohmann::json ligne = {{"p",
                             {avancement.octets_faits.load(), avancement.octets_total.load(),
                              avancement.entrees_faites.load(), avancement.entrees_total.load(),
                              coquille::texte_de_nom(avancement.lire_nom_courant())}}};
    if (avancement.ecriture_disque.load())
        ligne["disque"] = true;  // the work is done; its files are being written to the disk
    ecrire_ligne_json(ligne);
}

} // namespace

void diffuser_avancement(const std::atomic<bool>& fin, const ControleTache& avancement,
                         std::atomic<bool>* premier_ecrit)
{
    for (;;) {
        {
            std::lock_guard garde(verrou_avancement);
            if (fin.load())
                return;
            ecrire_avancement(avancement);
        }
        if (premier_ecrit) {
            premier_ecrit->store(true);
            premier_ecrit->notify_all();
            premier_ecrit = nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

void travailleur_archives()
{
    // Both threads outlive this function (the process ends right after it returns, the
    // control thread usually blocked on its input): what they share is never destroyed.
    static auto* entree = new LecteurLignes(STDIN_FILENO);
    static auto* avancement = new ControleTache;
    static auto* fin = new std::atomic<bool>(false);
    static auto* premier_ecrit = new std::atomic<bool>(false);
    entree->garder_descripteur();

    auto ligne = entree->lire();
    if (!ligne)
        return;
    std::string texte = ligne->value_or("");
    if (!coquille::utf8_valide(texte))
        return;
    nlohmann::json requete;
    try {
        requete = nlohmann::json::parse(texte);
    } catch (const nlohmann::json::exception& e) {
        ecrire_ligne_json(ligne_erreur(Es{ErreurEs::simple(GenreEs::DonneesInvalides,
                                                           std::string("requête : ") + e.what())}));
        return;
    }

    // Control lines that came with the request apply before the operation starts: a
    // cancellation sent at once is not left to how soon the control thread runs.
    while (entree->ligne_en_tampon())
        if (appliquer_commande(*entree->lire(), *avancement))
            break;

    try {
        if (!avancement->annule.load())
            std::thread(ecouter_commandes_travailleur, std::ref(*entree), std::ref(*avancement)).detach();
        std::thread(diffuser_avancement, std::cref(*fin), std::cref(*avancement), premier_ecrit).detach();
    } catch (const std::system_error&) {
        return;  // no final line: the parent sees a worker that ended without result
    }
    // The first progress line comes before anything else, even for an operation that ends at once.
    premier_ecrit->wait(false);

    Vidage a_vider;
    auto resultat = executer_operation(requete, *avancement, &a_vider);
    // "Done" means on the disk: the files are flushed before the answer, the progress lines
    // saying so meanwhile, and the extraction's record goes only once that returned.
    if (a_vider.fichiers || !a_vider.volumes.empty() || !a_vider.remplacements.empty()) {
        avancement->ecriture_disque.store(true);
        const int e = vider(a_vider);
        if (e != 0 && resultat)
            resultat = std::unexpected(ErreurArchive(
                Es{ErreurEs::simple(GenreEs::Autre, std::string("écriture sur le disque : ") + std::strerror(e))}));
        avancement->ecriture_disque.store(false);
    }
    a_vider = Vidage{};  // the record goes, if it has not already
    {
        // The counters as the operation left them: a task shorter than one period is seen
        // at its end, not only at its start.
        std::lock_guard garde(verrou_avancement);
        fin->store(true);
        ecrire_avancement(*avancement);
    }
    if (resultat)
        ecrire_ligne_json({{"fin", std::move(*resultat)}});
    else
        ecrire_ligne_json(ligne_erreur(resultat.error()));
}

} // namespace zizuze::archives
