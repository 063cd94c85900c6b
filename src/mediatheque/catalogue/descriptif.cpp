#include "mediatheque/catalogue/descriptif.hpp"
#include "mediatheque/catalogue/ou_nul.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/noms/genres.hpp"
#include "mediatheque/noms/noms_classification.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "caracteres/unicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;

// What pages and phones show: records written before cleaning, and file names, may hold
// direction controls or line breaks.
std::string montrable(std::string_view t) { return coquille::texte_montrable(t, std::string::npos); }
std::optional<std::string> montrable_ou_rien(const std::optional<std::string>& t, bool lignes = false)
{
    if (!t)
        return std::nullopt;
    return coquille::texte_montrable(*t, std::string::npos, lignes);
}

// A genre text cut to its letters, digits and hyphens, single-spaced, accents removed.
std::string genre_prepare(std::string_view genre)
{
    const auto t = coquille::texte_sans_accents(genre);
    std::string r;
    std::size_t i = 0;
    while (i < t.size()) {
        const auto debut = i;
        const char32_t c = caracteres::lire(t, i);
        const bool garde = (c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '-')) ||
                           (c >= 0xAA && caracteres::est_alphabetique(c)) || (c >= 0xB2 && caracteres::est_numerique(c));
        if (garde)
            r.append(t, debut, i - debut);
        else
            r += ' ';
    }
    return caracteres::reduire_blancs(r);
}

// Facts of an identification the user has since corrected to another work describe the
// old work: its synopsis, genres, people and rating must not stay on the corrected entry.
bool infos_d_une_autre_oeuvre(const Correction& c, const InfosEnregistrees& i)
{
    if (c.wikidata)
        return *c.wikidata != i.wikidata;
    if (!c.titre)
        return false;
    const auto voulu = noms_normaliser(*c.titre);
    return voulu != noms_normaliser(i.titre) && (!i.titre_original || voulu != noms_normaliser(*i.titre_original));
}

} // namespace

void entree_descriptif_remplir(Json& entree, const NomAnalyse& nom, const NfoLu* nfo, const InfosEnregistrees* infos,
                               const Correction* correction)
{
    entree_descriptif_remplir(entree, nom, nfo, infos, correction, coquille::langue_systeme());
}

void entree_descriptif_remplir(Json& entree, const NomAnalyse& nom, const NfoLu* nfo, const InfosEnregistrees* infos,
                               const Correction* correction, std::string_view langue)
{
    if (correction && infos && infos_d_une_autre_oeuvre(*correction, *infos))
        infos = nullptr;

    std::string titre = nom.titre;
    if (correction && correction->titre)
        titre = *correction->titre;
    else if (nfo && nfo->titre)
        titre = *nfo->titre;
    else if (infos)
        titre = infos->titre;
    entree["titre"] = montrable(titre);

    std::optional<std::string> original = nfo ? nfo->titre_original : std::nullopt;
    if (!original && infos)
        original = infos->titre_original;
    entree["titreOriginal"] = ou_nul(montrable_ou_rien(original));

    std::optional<std::uint16_t> annee;
    if (correction && correction->annee)
        annee = correction->annee;
    else if (nfo && nfo->annee)
        annee = nfo->annee;
    else if (infos && infos->annee)
        annee = infos->annee;
    else
        annee = nom.annee;
    entree["annee"] = annee ? Json(*annee) : Json();

    if (nfo && nfo->synopsis) {
        entree["synopsis"] = *montrable_ou_rien(nfo->synopsis, true);
        entree["sourceResume"] = "nfo";
        entree["lienResume"] = nullptr;
    } else if (infos && infos->synopsis) {
        entree["synopsis"] = *montrable_ou_rien(infos->synopsis, true);
        entree["sourceResume"] = "wikipedia";
        entree["lienResume"] = ou_nul(infos->lien_resume);
    } else {
        entree["synopsis"] = nullptr;
        entree["sourceResume"] = nullptr;
        entree["lienResume"] = nullptr;
    }

    const bool n = nfo && nfo->titre;
    const bool c = correction != nullptr;
    const bool i = infos != nullptr;
    const char* source = "nfo";
    if (!n && !c)
        source = i ? "wikidata" : "nom";
    else if (!n && i)
        source = "wikidata";
    else if (!nfo)
        source = "correction";
    entree["sourceInfos"] = source;

    std::optional<std::uint8_t> age;
    if (nfo && nfo->classification)
        age = classification_lire(*nfo->classification);
    if (!age && infos)
        age = infos->classification;
    entree["classification"] = age ? Json(*age) : Json();

    const std::vector<std::string>* bruts = nullptr;
    if (nfo && !nfo->genres.empty())
        bruts = &nfo->genres;
    else if (infos && !infos->genres.empty())
        bruts = &infos->genres;
    std::vector<std::string_view> cles;
    if (bruts)
        for (const auto& g : *bruts) {
            const auto t = genre_prepare(g);
            if (t.empty())
                continue;
            for (auto cle : genres_reperer(t))
                if (std::find(cles.begin(), cles.end(), cle) == cles.end())
                    cles.push_back(cle);
        }
    entree["genres"] = genres_libelles_retenus(cles, langue);

    if (nfo && !nfo->realisateurs.empty())
        entree["realisateurs"] = nfo->realisateurs;
    else if (infos)
        entree["realisateurs"] = infos->realisateurs;
    else
        entree["realisateurs"] = Json::array();

    Json acteurs = Json::array();
    if (nfo && !nfo->acteurs.empty()) {
        for (const auto& a : nfo->acteurs)
            acteurs.push_back({{"nom", a.nom}, {"role", a.role}});
    } else if (infos) {
        for (const auto& a : infos->acteurs)
            acteurs.push_back({{"nom", a}});
    }
    entree["acteurs"] = std::move(acteurs);

    std::optional<std::string> wikidata;
    if (correction && correction->wikidata)
        wikidata = correction->wikidata;
    else if (nfo && nfo->wikidata)
        wikidata = nfo->wikidata;
    else if (infos)
        wikidata = infos->wikidata;
    entree["wikidata"] = ou_nul(wikidata);
}

bool enfants_a_trier(const Json& entree, bool auto_enfants)
{
    if (!entree.is_object())
        return true;
    auto vrai = [&](const char* cle) {
        auto it = entree.find(cle);
        return it != entree.end() && it->is_boolean() && it->get<bool>();
    };
    auto renseigne = [&](const char* cle) {
        auto it = entree.find(cle);
        return it != entree.end() && !it->is_null();
    };
    return !(renseigne("classification") || vrai("famille") || vrai("dossierEnfants") || renseigne("pourEnfants") ||
             (auto_enfants && vrai("jeunesse")));
}

std::vector<std::string> genres_lire_json(const Json& entree)
{
    std::vector<std::string> r;
    if (!entree.is_object())
        return r;
    auto it = entree.find("genres");
    if (it == entree.end() || !it->is_array())
        return r;
    for (const auto& g : *it)
        if (g.is_string())
            r.push_back(g.get<std::string>());
    return r;
}

std::string identifiant_hmac(std::span<const std::uint8_t> cle, std::string_view prefixe, std::string_view texte)
{
    auto h = coquille::empreinte_hmac(coquille::VueOctets(cle), {coquille::VueOctets(prefixe), coquille::VueOctets(texte)});
    return std::string(prefixe) + coquille::en_hexa(std::span<const std::uint8_t>(h.data(), 10));
}

} // namespace zizuze::mediatheque
