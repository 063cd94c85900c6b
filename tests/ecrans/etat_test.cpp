// The server's state without a network: settings file, certificate, gate, identifiers.
#include "coquille/texte.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/serveur/depot.hpp"
#include "ecrans/serveur/liste.hpp"
#include "ecrans/serveur/partage_ouvert.hpp"
#include "ecrans/garde.hpp"
#include "ecrans/reglages.hpp"
#include "ecrans/table_identifiants.hpp"
#include "support/environnement.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

#include <fcntl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;
using namespace zizuze::ecrans;
using nlohmann::json;
using zizuze::test::EnvironnementIsole;

namespace {

ReglagesEcrans lire(const json& v)
{
    return reglages_depuis_json(&v);
}

std::vector<std::string> noms(const ReglagesEcrans& r)
{
    std::vector<std::string> n;
    for (const auto& d : r.dossiers)
        n.push_back(d.nom);
    return n;
}

} // namespace

TEST(Reglages, DossiersLusParLesRegles)
{
    json neuf = json::array();
    for (int i = 0; i < 9; ++i)
        neuf.push_back({{"chemin", "/d/" + std::to_string(i)}, {"nom", "n" + std::to_string(i)}});
    EXPECT_EQ(lire({{"dossiers", neuf}}).dossiers.size(), 8u);

    auto r = lire({{"dossiers",
                    {{{"chemin", "/x/y"}, {"nom", "Films"}},
                     {{"chemin", "/x//y/"}, {"nom", "autre"}},
                     {{"chemin", "/a"}, {"nom", "films"}},
                     {{"chemin", "/b"}, {"nom", "FILMS"}, {"recoit", true}},
                     {{"chemin", "/c"}, {"nom", ""}, {"recoit", true}},
                     {{"chemin", "/photos/Vacances"}},
                     {{"chemin", "/e"}, {"nom", "  ../a/b.  "}},
                     {{"chemin", "/f"}, {"nom", "..."}},
                     {{"chemin", ""}, {"nom", "vide"}},
                     "pas un objet"}}});
    EXPECT_EQ(noms(r), (std::vector<std::string>{"Films", "films (2)", "FILMS (3)", "Dossier", "Vacances", "a b",
                                                 "Dossier (2)"}));
    ASSERT_EQ(r.dossiers.size(), 7u);
    EXPECT_TRUE(r.dossiers[2].recoit);
    EXPECT_FALSE(r.dossiers[3].recoit); // only the first keeps it

    r = lire({{"dossiers", {{{"chemin", "/a"}}, {{"chemin", "/b"}}}}});
    EXPECT_TRUE(r.dossiers[0].recoit);
    r = lire({{"chemin", "/home/moi/Vidéos"}});
    ASSERT_EQ(r.dossiers.size(), 1u);
    EXPECT_EQ(r.dossiers[0].nom, "Vidéos");
    EXPECT_TRUE(r.dossiers[0].recoit);
    EXPECT_TRUE(r.dossiers[0].herite);
}

TEST(Reglages, ValeursParDefautSurMauvaisType)
{
    EXPECT_EQ(lire({{"port", 47809}}).port, 47809);
    for (const json& p : {json(47810), json(-1), json("47801"), json(47801.5)})
        EXPECT_EQ(lire({{"port", p}}).port, 47800) << p;
    auto r = lire({{"musiqueEveil", 0}, {"actif", "oui"}});
    EXPECT_TRUE(r.depot);
    EXPECT_TRUE(r.musiqueEveil);
    EXPECT_FALSE(r.actif);
    EXPECT_EQ(lire({{"installation", "abcdefg"}}).installation, "");
    EXPECT_EQ(lire({{"installation", "abcd.efgh"}}).installation, "");
    EXPECT_EQ(lire({{"installation", "abcd-efgh"}}).installation, "abcd-efgh");
    const std::string trente_trois = zizuze::coquille::base64url_sans_bourrage(std::string(33, 'k'));
    EXPECT_EQ(lire({{"cleMusique", trente_trois}}).cleMusique, "");
    EXPECT_EQ(cle_stockee(zizuze::coquille::base64url_sans_bourrage(std::string(32, 'k'))).has_value(), true);
}

TEST(Reglages, EnregistrementOrdreDroitsEtRelecture)
{
    EnvironnementIsole env;
    DonneesEcrans d;
    charger_reglages_ecrans(d);
    d.reglages.actif = true;
    d.reglages.dossiers = {{"A", "/a", false, false}, {"B", "/b", true, false}};
    ASSERT_TRUE(completer_cles_ecrans(d));
    EXPECT_EQ(d.reglages.jetonLecture.size(), 43u);
    EXPECT_EQ(d.reglages.installation.size(), 22u);
    ASSERT_TRUE(enregistrer_reglages_ecrans(d));
    const auto chemin = *chemin_reglages_ecrans();
    EXPECT_EQ(chemin, env.donnees() / "com.brenza.desktop" / "ecrans.json");
    const auto texte = zizuze::test::lire_fichier(chemin);
    EXPECT_TRUE(texte.starts_with("{\"actif\":true,\"chemin\":\"/b\",")) << texte;
    EXPECT_TRUE(texte.ends_with(",\"port\":47800}"));
    struct stat st {};
    ASSERT_EQ(::stat(chemin.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    DonneesEcrans relu;
    charger_reglages_ecrans(relu);
    EXPECT_EQ(relu.reglages, d.reglages);
}

TEST(Reglages, FichierIlliscibleMisDeCoteJamaisEcrase)
{
    EnvironnementIsole env;
    const auto dossier = env.donnees() / "com.brenza.desktop";
    fs::create_directories(dossier);
    zizuze::test::ecrire_fichier(dossier / "ecrans.json", "{\"actif\":true,\"jetonDepot\":\"secret\"");
    DonneesEcrans d;
    charger_reglages_ecrans(d);
    EXPECT_EQ(d.reglages, ReglagesEcrans{});
    ASSERT_TRUE(enregistrer_reglages_ecrans(d));
    bool garde = false;
    for (const auto& e : fs::directory_iterator(dossier))
        if (e.path().filename().string().starts_with("ecrans.json.illisible-"))
            garde = zizuze::test::lire_fichier(e.path()).find("secret") != std::string::npos;
    EXPECT_TRUE(garde);
}

TEST(Certificat, NeufReutiliseRenouveleEtFichier)
{
    EnvironnementIsole env;
    const std::int64_t t = 1'800'000'000;
    auto c = nouveau_certificat(t).value();
    EXPECT_EQ(c.expire, t + 34'300'800);
    EXPECT_EQ(c.cle.size(), 138u);
    EXPECT_TRUE(config_tls_ecrans(c));
    EXPECT_FALSE(config_tls_ecrans(CertificatEcrans{c.cle, {1, 2, 3}, 0}));

    DonneesEcrans d;
    d.certificat = c;
    d.certificat->expire = t + 31 * 86400;
    ASSERT_TRUE(certificat_ecrans(d, false, t));
    EXPECT_EQ(d.certificat->certificat, c.certificat); // 31 days left: reused
    d.certificat->expire = t + 29 * 86400;
    ASSERT_TRUE(certificat_ecrans(d, false, t));
    EXPECT_NE(d.certificat->certificat, c.certificat);
    EXPECT_EQ(d.certificat->expire, t + 34'300'800);
    // A damaged expiry so far back that its distance to now overflows: renewed as well.
    const auto avant_abime = d.certificat->certificat;
    d.certificat->expire = std::numeric_limits<std::int64_t>::min() + 1;
    ASSERT_TRUE(certificat_ecrans(d, false, t));
    EXPECT_NE(d.certificat->certificat, avant_abime);
    EXPECT_EQ(d.certificat->expire, t + 34'300'800);
    const auto avant = empreinte_certificat(d.certificat->certificat);
    EXPECT_EQ(avant.size(), 64u);
    ASSERT_TRUE(certificat_ecrans(d, true, t));
    EXPECT_NE(empreinte_certificat(d.certificat->certificat), avant);

    const auto fichier = *chemin_reglages_ecrans();
    const auto cert = fichier.parent_path() / "ecrans-certificat.json";
    struct stat st {};
    ASSERT_EQ(::stat(cert.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    DonneesEcrans relu;
    charger_certificat(fichier, relu);
    ASSERT_TRUE(relu.certificat);
    EXPECT_EQ(relu.certificat->certificat, d.certificat->certificat);

    auto v = json::parse(zizuze::test::lire_fichier(cert));
    const auto ecrire_lire = [&](const json& valeur) {
        zizuze::test::ecrire_fichier(cert, valeur.dump());
        DonneesEcrans x;
        charger_certificat(fichier, x);
        return x.certificat.has_value();
    };
    auto impair = v;
    impair["cle"] = v["cle"].get<std::string>() + "0";
    EXPECT_FALSE(ecrire_lire(impair));
    auto fraction = v;
    fraction["expire"] = 1.5e9;
    EXPECT_FALSE(ecrire_lire(fraction));
    auto entier = v;
    entier["expire"] = 1500000000;
    EXPECT_TRUE(ecrire_lire(entier));
}

TEST(Garde, DixRefusEnTroisCentsSecondesBloquent)
{
    TableGarde garde;
    const auto a = *AdressePair::depuis_texte("192.168.1.20");
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    using std::chrono::seconds;
    for (int i = 0; i < 9; ++i)
        noter_refus_a(garde, a, t0 + seconds(i * 33)); // the ninth at 264 s
    EXPECT_FALSE(adresse_bloquee(*garde.verrouiller(), a, t0 + seconds(299)));
    noter_refus_a(garde, a, t0 + seconds(299));
    EXPECT_TRUE(adresse_bloquee(*garde.verrouiller(), a, t0 + seconds(300)));
    EXPECT_TRUE(adresse_bloquee(*garde.verrouiller(), a, t0 + seconds(598)));
    EXPECT_FALSE(adresse_bloquee(*garde.verrouiller(), a, t0 + seconds(599)));
    EXPECT_FALSE(adresse_bloquee(*garde.verrouiller(), *AdressePair::depuis_texte("10.0.0.1"), t0));

    // A refusal 300 s after the first of a series starts a new series of 1.
    TableGarde g2;
    for (int i = 0; i < 9; ++i)
        noter_refus_a(g2, a, t0);
    noter_refus_a(g2, a, t0 + seconds(300));
    EXPECT_EQ(g2.verrouiller()->at(a).refus, 1u);
    EXPECT_FALSE(adresse_bloquee(*g2.verrouiller(), a, t0 + seconds(301)));

    // At most 1024 addresses; old unblocked series are pruned for a newcomer.
    TableGarde g3;
    for (int i = 0; i < 1024; ++i)
        noter_refus_a(g3, *AdressePair::depuis_texte("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256)), t0);
    noter_refus_a(g3, a, t0 + seconds(10));
    EXPECT_FALSE(g3.verrouiller()->contains(a));
    noter_refus_a(g3, a, t0 + seconds(300));
    EXPECT_EQ(g3.verrouiller()->size(), 1u);
}

TEST(Garde, PlacesDeConnexion)
{
    auto c = std::make_shared<ContexteServeur>();
    const auto a = *AdressePair::depuis_texte("192.168.1.2");
    std::vector<PlaceConnexion> places;
    for (int i = 0; i < 12; ++i)
        places.push_back(std::move(*ecrans_compter_echec(c, a)));
    EXPECT_FALSE(ecrans_compter_echec(c, a));
    places.pop_back();
    places.push_back(std::move(*ecrans_compter_echec(c, a)));
    for (int i = 0; i < 20; ++i)
        places.push_back(std::move(*ecrans_compter_echec(c, *AdressePair::depuis_texte("10.0.0." + std::to_string(i % 5)))));
    EXPECT_EQ(c->connexions.total.load(), 32u);
    EXPECT_FALSE(ecrans_compter_echec(c, *AdressePair::depuis_texte("10.9.9.9")));
    EXPECT_EQ(c->connexions.total.load(), 32u);
    places.clear();
    EXPECT_EQ(c->connexions.total.load(), 0u);
    EXPECT_TRUE(c->connexions.par_adresse.verrouiller()->empty());
}

namespace {

std::array<std::uint8_t, 32> CLE = [] {
    std::array<std::uint8_t, 32> c{};
    c.fill(3);
    return c;
}();

std::string signer(const json& charge, const std::array<std::uint8_t, 32>& cle = CLE)
{
    const auto p = zizuze::coquille::base64url_sans_bourrage(charge.dump());
    return "pb1." + p + "." +
           zizuze::coquille::base64url_sans_bourrage(zizuze::coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(p)}));
}

} // namespace

// Silent connections on real sockets: a cut one is shut down, so its other end reads the end.
class Silencieuses {
public:
    ~Silencieuses()
    {
        for (auto [a, b] : paires_)
            ::close(a), ::close(b);
    }
    int nouvelle()
    {
        int p[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);
        paires_.emplace_back(p[0], p[1]);
        return p[0];
    }
    bool coupee(std::size_t i) const
    {
        char c;
        return ::recv(paires_[i].second, &c, 1, MSG_DONTWAIT) == 0;
    }

private:
    std::vector<std::pair<int, int>> paires_;
};

// A flood of silent senders from many addresses never takes the place of a phone that
// showed its token, nor the slots kept for it.
TEST(Garde, PlacesGardeesAuxTelephonesConnus)
{
    auto c = std::make_shared<ContexteServeur>();
    const auto telephone = *AdressePair::depuis_texte("192.168.1.30");
    const auto autre_telephone = *AdressePair::depuis_texte("192.168.1.31");
    noter_preuve(c->connexions, telephone, c->horloge());
    noter_preuve(c->connexions, autre_telephone, c->horloge());
    testing::internal::CaptureStderr();
    Silencieuses s;
    std::vector<PlaceConnexion> places;
    std::vector<std::size_t> inconnues; // index in `s` of each unknown connection let in
    std::size_t refusees = 0, paires = 0;
    const auto nouvelle = [&] {
        ++paires;
        return s.nouvelle();
    };
    const auto inconnue = [&](int n) {
        const auto a = *AdressePair::depuis_texte("10.1.0." + std::to_string(n % 50));
        auto p = ecrans_compter_echec(c, a, nouvelle());
        if (!p) {
            ++refusees;
            return;
        }
        inconnues.push_back(paires - 1);
        places.push_back(std::move(*p));
    };
    const auto coupees = [&] {
        std::size_t n = 0;
        for (auto i : inconnues)
            n += s.coupee(i);
        return n;
    };
    for (int i = 0; i < 24; ++i)
        inconnue(i);
    EXPECT_EQ(c->connexions.total.load(), 24u);
    // Past 24, unknown senders make room among themselves (the first ones cut are the oldest);
    // once their addresses keep being cut they only cut each other, or wait outside.
    for (int i = 24; i < 200; ++i)
        inconnue(i);
    EXPECT_EQ(c->connexions.total.load(), 24u);
    EXPECT_EQ(inconnues.size() - coupees(), 24u);
    EXPECT_EQ(inconnues.size() + refusees, 200u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(s.coupee(inconnues[i])) << i;
    // The phone gets the kept slots, and keeps them through the next flood.
    const auto premier_telephone = paires;
    for (int i = 0; i < 8; ++i)
        places.push_back(std::move(*ecrans_compter_echec(c, telephone, nouvelle())));
    EXPECT_EQ(c->connexions.total.load(), 32u);
    for (int i = 200; i < 300; ++i)
        inconnue(i);
    EXPECT_EQ(c->connexions.total.load(), 32u);
    for (std::size_t i = premier_telephone; i < premier_telephone + 8; ++i)
        EXPECT_FALSE(s.coupee(i)) << i;
    // With every slot taken, another known phone cuts an unknown head, never a phone's...
    const auto avant = coupees();
    places.push_back(std::move(*ecrans_compter_echec(c, autre_telephone, nouvelle())));
    EXPECT_EQ(coupees(), avant + 1);
    for (std::size_t i = premier_telephone; i < premier_telephone + 8; ++i)
        EXPECT_FALSE(s.coupee(i)) << i;
    EXPECT_EQ(c->connexions.total.load(), 32u);
    const auto journal = testing::internal::GetCapturedStderr();
    // ...and a flood of cuts writes one line, the rest waiting for the minute's summary.
    EXPECT_EQ(journal, "écrans : 10.1.0.0 trop lent pour envoyer sa requête, connexion fermée pour faire place\n");
    places.clear();
    EXPECT_EQ(c->connexions.total.load(), 0u);
    EXPECT_TRUE(c->connexions.par_adresse.verrouiller()->empty());
}

// Kept-alive connections at rest make room in the order they went quiet: one that answered
// a request since then waits as the newest, again at each request, and one whose head is
// being read is never cut.
TEST(Garde, ConnexionsAuReposCedentDansLOrdreDuRepos)
{
    auto c = std::make_shared<ContexteServeur>();
    Silencieuses s;
    std::vector<PlaceConnexion> places;
    std::vector<int> fds;
    const auto adresse = [](int i) { return *AdressePair::depuis_texte("192.168.2." + std::to_string(i)); };
    for (int i = 0; i < 40; ++i)
        noter_preuve(c->connexions, adresse(i), c->horloge());
    for (std::uint32_t i = 0; i < CONNEXIONS_MAX; ++i) {
        fds.push_back(s.nouvelle());
        places.push_back(std::move(*ecrans_compter_echec(c, adresse(static_cast<int>(i)), fds.back())));
        places.back().tete_recue();
        places.back().attendre_requete(fds.back());
    }
    const auto requete = [&](std::size_t i) {
        places[i].tete_recue();
        places[i].attendre_requete(fds[i]);
    };
    // Each newcomer, its head at once in, cuts one connection at rest: the one returned.
    std::vector<bool> vues(CONNEXIONS_MAX, false);
    const auto couper_une = [&](int n) {
        fds.push_back(s.nouvelle());
        places.push_back(std::move(*ecrans_compter_echec(c, adresse(32 + n % 8), fds.back())));
        places.back().tete_recue();
        std::vector<std::size_t> nouvelles;
        for (std::size_t i = 0; i < CONNEXIONS_MAX; ++i)
            if (!vues[i] && s.coupee(i)) {
                vues[i] = true;
                nouvelles.push_back(i);
            }
        return nouvelles;
    };
    // 0 then 1 answer a request each, 0 another one after 1; 2's next head is being read.
    requete(0);
    requete(1);
    requete(0);
    places[2].tete_recue();
    EXPECT_EQ(c->connexions.en_attente.verrouiller()->size(), CONNEXIONS_MAX - 1);
    for (std::size_t attendue = 3; attendue <= 5; ++attendue)
        EXPECT_EQ(couper_une(0), std::vector<std::size_t>{attendue});
    // 2 rests again, after every other one: the order goes on from 6 up, then 1, 0 and 2.
    places[2].attendre_requete(fds[2]);
    std::vector<std::size_t> ordre, voulu;
    for (std::size_t i = 6; i < CONNEXIONS_MAX; ++i)
        voulu.push_back(i);
    voulu.insert(voulu.end(), {1, 0, 2});
    for (std::size_t n = 0; n < voulu.size(); ++n) {
        const auto coupees = couper_une(static_cast<int>(n));
        ASSERT_EQ(coupees.size(), 1u) << n;
        ordre.push_back(coupees.front());
    }
    EXPECT_EQ(ordre, voulu);
    EXPECT_TRUE(c->connexions.en_attente.verrouiller()->empty());
    places.clear();
    EXPECT_EQ(c->connexions.total.load(), 0u);
    EXPECT_TRUE(c->connexions.par_adresse.verrouiller()->empty());
}

// A phone new to the server, slow to send its head, keeps its slot among flooding
// addresses: it takes a flood's slot, and the flood's newcomers cut only the flood.
TEST(Garde, UnNouveauVenuLentGardeSaPlaceFaceAuFlot)
{
    auto c = std::make_shared<ContexteServeur>();
    testing::internal::CaptureStderr();
    Silencieuses s;
    std::vector<PlaceConnexion> places;
    std::size_t paires = 0;
    const auto flot = [&](int n) {
        ++paires;
        auto p = ecrans_compter_echec(c, *AdressePair::depuis_texte("192.168.1." + std::to_string(100 + n % 50)),
                                      s.nouvelle());
        if (p)
            places.push_back(std::move(*p));
    };
    for (int i = 0; i < 400; ++i)
        flot(i);
    ASSERT_EQ(c->connexions.total.load(), 24u);
    // Same /24 as the flood, as on a home network.
    const std::size_t telephone = paires++;
    const std::size_t sa_place = places.size();
    auto p = ecrans_compter_echec(c, *AdressePair::depuis_texte("192.168.1.30"), s.nouvelle());
    ASSERT_TRUE(p) << "a new address finds a slot during the flood";
    places.push_back(std::move(*p));
    EXPECT_EQ(c->connexions.total.load(), 24u);
    for (int i = 400; i < 1000; ++i)
        flot(i);
    EXPECT_FALSE(s.coupee(telephone));
    EXPECT_EQ(c->connexions.total.load(), 24u);
    // Its head comes: the slot is its own until it closes.
    places[sa_place].tete_recue();
    (void)testing::internal::GetCapturedStderr();
    places.clear();
    EXPECT_EQ(c->connexions.total.load(), 0u);
}

// The lines a flood repeats: what gets written, event by event, at times from the first.
TEST(Journal, UneLigneParMinuteAuPlus)
{
    using namespace std::chrono;
    struct Cas {
        const char* nom;
        std::vector<std::pair<int, GenreLigne>> evenements; // seconds, kind
        int vider_a;                                        // seconds, -1: at stop
        std::vector<std::string> attendu;
    };
    const auto lent = GenreLigne::tete_lente;
    const auto tls = GenreLigne::fin_tls;
    const auto clair = GenreLigne::en_clair;
    const auto poignee = GenreLigne::tls_impossible;
    const auto perdue = GenreLigne::reponse_perdue;
    const auto refusee = GenreLigne::refusee;
    const auto lettre = [&](GenreLigne g) {
        return g == lent ? "L" : g == tls ? "T" : g == clair ? "C" : g == poignee ? "P" : g == perdue ? "R" : "X";
    };
    const std::vector<Cas> cas{
        {"une tête lente : écrite aussitôt", {{0, lent}}, 61, {"L0"}},
        {"mille têtes lentes en une minute : une ligne puis le résumé",
         {{0, lent}, {1, lent}, {2, lent}, {59, lent}},
         61,
         {"L0", "écrans : 3 autre(s) connexion(s) fermée(s) en 1 min pour une requête trop lente (dernière : L59)"}},
        {"le résumé attend la fin de la minute", {{0, lent}, {1, lent}}, 30, {"L0"}},
        {"flot continu : une ligne par minute", {{0, lent}, {30, lent}, {61, lent}, {90, lent}, {121, lent}},
         125,
         {"L0", "écrans : 1 autre(s) connexion(s) fermée(s) en 1 min pour une requête trop lente (dernière : L30)",
          "écrans : 2 autre(s) connexion(s) fermée(s) en 1 min pour une requête trop lente (dernière : L90)"}},
        {"après une minute calme, de nouveau aussitôt", {{0, lent}, {200, lent}}, 201, {"L0", "L200"}},
        {"fins TLS : jamais une par une", {{0, tls}, {5, tls}}, 30, {}},
        {"fins TLS : comptées à la minute",
         {{0, tls}, {5, tls}},
         60,
         {"écrans : 2 connexion(s) finie(s) sans fermeture TLS propre en 1 min (dernière : T5)"}},
        {"à l'arrêt, ce qui reste est dit", {{0, tls}}, -1,
         {"écrans : 1 connexion(s) finie(s) sans fermeture TLS propre en 1 min (dernière : T0)"}},
        {"en clair, TLS impossible, réponses perdues : la première aussitôt, puis comptées chacune à part",
         {{0, clair}, {1, clair}, {2, poignee}, {3, perdue}, {4, poignee}, {5, perdue}, {6, perdue}, {7, clair}},
         70,
         {"C0", "P2", "R3", "écrans : 2 autre(s) connexion(s) en clair (426) en 1 min (dernière : C7)",
          "écrans : 1 autre(s) connexion(s) sans TLS possible en 1 min (dernière : P4)",
          "écrans : 2 autre(s) réponse(s) non envoyée(s) en 1 min (dernière : R6)"}},
        {"connexions refusées : la première aussitôt, puis comptées", {{0, refusee}, {1, refusee}, {2, refusee}}, 61,
         {"X0", "écrans : 2 autre(s) connexion(s) refusée(s) en 1 min (dernière : X2)"}},
    };
    const auto t0 = steady_clock::time_point{} + hours(5);
    for (const auto& k : cas) {
        std::vector<std::string> ecrit;
        JournalResume j([&](const std::string& l) { ecrit.push_back(l); });
        for (auto [t, genre] : k.evenements)
            j.noter(genre, lettre(genre) + std::to_string(t), t0 + seconds(t));
        if (k.vider_a < 0)
            j.vider(t0 + seconds(k.evenements.back().first), true);
        else
            j.vider(t0 + seconds(k.vider_a));
        EXPECT_EQ(ecrit, k.attendu) << k.nom;
    }
}

TEST(Billets, VerificationDesProfils)
{
    const std::int64_t t = 1'700'000'000;
    const auto base = [&](json extra) {
        json v{{"v", 1}, {"i", t - 10}, {"x", t + 100}, {"e", false}};
        for (auto& [k, val] : extra.items())
            v[k] = val;
        return v;
    };
    EXPECT_EQ(verifier_billet(CLE, signer(base({})), t), Profil(Adulte{}));
    EXPECT_EQ(verifier_billet(CLE, signer(base({{"p", "invite"}})), t), Profil(Invite{}));
    EXPECT_EQ(verifier_billet(CLE, signer(base({{"p", 3}})), t), Profil(Adulte{}));
    const json refus[] = {base({{"v", 2}}), base({{"v", 1.0}}), base({{"v", "1"}}), base({{"x", t}}),
                          base({{"i", t + 301}, {"x", t + 1000}}), base({{"i", t - 46801}}), base({{"i", 1.5}}),
                          base({{"e", 1}}), base({{"e", true}, {"a", 14}}),
                          base({{"i", INT64_MIN}}), base({{"x", INT64_MAX}, {"i", INT64_MIN}})};
    for (const auto& v : refus)
        EXPECT_EQ(verifier_billet(CLE, signer(v), t), std::nullopt) << v;
    EXPECT_TRUE(verifier_billet(CLE, signer(base({{"i", t + 300}, {"x", t + 1000}})), t));
    EXPECT_TRUE(verifier_billet(CLE, signer(base({{"i", t - 46700}, {"x", t + 100}})), t));
    auto bon = signer(base({}));
    EXPECT_FALSE(verifier_billet(CLE, bon.substr(0, bon.size() - 2), t));
    auto autre = CLE;
    autre[0] = 9;
    EXPECT_FALSE(verifier_billet(autre, bon, t));
    EXPECT_FALSE(verifier_billet(CLE, "pb1.sanspoint", t));

    json m = json::array();
    for (int i = 0; i < 200; ++i) // a ticket holds at most 12288 bytes
        m.push_back(std::string(32, 'A'));
    m[0] = std::string(31, 'a');
    m[1] = std::string(33, 'a');
    m[2] = std::string(31, 'a') + "g";
    auto enfant = verifier_billet(CLE, signer(base({{"e", true}, {"a", 12}, {"m", m}})), t);
    ASSERT_TRUE(enfant);
    EXPECT_EQ(std::get<Enfant>(*enfant).age, 12);
    EXPECT_EQ(std::get<Enfant>(*enfant).ids.size(), 197u);
    EXPECT_FALSE(verifier_billet(CLE, signer(base({{"e", true}, {"a", 12}, {"m", json::array({std::string(12000, 'a')})}})), t));
}

TEST(Billets, ProfilDeRequeteEtClePrecedente)
{
    ContexteServeur c;
    c.cle_billets = std::make_shared<DetenteurCleBillets>();
    c.cle_billets_precedente = std::make_shared<DetenteurCleBillets>();
    std::int64_t maintenant = 1'700'000'000;
    c.horloge_murale = [&] { return maintenant; };
    auto ancienne = CLE;
    ancienne[5] = 1;
    const auto billet = signer(json{{"v", 1}, {"i", maintenant}, {"x", maintenant + 3600}, {"e", false}}, ancienne);
    const auto requete = lire_requete("GET / HTTP/1.1\r\nX-Zizuze-Profil: " + billet).value();
    EXPECT_EQ(profil_de_requete(false, requete, c), Profil(Enfant{})); // no key at all
    c.cle_billets->ecrire(CleBillets{CLE, 0});
    c.cle_billets_precedente->ecrire(CleBillets{ancienne, maintenant + 60});
    EXPECT_EQ(profil_de_requete(false, requete, c), Profil(Adulte{}));
    maintenant += 60;
    EXPECT_EQ(profil_de_requete(false, requete, c), Profil(Enfant{}));
    EXPECT_EQ(profil_de_requete(true, requete, c), Profil(Adulte{}));
}

namespace {

// A connection's stream that carries nothing: only its memory matters here.
class ConnexionMuette : public Flux {
public:
    std::expected<std::size_t, ErreurFlux> lire(char*, std::size_t) override { return std::size_t{0}; }
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view) override { return {}; }
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds) override { return {}; }
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point>) override {}
};

} // namespace

// One connection's successive requests: a ticket it proved is taken again only while the
// same text, a key still accepted and its time window say so.
TEST(Billets, BilletRetenuParLaConnexion)
{
    const std::int64_t t0 = 1'700'000'000;
    auto cle2 = CLE;
    cle2[3] = 42;
    const auto adulte = signer(json{{"v", 1}, {"i", t0}, {"x", t0 + 100}, {"e", false}});
    const auto enfant = signer(json{{"v", 1}, {"i", t0}, {"x", t0 + 100}, {"e", true}, {"a", 12}});
    const auto faux = signer(json{{"v", 1}, {"i", t0}, {"x", t0 + 100}, {"e", false}}, cle2);
    struct Etape {
        std::string billet;
        std::int64_t decalage = 0; // clock, from t0
        Profil attendu = Adulte{};
        std::optional<CleBillets> cle = CleBillets{CLE, 0};
        std::optional<CleBillets> precedente = std::nullopt;
    };
    struct Cas {
        std::string nom;
        std::vector<Etape> etapes;
    };
    const Profil enfant12 = Enfant{12, {}};
    const CleBillets nouvelle{cle2, 0};
    const std::vector<Cas> cas{
        {"expiré à la requête suivante", {{adulte, 0}, {adulte, 99}, {adulte, 100, Enfant{}}}},
        {"horloge revenue avant l'émission", {{adulte, 0}, {adulte, -301, Enfant{}}}},
        {"billet changé pour un faux", {{adulte, 0}, {faux, 0, Enfant{}}}},
        {"billet changé pour un enfant", {{adulte, 0}, {enfant, 0, enfant12}}},
        {"billet abîmé", {{adulte, 0}, {adulte.substr(0, adulte.size() - 1), 0, Enfant{}}}},
        {"clé tournée : précédente dans sa fenêtre puis échue",
         {{adulte, 0},
          {adulte, 10, Adulte{}, nouvelle, CleBillets{CLE, t0 + 20}},
          {adulte, 20, Enfant{}, nouvelle, CleBillets{CLE, t0 + 20}}}},
        {"clé remplacée sans précédente", {{adulte, 0}, {adulte, 1, Enfant{}, nouvelle}}},
        {"clé retirée", {{adulte, 0}, {adulte, 1, Enfant{}, std::nullopt}}},
        {"prouvé par la précédente, qui échoit",
         {{adulte, 0, Adulte{}, nouvelle, CleBillets{CLE, t0 + 50}},
          {adulte, 49, Adulte{}, nouvelle, CleBillets{CLE, t0 + 50}},
          {adulte, 50, Enfant{}, nouvelle, CleBillets{CLE, t0 + 50}}}},
    };
    for (const auto& k : cas) {
        ContexteServeur c;
        c.cle_billets = std::make_shared<DetenteurCleBillets>();
        c.cle_billets_precedente = std::make_shared<DetenteurCleBillets>();
        std::int64_t maintenant = t0;
        c.horloge_murale = [&] { return maintenant; };
        ConnexionMuette connexion;
        for (std::size_t i = 0; i < k.etapes.size(); ++i) {
            const auto& e = k.etapes[i];
            c.cle_billets->ecrire(e.cle);
            c.cle_billets_precedente->ecrire(e.precedente);
            maintenant = t0 + e.decalage;
            const auto requete = lire_requete("GET / HTTP/1.1\r\nX-Zizuze-Profil: " + e.billet).value();
            EXPECT_EQ(profil_de_requete(false, requete, c, &connexion), e.attendu) << k.nom << ", requête " << i + 1;
            // The same answer as a connection that remembers nothing.
            EXPECT_EQ(profil_de_requete(false, requete, c), e.attendu) << k.nom << ", requête " << i + 1;
        }
    }
}

TEST(Jetons, PorteurExactEtRogne)
{
    const auto niveau = [](std::string valeur) {
        return niveau_acces(lire_requete("GET / HTTP/1.1\r\nAuthorization: " + valeur).value(), "lecture", "depot");
    };
    EXPECT_EQ(niveau("Bearer  lecture"), NiveauAcces::Lecture);
    EXPECT_EQ(niveau("Bearer depot"), NiveauAcces::Depot);
    EXPECT_EQ(niveau("bearer depot"), std::nullopt);
    EXPECT_EQ(niveau("Bearer depo"), std::nullopt);
    EXPECT_EQ(niveau("Bearer "), std::nullopt);
    EXPECT_EQ(niveau_acces(lire_requete("GET / HTTP/1.1\r\nAuthorization: Bearer x").value(), "", ""), std::nullopt);
}

TEST(Identifiants, StablesEtInconnus)
{
    TableIdentifiants t;
    const auto id = t.identifiant_de("Films/a.mkv");
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(t.identifiant_de("Films/a.mkv"), id);
    EXPECT_EQ(t.chemin_de_identifiant(id), "Films/a.mkv");
    EXPECT_EQ(t.chemin_de_identifiant(std::string(32, '0')), std::nullopt);
    EXPECT_EQ(TableIdentifiants{}.chemin_de_identifiant(id), std::nullopt);
}

TEST(Demarrage, EnvoisInterrompusEtDossierDuTelephone)
{
    zizuze::test::DossierTemporaire d;
    const auto vieillir = [](const fs::path& p, int secondes) {
        timeval tv[2];
        gettimeofday(&tv[0], nullptr);
        tv[0].tv_sec -= secondes;
        tv[1] = tv[0];
        utimes(p.c_str(), tv);
    };
    for (auto nom : {".zizuze-depot-1.part", ".zizuze-depot-2.part", ".zizuze-depot-3.par"})
        zizuze::test::ecrire_fichier(d / nom, "x");
    vieillir(d / ".zizuze-depot-1.part", 7200);
    vieillir(d / ".zizuze-depot-2.part", 600);
    vieillir(d / ".zizuze-depot-3.par", 7200);
    effacer_envois_interrompus(d.chemin());
    EXPECT_FALSE(fs::exists(d / ".zizuze-depot-1.part"));
    EXPECT_TRUE(fs::exists(d / ".zizuze-depot-2.part"));
    EXPECT_TRUE(fs::exists(d / ".zizuze-depot-3.par"));

    fs::create_directory(d / "Von meinem Handy");
    EXPECT_EQ(dossier_du_telephone(d.chemin()), d / "Von meinem Handy");
}

// ---------------------------------------------------------------- listings, without a server

// "/" alone separates names; every other byte but NUL is part of one, as a listing shows it.
TEST(Liste, CheminsRelatifsSimples)
{
    const std::pair<std::string, std::optional<std::string>> cas[] = {
        {"", "."},
        {"a/b", "a/b"},
        {".cache", ".cache"},
        {"a\nb", "a\nb"},
        {"Back\\slash/Deux:points\t\x7F\x01", "Back\\slash/Deux:points\t\x7F\x01"},
        {"a//b", std::nullopt},
        {"a/b/", std::nullopt},
        {"a/./b", std::nullopt},
        {"/a", std::nullopt},
        {"./a", std::nullopt},
        {".", std::nullopt},
        {"a/../b", std::nullopt},
        {"..", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& [entree, attendu] : cas)
        EXPECT_EQ(relatif_simple(entree), attendu) << entree;
}

// A kept-alive connection keeps its shared folder open, yet each request reaches what the
// served list and the folder's path give at that moment.
TEST(Liste, DossierRetenuParLaConnexion)
{
    EnvironnementIsole env;
    const auto racine = env.home() / "Films";
    const auto remplir = [](const fs::path& dossier, const std::string& contenu) {
        fs::create_directories(dossier);
        zizuze::test::ecrire_fichier(dossier / "a.mp4", contenu);
    };
    remplir(racine, "premier");
    remplir(env.home() / "Autre", "autre");
    ContexteServeur c;
    c.dossiers = {DossierServi{"Films", fs::canonical(racine), false}};
    ConnexionMuette connexion;
    const auto lire_a = [&]() -> std::string {
        auto o = ouvrir_sous_partage(c, "Films/a.mp4", O_RDONLY, &connexion);
        if (!o)
            return "errno " + std::to_string(o.error());
        char t[64];
        const auto n = ::read(o->fd.fd(), t, sizeof t);
        return std::string(t, n > 0 ? static_cast<std::size_t>(n) : 0);
    };
    struct Etape {
        std::string nom;
        std::function<void()> changer;
        std::string attendu;
    };
    const std::vector<Etape> etapes{
        {"première requête", [] {}, "premier"},
        {"deuxième", [] {}, "premier"},
        {"troisième", [] {}, "premier"},
        {"dossier remplacé",
         [&] {
             fs::rename(racine, env.home() / "Films-vieux");
             remplir(racine, "second");
         },
         "second"},
        {"dossier ôté", [&] { fs::rename(racine, env.home() / "Films-parti"); }, "errno 2"},
        {"dossier revenu", [&] { fs::rename(env.home() / "Films-parti", racine); }, "second"},
        {"plus servi", [&] { c.dossiers.clear(); }, "errno 2"},
        {"même nom, autre dossier",
         [&] { c.dossiers = {DossierServi{"Films", fs::canonical(env.home() / "Autre"), false}}; }, "autre"},
        {"rendu à son dossier", [&] { c.dossiers = {DossierServi{"Films", fs::canonical(racine), false}}; }, "second"},
    };
    for (const auto& e : etapes) {
        e.changer();
        EXPECT_EQ(lire_a(), e.attendu) << e.nom;
    }
}

TEST(Liste, NomsAffichesEtPlafonds)
{
    EnvironnementIsole env;
    const auto racine = env.home() / "Partage";
    fs::create_directories(racine / "gros");
    for (int i = 0; i < 12000; ++i)
        zizuze::test::ecrire_fichier(racine / "gros" / fmt::format("{:05}.mp3", i), "");
    zizuze::test::ecrire_fichier(racine / "Ecole.mp4", "");
    zizuze::test::ecrire_fichier(racine / "école.mp4", "");
    ContexteServeur c;
    c.dossiers = {DossierServi{"Partage", fs::canonical(racine), false}};
    c.nom_pc = "Bureau";
    c.nom_partage = "Mon partage";
    c.identifiants = std::make_shared<zizuze::plateforme::Verrou<TableIdentifiants>>();
    EXPECT_EQ(nom_affiche("", c), "Bureau");
    EXPECT_EQ(nom_affiche("Partage", c), "Mon partage");
    EXPECT_EQ(nom_affiche("Partage/gros", c), "gros");

    auto liste = json::parse(liste_dossier(c, std::nullopt).corps);
    ASSERT_EQ(liste["elements"].size(), 3u);
    EXPECT_EQ(liste["elements"][0]["nb"], 9999); // the count stops there
    EXPECT_EQ(liste["elements"][1]["nom"], "Ecole.mp4");
    EXPECT_EQ(liste["nom"], "Mon partage");
    auto gros = json::parse(liste_dossier(c, liste["elements"][0]["id"].get<std::string>()).corps);
    EXPECT_EQ(gros["elements"].size(), 10000u);
    EXPECT_EQ(gros["elements"][9999]["nom"], "09999.mp3");

    // With two folders, the root heads the parents and names the PC.
    fs::create_directories(env.home() / "Autre");
    c.dossiers.push_back(DossierServi{"Autre", fs::canonical(env.home() / "Autre"), false});
    auto racines = json::parse(liste_dossier(c, "").corps);
    EXPECT_EQ(racines["nom"], "Bureau");
    EXPECT_EQ(racines["elements"].size(), 2u);
    auto r = json::parse(liste_dossier(c, liste["elements"][0]["id"].get<std::string>()).corps);
    ASSERT_EQ(r["parents"].size(), 2u);
    EXPECT_EQ(r["parents"][0], (json{{"id", racines["id"]}, {"nom", "Bureau"}}));
    EXPECT_EQ(r["parents"][1]["nom"], "Partage");
}

