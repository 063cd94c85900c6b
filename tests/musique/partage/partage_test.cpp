// Music sharing without a network: tickets signed here, the shares file, the catalogue and
// its routes over an in-memory stream, folders, delivery plans and the phone's share changes.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "coquille/texte.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/http/requete.hpp"
#include "ecrans/serveur/fichiers.hpp"
#include "musique/magasin/empreinte.hpp"
#include "plateforme/ascii.hpp"
#include "musique/partage/actions.hpp"
#include "musique/partage/billets.hpp"
#include "musique/partage/dossiers.hpp"
#include "musique/partage/conversion_musique.hpp"
#include "musique/partage/envoi.hpp"
#include "musique/partage/pochettes.hpp"
#include "musique/partage/routes.hpp"
#include "musique/partage/service_lan.hpp"
#include "support/environnement.hpp"
#include "comptes_essai.hpp"

using namespace zizuze;
using namespace zizuze::musique;
using namespace zizuze::musique::partage;
namespace fs = std::filesystem;
using nlohmann::json;

using essai_partage::AMI;
using essai_partage::PROPRIO;

namespace {

constexpr const char* PARTAGE = "0f0f0f0f-1111-2222-3333-444444444444";

std::array<std::uint8_t, 32> cle_de(std::uint8_t o)
{
    std::array<std::uint8_t, 32> c{};
    c.fill(o);
    return c;
}

std::string signer(const std::array<std::uint8_t, 32>& cle, const json& charge)
{
    const auto c = coquille::base64url_sans_bourrage(charge.dump());
    const auto s = coquille::empreinte_hmac(cle, {std::string_view("pm1."), std::string_view(c)});
    return "pm1." + c + "." + coquille::base64url_sans_bourrage(s);
}

json charge(std::int64_t i, std::int64_t x)
{
    return json{{"v", 1}, {"i", i}, {"x", x}, {"s", PARTAGE}, {"u", AMI}, {"o", PROPRIO},
                {"c", "cible-123"}, {"k", "playlist"}, {"t", true}};
}

std::uint16_t statut(const std::variant<ChargeBillet, std::uint16_t>& v)
{
    return std::holds_alternative<ChargeBillet>(v) ? 200 : std::get<std::uint16_t>(v);
}

MorceauMusique morceau(const fs::path& chemin, std::string format, std::uint32_t kbps, std::string titre)
{
    MorceauMusique m;
    m.chemin = chemin;
    m.id = musique_id_chemin(chemin);
    m.format = std::move(format);
    m.debitKbps = kbps;
    m.titre = std::move(titre);
    return m;
}

// A library given by hand, the shares file in a temporary folder.
struct Banc {
    test::DossierTemporaire tmp{"zizuze-partage"};
    std::vector<fs::path> dossiers;
    std::vector<MorceauMusique> morceaux;
    int lectures = 0;
    std::shared_ptr<EtatPartageMusique> etat = std::make_shared<EtatPartageMusique>();

    Banc()
    {
        etat->cle = cle_de(7);
        etat->fournisseur.lire_bibliotheque = [this]() {
            ++lectures;
            return std::expected<std::pair<std::vector<fs::path>, std::vector<MorceauMusique>>, std::string>(
                std::make_pair(dossiers, morceaux));
        };
        etat->fournisseur.dossier_donnees = [this]() { return std::expected<fs::path, std::string>(tmp.chemin()); };
    }
    void partages(const PartagesMusique& p) { ASSERT_TRUE(ecrire_partages_musique(tmp.chemin(), p)); }
};

// The three-track library of the golden file.
void trois_titres(Banc& b)
{
    b.dossiers = {"/Musique"};
    auto a = morceau("/Musique/Rock/a.mp3", "mp3", 320, "Aube");
    a.artiste = "Ana";
    a.album = "Premier";
    a.artisteAlbum = "Ana";
    a.genre = "Rock";
    a.piste = 1;
    a.disque = 1;
    a.annee = 2001;
    a.dureeMs = 180000;
    a.taille = 7200000;
    a.pochette = "0123456789abcdef";
    a.gainMesure = -6.5f;
    auto c = morceau("/Musique/Rock/x/b.flac", "flac", 900, "Brume \"live\"");
    c.gainPiste = 1.25f;
    c.gainMesure = -3.0f;
    c.parolesIntegrees = true;
    auto d = morceau("/Musique/Jazz/c.m4a", "m4a", 256, "Cendre é");
    b.morceaux = {a, c, d};
}

// Bytes in, bytes out: the server's routes written against a stream.
class FluxMemoire : public ecrans::Flux {
public:
    std::string entree, sortie;
    std::expected<std::size_t, ecrans::ErreurFlux> lire(char* t, std::size_t n) override
    {
        n = std::min(n, entree.size());
        std::copy_n(entree.data(), n, t);
        entree.erase(0, n);
        return n;
    }
    std::expected<void, ecrans::ErreurFlux> ecrire_tout(std::string_view o) override
    {
        sortie += o;
        return {};
    }
    std::expected<void, ecrans::ErreurFlux> vider() override { return {}; }
    std::expected<void, ecrans::ErreurFlux> regler_delai_lecture(std::chrono::milliseconds) override { return {}; }
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point>) override {}
};

struct Reponse {
    int statut = 0;
    std::map<std::string, std::string> entetes; // lower-case names
    std::string corps;
};

Reponse lire_reponse(FluxMemoire& flux, const ecrans::RequeteLue& requete, ecrans::IssueRoute& issue);

Reponse appeler(Banc& b, const std::string& tete, const std::shared_ptr<AccesMusique>& acces = nullptr)
{
    auto requete = ecrans::lire_requete(tete);
    EXPECT_TRUE(requete) << tete;
    ecrans::ContexteServeur c;
    c.nom_pc = "pc-essai";
    servir_musique(c, b.etat);
    FluxMemoire flux;
    std::string debut;
    ecrans::Profil adulte = ecrans::Adulte{};
    ecrans::AppelRoute appel{flux, *requete, debut, c, true, adulte, acces == nullptr};
    auto issue = routes_musique(appel, acces);
    return lire_reponse(flux, *requete, issue);
}

// The answer a route wrote or gave, parsed.
Reponse lire_reponse(FluxMemoire& flux, const ecrans::RequeteLue& requete, ecrans::IssueRoute& issue)
{
    if (auto* r = std::get_if<ecrans::ReponseEcrans>(&issue)) {
        EXPECT_TRUE(ecrans::envoyer_reponse(flux, *r, requete.methode == "HEAD"));
    }
    Reponse rep;
    const auto fin = flux.sortie.find("\r\n\r\n");
    EXPECT_NE(fin, std::string::npos) << flux.sortie;
    std::istringstream lignes(flux.sortie.substr(0, fin));
    std::string ligne;
    std::getline(lignes, ligne);
    rep.statut = std::stoi(ligne.substr(9, 3));
    while (std::getline(lignes, ligne)) {
        if (!ligne.empty() && ligne.back() == '\r')
            ligne.pop_back();
        const auto dp = ligne.find(": ");
        rep.entetes[plateforme::minuscules_ascii(ligne.substr(0, dp))] = ligne.substr(dp + 2);
    }
    rep.corps = flux.sortie.substr(fin + 4);
    return rep;
}

std::string degzip(const std::string& gz)
{
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    std::string sortie(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(sortie.data());
    z.avail_out = static_cast<uInt>(sortie.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    sortie.resize(z.total_out);
    inflateEnd(&z);
    return sortie;
}

PartagesMusique avec_compte(std::vector<PartageMusique> p = {})
{
    return PartagesMusique{std::move(p), std::string(PROPRIO)};
}

PartageMusique liste_partagee(std::vector<std::string> titres, bool telechargement = true)
{
    return PartageMusique{PARTAGE, AMI, SortePartage::playlist, "cible-123", std::nullopt, std::move(titres), telechargement};
}

} // namespace

// ---------------------------------------------------------------- tickets

TEST(BilletsMusique, FenetreDeTempsEt498ContreRefus)
{
    const auto cle = cle_de(3);
    const std::int64_t maintenant = 1'000'000;
    struct Cas {
        std::int64_t i, x;
        std::uint16_t attendu;
    };
    for (const auto& c : std::vector<Cas>{
             {999'000, 1'000'000, 498},           // expires now
             {1'000'300, 1'000'301, 200},         // issued 300 s ahead: still on time
             {1'000'301, 1'000'400, 498},         // 301 s ahead
             {999'000, 1'002'661, 498},           // x - i = 3661
             {999'000, 1'002'660, 200},           // x - i = 3660
             {INT64_MIN, 1'000'100, 498},         // x - i overflows: expired
             {INT64_MAX - 1, INT64_MAX, 498},     // issued far ahead
         })
        EXPECT_EQ(statut(lire_billet(cle, signer(cle, charge(c.i, c.x)), maintenant)), c.attendu)
            << "i=" << c.i << " x=" << c.x;
    // now + 300 overflows: nothing is on time.
    EXPECT_EQ(statut(lire_billet(cle, signer(cle, charge(INT64_MAX - 10, INT64_MAX)), INT64_MAX - 5)), 498);

    const auto bon = charge(maintenant - 10, maintenant + 3000);
    EXPECT_EQ(statut(lire_billet(cle, signer(cle, bon), maintenant)), 200);
    // Another key: well-formed, so only to renew; no key at all: the same.
    EXPECT_EQ(statut(lire_billet(cle, signer(cle_de(4), bon), maintenant)), 498);
    EXPECT_EQ(statut(lire_billet(std::nullopt, signer(cle, bon), maintenant)), 498);
    // A signature of 31 bytes, a payload without its share id, "v" = 1.0: refused.
    auto court = signer(cle, bon);
    court = court.substr(0, court.rfind('.') + 1) + coquille::base64url_sans_bourrage(std::string(31, 'x'));
    EXPECT_EQ(statut(lire_billet(cle, court, maintenant)), 401);
    auto sans_s = bon;
    sans_s.erase("s");
    EXPECT_EQ(statut(lire_billet(cle, signer(cle, sans_s), maintenant)), 401);
    auto flottant = bon;
    flottant["v"] = 1.0;
    EXPECT_EQ(statut(lire_billet(cle, signer(cle, flottant), maintenant)), 401);
    auto sorte = bon;
    sorte["k"] = "Playlist";
    EXPECT_EQ(statut(lire_billet(cle, signer(cle, sorte), maintenant)), 498); // faulty share fields
    EXPECT_EQ(statut(lire_billet(cle, "pm1.", maintenant)), 401);
    EXPECT_EQ(statut(lire_billet(cle, "pm1." + std::string(4093, 'A'), maintenant)), 401);
    EXPECT_EQ(statut(lire_billet(cle, "pb1.abc.def", maintenant)), 401);
}

TEST(BilletsMusique, AccesDepuisLesPartagesDuPc)
{
    Banc b;
    trois_titres(b);
    const auto cle = cle_de(3);
    const std::int64_t t = 2'000'000;
    auto ids_catalogue = [&] {
        auto c = catalogue_partage_musique(*b.etat);
        return std::vector<std::string>{(*c)->morceaux[0].id, (*c)->morceaux[2].id};
    };
    b.partages(avec_compte({liste_partagee(ids_catalogue(), true)}));
    oublier_catalogue_partage(*b.etat);

    auto ticket = charge(t - 5, t + 3000);
    ticket["t"] = false;
    auto a = lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<AccesMusique>>(a));
    auto acces = std::get<std::shared_ptr<AccesMusique>>(a);
    EXPECT_FALSE(acces_telechargement(*acces)); // the ticket's "t" false wins over the share
    EXPECT_EQ(std::get<AccesTitres>(acces->sorte).ordre, ids_catalogue());

    // The relay's account must be the recipient; on the LAN there is none to compare.
    EXPECT_EQ(std::get<std::uint16_t>(lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t,
                                                                 std::string(PROPRIO))),
              401);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<AccesMusique>>(
        lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t, std::string(AMI))));
    // Same id, other target: unknown share.
    auto autre = ticket;
    autre["c"] = "autre-cible";
    EXPECT_EQ(std::get<std::uint16_t>(lire_jeton_partage_musique(*b.etat, cle, signer(cle, autre), t, std::nullopt)), 403);

    // Two tickets of one unchanged share share one flag; changing the share raises it.
    auto a2 = std::get<std::shared_ptr<AccesMusique>>(lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t, std::nullopt));
    EXPECT_EQ(a2->revoque, acces->revoque);
    b.partages(avec_compte({liste_partagee({ids_catalogue()[0]}, true)}));
    oublier_catalogue_partage(*b.etat);
    EXPECT_TRUE(acces->revoque->load());
    auto a3 = std::get<std::shared_ptr<AccesMusique>>(lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t, std::nullopt));
    EXPECT_FALSE(a3->revoque->load());

    // An account stored in upper case is the same owner; no account: 403 and every access revoked.
    auto majuscule = avec_compte({liste_partagee({ids_catalogue()[0]}, true)});
    majuscule.compte = "11111111-2222-3333-4444-555555555555";
    for (auto& ch : *majuscule.compte)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    b.partages(majuscule);
    oublier_catalogue_partage(*b.etat);
    EXPECT_FALSE(a3->revoque->load());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<AccesMusique>>(
        lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t, std::nullopt)));
    b.partages(PartagesMusique{});
    oublier_catalogue_partage(*b.etat);
    EXPECT_TRUE(a3->revoque->load());
    EXPECT_EQ(std::get<std::uint16_t>(lire_jeton_partage_musique(*b.etat, cle, signer(cle, ticket), t, std::nullopt)), 403);
}

// ---------------------------------------------------------------- shares file

TEST(FichierPartages, AllerRetourEtReglesDeLecture)
{
    test::DossierTemporaire d;
    PartagesMusique p = avec_compte({liste_partagee({"0123456789abcdef", "fedcba9876543210"}, true),
                                     PartageMusique{"0f0f0f0f-1111-2222-3333-555555555555", AMI, SortePartage::dossier,
                                                    "0123456789abcdef0123456789abcdef", fs::path("/Musique/Rock é"),
                                                    {}, false}});
    ASSERT_TRUE(ecrire_partages_musique(d.chemin() / "sous", p));
    EXPECT_EQ(lire_partages_musique(d.chemin() / "sous"), p);
    const auto texte = test::lire_fichier(d.chemin() / "sous" / "musique-partages.json");
    EXPECT_TRUE(texte.starts_with("{\"compte\":\"11111111-2222-3333-4444-555555555555\",\"partages\":[{\"cible\":"))
        << texte;
    EXPECT_TRUE(texte.ends_with("],\"version\":1}")) << texte;
    EXPECT_EQ(std::distance(fs::directory_iterator(d.chemin() / "sous"), fs::directory_iterator()), 1);

    // Read rules: kept as stored, bad elements skipped, titles filtered and capped.
    json titres = json::array({"0123456789ABCDEF", "0123456789abcdeg", 12});
    for (int i = 0; i < 10001; ++i)
        titres.push_back(fmt::format("{:016x}", i));
    json brut{{"compte", "11111111-2222-3333-4444-55555555555X"},
              {"partages",
               {{{"id", "0F0F0F0F-1111-2222-3333-444444444444"}, {"destinataire", AMI}, {"cible", "cible-123"},
                 {"sorte", "playlist"}, {"titres", titres}, {"telechargement", "true"}},
                {{"id", PARTAGE}, {"destinataire", AMI}, {"cible", "cible-123"}, {"sorte", "dossier"}, {"dossier", ""}},
                {{"id", PARTAGE}, {"destinataire", AMI}, {"cible", "court"}, {"sorte", "playlist"}}}}};
    auto l = partages_depuis_texte(brut.dump());
    EXPECT_FALSE(l.compte);
    ASSERT_EQ(l.partages.size(), 1u);
    EXPECT_EQ(l.partages[0].id, "0F0F0F0F-1111-2222-3333-444444444444");
    EXPECT_EQ(l.partages[0].titres.size(), 10000u);
    EXPECT_EQ(l.partages[0].titres[0], "0123456789ABCDEF");
    EXPECT_EQ(l.partages[0].titres[1], "0000000000000000");
    EXPECT_FALSE(l.partages[0].telechargement);
    EXPECT_TRUE(partages_retirer(l, "0f0f0f0f-1111-2222-3333-444444444444"));
    EXPECT_EQ(partages_depuis_texte("[1]"), PartagesMusique{});
    EXPECT_EQ(lire_partages_musique(d.chemin() / "absent"), PartagesMusique{});
}

TEST(FichierPartages, EditionsDeLaListe)
{
    PartagesMusique l = avec_compte();
    for (int i = 0; i < 300; ++i) {
        auto p = liste_partagee({});
        p.id = fmt::format("00000000-0000-0000-0000-{:012}", i);
        ASSERT_TRUE(partages_ajouter(l, p));
    }
    auto nouveau = liste_partagee({});
    EXPECT_EQ(partages_ajouter(l, nouveau).error(), "300 partages au plus");
    auto remplace = liste_partagee({"0123456789abcdef"});
    remplace.id = "00000000-0000-0000-0000-000000000007";
    EXPECT_TRUE(partages_ajouter(l, remplace));
    EXPECT_EQ(l.partages[7].titres.size(), 1u);
    // The same account in upper case keeps the list; another empties it.
    EXPECT_TRUE(partages_fixer_compte(l, "11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(l.partages.size(), 300u);
    EXPECT_EQ(partages_fixer_compte(l, "pas-un-compte").error(), "compte invalide");
    EXPECT_TRUE(partages_fixer_compte(l, "AAAAAAAA-2222-3333-4444-555555555555"));
    EXPECT_TRUE(l.partages.empty());
    EXPECT_EQ(*l.compte, "aaaaaaaa-2222-3333-4444-555555555555");
}

// ---------------------------------------------------------------- catalogue

TEST(CatalogueMusique, TexteEtEtiquetteDuFichierDeReference)
{
    Banc b;
    trois_titres(b);
    auto r = catalogue_partage_json(*b.etat, acces_musique_complet());
    ASSERT_TRUE(r);
    const auto reference = test::lire_fichier(test::dossier_sources() / "tests/musique/partage/catalogue_trois.json");
    const auto ligne = reference.find('\n');
    EXPECT_EQ((*r)->etiquette, reference.substr(0, ligne));
    EXPECT_EQ((*r)->corps.corps(), reference.substr(ligne + 1, reference.size() - ligne - 2));
    // The ids: the HMAC of "zizuze-musique:titre:{library id}", another key another id.
    const auto id = id_partage_hmac(cle_de(7), "titre", musique_id_chemin("/Musique/Rock/a.mp3"), 16);
    EXPECT_NE((*r)->corps.corps().find(id), std::string::npos);
    EXPECT_NE(id, id_partage_hmac(cle_de(8), "titre", musique_id_chemin("/Musique/Rock/a.mp3"), 16));
    auto c = catalogue_partage_musique(*b.etat);
    EXPECT_TRUE(morceau_par_id_partage(**c, id));
    std::string majuscules = id;
    for (auto& ch : majuscules)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (majuscules != id) {
        EXPECT_FALSE(morceau_par_id_partage(**c, majuscules));
    }
    EXPECT_FALSE(morceau_par_id_partage(**c, id.substr(0, 15)));
}

TEST(CatalogueMusique, InstantaneReutiliseVingtSecondes)
{
    Banc b;
    trois_titres(b);
    ASSERT_TRUE(catalogue_partage_musique(*b.etat));
    b.etat->avance_horloge_s = 19;
    ASSERT_TRUE(catalogue_partage_musique(*b.etat));
    EXPECT_EQ(b.lectures, 1);
    b.etat->avance_horloge_s = 20;
    ASSERT_TRUE(catalogue_partage_musique(*b.etat));
    EXPECT_EQ(b.lectures, 2);
    oublier_catalogue_partage(*b.etat);
    ASSERT_TRUE(catalogue_partage_musique(*b.etat));
    EXPECT_EQ(b.lectures, 3);
}

TEST(CatalogueMusique, PartageDeDossierEtChemins)
{
    EXPECT_TRUE(dossier_contient("/Music/Rock/a.mp3", "/Music/Rock"));
    EXPECT_TRUE(dossier_contient("/Music/Rock/x/b.mp3", "/Music/Rock/"));
    EXPECT_FALSE(dossier_contient("/Music/Rock", "/Music/Rock"));
    EXPECT_FALSE(dossier_contient("/Music/Rockabilly/c.mp3", "/Music/Rock"));
    EXPECT_FALSE(dossier_contient("/music/rock/a.mp3", "/Music/Rock"));
}

TEST(CatalogueMusique, RoutesSurUnFluxEnMemoire)
{
    Banc b;
    trois_titres(b);
    auto r = appeler(b, "GET /zizuze/v1/musique/catalogue HTTP/1.1\r\nAccept-Encoding: br, GZIP;q=0.5");
    ASSERT_EQ(r.statut, 200);
    EXPECT_EQ(r.entetes["content-encoding"], "gzip");
    EXPECT_EQ(r.entetes["vary"], "Accept-Encoding");
    const auto etiquette = r.entetes["etag"];
    const auto texte = degzip(r.corps);
    EXPECT_EQ(json::parse(texte)["titres"].size(), 3u);

    // gzip;q=0 refuses gzip; HEAD has the same head and no body.
    r = appeler(b, "GET /zizuze/v1/musique/catalogue HTTP/1.1\r\nAccept-Encoding: gzip;q=0");
    EXPECT_EQ(r.entetes.count("content-encoding"), 0u);
    EXPECT_EQ(r.corps, texte);
    EXPECT_EQ(r.entetes["vary"], "Accept-Encoding");
    auto tete = appeler(b, "HEAD /zizuze/v1/musique/catalogue HTTP/1.1");
    EXPECT_EQ(tete.entetes["content-length"], std::to_string(texte.size()));
    EXPECT_TRUE(tete.corps.empty());

    // A matching tag among others: 304 with the ETag alone.
    r = appeler(b, "GET /zizuze/v1/musique/catalogue HTTP/1.1\r\nIf-None-Match: \"x\",  " + etiquette + " , \"y\"");
    EXPECT_EQ(r.statut, 304);
    EXPECT_EQ(r.entetes["etag"], etiquette);
    EXPECT_EQ(r.entetes.count("content-type"), 0u);
    EXPECT_TRUE(r.corps.empty());

    auto info = appeler(b, "GET /zizuze/v1/musique/info HTTP/1.1");
    EXPECT_EQ(json::parse(info.corps),
              (json{{"v", 1}, {"nom", "pc-essai"}, {"proprietaire", true}, {"telechargement", true}, {"titres", 3},
                    {"version", etiquette}}));
    EXPECT_EQ(appeler(b, "POST /zizuze/v1/musique/info HTTP/1.1").statut, 405);
    EXPECT_EQ(appeler(b, "GET /zizuze/v1/musique/infos HTTP/1.1").statut, 404);
    EXPECT_EQ(appeler(b, "GET /zizuze/v1/musique/pochettes?p=,,, HTTP/1.1").statut, 400);
    std::string ids;
    for (int i = 0; i < 65; ++i)
        ids += fmt::format("{:016x},", i);
    EXPECT_EQ(appeler(b, "GET /zizuze/v1/musique/pochettes?p=" + ids + " HTTP/1.1").statut, 400);
    auto lot = appeler(b, "GET /zizuze/v1/musique/pochettes?p=" + ids.substr(0, 64 * 17 - 1) + " HTTP/1.1");
    EXPECT_EQ(lot.statut, 200);
    EXPECT_EQ(json::parse(lot.corps)["absentes"].size(), 64u);

    // A playlist share: its own text with "ordre", no folders, no download.
    auto c = catalogue_partage_musique(*b.etat);
    auto acces = std::make_shared<AccesMusique>();
    const auto id0 = (*c)->morceaux[0].id, id2 = (*c)->morceaux[2].id;
    acces->sorte = AccesTitres{{id2, "ffffffffffffffff", id0}, {id2, "ffffffffffffffff", id0}, false};
    auto partage = json::parse(appeler(b, "GET /zizuze/v1/musique/catalogue HTTP/1.1", acces).corps);
    EXPECT_EQ(partage["ordre"], (json{id2, id0}));
    EXPECT_EQ(partage["titres"].size(), 2u);
    EXPECT_EQ(partage["titres"][0]["id"], id0); // library order
    EXPECT_EQ(appeler(b, "GET /zizuze/v1/musique/dossiers HTTP/1.1", acces).statut, 404);
    EXPECT_EQ(appeler(b, "GET /zizuze/v1/musique/flux?t=" + id0 + "&telecharger=1 HTTP/1.1", acces).statut, 403);
    EXPECT_EQ(appeler(b, "GET /zizuze/v1/musique/flux?t=" + (*c)->morceaux[1].id + " HTTP/1.1", acces).statut, 404);
}

// ---------------------------------------------------------------- folders

TEST(DossiersPartage, ArborescenceNomsEtListe)
{
    Banc b;
    b.dossiers = {"/M", "/Vide"};
    b.morceaux = {morceau("/M/A/B/x.mp3", "mp3", 128, "x"), morceau("/M/y.mp3", "mp3", 128, "y")};
    const auto l = lister_dossiers_bibliotheque(b.dossiers, b.morceaux, b.etat->cle);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].nom, "M");
    EXPECT_EQ(l[0].titres, 2u);
    EXPECT_EQ(l[1].nom, "M \u203a A");
    EXPECT_EQ(l[2].nom, "M \u203a A \u203a B");
    EXPECT_EQ(l[2].titres, 1u);
    EXPECT_EQ(l[3].nom, "Vide");
    EXPECT_EQ(l[3].titres, 0u);
    EXPECT_EQ(l[0].id, id_partage_hmac(b.etat->cle, "dossier", musique_id_chemin("/M"), 32));

    auto texte = lister_dossiers_partage_musique(*b.etat);
    ASSERT_TRUE(texte);
    auto v = json::parse(**texte);
    EXPECT_EQ(v["v"], 2);
    EXPECT_EQ(v["dossiers"][0]["p"], -1);
    EXPECT_EQ(v["dossiers"][0]["t"], (json{id_partage_hmac(b.etat->cle, "titre", b.morceaux[1].id, 16)}));
    EXPECT_EQ(v["dossiers"][1]["p"], 0);
    EXPECT_EQ(v["dossiers"][1]["t"], json::array());
    EXPECT_EQ(v["dossiers"][2]["p"], 1);

    // Checks of a new share.
    json p{{"id", "0F0F0F0F-1111-2222-3333-444444444444"}, {"destinataire", AMI}, {"cible", l[1].id},
           {"sorte", "dossier"}, {"telechargement", true}, {"titres", nullptr}};
    auto ok = valider_partage_musique(p, l);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->id, PARTAGE);
    EXPECT_EQ(*ok->dossier, fs::path("/M/A"));
    struct Cas {
        json changement;
        std::string message;
    };
    for (const auto& c : std::vector<Cas>{{{{"titres", json::array()}}, "un dossier ne porte pas de titres"},
                                          {{{"telechargement", 1}}, "telechargement invalide"},
                                          {{{"cible", "0000000000000000"}}, "dossier inconnu de la bibliothèque"},
                                          {{{"cible", 3}}, "cible manquant"},
                                          {{{"sorte", "Dossier"}}, "sorte invalide"},
                                          {{{"id", "x"}}, "identifiant invalide"},
                                          {{{"sorte", "playlist"}, {"titres", nullptr}}, "titres manquants"},
                                          {{{"sorte", "playlist"}, {"titres", {"0123456789abcdeg"}}},
                                           "identifiant de titre invalide"}}) {
        auto q = p;
        q.update(c.changement);
        auto r = valider_partage_musique(q, l);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error(), c.message);
    }
    auto q = p;
    q.update(json{{"sorte", "playlist"}, {"titres", {"0123456789ABCDEF", "fedcba9876543210", "0123456789abcdef"}}});
    EXPECT_EQ(valider_partage_musique(q, l)->titres, (std::vector<std::string>{"0123456789abcdef", "fedcba9876543210"}));

    // The page's view: a folder share whose folder left the library.
    auto vue = partages_musique_json(avec_compte({*ok, PartageMusique{PARTAGE, AMI, SortePartage::dossier, "disparu-1234",
                                                                      fs::path("/Ailleurs"), {}, false}}),
                                     l);
    EXPECT_EQ(vue["partages"][0]["dossier"], "M \u203a A");
    EXPECT_EQ(vue["partages"][0]["titres"], 1);
    EXPECT_EQ(vue["partages"][1]["introuvable"], true);
    EXPECT_EQ(vue["partages"][1]["dossier"], nullptr);
    EXPECT_EQ(vue["dossiers"].size(), 4u);
}

// ---------------------------------------------------------------- sending

TEST(EnvoiMorceau, PlanDeLivraison)
{
    using N = NatureReseau;
    struct Cas {
        std::string format;
        std::uint32_t kbps;
        N reseau;
        bool telecharger;
        std::optional<std::vector<std::string>> formats;
        bool convertir;
        std::uint32_t debit;
        bool aac_seul;
    };
    const std::vector<std::string> flac_opus{"flac", "opus"};
    for (const auto& c : std::vector<Cas>{
             {"flac", 900, N::Autre, false, std::nullopt, true, 256, true},
             {"flac", 900, N::Autre, false, flac_opus, true, 256, false},
             {"flac", 900, N::Maison, false, std::nullopt, false, 0, true},
             {"mp3", 128, N::Faible, false, std::nullopt, false, 0, true},
             {"mp3", 192, N::Faible, false, std::nullopt, true, 128, true},
             {"mp3", 0, N::Autre, false, std::nullopt, true, 256, true},
             {"alac", 900, N::Maison, false, std::nullopt, true, 320, true},
             {"alac", 900, N::Faible, true, std::nullopt, true, 320, true},
             {"MP3", 320, N::Faible, false, std::vector<std::string>{"mp3"}, true, 128, true},
         }) {
        auto m = morceau("/M/a", c.format, c.kbps, "a");
        const auto p = choix_conversion_morceau(m, c.reseau, c.telecharger, c.formats);
        EXPECT_EQ(p.convertir, c.convertir) << c.format << " " << c.kbps;
        if (c.convertir) {
            EXPECT_EQ(p.debit_kbps, c.debit) << c.format;
            EXPECT_EQ(p.aac_seul, c.aac_seul) << c.format;
        }
    }
    EXPECT_EQ(lire_liste_codes(" MP3 , opus,ogg-vorbis,,aac "), (std::vector<std::string>{"mp3", "opus", "aac"}));
    EXPECT_FALSE(lire_liste_codes(",,,"));
    EXPECT_FALSE(lire_liste_codes(std::nullopt));
    std::string vingt;
    for (int i = 0; i < 20; ++i)
        vingt += fmt::format("c{},", i);
    EXPECT_EQ(lire_liste_codes(vingt)->size(), 16u);
}

TEST(EnvoiMorceau, LiensQuiMenentDehorsRefuses)
{
    Banc b;
    const auto bib = b.tmp / "bib", ailleurs = b.tmp / "ailleurs";
    fs::create_directories(bib / "Rock");
    fs::create_directories(bib / "Jazz");
    fs::create_directories(ailleurs);
    // A real MP3 frame header is all the check looks at first.
    std::string mp3 = "ID3\x03";
    mp3.resize(4096, '\0');
    for (const auto& f : {bib / "Jazz" / "j.mp3", ailleurs / "o.mp3"})
        test::ecrire_fichier(f, mp3);
    fs::create_symlink(ailleurs / "o.mp3", bib / "Rock" / "dehors.mp3");
    fs::create_symlink(bib / "Jazz" / "j.mp3", bib / "Rock" / "jazz.mp3");
    b.dossiers = {bib};
    b.morceaux = {morceau(bib / "Rock" / "dehors.mp3", "mp3", 128, "d"), morceau(bib / "Rock" / "jazz.mp3", "mp3", 128, "j"),
                  morceau(bib / "Jazz" / "j.mp3", "mp3", 128, "j2")};
    auto c = catalogue_partage_musique(*b.etat);
    AccesMusique rock{AccesDossier{bib / "Rock", false}};
    for (int i : {0, 1}) {
        auto r = chemin_morceau_partage(*b.etat, (*c)->morceaux[i].id, rock, false, NatureReseau::Maison, std::nullopt);
        ASSERT_TRUE(std::holds_alternative<bool>(r)) << i;
        EXPECT_FALSE(std::get<bool>(r));
    }
    auto r = chemin_morceau_partage(*b.etat, (*c)->morceaux[1].id, acces_musique_complet(), true,
                                    NatureReseau::Maison, std::nullopt);
    if (auto* m = std::get_if<MorceauResolu>(&r)) {
        EXPECT_EQ(m->chemin, fs::canonical(bib / "Jazz" / "j.mp3"));
        ::close(m->fd);
    } else {
        ADD_FAILURE() << "the owner reaches a link that stays in the library";
    }
}

// ---------------------------------------------------------------- changes from the phone

TEST(ActionsPartage, RetraitAjoutEtRefus)
{
    Banc b;
    trois_titres(b);
    auto action = [&](const json& corps) { return action_partage_musique(*b.etat, corps); };
    EXPECT_EQ(action(json{{"retirer", PARTAGE}}).error().first, 409);
    b.partages(avec_compte({liste_partagee({"0123456789abcdef"})}));
    const auto fichier = b.tmp / "musique-partages.json";
    const auto date = fs::last_write_time(fichier);
    EXPECT_TRUE(action(json{{"retirer", "0f0f0f0f-9999-2222-3333-444444444444"}}));
    EXPECT_EQ(fs::last_write_time(fichier), date);
    EXPECT_EQ(action(json{{"retirer", std::string(65, 'a')}}).error(), (std::pair<std::uint16_t, std::string>{400, "identifiant invalide"}));
    EXPECT_EQ(action(json{{"retirer", 3}}).error().second, "identifiant invalide");
    EXPECT_EQ(action(json::array()).error().second, "partage manquant");
    EXPECT_EQ(action(json{{"autre", 1}}).error().second, "partage manquant");

    // A running stream of the share sees its flag raised when the share goes.
    auto acces = std::get<std::shared_ptr<AccesMusique>>(lire_jeton_partage_musique(
        *b.etat, cle_de(3), signer(cle_de(3), charge(100, 200)), 150, std::nullopt));
    EXPECT_TRUE(action(json{{"retirer", "0F0F0F0F-1111-2222-3333-444444444444"}}));
    EXPECT_TRUE(lire_partages_musique(b.tmp.chemin()).partages.empty());
    EXPECT_TRUE(acces->revoque->load());

    const auto dossiers = lister_dossiers_bibliotheque(b.dossiers, b.morceaux, b.etat->cle);
    json nouveau{{"id", PARTAGE}, {"destinataire", AMI}, {"cible", dossiers[0].id}, {"sorte", "dossier"}, {"telechargement", false}};
    EXPECT_TRUE(action(json{{"partage", nouveau}}));
    auto l = lire_partages_musique(b.tmp.chemin());
    ASSERT_EQ(l.partages.size(), 1u);
    EXPECT_EQ(*l.partages[0].dossier, dossiers[0].chemin);
    nouveau["cible"] = "00000000000000000000000000000000";
    EXPECT_EQ(action(json{{"partage", nouveau}}).error().second, "dossier inconnu de la bibliothèque");
}

TEST(Envoi, DebutReseauEtConversion)
{
    EXPECT_EQ(lire_debut_ms(std::nullopt), 0u);
    EXPECT_EQ(lire_debut_ms(""), 0u);
    EXPECT_EQ(lire_debut_ms("86400000"), 86400000u);
    for (auto refus : {"+5", "-5", "1e3", "0000000001", "86400001"})
        EXPECT_EQ(lire_debut_ms(refus), std::nullopt) << refus;
    EXPECT_EQ(nature_reseau("wifi"), NatureReseau::Maison);
    EXPECT_EQ(nature_reseau("Wifi"), NatureReseau::Autre);
    EXPECT_EQ(nature_reseau("faible"), NatureReseau::Faible);
    EXPECT_EQ(nom_envoi(256u), "converti-256");
    EXPECT_EQ(nom_envoi(std::nullopt), "original");

    EXPECT_EQ(arguments_conversion("/m/a.flac", true, 192, 0).error(), "débit refusé : 192");
    auto a = arguments_conversion("/m/a.flac", false, 256, 5).value();
    const auto ss = std::find(a.begin(), a.end(), "-ss");
    ASSERT_NE(ss, a.end());
    EXPECT_EQ(*(ss + 1), "0.005");
    EXPECT_EQ(*(std::find(a.begin(), a.end(), "-i") + 1), "file:/m/a.flac");
    // A Latin-1 name is handed over byte for byte, or ffmpeg could never open it.
    auto latin = arguments_conversion("/m/caf\xE9.flac", true, 128, 0).value();
    EXPECT_EQ(*(std::find(latin.begin(), latin.end(), "-i") + 1), "file:/m/caf\xE9.flac");
    EXPECT_EQ(a.back(), "pipe:1");
    EXPECT_EQ(*(std::find(a.begin(), a.end(), "-b:a") + 1), "256k");
    auto b = arguments_conversion("/m/a.flac", true, 128, 0).value();
    EXPECT_EQ(std::find(b.begin(), b.end(), "-ss"), b.end());
    EXPECT_EQ(*(std::find(b.begin(), b.end(), "-f") + 1), "adts");
}

TEST(Pochettes, BudgetDeQuatreMio)
{
    test::EnvironnementIsole env;
    const std::string trois(3 << 20, 'p'), six(6 << 20, 's');
    zizuze::test::ecrire_fichier(env.home() / "a.jpg", trois);
    zizuze::test::ecrire_fichier(env.home() / "b.jpg", trois);
    zizuze::test::ecrire_fichier(env.home() / "c.jpg", "\x01\x02\x03\x04");
    zizuze::test::ecrire_fichier(env.home() / "gros.png", six);
    const TrouverPochette trouver = [&](std::string_view id) -> std::optional<PochetteTrouvee> {
        if (id == "sans")
            return std::nullopt;
        if (id == "illisible")
            return PochetteTrouvee{env.home() / "parti.jpg", "image/jpeg"};
        return PochetteTrouvee{env.home() / (std::string(id) + (id == "gros" ? ".png" : ".jpg")),
                               id == "gros" ? "image/png" : "image/jpeg"};
    };
    auto r = pochettes_json({"a", "sans", "b", "c", "illisible"}, trouver);
    // Once a cover is in, one whose size cannot be read waits for a later request too.
    EXPECT_EQ(r["absentes"], json::array({"sans"}));
    EXPECT_EQ(r["suivantes"], json::array({"b", "illisible"}));
    EXPECT_EQ(r["pochettes"]["c"], (json{{"b64", "AQIDBA=="}, {"type", "image/jpeg"}}));
    EXPECT_EQ(r["pochettes"]["a"]["b64"].get<std::string>().size(), 4u * (((3u << 20) + 2) / 3));
    // Asked first, a cover over the budget is sent; after a smaller one, it waits.
    EXPECT_TRUE(pochettes_json({"gros"}, trouver)["pochettes"].contains("gros"));
    r = pochettes_json({"c", "gros"}, trouver);
    EXPECT_EQ(r["suivantes"], json::array({"gros"}));
    EXPECT_EQ(pochettes_json({"illisible"}, trouver)["absentes"], json::array({"illisible"}));
}

// The music routes as the server hands them every path under "/zizuze/v1/musique/": with the
// phone's token only, while music is served; the share changes through POST "partages"; the
// server's info tells whether music is served.
TEST(RoutesLan, MusiqueServieAuTelephone)
{
    Banc b;
    const auto lan = [&](const std::string& tete, std::string corps, bool servie, bool depot) {
        auto requete = ecrans::lire_requete(tete);
        EXPECT_TRUE(requete) << tete;
        ecrans::ContexteServeur c;
        if (servie)
            servir_musique(c, b.etat);
        FluxMemoire flux;
        ecrans::Profil adulte = ecrans::Adulte{};
        ecrans::AppelRoute appel{flux, *requete, corps, c, requete->methode == "GET", adulte, depot};
        auto issue = route_lan_musique(appel);
        return lire_reponse(flux, *requete, issue);
    };
    const std::string pistes = "GET /zizuze/v1/musique/catalogue HTTP/1.1\r\n\r\n";
    const auto poster = [](std::size_t n) {
        return "POST /zizuze/v1/musique/partages HTTP/1.1\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n";
    };
    auto r = lan(pistes, "", false, true);
    EXPECT_EQ(r.statut, 404);
    EXPECT_EQ(r.corps, R"({"erreur":"ce PC ne sert pas sa musique"})");
    r = lan(pistes, "", true, false);
    EXPECT_EQ(r.corps, R"({"erreur":"réservé aux téléphones"})");
    r = lan(poster(2), "{}", true, false);
    EXPECT_EQ(r.corps, R"({"erreur":"réservé aux téléphones"})");
    EXPECT_EQ(lan("GET /zizuze/v1/musique/partages HTTP/1.1\r\n\r\n", "", true, true).statut, 405);
    r = lan(poster(1), "{", true, true);
    EXPECT_EQ(r.corps, R"({"erreur":"JSON illisible"})");
    r = lan(poster(262145), "", true, true);
    EXPECT_EQ(r.corps, R"({"erreur":"corps trop long"})");
    // The share action itself: this PC's account is not known yet.
    EXPECT_EQ(lan(poster(2), "{}", true, true).statut, 409);
    EXPECT_EQ(lan(pistes, "", true, true).statut, 200);

    ecrans::ContexteServeur c;
    servir_musique(c, b.etat);
    EXPECT_EQ(ecrans::reponse_info(c)["musique"], true);
    EXPECT_EQ(ecrans::reponse_info(ecrans::ContexteServeur{})["musique"], false);
}
