#include "lecteur/flux/conversions.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "coquille/fils/entretien.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "lecteur/encodeurs.hpp"
#include "lecteur/flux/guet.hpp"
#include "lecteur/flux/playlist.hpp"
#include "plateforme/dossiers.hpp"

namespace zizuze::lecteur {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t PAQUET_TS = 188; // one transport-stream packet
// A segment is looked for as soon as a file appears in its folder or its ffmpeg ends (neither
// needs a timer), and at least this often: a child collected elsewhere before it could be
// followed is seen no other way.
constexpr std::chrono::milliseconds PAS_ATTENTE{100};
// How long the lines of an ended ffmpeg are waited for (see journal_apres_fin).
constexpr std::chrono::seconds ATTENTE_JOURNAL{1};
constexpr std::uint64_t AVANCE_MAX = 60;
constexpr std::uint64_t GARDES_AVANT = 30;
constexpr std::uint64_t GARDES_APRES = 120;

bool morceau_existe(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

// "s<k>.ts" → k.
std::optional<std::uint64_t> numero_morceau(const std::string& nom)
{
    if (nom.size() < 5 || nom.front() != 's' || !nom.ends_with(".ts"))
        return std::nullopt;
    const char* debut = nom.data() + 1;
    const char* fin = nom.data() + nom.size() - 3;
    std::uint64_t k = 0;
    auto r = std::from_chars(debut, fin, k);
    if (r.ec != std::errc() || r.ptr != fin || (*debut == '0' && fin - debut > 1))
        return std::nullopt;
    return k;
}

// Deletes the segment files whose number the predicate picks; other files stay.
template <class F>
void effacer_morceaux(const fs::path& dossier, F&& choisi)
{
    std::error_code ec;
    fs::directory_iterator it(dossier, ec), fin;
    for (; !ec && it != fin; it.increment(ec)) {
        auto k = numero_morceau(it->path().filename().string());
        if (!k || !choisi(*k))
            continue;
        std::error_code e;
        if (!fs::remove(it->path(), e) && e)
            journal_lecteur("médiathèque : morceau non effacé : " + e.message());
    }
}

// Overflow-free comparisons of segment numbers.
bool plus_de(std::uint64_t a, std::uint64_t b, std::uint64_t ecart) { return a > b && a - b > ecart; }

std::unexpected<std::string> echec_flux(std::string texte) { return std::unexpected(std::move(texte)); }

// The player's table as its upkeep thread walks it.
class TableDuLecteur final : public coquille::TableConversions {
public:
    TableDuLecteur(TableFlux& table, Conversions& contexte) : table_(table), contexte_(contexte) { relire(); }

    void purger() override
    {
        conversions_purger(table_, contexte_.horloge());
        relire();
    }
    std::size_t nombre() const override { return vue_.size(); }
    bool en_cours(std::size_t i) override { return conversion_verifier_fin(*vue_.at(i)); }
    std::optional<std::uint64_t> morceaux_prets(std::size_t i) override { return conversion_morceaux_prets(*vue_.at(i)); }
    std::uint64_t dernier_demande(std::size_t i) const override { return vue_.at(i)->demande; }
    void arreter(std::size_t i) override { conversion_arreter(*vue_.at(i)); }

private:
    void relire()
    {
        vue_.clear();
        for (auto& [cle, c] : table_)
            vue_.push_back(c.get());
    }
    TableFlux& table_;
    Conversions& contexte_;
    std::vector<DossierConversion*> vue_;
};

// ffmpeg has ended: its last lines are told once its log's reader, a thread of its own, has
// read them to the end, so that an error it printed just before ending is not missed (a
// second at most, should something else keep its error output open).
coquille::TraineeJournal journal_apres_fin(const DossierConversion& c)
{
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_JOURNAL;
    while (true) {
        {
            auto g = c.journal->verrouiller();
            if (g->fini || std::chrono::steady_clock::now() >= limite)
                return *g;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

fs::path conversion_chemin_morceau(const fs::path& dossier, std::uint64_t n)
{
    return dossier / fmt::format("s{}.ts", n);
}

DossierConversion::~DossierConversion()
{
    conversion_arreter(*this);
    if (dossier.empty())
        return;
    std::error_code ec;
    fs::remove_all(dossier, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        journal_lecteur("médiathèque : dossier de conversion non effacé : " + ec.message());
}

std::shared_ptr<Conversions> flux_effacer_anciens(const std::optional<fs::path>& base, unsigned maximum)
{
    auto c = std::make_shared<Conversions>();
    c->maximum = maximum;
    if (base) {
        c->dossier = *base / "mediatheque" / "flux";
        std::error_code ec;
        fs::remove_all(*c->dossier, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            journal_lecteur("médiathèque : anciens morceaux non effacés : " + ec.message());
    }
    return c;
}

plateforme::Verrou<TableFlux>::Garde flux_verrouiller(Conversions& contexte)
{
    return contexte.table.reprendre([] { journal_lecteur("médiathèque : conversions reprises après une panique"); });
}

bool conversion_morceau_pret(const DossierConversion& c, std::uint64_t n)
{
    if (!morceau_existe(conversion_chemin_morceau(c.dossier, n)))
        return false;
    if (!c.coupe)
        return true;
    // The segment muxer writes in place: a segment is whole once the next one began.
    if (n >= c.total || c.total - n <= 1)
        return true;
    if (morceau_existe(conversion_chemin_morceau(c.dossier, n + 1)))
        return true;
    return !c.processus && c.fini_ok;
}

std::optional<std::uint64_t> conversion_morceaux_prets(const DossierConversion& c)
{
    if (!conversion_morceau_pret(c, c.debut))
        return std::nullopt;
    std::uint64_t m = c.debut;
    while (m + 1 < c.total && conversion_morceau_pret(c, m + 1))
        ++m;
    return m;
}

namespace {

// The last of the segments from `debut` on (below `fin`) that a copy run left: the one it was
// writing when it stopped.
void effacer_dernier_morceau(const fs::path& dossier, std::uint64_t debut, std::uint64_t fin)
{
    std::optional<std::uint64_t> dernier;
    for (std::uint64_t k = debut; k < fin && morceau_existe(conversion_chemin_morceau(dossier, k)); ++k)
        dernier = k;
    if (!dernier)
        return;
    std::error_code ec;
    if (!fs::remove(conversion_chemin_morceau(dossier, *dernier), ec) && ec)
        journal_lecteur("médiathèque : morceau incomplet non effacé : " + ec.message());
}

} // namespace

void conversion_effacer_incomplet(DossierConversion& c)
{
    if (c.coupe)
        effacer_dernier_morceau(c.dossier, c.debut, c.total);
}


bool conversion_verifier_fin(DossierConversion& c)
{
    if (!c.processus)
        return false;
    auto r = c.processus->essayer_attendre();
    if (!r) {
        journal_lecteur("médiathèque : conversion illisible : " + r.error());
        c.processus.reset();
        return false;
    }
    if (!*r)
        return true;
    const int statut = **r;
    c.processus.reset();
    c.fini_ok = statut == 0;
    if (!c.fini_ok) {
        journal_lecteur("médiathèque : conversion interrompue (" + texte_statut_enfant(statut) + ")");
        conversion_effacer_incomplet(c);
    }
    return false;
}

void conversion_arreter(DossierConversion& c)
{
    if (!c.processus)
        return;
    Processus p = std::move(*c.processus);
    c.processus.reset();
    if (auto t = p.tuer(); !t)
        journal_lecteur("médiathèque : conversion non arrêtée : " + t.error());
    p.attendre();
    c.fini_ok = false;
    conversion_effacer_incomplet(c);
}

bool conversion_fichier_abime(const coquille::TraineeJournal& journal, bool fini_ok)
{
    return fini_ok || conversion_journal_abime(journal);
}

bool conversion_journal_abime(const coquille::TraineeJournal& journal)
{
    static constexpr std::string_view SIGNES[] = {
        "File ended prematurely",        "invalid as first byte of an EBML number", "indicated by an EBML number",
        "exceeds containing master element", "Unknown-sized element",              "Truncating packet",
        "Invalid data found",            "Output file is empty"};
    return std::ranges::any_of(journal, [](const std::string& ligne) {
        return std::ranges::any_of(SIGNES, [&](std::string_view s) { return ligne.find(s) != std::string::npos; });
    });
}

std::string conversion_journal_resume(const coquille::TraineeJournal& journal)
{
    std::string r;
    const std::size_t debut = journal.size() > 3 ? journal.size() - 3 : 0;
    for (std::size_t i = debut; i < journal.size(); ++i) {
        if (i > debut)
            r += " | ";
        r += journal[i];
    }
    return r;
}

void conversions_purger(TableFlux& table, Instant maintenant)
{
    std::erase_if(table, [&](const auto& e) { return maintenant - e.second->dernier_usage >= INACTIVITE_MAX; });
}

void conversions_vider(Conversions& contexte)
{
    auto g = flux_verrouiller(contexte);
    g->clear();
}

void conversion_oublier(Conversions& contexte, const std::string& cle)
{
    std::unique_ptr<DossierConversion> c;
    {
        auto g = flux_verrouiller(contexte);
        if (auto it = g->find(cle); it != g->end()) {
            c = std::move(it->second);
            g->erase(it);
        }
    }
    // Stopped and deleted outside the lock.
    c.reset();
}

void conversions_fenetre_fermee(Conversions& contexte, const std::string& id)
{
    const std::string prefixe = id + ".";
    auto g = flux_verrouiller(contexte);
    std::erase_if(*g, [&](const auto& e) { return e.first.starts_with(prefixe); });
}

namespace {

// Makes sure segment n is made (ffmpeg started or restarted as needed); with `attendre`, waits
// until it is whole and answers its file.
std::expected<fs::path, std::string> produire(Conversions& contexte, const std::string& cle,
                                              const SourceConversion& source, unsigned audio, const fs::path& ffmpeg,
                                              std::uint64_t n, bool attendre)
{
    const std::uint64_t total = nombre_morceaux(source.coupures, source.duree_s);
    if (n >= total)
        return echec_flux("morceau hors du film");
    if (!contexte.dossier)
        return echec_flux("dossier de données introuvable");
    // Copy mode encodes no picture: it never waits for the encoder probe, which goes on in the
    // background once this request has its segment (so does an encoding with the stand-in).
    std::optional<DemarrageCopie> copie;
    std::optional<std::string> encodeur;
    bool provisoire = false;
    if (source.coupures) {
        copie.emplace();
    } else if (auto connu = encodeur_h264_connu(ffmpeg)) {
        encodeur = *connu;
        if (!encodeur)
            return echec_flux("aucun encodeur H.264 sur ce PC");
    } else if (!encodeur_materiel_possible()) {
        // The probe's six test encodes at background priority take longer than a segment on a
        // busy PC, and without a hardware encoder's device its answer can only be the software
        // encoder: the run starts with it at once (a run keeps its encoder: segments of two
        // encoders in one stream would not share their parameter sets).
        encodeurs_preparer(ffmpeg);
        encodeur = std::string(ENCODEUR_PROVISOIRE);
        provisoire = true;
        copie.emplace();
    } else {
        encodeur = encodeur_h264(ffmpeg);
        if (!encodeur)
            return echec_flux("aucun encodeur H.264 sur ce PC");
    }

    // What the run must be for this source: a run made for another (the same key, the header's
    // guess a probe then corrected) is dropped with its segments.
    const auto commande_source = flux_args_ffmpeg(source, audio, "", 0, "/");
    const auto debut_requete = std::chrono::steady_clock::now();
    // The segments kept around n: 30 before, 120 after.
    const auto gardes = [n](std::uint64_t k) { return plus_de(n, k, GARDES_AVANT) || plus_de(k, n, GARDES_APRES); };
    bool lance = false; // this request started ffmpeg
    std::optional<GuetDossier> guet;
    fs::path dossier_attendu;
    pid_t ffmpeg_attendu = -1;
    bool attendre_sonde = false;
    while (true) {
        {
            auto g = flux_verrouiller(contexte);
            TableFlux& table = *g;
            const Instant maintenant = contexte.horloge();
            conversions_purger(table, maintenant);

            if (auto it = table.find(cle);
                it != table.end() && !it->second->source.empty() && it->second->source != commande_source) {
                if (lance)
                    return echec_flux("conversion arrêtée");
                table.erase(it);
            }
            if (!table.contains(cle)) {
                if (lance) // dropped while waited on (window closed, program quitting): not to be made again
                    return echec_flux("conversion arrêtée");
                while (!table.empty() && table.size() >= contexte.maximum) {
                    auto vieux = std::ranges::min_element(
                        table, {}, [](const auto& e) { return e.second->dernier_usage; });
                    table.erase(vieux);
                }
                const fs::path dossier = *contexte.dossier / coquille::jeton_hasard();
                if (auto r = plateforme::creer_dossiers_prives(dossier); !r)
                    return echec_flux("dossier de conversion : " + coquille::texte_erreur_systeme(r.error()));
                auto c = std::make_unique<DossierConversion>();
                c->dossier = dossier;
                c->dernier_usage = maintenant;
                c->debut = n;
                c->total = total;
                c->demande = n;
                c->coupe = source.coupures != nullptr;
                c->source = commande_source;
                table.emplace(cle, std::move(c));
            }
            auto it = table.find(cle);
            if (it == table.end())
                return echec_flux("session perdue");
            DossierConversion& c = *it->second;
            dossier_attendu = c.dossier;
            c.total = total;
            c.dernier_usage = maintenant;
            c.demande = n;
            const bool tourne = conversion_verifier_fin(c);
            const fs::path morceau = conversion_chemin_morceau(c.dossier, n);

            bool livrer = false;
            bool verifier_avance = true;
            if (conversion_morceau_pret(c, n)) {
                std::error_code ec;
                const auto taille = fs::file_size(morceau, ec);
                if (ec || taille >= PAQUET_TS) {
                    livrer = true;
                } else if (!tourne) {
                    // A tiny last segment is real (a source ending just past a cut), unless
                    // ffmpeg ran out of readable data: a cut file still claims its whole length.
                    if (total - n <= 2 && !conversion_journal_abime(journal_apres_fin(c))) {
                        livrer = true;
                        verifier_avance = false;
                    } else if (conversion_fichier_abime(journal_apres_fin(c), c.fini_ok)) {
                        return echec_flux(fmt::format("{} (morceau {} vide)", PHRASE_ABIME, n));
                    } else {
                        return echec_flux(fmt::format("ffmpeg n'a rien produit pour le morceau {} : {}", n,
                                                 conversion_journal_resume(journal_apres_fin(c))));
                    }
                }
            } else {
                bool relancer = !tourne || n < c.debut;
                if (!relancer) {
                    const auto prets = conversion_morceaux_prets(c);
                    relancer = prets ? plus_de(n, *prets, 4) : plus_de(n, c.debut, 2);
                }
                if (relancer && lance && c.debut == n && c.provisoire && provisoire) {
                    // The stand-in could not make it: the probe's answer, waited for outside the lock.
                    attendre_sonde = true;
                } else if (relancer) {
                    if (lance && c.debut == n) {
                        if (conversion_fichier_abime(journal_apres_fin(c), c.fini_ok))
                            return echec_flux(fmt::format("{} (morceau {})", PHRASE_ABIME, n));
                        return echec_flux(fmt::format("ffmpeg s'est arrêté avant le morceau {} : {}", n,
                                                 conversion_journal_resume(journal_apres_fin(c))));
                    }
                    // A run left behind writes below n: once killed it makes no segment from n
                    // on, so the new run starts at once and the old one is reaped (some 10 ms)
                    // while the new one starts. A run from further on is gone first.
                    std::optional<Processus> ancien;
                    const std::uint64_t ancien_debut = c.debut;
                    if (c.processus && n > c.debut) {
                        ancien = std::move(c.processus);
                        c.processus.reset();
                        if (auto t = ancien->tuer(); !t)
                            journal_lecteur("médiathèque : conversion non arrêtée : " + t.error());
                    } else {
                        conversion_arreter(c);
                    }
                    auto arguments = flux_args_ffmpeg(source, audio, encodeur.value_or(""), n, c.dossier);
                    c.debut = n;
                    c.fini_ok = false;
                    effacer_morceaux(c.dossier, [n](std::uint64_t k) { return k >= n; });
                    auto p = Processus::lancer(ffmpeg, arguments, Flux::nul, Flux::tuyau);
                    if (ancien) {
                        ancien->attendre();
                        if (c.coupe)
                            effacer_dernier_morceau(c.dossier, ancien_debut, n);
                    }
                    if (!p)
                        return echec_flux("ffmpeg : " + p.error());
                    // While ffmpeg starts, not once its segment is there.
                    effacer_morceaux(c.dossier, gardes);
                    auto journal = std::make_shared<JournalFfmpeg>();
                    const int erreurs = std::exchange(p->erreurs, -1);
                    coquille::lancer_fil_journal_ffmpeg(erreurs, journal);
                    c.journal = std::move(journal);
                    c.processus = std::move(*p);
                    c.provisoire = provisoire;
                    lance = true;
                }
            }

            ffmpeg_attendu = c.processus ? c.processus->pid() : -1;
            if (livrer) {
                if (verifier_avance && tourne) {
                    if (auto prets = conversion_morceaux_prets(c); prets && plus_de(*prets, n, AVANCE_MAX))
                        conversion_arreter(c);
                }
                if (!lance)
                    effacer_morceaux(c.dossier, gardes);
                return morceau;
            }
            if (!attendre && !attendre_sonde)
                return morceau;
        }
        if (attendre_sonde) {
            attendre_sonde = false;
            copie.reset(); // the probe is now what this request waits for
            encodeur = encodeur_h264(ffmpeg);
            if (!encodeur)
                return echec_flux("aucun encodeur H.264 sur ce PC");
            // The same encoder as the stand-in: its failure is told as it is.
            if (*encodeur != ENCODEUR_PROVISOIRE)
                lance = false;
            provisoire = false;
            continue;
        }
        const auto attendu = std::chrono::steady_clock::now() - debut_requete;
        if (attendu > contexte.attente_max)
            return echec_flux("morceau pas encore prêt");
        if (!guet || guet->dossier() != dossier_attendu) {
            // Watched from now on, then looked at once more: a segment made in between is seen.
            guet.emplace(dossier_attendu);
            guet->suivre(ffmpeg_attendu);
            continue;
        }
        // The run now at work, whose end makes no file.
        if (guet->suivi() != ffmpeg_attendu)
            guet->suivre(ffmpeg_attendu);
        guet->attendre(PAS_ATTENTE);
    }
}

} // namespace

std::expected<fs::path, std::string> flux_produire_morceau(Conversions& contexte, const std::string& cle,
                                                           const SourceConversion& source, unsigned audio,
                                                           const fs::path& ffmpeg, std::uint64_t n)
{
    return produire(contexte, cle, source, audio, ffmpeg, n, true);
}

std::expected<bool, std::string> flux_commencer_morceau(Conversions& contexte, const std::string& cle,
                                                        const SourceConversion& source, unsigned audio,
                                                        const fs::path& ffmpeg, std::uint64_t n)
{
    if (flux_verrouiller(contexte)->contains(cle))
        return false;
    auto r = produire(contexte, cle, source, audio, ffmpeg, n, false);
    if (!r)
        return std::unexpected(r.error());
    return true;
}

FabriqueConversions fabrique_conversions_lecteur()
{
    FabriqueConversions f;
    f.faire = [](const std::optional<fs::path>& dossier) { return flux_effacer_anciens(dossier, CONVERSIONS_LECTEUR); };
    f.verrouiller = [](Conversions& c, const std::function<void(coquille::TableConversions&)>& passe) {
        auto g = flux_verrouiller(c);
        TableDuLecteur table(*g, c);
        passe(table);
    };
    return f;
}

} // namespace zizuze::lecteur
