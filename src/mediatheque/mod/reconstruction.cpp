#include "mediatheque/mod/reconstruction.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/cle.hpp"

#include <openssl/sha.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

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
    std::ifstream f(dossier / FICHIER_GENERATION, std::ios::binary);
    if (!f)
        return 0;
    std::stringstream tampon;
    tampon << f.rdbuf();
    auto v = Json::parse(tampon.str(), nullptr, false);
    if (v.is_object() && v.contains("generation") && v["generation"].is_number_unsigned())
        return v["generation"].get<std::uint64_t>();
    return 0;
}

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

void catalogue_publier(EtatMediatheque& etat, const std::optional<std::filesystem::path>& dossier,
                       CatalogueConstruit construit)
{
    // The digest and the snapshot are written from the document itself, members set and
    // put back around each dump: a 20,000-video catalogue is never copied.
    auto& document = construit.document;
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
    if (etat.generation == 0 && dossier)
        etat.generation = generation_lue(*dossier);
    if (empreinte != etat.empreinte) {
        etat.empreinte = empreinte;
        etat.generation = std::max(etat.generation, coquille::maintenant_ms()) + 1;
        if (dossier) {
            auto r = fichier_remplacer(*dossier, FICHIER_GENERATION, Json{{"generation", etat.generation}}.dump());
            if (!r)
                fmt::print(stderr, "médiathèque : génération non enregistrée : {}\n", r.error());
        }
    }
    std::optional<Json> generation, travail;
    if (auto it = document.find("generation"); it != document.end())
        generation = std::move(*it);
    if (auto it = document.find("travail"); it != document.end())
        travail = std::move(*it);
    document["generation"] = etat.generation;
    document["travail"] = {{"aIdentifier", etat.a_identifier}, {"etape", etat.etape}, {"identifies", etat.identifies}};
    try {
        etat.instantane = std::make_shared<const std::string>(document.dump());
    } catch (const Json::exception& e) {
        fmt::print(stderr, "médiathèque : catalogue non sérialisé : {}\n", e.what());
    }
    // The catalogue value keeps the build's own members only.
    document.erase("generation");
    document.erase("travail");
    if (generation)
        document["generation"] = std::move(*generation);
    if (travail)
        document["travail"] = std::move(*travail);
    etat.catalogue = std::make_shared<CatalogueConstruit>(std::move(construit));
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
    auto construit = catalogue_construire(*entrees);
    auto garde = mediatheque_verrouiller(contexte);
    // The folder list changed meanwhile: that change empties the catalogue; publish nothing.
    if (garde->dossiers != entrees->dossiers)
        return;
    catalogue_publier(*garde, contexte.dossier, std::move(construit));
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
