#include "musique/partage/catalogue.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;
using namespace std::chrono;

PartagesMusique lire_partages(const FournisseurMusique& f)
{
    if (!f.dossier_donnees)
        return {};
    auto d = f.dossier_donnees();
    if (!d)
        return {};
    return lire_partages_musique(*d);
}

std::expected<void, std::string> enregistrer_partages(const FournisseurMusique& f, const PartagesMusique& p)
{
    if (!f.dossier_donnees)
        return std::unexpected(std::string("dossier de données introuvable"));
    auto d = f.dossier_donnees();
    if (!d)
        return std::unexpected(d.error());
    return ecrire_partages_musique(*d, p);
}

const std::vector<std::filesystem::path>& CatalogueMusique::racines() const
{
    std::call_once(racines_faites_, [this] {
        for (const auto& d : dossiers) {
            std::error_code ec;
            auto c = std::filesystem::canonical(d, ec);
            if (!ec)
                racines_.push_back(std::move(c));
        }
    });
    return racines_;
}

AccesMusique acces_musique_complet()
{
    return AccesMusique{AccesComplet{}, std::make_shared<std::atomic<bool>>(false)};
}

bool acces_telechargement(const AccesMusique& a)
{
    if (const auto* d = std::get_if<AccesDossier>(&a.sorte))
        return d->telechargement;
    if (const auto* t = std::get_if<AccesTitres>(&a.sorte))
        return t->telechargement;
    return true;
}

std::string id_partage_hmac(const std::array<std::uint8_t, 32>& cle, std::string_view sorte, std::string_view valeur,
                            std::size_t n)
{
    const auto h = coquille::empreinte_hmac(cle, {std::string_view("zizuze-musique:"), sorte, std::string_view(":"), valeur});
    auto hexa = coquille::en_hexa(h);
    hexa.resize(std::min(n, hexa.size()));
    return hexa;
}

std::string chemin_normalise(const std::filesystem::path& chemin)
{
    auto t = coquille::texte_de_nom(chemin.native());
    for (char& c : t)
        if (c == '/')
            c = '\\';
    while (!t.empty() && t.back() == '\\')
        t.pop_back();
    return t;
}

bool dossier_contient(const std::filesystem::path& chemin, const std::filesystem::path& dossier)
{
    const auto d = chemin_normalise(dossier);
    const auto c = chemin_normalise(chemin);
    return !d.empty() && d.size() < c.size() && c.starts_with(d) && c[d.size()] == '\\';
}

void elaguer_revocations(EtatPartageMusique& etat, const PartagesMusique& partages)
{
    auto table = etat.revocations.reprendre([] {});
    for (auto it = table->begin(); it != table->end();) {
        bool garder = false;
        if (partages.compte)
            for (const auto& p : partages.partages)
                if (plateforme::egal_sans_casse_ascii(p.id, it->first) && p == it->second.partage) {
                    garder = true;
                    break;
                }
        if (garder) {
            ++it;
        } else {
            it->second.revoque->store(true);
            it = table->erase(it);
        }
    }
}

std::expected<std::shared_ptr<const CatalogueMusique>, std::string> catalogue_partage_musique(EtatPartageMusique& etat)
{
    // A poisoned cache is used as it is: it only ever holds whole snapshots.
    auto cache = etat.cache.reprendre([] {});
    const auto generation = generation_musique();
    const auto maintenant = etat.maintenant();
    if (*cache && duration_cast<seconds>(maintenant - (*cache)->construit).count() <= 19 &&
        (*cache)->generation == generation)
        return *cache;
    if (!etat.fournisseur.lire_bibliotheque)
        return std::unexpected(std::string("bibliothèque absente"));
    auto lu = etat.fournisseur.lire_bibliotheque();
    if (!lu)
        return std::unexpected(lu.error());
    auto partages = lire_partages(etat.fournisseur);
    elaguer_revocations(etat, partages);
    auto c = std::make_shared<CatalogueMusique>();
    c->dossiers = std::move(lu->first);
    c->morceaux = std::move(lu->second);
    for (std::size_t i = 0; i < c->morceaux.size(); ++i) {
        auto& m = c->morceaux[i];
        m.id = id_partage_hmac(etat.cle, "titre", m.id, 16);
        c->positions[m.id] = i;
    }
    c->partages = std::move(partages.partages);
    c->compte = std::move(partages.compte);
    c->construit = maintenant;
    c->generation = generation;
    *cache = c;
    return std::shared_ptr<const CatalogueMusique>(c);
}

void oublier_catalogue_partage(EtatPartageMusique& etat)
{
    etat.cache.reprendre([] {})->reset();
    etat.cache_dossiers.reprendre([] {})->reset();
    elaguer_revocations(etat, lire_partages(etat.fournisseur));
}

const MorceauMusique* morceau_par_id_partage(const CatalogueMusique& c, std::string_view id)
{
    if (!forme_id_titre(id))
        return nullptr;
    auto it = c.positions.find(id);
    return it == c.positions.end() ? nullptr : &c.morceaux[it->second];
}

bool partage_couvre_morceau(const MorceauMusique& m, const AccesMusique& a)
{
    if (const auto* d = std::get_if<AccesDossier>(&a.sorte))
        return dossier_contient(m.chemin, d->dossier);
    if (const auto* t = std::get_if<AccesTitres>(&a.sorte))
        return t->ids.contains(m.id);
    return true;
}

json morceau_json_telephone(const MorceauMusique& m)
{
    json rg = nullptr;
    const auto gain = m.gainPiste ? m.gainPiste : m.gainMesure;
    if (gain && std::isfinite(*gain))
        rg = static_cast<double>(*gain);
    return json{{"id", m.id},       {"t", m.titre},    {"ar", m.artiste},   {"al", m.album},
                {"aa", m.artisteAlbum}, {"g", m.genre}, {"p", m.piste},      {"di", m.disque},
                {"an", m.annee},    {"ms", m.dureeMs}, {"f", m.format},     {"kbps", m.debitKbps},
                {"o", m.taille},    {"po", m.pochette ? json(*m.pochette) : json(nullptr)},
                {"pa", m.parolesIntegrees}, {"rg", std::move(rg)}};
}

namespace {

std::string cle_acces(const AccesMusique& a)
{
    if (const auto* d = std::get_if<AccesDossier>(&a.sorte))
        return std::string("d") + (d->telechargement ? "1" : "0") + ":" + chemin_normalise(d->dossier);
    if (const auto* t = std::get_if<AccesTitres>(&a.sorte)) {
        std::string liste;
        for (const auto& id : t->ordre) {
            if (!liste.empty())
                liste += ',';
            liste += id;
        }
        return std::string("l") + (t->telechargement ? "1" : "0") + ":" + empreinte_fnv_hex(liste);
    }
    return "p";
}

} // namespace

std::expected<std::shared_ptr<const ReponseCatalogue>, std::string> catalogue_partage_json(EtatPartageMusique& etat,
                                                                                           const AccesMusique& acces)
{
    auto c = catalogue_partage_musique(etat);
    if (!c)
        return std::unexpected(c.error());
    const auto& cat = **c;
    const auto cle = cle_acces(acces);
    {
        std::lock_guard l(cat.verrou_reponses);
        if (auto it = cat.reponses.find(cle); it != cat.reponses.end())
            return it->second;
    }
    json titres = json::array();
    for (const auto& m : cat.morceaux)
        if (partage_couvre_morceau(m, acces))
            titres.push_back(morceau_json_telephone(m));
    json objet{{"v", 1}, {"telechargement", acces_telechargement(acces)}, {"titres", std::move(titres)}};
    if (const auto* t = std::get_if<AccesTitres>(&acces.sorte)) {
        json ordre = json::array();
        for (const auto& id : t->ordre)
            if (morceau_par_id_partage(cat, id))
                ordre.push_back(id);
        objet["ordre"] = std::move(ordre);
    }
    auto texte = objet.dump(-1, ' ', false, json::error_handler_t::replace);
    // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
    // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
    auto etiquette = "\"" + empreinte_fnv_hex(texte) + "\"";
#pragma GCC diagnostic pop
    auto r = std::make_shared<const ReponseCatalogue>(std::move(texte), std::move(etiquette));
    std::lock_guard l(cat.verrou_reponses);
    if (cat.reponses.size() >= 64)
        cat.reponses.clear();
    cat.reponses[cle] = r;
    return r;
}

std::optional<PochettePartage> trouver_morceau_partage(EtatPartageMusique& etat, std::string_view id,
                                                       const AccesMusique& acces)
{
    if (!forme_id_titre(id))
        return std::nullopt;
    auto c = catalogue_partage_musique(etat);
    if (!c)
        return std::nullopt;
    const MorceauMusique* trouve = nullptr;
    for (const auto& m : (*c)->morceaux)
        if (m.pochette && m.pochette->size() == 16 && *m.pochette == id && partage_couvre_morceau(m, acces)) {
            trouve = &m;
            break;
        }
    if (!trouve || !etat.fournisseur.chemin_pochettes)
        return std::nullopt;
    auto dossier = etat.fournisseur.chemin_pochettes();
    if (!dossier)
        return std::nullopt;
    auto f = fichier_pochette(*dossier, id);
    if (!f)
        return std::nullopt;
    return PochettePartage{f->chemin, f->type_mime};
}

} // namespace zizuze::musique::partage
