#include "maj/verification.hpp"
#include "maj/statut.hpp"

#include <memory>
#include <thread>

#include <sys/utsname.h>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/dossiers_appli.hpp"
#include "maj/dossier.hpp"
#include "maj/installation.hpp"
#include "maj/signature.hpp"
#include "maj/telechargement.hpp"
#include "maj/version.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace fs = std::filesystem;

namespace zizuze::maj {

namespace {

using Horloge = std::chrono::steady_clock;

std::size_t accumuler(char* p, std::size_t taille, std::size_t n, void* corps)
{
    auto* s = static_cast<std::string*>(corps);
    // The answer is a short JSON record.
    if (s->size() + taille * n > 1024 * 1024)
        return 0;
    s->append(p, taille * n);
    return taille * n;
}

std::string texte_de(const nlohmann::json& j, const char* cle)
{
    auto it = j.find(cle);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string maj_architecture()
{
    utsname u{};
    return uname(&u) == 0 ? u.machine : "x86_64";
}

std::expected<std::optional<MiseAJour>, std::string> maj_demander_service(const ContexteMaj& c)
{
    if (!client_pret())
        return std::unexpected("client HTTP indisponible");
    const std::string arch = maj_architecture();
    const std::string& adresse = c.adresse;
    std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h)
        return std::unexpected("client HTTP indisponible");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> vers(nullptr, curl_slist_free_all);
    for (const auto& e : c.connecter_vers)
        vers.reset(curl_slist_append(vers.release(), e.c_str()));
    char tampon_erreur[CURL_ERROR_SIZE] = {};
    std::string corps;
    curl_easy_setopt(h.get(), CURLOPT_URL, adresse.c_str());
    regler_client(h.get(), c, vers.get(), tampon_erreur);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, accumuler);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &corps);
    if (auto r = curl_easy_perform(h.get()); r != CURLE_OK)
        return std::unexpected(*tampon_erreur ? std::string(tampon_erreur) : std::string(curl_easy_strerror(r)));
    long statut = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &statut);
    if (statut == 204)
        return std::nullopt;
    if (statut != 200)
        return std::unexpected(fmt::format("HTTP {}", statut));
    auto j = nlohmann::json::parse(corps, nullptr, false);
    if (!j.is_object())
        return std::unexpected("réponse illisible");
    MiseAJour m;
    m.version = texte_de(j, "version");
    m.notes = texte_de(j, "notes");
    m.brut = corps;
    // Either the fields at the top, or the entry of this platform.
    const nlohmann::json* plateforme = &j;
    if (auto p = j.find("platforms"); p != j.end() && p->is_object()) {
        auto cle = "linux-" + arch;
        if (!p->contains(cle))
            return std::unexpected("aucune version pour " + cle);
        plateforme = &(*p)[cle];
    }
    m.adresse = texte_de(*plateforme, "url");
    m.signature = texte_de(*plateforme, "signature");
    if (!maj_lire_version(m.version) || m.adresse.empty() || m.signature.empty())
        return std::unexpected("réponse incomplète");
    // Equal or older: nothing to install (no going back).
    if (!maj_plus_recente(m.version))
        return std::nullopt;
    return m;
}

void maj_chercher(const ContexteMaj& c, bool manuel)
{
    {
        auto g = c.maj->donnees.verrouiller();
        if (g->installation_faite || g->verification || g->telechargement)
            return;
        g->verification = true;
    }
    if (manuel && c.publier)
        c.publier();

    auto reponse = maj_demander_service(c);
    if (!reponse) {
        coquille::journal_diagnostic("mise à jour : vérification impossible : " + reponse.error());
        {
            auto g = c.maj->donnees.verrouiller();
            g->verification = false;
            if (manuel && g->phase != PhaseMaj::prete) {
                g->erreur = ErreurMaj::reseau;
                g->phase = PhaseMaj::erreur;
            }
        }
        if (c.publier)
            c.publier();
        return;
    }
    if (!*reponse) {
        {
            auto g = c.maj->donnees.verrouiller();
            *g = DonneesMaj{};
            g->derniere_verif = maintenant_ms();
            g->phase = PhaseMaj::a_jour;
        }
        maj_nettoyer_dossier(c, std::nullopt);
        if (c.publier)
            c.publier();
        return;
    }
    const MiseAJour& u = **reponse;
    auto signature = rogner(u.signature);
    bool deja_prete = false;
    if (auto chemins = chemin_maj_partiel(c, u.version); chemins && c.cle_publique) {
        auto sig = plateforme::lire_fichier(chemins->sig);
        if (sig && rogner(*sig) == signature)
            if (auto archive = plateforme::lire_fichier(chemins->archive))
                deja_prete = maj_verifier_signature(*archive, u.signature, *c.cle_publique, u.version).has_value();
    }
    std::optional<std::uint64_t> taille;
    if (auto j = nlohmann::json::parse(u.brut, nullptr, false); j.is_object())
        if (auto t = j.find("taille"); t != j.end() && t->is_number_unsigned())
            taille = t->get<std::uint64_t>();
    bool automatique = maj_auto_active(c);
    bool disponible = false;
    {
        auto g = c.maj->donnees.verrouiller();
        bool meme_version = g->version && *g->version == u.version;
        bool meme_refus = g->refusee && g->refusee->first == u.version && rogner(g->refusee->second) == signature;
        bool garder_erreur = !manuel && g->phase == PhaseMaj::erreur && meme_version &&
                             (g->erreur == ErreurMaj::reseau || (g->erreur == ErreurMaj::signature && meme_refus));
        g->verification = false;
        g->derniere_verif = maintenant_ms();
        g->notes = rogner(u.notes).empty() ? std::nullopt : std::optional<std::string>(u.notes);
        g->taille = taille;
        if (!meme_version) {
            g->recu = 0;
            g->total.reset();
            g->prochain_essai.reset();
        }
        g->version = u.version;
        g->mise_a_jour = u;
        if (deja_prete) {
            g->erreur.reset();
            g->phase = PhaseMaj::prete;
        } else if (!garder_erreur) {
            g->erreur.reset();
            g->phase = PhaseMaj::disponible;
            disponible = true;
        }
    }
    maj_nettoyer_dossier(c, u.version);
    if (c.publier)
        c.publier();
    if (disponible && automatique)
        maj_lancer_verification(c);
}

void maj_fil_verification(const ContexteMaj& c, bool lance_a_l_ouverture)
{
    std::this_thread::sleep_for(std::chrono::seconds(lance_a_l_ouverture ? 8 : 25));
    auto debut = Horloge::now();
    auto prochaine = debut;
    EtatOuverture ouverture{lance_a_l_ouverture, debut};
    while (true) {
        if (Horloge::now() >= prochaine) {
            auto avant = c.maj->donnees.verrouiller()->derniere_verif;
            maj_chercher(c, false);
            auto apres = c.maj->donnees.verrouiller()->derniere_verif;
            auto maintenant = Horloge::now();
            if (apres && apres != avant)
                prochaine = maintenant + std::chrono::seconds(21600);
            else if (maintenant - debut < std::chrono::seconds(1800))
                prochaine = maintenant + std::chrono::seconds(120);
            else
                prochaine = maintenant + std::chrono::seconds(3600);
        }
        maj_installer_ouverture(c, ouverture);
        bool reessayer = false;
        bool fini = false;
        {
            auto g = c.maj->donnees.verrouiller();
            reessayer = g->phase == PhaseMaj::erreur && g->erreur == ErreurMaj::reseau && g->prochain_essai &&
                        maintenant_ms() >= *g->prochain_essai;
            fini = g->installation_faite;
        }
        if (reessayer && maj_auto_active(c))
            maj_lancer_verification(c);
        if (fini)
            return;
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }
}

} // namespace zizuze::maj
