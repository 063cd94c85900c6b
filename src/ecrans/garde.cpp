#include "ecrans/garde.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/http/listes_catalogue.hpp"
#include "ecrans/serveur/memoire_requetes.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

using nlohmann::json;

std::string AdressePair::texte() const
{
    char tampon[INET6_ADDRSTRLEN] = {};
    inet_ntop(famille == AF_INET ? AF_INET : AF_INET6, octets.data(), tampon, sizeof tampon);
    return tampon;
}

std::optional<AdressePair> AdressePair::depuis_texte(const std::string& texte)
{
    AdressePair a;
    if (inet_pton(AF_INET, texte.c_str(), a.octets.data()) == 1) {
        a.famille = AF_INET;
        return a;
    }
    if (inet_pton(AF_INET6, texte.c_str(), a.octets.data()) == 1) {
        a.famille = AF_INET6;
        return a;
    }
    return std::nullopt;
}

bool adresse_bloquee(const std::map<AdressePair, EntreeGarde>& table, const AdressePair& adresse, Instant maintenant)
{
    const auto it = table.find(adresse);
    if (it == table.end() || !it->second.bloquee_jusqu_a)
        return false;
    return maintenant < *it->second.bloquee_jusqu_a;
}

bool adresse_bloquee_maintenant(ContexteServeur& contexte, const AdressePair& adresse)
{
    auto g = contexte.garde.verrouiller();
    if (g.empoisonne())
        return false;
    return adresse_bloquee(*g, adresse, contexte.horloge());
}

void noter_refus_a(TableGarde& garde, const AdressePair& adresse, Instant maintenant, JournalResume* journal)
{
    const auto dire = [&](std::string ligne) {
        if (journal)
            journal->noter(GenreLigne::garde, ligne);
        else
            fmt::print(stderr, "{}\n", ligne);
    };
    auto g = garde.verrouiller();
    if (g.empoisonne()) {
        fmt::print(stderr, "écrans : garde inutilisable : {}\n", "verrou empoisonné");
        return;
    }
    auto& table = *g;
    if (table.size() >= GARDE_ADRESSES_MAX && !table.contains(adresse)) {
        std::erase_if(table, [&](const auto& e) {
            const bool vieille = maintenant - e.second.debut >= FENETRE_REFUS;
            const bool bloquee = e.second.bloquee_jusqu_a && maintenant < *e.second.bloquee_jusqu_a;
            return vieille && !bloquee;
        });
        if (table.size() >= GARDE_ADRESSES_MAX) {
            dire(fmt::format("écrans : trop d'adresses en échec, {} n'est pas suivie", adresse.texte()));
            return;
        }
    }
    auto [it, neuve] = table.try_emplace(adresse, EntreeGarde{maintenant, std::nullopt, 0});
    auto& e = it->second;
    if (maintenant - e.debut >= FENETRE_REFUS) {
        e.debut = maintenant;
        e.refus = 1;
        return;
    }
    e.refus += 1;
    if (e.refus >= REFUS_AVANT_BLOCAGE) {
        dire(fmt::format("écrans : {} bloquée {} min ({} jetons refusés)", adresse.texte(), 5, e.refus));
        e.bloquee_jusqu_a = maintenant + FENETRE_REFUS;
        e.refus = 0;
        e.debut = maintenant;
    }
}

void noter_refus(ContexteServeur& contexte, const AdressePair& adresse)
{
    noter_refus_a(contexte.garde, adresse, contexte.horloge(), &contexte.journal);
}

// ---------------------------------------------------------------- connections

PlaceConnexion::PlaceConnexion(std::shared_ptr<ContexteServeur> contexte, AdressePair adresse, std::uint64_t numero,
                               std::shared_ptr<std::atomic<bool>> cedee)
    : contexte_(std::move(contexte)), adresse_(adresse), numero_(numero), cedee_(std::move(cedee))
{
}

PlaceConnexion::PlaceConnexion(PlaceConnexion&& autre) noexcept
    : contexte_(std::move(autre.contexte_)), adresse_(autre.adresse_), numero_(autre.numero_),
      cedee_(std::move(autre.cedee_)), entree_(std::move(autre.entree_)), rendue_(autre.rendue_), finit_(autre.finit_)
{
}

void PlaceConnexion::tete_recue()
{
    if (!contexte_)
        return;
    auto g = contexte_->connexions.en_attente.reprendre([] {});
    // Kept for the next wait of a kept-alive connection.
    if (auto entree = g->extract(numero_))
        entree_ = std::move(entree);
}

void PlaceConnexion::attendre_requete(int fd)
{
    if (!contexte_ || cedee())
        return;
    auto& c = contexte_->connexions;
    const bool prouvee = adresse_prouvee(c, adresse_, contexte_->horloge());
    auto g = c.en_attente.reprendre([] {});
    g->erase(numero_);
    numero_ = c.suivante.fetch_add(1);
    if (!entree_) {
        g->emplace(numero_, AttenteDeTete{fd, adresse_, cedee_, prouvee, true});
        return;
    }
    entree_.key() = numero_;
    auto& attente = entree_.mapped();
    attente.fd = fd;
    attente.adresse = adresse_;
    attente.cedee = cedee_;
    attente.prouvee = prouvee;
    attente.repos = true;
    g->insert(std::move(entree_));
}

PlaceConnexion::~PlaceConnexion()
{
    rendre();
    if (contexte_ && finit_)
        contexte_->connexions.fermetures.fetch_sub(1);
}

void PlaceConnexion::rendre()
{
    if (!contexte_ || rendue_)
        return;
    rendue_ = true;
    auto& c = contexte_->connexions;
    {
        // Out of the waiting list before the caller closes the socket: a cut never hits a
        // descriptor number already given to another file.
        auto g = c.en_attente.reprendre([] {});
        g->erase(numero_);
    }
    if (cedee())
        return; // the newer connection holds this slot now
    c.total.fetch_sub(1);
    auto g = c.par_adresse.reprendre([] {});
    if (auto it = g->find(adresse_); it != g->end()) {
        if (it->second <= 1)
            g->erase(it);
        else
            --it->second;
    }
}

void PlaceConnexion::ceder_pour_finir()
{
    if (!contexte_ || rendue_)
        return;
    auto& fermetures = contexte_->connexions.fermetures;
    if (fermetures.fetch_add(1) >= CONNEXIONS_MAX) {
        fermetures.fetch_sub(1);
        return;
    }
    finit_ = true;
    rendre();
}

void noter_preuve(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant)
{
    auto g = connexions.prouvees.reprendre([] {});
    auto& table = *g;
    if (table.size() >= ADRESSES_PROUVEES_MAX && !table.contains(adresse)) {
        // The one that has been quiet longest makes room.
        auto plus_ancienne = std::min_element(table.begin(), table.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
        table.erase(plus_ancienne);
    }
    table[adresse] = maintenant;
}

bool adresse_prouvee(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant)
{
    auto g = connexions.prouvees.reprendre([] {});
    const auto it = g->find(adresse);
    return it != g->end() && maintenant - it->second < DUREE_PREUVE;
}

void noter_coupe(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant)
{
    auto g = connexions.coupees.reprendre([] {});
    auto& table = *g;
    if (table.size() >= ADRESSES_COUPEES_MAX && !table.contains(adresse)) {
        std::erase_if(table, [&](const auto& e) { return maintenant - e.second.depuis >= FENETRE_COUPES; });
        if (table.size() >= ADRESSES_COUPEES_MAX)
            return;
    }
    auto& c = table[adresse];
    if (c.nombre == 0 || maintenant - c.depuis >= FENETRE_COUPES)
        c = CoupesRecentes{maintenant, 0};
    ++c.nombre;
}

bool adresse_inondante(TableConnexions& connexions, const AdressePair& adresse, Instant maintenant)
{
    auto g = connexions.coupees.reprendre([] {});
    const auto it = g->find(adresse);
    return it != g->end() && maintenant - it->second.depuis < FENETRE_COUPES && it->second.nombre >= COUPES_AVANT_FLOT;
}

std::optional<PlaceConnexion> ecrans_compter_echec(const std::shared_ptr<ContexteServeur>& contexte,
                                                  const AdressePair& adresse, int fd)
{
    auto& c = contexte->connexions;
    const auto maintenant = contexte->horloge();
    const bool prouvee = adresse_prouvee(c, adresse, maintenant);
    // 2: proven, 1: new or quiet, 0: its heads keep being cut.
    const auto rang = [&](const AdressePair& a, bool a_prouve) {
        return a_prouve ? 2 : adresse_inondante(c, a, maintenant) ? 0 : 1;
    };
    const int rang_nouveau = rang(adresse, prouvee);
    auto g = c.par_adresse.reprendre([] {});
    const auto deja = g->contains(adresse) ? (*g)[adresse] : 0u;
    if (deja >= CONNEXIONS_PAR_ADRESSE)
        return std::nullopt;
    auto attente = c.en_attente.reprendre([] {});
    const auto numero = c.suivante.fetch_add(1);
    auto cedee = std::make_shared<std::atomic<bool>>(false);
    const auto total = c.total.load();
    const auto limite = prouvee ? CONNEXIONS_MAX : PLACES_LIBRES_POUR_INCONNUS;
    if (total >= limite) {
        // Slow senders cannot hold the server: the head of the lowest rank goes, the one that
        // has waited longest among equals (the map is in accept order); never one of a higher
        // rank than the newcomer's.
        // Among equals, an address that holds more slots goes first.
        auto victime_it = attente->end();
        int rang_victime = 3;
        std::uint32_t places_victime = 0;
        bool inconnue_en_attente = false;
        for (auto it = attente->begin(); it != attente->end(); ++it) {
            const int r = rang(it->second.adresse, it->second.prouvee);
            inconnue_en_attente = inconnue_en_attente || !it->second.prouvee;
            const auto p = g->contains(it->second.adresse) ? (*g)[it->second.adresse] : 0u;
            if (r < rang_victime || (r == rang_victime && p > places_victime)) {
                victime_it = it;
                rang_victime = r;
                places_victime = p;
            }
        }
        if (victime_it != attente->end() && rang_victime > rang_nouveau)
            victime_it = attente->end();
        if (victime_it == attente->end() && total >= CONNEXIONS_MAX)
            return std::nullopt;
        // A flood's newcomer that may cut nobody waits outside rather than take the slots
        // kept for known phones.
        if (victime_it == attente->end() && !prouvee && inconnue_en_attente)
            return std::nullopt;
        if (victime_it != attente->end()) {
            auto victime = std::move(victime_it->second);
            attente->erase(victime_it);
            victime.cedee->store(true);
            ::shutdown(victime.fd, SHUT_RDWR);
            if (!victime.repos) {
                noter_coupe(c, victime.adresse, maintenant);
                contexte->journal.noter(
                    GenreLigne::tete_lente,
                    fmt::format("écrans : {} trop lent pour envoyer sa requête, connexion fermée pour faire place",
                                victime.adresse.texte()));
            }
            if (auto it = g->find(victime.adresse); it != g->end()) {
                if (it->second <= 1)
                    g->erase(it);
                else
                    --it->second;
            }
            c.total.fetch_sub(1); // given back here: the cut thread's slot is no longer counted
        }
    }
    c.total.fetch_add(1);
    (*g)[adresse] = (g->contains(adresse) ? (*g)[adresse] : 0u) + 1;
    if (fd >= 0)
        attente->emplace(numero, AttenteDeTete{fd, adresse, cedee, prouvee});
    return PlaceConnexion(contexte, adresse, numero, std::move(cedee));
}

// ---------------------------------------------------------------- tokens

std::optional<std::string_view> jeton_porteur(const RequeteLue& requete)
{
    const auto v = requete.entete("authorization");
    if (!v || v->size() < 7 || !v->starts_with("Bearer "))
        return std::nullopt;
    const auto jeton = plateforme::rogner_ascii(v->substr(7));
    if (jeton.empty())
        return std::nullopt;
    return jeton;
}

std::optional<NiveauAcces> niveau_acces(const RequeteLue& requete, std::string_view lecture, std::string_view depot)
{
    const auto jeton = jeton_porteur(requete);
    if (!jeton)
        return std::nullopt;
    // An empty stored token never matches (the server starts only with both tokens made).
    if (!lecture.empty() && coquille::egal_temps_constant(*jeton, lecture))
        return NiveauAcces::Lecture;
    if (!depot.empty() && coquille::egal_temps_constant(*jeton, depot))
        return NiveauAcces::Depot;
    return std::nullopt;
}

// ---------------------------------------------------------------- tickets

namespace {

std::optional<std::int64_t> entier_signe(const json& v)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return std::nullopt;
}

} // namespace

namespace {

struct BilletLu {
    Profil profil;
    std::int64_t emis = 0;
    std::int64_t expire = 0;
};

// Signature, form and length of life of a ticket, whatever the time.
std::optional<BilletLu> lire_billet(const std::array<std::uint8_t, 32>& cle, std::string_view billet)
{
    if (billet.size() < 4 || billet.size() > BILLET_MAX || !billet.starts_with("pb1."))
        return std::nullopt;
    const auto reste = billet.substr(4);
    const auto point = reste.find('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const auto charge = reste.substr(0, point);
    const auto signature = reste.substr(point + 1);
    const auto attendue = coquille::empreinte_hmac(cle, {std::string_view("pb1."), charge});
    const auto recue = coquille::base64_decoder(signature);
    if (!recue || !coquille::egal_temps_constant(*recue, attendue))
        return std::nullopt;
    const auto octets = coquille::base64_decoder(charge);
    if (!octets)
        return std::nullopt;
    const auto v = json::parse(octets->begin(), octets->end(), nullptr, false);
    if (v.is_discarded() || !v.is_object())
        return std::nullopt;
    const auto version = v.find("v");
    if (version == v.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != 1)
        return std::nullopt;
    const auto x = v.find("x");
    const auto i = v.find("i");
    if (x == v.end() || i == v.end())
        return std::nullopt;
    const auto expire = entier_signe(*x);
    const auto emis = entier_signe(*i);
    if (!expire || !emis)
        return std::nullopt;
    // Checked arithmetic: outside values may sit at the ends of the 64-bit range.
    std::int64_t duree;
    if (__builtin_sub_overflow(*expire, *emis, &duree) || duree > VIE_BILLET_MAX_S)
        return std::nullopt;
    const auto e = v.find("e");
    if (e == v.end() || !e->is_boolean())
        return std::nullopt;
    if (e->get<bool>()) {
        const auto a = v.find("a");
        if (a == v.end() || !a->is_number_unsigned())
            return std::nullopt;
        const auto age = a->get<std::uint64_t>();
        if (age != 0 && age != 10 && age != 12 && age != 16)
            return std::nullopt;
        const auto m = v.find("m");
        auto ids = ecrans_cles_32(m == v.end() ? nullptr : &*m);
        return BilletLu{Enfant{static_cast<std::uint8_t>(age), ids ? std::move(*ids) : std::vector<std::string>{}},
                        *emis, *expire};
    }
    const auto p = v.find("p");
    if (p != v.end() && p->is_string() && p->get_ref<const std::string&>() == "invite")
        return BilletLu{Invite{}, *emis, *expire};
    return BilletLu{Adulte{}, *emis, *expire};
}

// Not yet expired, and not issued more than 300 s ahead of this clock.
bool billet_en_cours(std::int64_t emis, std::int64_t expire, std::int64_t maintenant)
{
    std::int64_t limite_emission;
    if (maintenant >= expire)
        return false;
    return !__builtin_add_overflow(maintenant, std::int64_t{300}, &limite_emission) && emis <= limite_emission;
}

} // namespace

std::optional<Profil> verifier_billet(const std::array<std::uint8_t, 32>& cle, std::string_view billet,
                                      std::int64_t maintenant)
{
    auto lu = lire_billet(cle, billet);
    if (!lu || !billet_en_cours(lu->emis, lu->expire, maintenant))
        return std::nullopt;
    return std::move(lu->profil);
}

Profil profil_de_requete(bool jeton_depot, const RequeteLue& requete, ContexteServeur& contexte, Flux* connexion)
{
    if (jeton_depot)
        return Adulte{};
    const auto cle = contexte.cle_billets ? contexte.cle_billets->lire() : std::nullopt;
    const auto billet = requete.entete("x-zizuze-profil");
    if (!cle || !billet)
        return Enfant{};
    const std::int64_t maintenant =
        contexte.horloge_murale ? contexte.horloge_murale() : static_cast<std::int64_t>(coquille::maintenant_s());
    std::optional<CleBillets> precedente;
    if (contexte.cle_billets_precedente)
        if (auto p = contexte.cle_billets_precedente->lire(); p && maintenant < p->jusqu_a)
            precedente = p;
    auto* memoire = connexion ? &memoire_requetes(*connexion) : nullptr;
    if (memoire && memoire->billet) {
        const auto& prouve = *memoire->billet;
        const bool cle_acceptee = prouve.cle == cle->octets || (precedente && prouve.cle == precedente->octets);
        if (cle_acceptee && coquille::egal_temps_constant(prouve.texte, *billet) &&
            billet_en_cours(prouve.emis, prouve.expire, maintenant))
            return prouve.profil;
        memoire->billet.reset();
    }
    for (const CleBillets* c : std::array<const CleBillets*, 2>{&*cle, precedente ? &*precedente : nullptr}) {
        if (!c)
            continue;
        auto lu = lire_billet(c->octets, *billet);
        if (!lu || !billet_en_cours(lu->emis, lu->expire, maintenant))
            continue;
        if (memoire)
            memoire->billet = BilletProuve{std::string(*billet), c->octets, lu->profil, lu->emis, lu->expire};
        return std::move(lu->profil);
    }
    contexte.journal.noter(GenreLigne::billet_refuse,
                           "écrans : billet de profil refusé (faux, abîmé ou expiré) : catalogue enfant");
    return Enfant{};
}

} // namespace zizuze::ecrans
