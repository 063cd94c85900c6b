#include "maj/telechargement.hpp"
#include "maj/statut.hpp"

#include <cstdio>
#include <strings.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "maj/dossier.hpp"
#include "maj/signature.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace fs = std::filesystem;

namespace zizuze::maj {

namespace {

const char* nom_erreur(ErreurMaj e)
{
    switch (e) {
    case ErreurMaj::reseau: return "Reseau";
    case ErreurMaj::signature: return "Signature";
    case ErreurMaj::installation: break;
    }
    return "Installation";
}

struct Transfert {
    const ContexteMaj* c = nullptr;
    CURL* h = nullptr;
    fs::path partiel;
    std::uint64_t deja = 0;
    std::string content_range;
    bool decide = false;
    bool fini = false; // 416: nothing to transfer
    std::FILE* fichier = nullptr;
    std::uint64_t recus = 0;
    std::optional<std::uint64_t> total;
    std::optional<std::string> erreur;
    std::chrono::steady_clock::time_point* publie = nullptr;

    ~Transfert()
    {
        if (fichier)
            std::fclose(fichier);
    }

    // What the status line says, once per attempt, before the first byte is written.
    bool decider()
    {
        decide = true;
        long statut = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &statut);
        std::uint64_t offset = 0;
        if (statut == 200 || (statut == 206 && deja == 0)) {
            fichier = std::fopen(partiel.c_str(), "wb");
        } else if (statut == 416 && deja > 0) {
            fini = true;
            return true;
        } else if (statut == 206) {
            std::string v = content_range;
            for (unsigned char ch : v)
                if ((ch < 0x20 && ch != '\t') || ch > 0x7E)
                    v.clear();
            auto t = rogner(v);
            bool bon = false;
            if (t.starts_with("bytes ")) {
                auto debut = rogner(std::string_view(t).substr(6, t.find('-') == std::string::npos
                                                                       ? std::string::npos
                                                                       : t.find('-') - 6));
                bon = !debut.empty() && debut.find_first_not_of("0123456789") == std::string::npos &&
                      debut == std::to_string(deja);
            }
            if (!bon) {
                std::error_code ec;
                fs::remove(partiel, ec);
                erreur = fmt::format("reprise refusée (Content-Range « {} »), on repart de zéro", v);
                return false;
            }
            // Appending needs the file that was measured.
            if (!fs::exists(partiel)) {
                erreur = "fichier partiel introuvable";
                return false;
            }
            fichier = std::fopen(partiel.c_str(), "ab");
            offset = deja;
        } else {
            erreur = fmt::format("HTTP {}", statut);
            return false;
        }
        if (!fichier) {
            erreur = std::system_category().message(errno);
            return false;
        }
        curl_off_t longueur = -1;
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &longueur);
        if (longueur >= 0) {
            total = static_cast<std::uint64_t>(longueur) + offset;
            if (*total > TAILLE_MAX_ARCHIVE) {
                erreur = "fichier trop gros";
                return false;
            }
        }
        recus = offset;
        {
            auto g = c->maj->donnees.verrouiller();
            g->recu = offset;
            g->total = total;
        }
        return true;
    }

    std::size_t ecrire(const char* p, std::size_t n)
    {
        if (!decide && !decider())
            return 0;
        if (fini)
            return n;
        if (std::fwrite(p, 1, n, fichier) != n) {
            erreur = std::system_category().message(errno);
            return 0;
        }
        recus += n;
        if (recus > TAILLE_MAX_ARCHIVE) {
            erreur = "fichier trop gros";
            return 0;
        }
        {
            auto g = c->maj->donnees.verrouiller();
            g->recu = recus;
        }
        auto t = std::chrono::steady_clock::now();
        if (t - *publie > std::chrono::milliseconds(400)) {
            *publie = t;
            if (c->publier)
                c->publier();
        }
        return n;
    }
};

std::size_t recevoir_corps(char* p, std::size_t taille, std::size_t n, void* moi)
{
    return static_cast<Transfert*>(moi)->ecrire(p, taille * n);
}

std::size_t recevoir_entete(char* p, std::size_t taille, std::size_t n, void* moi)
{
    auto* t = static_cast<Transfert*>(moi);
    std::string_view l(p, taille * n);
    if (l.starts_with("HTTP/")) {
        t->content_range.clear();
    } else if (l.size() > 14 && strncasecmp(l.data(), "content-range:", 14) == 0) {
        auto v = l.substr(14);
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
            v.remove_suffix(1);
        t->content_range = rogner(v);
    }
    return taille * n;
}

struct Liberer {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

bool client_pret()
{
    static const bool pret = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return pret;
}

void regler_client(void* curl, const ContexteMaj&, void* liste_connexions, char* tampon_erreur)
{
    auto* h = static_cast<CURL*>(curl);
    curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(AGENT_TELECHARGEMENT).c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
    // No byte for 60 s ends the transfer; its total length is not limited.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, tampon_erreur);
    // The same trust store as the program's own client.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca)
        curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    if (liste_connexions)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(liste_connexions));
}

std::expected<void, std::string> maj_tentative_telechargement(const ContexteMaj& c, const std::string& adresse,
                                                              const fs::path& partiel,
                                                              std::chrono::steady_clock::time_point& publie)
{
    if (!client_pret())
        return std::unexpected("client HTTP indisponible");
    std::unique_ptr<CURL, Liberer> h(curl_easy_init());
    if (!h)
        return std::unexpected("client HTTP indisponible");
    Transfert t;
    t.c = &c;
    t.h = h.get();
    t.partiel = partiel;
    t.publie = &publie;
    std::error_code ec;
    auto taille = fs::file_size(partiel, ec);
    t.deja = ec ? 0 : taille;

    char tampon_erreur[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, Liberer> vers;
    for (const auto& e : c.connecter_vers)
        vers.reset(curl_slist_append(vers.release(), e.c_str()));
    std::string plage = fmt::format("{}-", t.deja);
    curl_easy_setopt(h.get(), CURLOPT_URL, adresse.c_str());
    regler_client(h.get(), c, vers.get(), tampon_erreur);
    if (t.deja > 0)
        curl_easy_setopt(h.get(), CURLOPT_RANGE, plage.c_str());
    curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, recevoir_entete);
    curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, recevoir_corps);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);

    CURLcode r = curl_easy_perform(h.get());
    if (t.erreur)
        return std::unexpected(*t.erreur);
    if (r != CURLE_OK)
        return std::unexpected(*tampon_erreur ? std::string(tampon_erreur) : std::string(curl_easy_strerror(r)));
    // A head without a body (416, an empty file) decides here.
    if (!t.decide && !t.decider())
        return std::unexpected(*t.erreur);
    if (t.fichier && std::fflush(t.fichier) != 0)
        return std::unexpected(std::system_category().message(errno));
    if (!t.fini && t.total && t.recus < *t.total)
        return std::unexpected("coupé avant la fin");
    return {};
}

void maj_lancer_verification(const ContexteMaj& c)
{
    MiseAJour u;
    {
        auto g = c.maj->donnees.verrouiller();
        if (g->telechargement || g->installation_faite || !g->mise_a_jour || g->phase == PhaseMaj::prete)
            return;
        g->telechargement = true;
        g->erreur.reset();
        g->phase = PhaseMaj::telechargement;
        g->prochain_essai.reset();
        u = *g->mise_a_jour;
    }
    if (c.publier)
        c.publier();
    std::thread([c, u] { maj_fil_telechargement(c, u); }).detach();
}

namespace {

std::optional<ErreurMaj> telecharger(const ContexteMaj& c, const MiseAJour& u)
{
    auto chemins = chemin_maj_partiel(c, u.version);
    if (!chemins)
        return ErreurMaj::installation;
    if (!c.cle_publique)
        return ErreurMaj::signature;
    std::error_code ec;
    fs::create_directories(chemins->archive.parent_path(), ec);
    if (ec)
        return ErreurMaj::installation;
    if (!u.adresse.starts_with("https://"))
        return ErreurMaj::signature;
    auto signature = rogner(u.signature);
    auto attendue = plateforme::lire_fichier(chemins->attendue);
    if (!attendue || rogner(*attendue) != signature) {
        fs::remove(chemins->partiel, ec);
        if (!plateforme::remplacer_fichier(chemins->attendue, signature))
            return ErreurMaj::installation;
    }
    auto publie = std::chrono::steady_clock::now();
    bool reussi = false;
    for (auto attente : c.attentes) {
        std::this_thread::sleep_for(attente);
        auto r = maj_tentative_telechargement(c, u.adresse, chemins->partiel, publie);
        if (r) {
            reussi = true;
            break;
        }
        coquille::journal_diagnostic(fmt::format("mise à jour : téléchargement interrompu ({}), reprise", r.error()));
    }
    if (!reussi)
        return ErreurMaj::reseau;
    auto archive = plateforme::lire_fichier(chemins->partiel);
    if (!archive)
        return ErreurMaj::reseau;
    if (auto v = maj_verifier_signature(*archive, u.signature, *c.cle_publique, u.version); !v) {
        coquille::journal_diagnostic(fmt::format("mise à jour {} : FICHIER REFUSÉ ({})", u.version, v.error()));
        fs::remove(chemins->partiel, ec);
        fs::remove(chemins->attendue, ec);
        return ErreurMaj::signature;
    }
    if (!plateforme::remplacer_fichier(chemins->sig, signature))
        return ErreurMaj::installation;
    fs::rename(chemins->partiel, chemins->archive, ec);
    if (ec)
        return ErreurMaj::installation;
    fs::remove(chemins->attendue, ec);
    return std::nullopt;
}

} // namespace

void maj_fil_telechargement(const ContexteMaj& c, const MiseAJour& u)
{
    auto echec = telecharger(c, u);
    // Logged before the end state shows, so that nothing of this thread runs after it.
    if (echec)
        coquille::journal_diagnostic(
            fmt::format("mise à jour {} : téléchargement en échec ({})", u.version, nom_erreur(*echec)));
    {
        auto g = c.maj->donnees.verrouiller();
        g->telechargement = false;
        if (!echec) {
            g->erreur.reset();
            g->phase = PhaseMaj::prete;
        } else {
            g->phase = PhaseMaj::erreur;
            g->erreur = *echec;
            if (*echec == ErreurMaj::reseau) {
                g->prochain_essai = maintenant_ms() + 3600000;
            } else {
                g->prochain_essai.reset();
                if (*echec == ErreurMaj::signature)
                    g->refusee = std::make_pair(u.version, u.signature);
            }
        }
    }
    if (c.publier)
        c.publier();
}

} // namespace zizuze::maj
