#include "mediatheque/mod/reconstruction.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/lecture_fichier.hpp"

#include <openssl/sha.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>
#include <utility>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

std::array<std::uint8_t, 32> condense(const std::string& texte)
{
    std::array<std::uint8_t, 32> r{};
    SHA256(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), r.data());
    return r;
}

// The generation saved by an earlier run; 0 when none can be read.
std::uint64_t generation_lue(const std::filesystem::path& dossier)
{
    auto texte = plateforme::lire_fichier(dossier / FICHIER_GENERATION);
    if (!texte)
        return 0;
    auto v = Json::parse(*texte, nullptr, false);
    if (v.is_object() && v.contains("generation") && v["generation"].is_number_unsigned())
        return v["generation"].get<std::uint64_t>();
    return 0;
}

// The start and end of a rebuild in the journal: on a large library one lasts seconds, and
// what waited on it (or did not) shows there. The end is written on every way out.
class TraceReconstruction {
public:
    TraceReconstruction() { journaliser("médiathèque : reconstruction du catalogue commencée"); }
    ~TraceReconstruction()
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut_);
        journaliser(fmt::format("médiathèque : reconstruction du catalogue finie en {} ms", ms.count()));
    }
    TraceReconstruction(const TraceReconstruction&) = delete;
    TraceReconstruction& operator=(const TraceReconstruction&) = delete;

private:
    std::chrono::steady_clock::time_point debut_ = std::chrono::steady_clock::now();
};

} // namespace

std::optional<EntreesConstruction> entrees_construction(const EtatMediatheque& etat, const std::string& nom_pc)
{
    if (etat.dossiers.empty())
        return std::nullopt;
    auto cle = cle_depuis_base64(etat.reglage.cle);
    if (!cle)
        return std::nullopt;
    return EntreesConstruction{etat.dossiers, etat.parcours,  etat.cache,           etat.reglage,
                               *cle,          nom_pc,         etat.outils.has_value()};
}

void catalogue_reconstruire(ContexteMediatheque& contexte, const std::string& nom_pc)
{
    std::lock_guard seul(contexte.reconstruction);
    std::optional<EntreesConstruction> entrees;
    {
        auto garde = mediatheque_verrouiller(contexte);
        mediatheque_charger(contexte.dossier, *garde);
        entrees = entrees_construction(*garde, nom_pc);
    }
    if (!entrees)
        return;
    const TraceReconstruction trace;
    auto construit = std::make_shared<CatalogueConstruit>(catalogue_construire(*entrees));
    auto& document = construit->document;

    // The digest, generation and snapshot are made outside the lock too: on a large library
    // each dump takes long enough to keep phones waiting. Rebuilds run one at a time, so the
    // generation and digest read here are still the state's when the result is swapped in.
    // The digest ignores "maj"; members are set and put back around each dump so that a
    // 20,000-video catalogue is never copied.
    Json maj = document.contains("maj") ? std::move(document["maj"]) : Json();
    document["maj"] = nullptr;
    std::string texte;
    try {
        texte = document.dump();
    } catch (const Json::exception&) {
        texte.clear();
    }
    document["maj"] = std::move(maj);
    const auto empreinte = condense(texte);
    texte = {};
    const std::uint64_t lue = contexte.dossier ? generation_lue(*contexte.dossier) : 0;

    std::uint64_t generation = 0;
    bool nouvelle = false;
    Json travail;
    {
        auto garde = mediatheque_verrouiller(contexte);
        // The folder list changed meanwhile: that change empties the catalogue; publish nothing.
        if (garde->dossiers != entrees->dossiers)
            return;
        generation = garde->generation == 0 ? lue : garde->generation;
        nouvelle = empreinte != garde->empreinte;
        travail = {{"aIdentifier", garde->a_identifier}, {"etape", garde->etape}, {"identifies", garde->identifies}};
    }
    if (nouvelle)
        generation = std::max(generation, coquille::maintenant_ms()) + 1;

    std::optional<Json> ancienne_generation, ancien_travail;
    if (auto it = document.find("generation"); it != document.end())
        ancienne_generation = std::move(*it);
    if (auto it = document.find("travail"); it != document.end())
        ancien_travail = std::move(*it);
    document["generation"] = generation;
    document["travail"] = std::move(travail);
    std::shared_ptr<const std::string> instantane;
    try {
        instantane = std::make_shared<const std::string>(document.dump());
    } catch (const Json::exception& e) {
        fmt::print(stderr, "médiathèque : catalogue non sérialisé : {}\n", e.what());
    }
    // The catalogue value keeps the build's own members only.
    document.erase("generation");
    document.erase("travail");
    if (ancienne_generation)
        document["generation"] = std::move(*ancienne_generation);
    if (ancien_travail)
        document["travail"] = std::move(*ancien_travail);

    // The swap; the former catalogue is freed after the lock is released.
    std::shared_ptr<CatalogueConstruit> ancien;
    std::shared_ptr<const std::string> ancien_instantane;
    {
        auto garde = mediatheque_verrouiller(contexte);
        if (garde->dossiers != entrees->dossiers)
            return;
        garde->empreinte = empreinte;
        garde->generation = generation;
        if (instantane)
            ancien_instantane = std::exchange(garde->instantane, std::move(instantane));
        ancien = std::exchange(garde->catalogue, std::move(construit));
    }
    if (nouvelle && contexte.dossier) {
        auto r = fichier_remplacer(*contexte.dossier, FICHIER_GENERATION, Json{{"generation", generation}}.dump());
        if (!r)
            fmt::print(stderr, "médiathèque : génération non enregistrée : {}\n", r.error());
    }
}

void catalogue_reconstruire_plus_tard(std::shared_ptr<ContexteMediatheque> contexte, std::string nom_pc)
{
    if (!contexte)
        return;
    contexte->reconstruction_voulue.store(true);
    if (contexte->reconstruction_lancee.exchange(true))
        return; // the running thread sees the request
    auto fil = plateforme::Fil::lancer("mediatheque-catalogue", [contexte, nom = std::move(nom_pc)] {
        for (;;) {
            while (contexte->reconstruction_voulue.exchange(false))
                catalogue_reconstruire(*contexte, nom);
            contexte->reconstruction_lancee.store(false);
            // A request that came after the test above either started its own thread or
            // finds this one taking the flag back.
            if (!contexte->reconstruction_voulue.load() || contexte->reconstruction_lancee.exchange(true))
                return;
        }
    });
    if (!fil) {
        fmt::print(stderr, "médiathèque : fil du catalogue impossible : {}\n", fil.error());
        contexte->reconstruction_voulue.store(false);
        contexte->reconstruction_lancee.store(false);
        return;
    }
    fil->detacher();
}

void catalogue_reconstructions_attendre(ContexteMediatheque& contexte)
{
    while (contexte.reconstruction_lancee.load() || contexte.reconstruction_voulue.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool catalogue_perime_a(const EtatMediatheque& etat, std::chrono::steady_clock::time_point maintenant)
{
    if (etat.dossiers.empty())
        return false;
    if (!etat.dernier_parcours)
        return true;
    return maintenant - *etat.dernier_parcours > std::chrono::seconds(600);
}

bool catalogue_perime(ContexteMediatheque& contexte)
{
    auto garde = mediatheque_verrouiller(contexte);
    return catalogue_perime_a(*garde, std::chrono::steady_clock::now());
}

Json catalogue_etat_json(ContexteMediatheque& contexte)
{
    auto garde = mediatheque_verrouiller(contexte);
    return {{"enCours", contexte.occupe.load()}, {"etape", garde->etape}, {"generation", garde->generation}};
}

} // namespace zizuze::mediatheque
