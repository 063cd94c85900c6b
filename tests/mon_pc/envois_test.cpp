// Files sent by the phone through the real dispatcher, headless: chunks placed by their
// headers, resumed uploads, the digest check and free final names, destinations that stop
// receiving, links planted on the way, photo backup with its index, and the name search.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "coquille/texte.hpp"
#include "monde.hpp"
#include "mon_pc/envois/entetes.hpp"
#include "mon_pc/envois/envois.hpp"
#include "mon_pc/envois/index_sauvegarde.hpp"
#include "mon_pc/recherche/recherche.hpp"
#include "mon_pc/telephone/demande.hpp"
#include "mon_pc/telephone/sessions.hpp"

using namespace zizuze;
using namespace zizuze::test::mon_pc;
namespace mp = zizuze::mon_pc;

namespace {

using Entetes = std::vector<std::pair<std::string, std::string>>;

std::vector<std::uint8_t> motif(std::size_t n, unsigned graine = 7)
{
    std::vector<std::uint8_t> o(n);
    for (std::size_t i = 0; i < n; ++i)
        o[i] = static_cast<std::uint8_t>((i * 131 + graine) ^ (i >> 9));
    return o;
}

std::string sha(const std::vector<std::uint8_t>& o)
{
    return coquille::sha256_hex(std::string_view(reinterpret_cast<const char*>(o.data()), o.size()));
}

std::string en_texte(const std::vector<std::uint8_t>& o) { return {o.begin(), o.end()}; }

std::vector<std::string> contenu(const fs::path& dossier)
{
    std::vector<std::string> n;
    if (fs::exists(dossier))
        for (const auto& e : fs::directory_iterator(dossier))
            n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

// Access on (the receive folder made in Downloads), one paired phone with its session.
struct Depot : MondeMonPc {
    fs::path recus;
    json ouvert;
    std::string session;

    Depot()
    {
        valeur("monpc_activer", {{"actif", true}});
        recus = home() / "Downloads" / "Re\u00e7us de mon t\u00e9l\u00e9phone";
        ouvert = appairer();
        session = ouvert.value("session", "");
    }

    json deposer(const std::string& nom, std::uint64_t taille, const std::string& cle, const std::string& dest = "")
    {
        return demande({{"t", "deposer"}, {"session", session}, {"nom", nom}, {"taille", taille}, {"cle", cle},
                        {"dest", dest}});
    }
    // The next offset as text, or the error.
    std::string morceau(const Entetes& entetes, coquille::CorpsIpc corps)
    {
        cadre::RequeteIpc r;
        r.commande = "monpc_ecrire";
        r.fenetre = r.webview = "main";
        r.origine = test::AppliEssai::site();
        r.corps = std::move(corps);
        r.entetes = entetes;
        auto rep = essai.moteur().invoquer(std::move(r)).get();
        return rep.sorte == cadre::ReponseIpc::Sorte::valeur ? rep.valeur.dump() : rep.erreur;
    }
    std::string morceau(const std::string& up, std::uint64_t debut, const std::vector<std::uint8_t>& o,
                        const std::string& de = "")
    {
        return morceau({{"x-zizuze-session", de.empty() ? session : de}, {"x-zizuze-up", up},
                        {"x-zizuze-debut", std::to_string(debut)}},
                       o);
    }
    // Sends every byte from deja in chunks of at most 4 MiB.
    void tout_envoyer(const std::string& up, const std::vector<std::uint8_t>& o, std::uint64_t deja = 0)
    {
        for (std::uint64_t d = deja; d < o.size();) {
            const auto n = std::min<std::uint64_t>(o.size() - d, mp::MORCEAU_MAX);
            std::vector<std::uint8_t> bout(o.begin() + static_cast<std::ptrdiff_t>(d),
                                           o.begin() + static_cast<std::ptrdiff_t>(d + n));
            ASSERT_EQ(morceau(up, d, bout), std::to_string(d + n));
            d += n;
        }
    }
    json finir(const std::string& up, const std::string& empreinte, const std::string& t = "deposer-fin")
    {
        return demande({{"t", t}, {"session", session}, {"up", up}, {"sha256", empreinte}});
    }
    std::string refus_fin(const std::string& up, const std::string& empreinte, const std::string& de = "")
    {
        return refus({{"t", "deposer-fin"}, {"session", de.empty() ? session : de}, {"up", up}, {"sha256", empreinte}});
    }
    // The partial file's name as the program builds it.
    std::string partiel(const std::string& cle, const std::string& nom, std::uint64_t taille,
                        const std::string& tel = "telephone-1")
    {
        return "." + tel + "-" + coquille::sha256_hex(cle + ":" + nom + ":" + std::to_string(taille)).substr(0, 24) +
               ".zizuze-part";
    }
};

} // namespace

TEST(MonPcEnvois, EnteteDebut)
{
    const std::pair<std::string, std::optional<std::uint64_t>> cas[] = {
        {"0", 0},
        {"+5", 5},
        {"000123", 123},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-0", std::nullopt},
        {"5 ", std::nullopt},
        {" 5", std::nullopt},
        {"0x10", std::nullopt},
        {"++5", std::nullopt},
    };
    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ(mp::lire_debut(texte), attendu) << "\"" << texte << "\"";
}

TEST(MonPcEnvois, MorceauxRepriseEmpreinteEtNomLibre)
{
    Depot d;
    const auto octets = motif(3000);
    auto envoi = d.deposer("rapport.pdf", 3000, "cle-rapport-1");
    EXPECT_EQ(envoi["deja"], 0);
    ASSERT_TRUE(hexa(envoi["up"], 32));
    const std::string up = envoi["up"];
    const fs::path partiel = d.recus / d.partiel("clerapport1", "rapport.pdf", 3000);
    ASSERT_TRUE(fs::is_regular_file(partiel)) << testing::PrintToString(contenu(d.recus));

    const std::vector<std::uint8_t> mille(octets.begin(), octets.begin() + 1000);
    EXPECT_EQ(d.morceau(up, 0, mille), "1000");
    EXPECT_EQ(d.morceau(up, 0, mille), "1000"); // sent again after a lost answer
    EXPECT_EQ(fs::file_size(partiel), 1000u);
    EXPECT_EQ(d.morceau(up, 2000, mille), "taille");
    EXPECT_EQ(d.morceau(up, 1000, std::vector<std::uint8_t>(2001, 1)), "taille");
    EXPECT_EQ(fs::file_size(partiel), 1000u);

    // The headers, each checked before anything is written.
    const std::string s = d.session;
    const std::pair<Entetes, std::string> entetes[] = {
        {{{"x-zizuze-up", up}, {"x-zizuze-debut", "0"}}, "session"},
        {{{"x-zizuze-session", s + "\xc3"}, {"x-zizuze-up", up}, {"x-zizuze-debut", "0"}}, "session"},
        {{{"x-zizuze-session", "inconnue"}, {"x-zizuze-up", up}, {"x-zizuze-debut", "0"}}, "session"},
        {{{"x-zizuze-session", s}, {"x-zizuze-debut", "0"}}, "up"},
        {{{"x-zizuze-session", s}, {"x-zizuze-up", ""}, {"x-zizuze-debut", "0"}}, "jeton"},
        {{{"x-zizuze-session", s}, {"x-zizuze-up", up}}, "debut"},
        {{{"x-zizuze-session", s}, {"x-zizuze-up", up}, {"x-zizuze-debut", "-0"}}, "debut"},
        {{{"x-zizuze-session", s}, {"x-zizuze-up", up}, {"x-zizuze-debut", "0x10"}}, "debut"},
        {{{"X-Zizuze-Session", s}, {"x-zizuze-up", up}, {"x-zizuze-debut", "+1000"}}, "1000"},
    };
    for (const auto& [h, attendu] : entetes)
        EXPECT_EQ(d.morceau(h, std::vector<std::uint8_t>{}), attendu) << testing::PrintToString(h);
    EXPECT_EQ(d.morceau({{"x-zizuze-session", s}, {"x-zizuze-up", up}, {"x-zizuze-debut", "0"}}, json{{"a", 1}}),
              "contenu attendu en octets bruts");
    // The JSON byte forms are bytes too.
    EXPECT_EQ(d.morceau({{"x-zizuze-session", s}, {"x-zizuze-up", up}, {"x-zizuze-debut", "0"}},
                        json(std::vector<int>(mille.begin(), mille.end()))),
              "1000");

    // Started again (same key, name and size): the bytes already there are reported, and both
    // ids write the same file.
    auto reprise = d.deposer("rapport.pdf", 3000, "cle-rapport-1");
    EXPECT_EQ(reprise["deja"], 1000);
    EXPECT_NE(reprise["up"], up);
    const std::vector<std::uint8_t> suite(octets.begin() + 1000, octets.begin() + 2000);
    EXPECT_EQ(d.morceau(reprise["up"], 1000, suite), "2000");

    // Another phone can neither write nor finish it, and its try does not end the upload.
    auto autre = d.appairer("telephone-2", "Autre");
    EXPECT_EQ(d.morceau(up, 2000, mille, autre["session"]), "jeton");
    EXPECT_EQ(d.refus_fin(up, sha(octets), autre["session"]), "jeton");
    const std::vector<std::uint8_t> fin(octets.begin() + 2000, octets.end());
    EXPECT_EQ(d.morceau(up, 2000, fin), "3000");

    // Digest in capitals: accepted; the partial file becomes the named file.
    std::string majuscules = sha(octets);
    std::transform(majuscules.begin(), majuscules.end(), majuscules.begin(), ::toupper);
    EXPECT_EQ(d.finir(up, majuscules), (json{{"nom", "rapport.pdf"}, {"verifie", true}}));
    EXPECT_EQ(lire_texte(d.recus / "rapport.pdf"), en_texte(octets));
    EXPECT_FALSE(fs::exists(partiel));
    EXPECT_EQ(d.refus_fin(up, sha(octets)), "jeton");
    auto j = d.journal().back();
    EXPECT_EQ(j["action"], "recu");
    EXPECT_EQ(j["tel"], "Pixel");
    EXPECT_EQ(j["detail"], "Re\u00e7us de mon t\u00e9l\u00e9phone \u203a rapport.pdf");

    // The same name again: "(2)", the first file untouched.
    auto encore = d.deposer("rapport.pdf", 3000, "cle-rapport-2");
    d.tout_envoyer(encore["up"], octets);
    EXPECT_EQ(d.finir(encore["up"], sha(octets), "sauver-fin")["nom"], "rapport (2).pdf");

    // A wrong digest: refused, the partial file gone, nothing placed; the id is spent.
    auto faux = d.deposer("faux.bin", 3000, "cle-faux-0001");
    d.tout_envoyer(faux["up"], octets);
    EXPECT_EQ(d.refus_fin(faux["up"], std::string(64, '0')), "empreinte");
    EXPECT_EQ(d.refus_fin(faux["up"], sha(octets)), "jeton");
    EXPECT_EQ(contenu(d.recus), (std::vector<std::string>{"rapport (2).pdf", "rapport.pdf"}));

    // A finish before the last byte: "taille", the upload kept: its next chunks go on where
    // it stood, and it finishes.
    auto court = d.deposer("court.bin", 3000, "cle-court-001");
    EXPECT_EQ(d.morceau(court["up"], 0, mille), "1000");
    EXPECT_EQ(d.refus_fin(court["up"], sha(octets)), "taille");
    EXPECT_EQ(d.morceau(court["up"], 1000, std::vector<std::uint8_t>(octets.begin() + 1000, octets.begin() + 2000)),
              "2000");
    EXPECT_EQ(d.refus_fin(court["up"], sha(octets)), "taille");
    EXPECT_EQ(d.deposer("court.bin", 3000, "cle-court-001")["deja"], 2000);
    EXPECT_EQ(d.morceau(court["up"], 2000, std::vector<std::uint8_t>(octets.begin() + 2000, octets.end())), "3000");
    EXPECT_EQ(d.finir(court["up"], sha(octets))["nom"], "court.bin");

    // Cutting everything ends the uploads.
    auto coupe = d.deposer("coupe.bin", 3000, "cle-coupe-001");
    d.valeur("monpc_couper_tout");
    EXPECT_EQ(d.morceau(coupe["up"], 0, mille), "desactive");
}

// Checking a finished upload reads the whole file: it is heavy work, so it takes one of the
// session's two heavy slots and runs where the heavy work runs. Refused for want of a slot
// ("occupe", never "taille": the page retries rather than gives up), the upload stays and
// finishes later.
TEST(MonPcEnvois, FinDEnvoiCommeTravailLourd)
{
    Depot d;
    const auto octets = motif(5000);
    auto envoi = d.deposer("lourd.bin", octets.size(), "cle-lourd");
    const std::string up = envoi["up"];
    d.tout_envoyer(up, octets);
    auto etat = d.essai.appli().etat<mp::EtatMonPc>();
    ASSERT_TRUE(etat);
    auto m = mp::charger_etat_mon_pc(*etat);
    ASSERT_TRUE(m) << m.error();

    {
        auto a = mp::ReservationLourde::prendre(**m, d.session);
        auto b = mp::ReservationLourde::prendre(**m, d.session);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(d.refus_fin(up, sha(octets)), "occupe");
        EXPECT_EQ(d.refus({{"t", "racine"}, {"session", d.session}}), "occupe");
        EXPECT_FALSE(fs::exists(d.recus / "lourd.bin"));
    }

    int lourdes = 0;
    mp::ServicesDemande services;
    services.lourd = [&](std::function<mp::ResultatDemande()> f) {
        ++lourdes;
        return f();
    };
    auto r = mp::traiter_demande_telephone(
        **m, json{{"t", "deposer-fin"}, {"session", d.session}, {"up", up}, {"sha256", sha(octets)}}, services);
    ASSERT_TRUE(r) << mp::code_erreur_mon_pc(r.error());
    EXPECT_EQ(*r, (json{{"nom", "lourd.bin"}, {"verifie", true}}));
    EXPECT_EQ(lourdes, 1);
    EXPECT_EQ(lire_texte(d.recus / "lourd.bin"), en_texte(octets));
}

// Both heavy requests of a session hold one of its slots while their work runs, and give it
// back after.
TEST(MonPcEnvois, UneDemandeLourdeTientUnePlacePendantSonTravail)
{
    Depot d;
    const auto octets = motif(3000);
    const std::string up = d.deposer("place.bin", octets.size(), "cle-place")["up"];
    d.tout_envoyer(up, octets);
    auto etat = d.essai.appli().etat<mp::EtatMonPc>();
    ASSERT_TRUE(etat);
    auto m = mp::charger_etat_mon_pc(*etat);
    ASSERT_TRUE(m) << m.error();
    const json demandes[] = {
        {{"t", "racine"}, {"session", d.session}},
        {{"t", "deposer-fin"}, {"session", d.session}, {"up", up}, {"sha256", sha(octets)}},
    };
    for (const auto& demande : demandes) {
        int libres = -1;
        mp::ServicesDemande services;
        services.lourd = [&](std::function<mp::ResultatDemande()> f) {
            auto a = mp::ReservationLourde::prendre(**m, d.session);
            auto b = mp::ReservationLourde::prendre(**m, d.session);
            libres = (a ? 1 : 0) + (b ? 1 : 0);
            return f();
        };
        auto r = mp::traiter_demande_telephone(**m, demande, services);
        ASSERT_TRUE(r) << demande << " " << mp::code_erreur_mon_pc(r.error());
        EXPECT_EQ(libres, 1) << demande;
        auto a = mp::ReservationLourde::prendre(**m, d.session);
        auto b = mp::ReservationLourde::prendre(**m, d.session);
        EXPECT_TRUE(a && b) << demande;
    }
    EXPECT_EQ(lire_texte(d.recus / "place.bin"), en_texte(octets));
}

TEST(MonPcEnvois, QuatreMioParMorceauEtBornes)
{
    Depot d;
    const std::uint64_t taille = 2 * mp::MORCEAU_MAX + 10;
    auto e = d.deposer("gros.bin", taille, "cle-gros-0001");
    EXPECT_EQ(d.morceau(e["up"], 0, std::vector<std::uint8_t>(mp::MORCEAU_MAX + 1, 1)), "taille");
    EXPECT_EQ(d.morceau(e["up"], 0, std::vector<std::uint8_t>(mp::MORCEAU_MAX, 1)), std::to_string(mp::MORCEAU_MAX));
    EXPECT_EQ(d.refus({{"t", "deposer"}, {"session", d.session}, {"nom", "a"}, {"taille", 274877906945ULL}}), "taille");

    // A name far beyond what a folder takes is cut before any byte comes: with " (n)" it fits.
    std::string long_nom;
    for (int i = 0; i < 170; ++i)
        long_nom += "\u00e9";
    long_nom += ".jpeg";
    const auto octets = motif(10);
    std::vector<std::string> places;
    for (int i = 0; i < 2; ++i) {
        auto l = d.deposer(long_nom, 10, "cle-long-000" + std::to_string(i));
        ASSERT_TRUE(l.contains("up")) << l.dump();
        d.tout_envoyer(l["up"], octets);
        places.push_back(d.finir(l["up"], sha(octets))["nom"]);
    }
    for (const auto& n : places) {
        EXPECT_LE(n.size(), mp::NOM_OCTETS_MAX);
        EXPECT_TRUE(n.ends_with(".jpeg")) << n;
        EXPECT_TRUE(fs::is_regular_file(d.recus / n));
    }
    EXPECT_TRUE(places[1].ends_with(" (2).jpeg")) << places[1];
}

TEST(MonPcEnvois, PartielsPerimesBalayesAuDebutSuivant)
{
    Depot d;
    fs::create_directories(d.recus);
    const auto il_y_a = [](int jours) { return fs::file_time_type::clock::now() - std::chrono::hours(24 * jours); };
    const std::pair<std::string, int> partiels[] = {
        {".vieux-8j.zizuze-part", 8}, {".recent-6j.zizuze-part", 6}, {"visible-8j.zizuze-part", 8}};
    for (const auto& [nom, jours] : partiels) {
        ecrire(d.recus / nom, "x");
        fs::last_write_time(d.recus / nom, il_y_a(jours));
    }
    // A link with a partial's name is never followed nor removed.
    const fs::path garde = d.home() / "garde.txt";
    ecrire(garde, "garde");
    fs::create_symlink(garde, d.recus / ".lien-8j.zizuze-part");
    d.deposer("nouveau.bin", 10, "cle-balayage-1");
    auto reste = contenu(d.recus);
    EXPECT_EQ(std::count(reste.begin(), reste.end(), ".vieux-8j.zizuze-part"), 0);
    for (auto n : {".recent-6j.zizuze-part", "visible-8j.zizuze-part", ".lien-8j.zizuze-part"})
        EXPECT_EQ(std::count(reste.begin(), reste.end(), n), 1) << n;
    EXPECT_EQ(lire_texte(garde), "garde");
}

TEST(MonPcEnvois, PlacementNeRemplaceRien)
{
    test::EnvironnementIsole env;
    const fs::path dossier = env.home() / "placement";
    fs::create_directories(dossier);
    for (auto n : {"photo.jpg", "photo (2).jpg", "notes"})
        ecrire(dossier / n, "ancien");
    fs::create_symlink(env.home() / "nulle-part", dossier / "lien.txt");
    const int fd = ::open(dossier.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::pair<std::string, std::string> cas[] = {
        {"photo.jpg", "photo (3).jpg"},
        {"notes", "notes (2)"},
        {"lien.txt", "lien (2).txt"},
        {"nouveau.txt", "nouveau.txt"},
    };
    for (const auto& [voulu, attendu] : cas) {
        ecrire(dossier / ".p.zizuze-part", "neuf");
        auto r = mp::placer_sous_nom_libre(fd, ".p.zizuze-part", voulu);
        ASSERT_TRUE(r) << voulu;
        EXPECT_EQ(*r, attendu);
        EXPECT_EQ(lire_texte(dossier / attendu), "neuf");
    }
    ::close(fd);
    EXPECT_EQ(lire_texte(dossier / "photo.jpg"), "ancien");
    EXPECT_FALSE(fs::exists(env.home() / "nulle-part"));

    const std::pair<std::string, std::string> bornes[] = {
        {"court.txt", "court.txt"},
        {std::string(300, 'a') + ".pdf", std::string(221, 'a') + ".pdf"},
        {std::string(300, 'a'), std::string(225, 'a')},
    };
    for (const auto& [nom, attendu] : bornes)
        EXPECT_EQ(mp::borner_nom(nom), attendu);
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\u00e9";
    const auto borne = mp::borner_nom(accents + ".pdf");
    EXPECT_LE(borne.size(), 225u);
    EXPECT_TRUE(borne.ends_with("\u00e9.pdf")) << borne;
}

TEST(MonPcEnvois, DestinationsEtDossierQuiCesseDeRecevoir)
{
    Depot d;
    const fs::path depot = d.home() / "Documents/depot";
    fs::create_directories(depot / "sous");
    ecrire(depot / "fichier.txt", "x");
    const std::string id = d.partager(depot, "recevoir");
    const std::string voir = d.partager(d.home() / "Documents", "voir");
    (void)voir;

    // A folder that only receives shows where files can go, never what lies there.
    auto liste = d.demande({{"t", "lister"}, {"session", d.session}, {"j", "r:" + id}});
    EXPECT_EQ(noms(liste["entrees"]), std::vector<std::string>{"sous"});
    const std::string sous = liste["entrees"][0]["j"];

    const auto octets = motif(100);
    auto e = d.deposer("dans-sous.txt", 100, "cle-sous-0001", sous);
    ASSERT_TRUE(e.contains("up"));
    EXPECT_EQ(d.morceau(e["up"], 0, std::vector<std::uint8_t>(octets.begin(), octets.begin() + 50)), "50");
    // No longer receiving: the next chunk stops; receiving again, it goes on.
    d.valeur("monpc_droit", {{"id", id}, {"droit", "voir"}});
    EXPECT_EQ(d.morceau(e["up"], 50, std::vector<std::uint8_t>(octets.begin() + 50, octets.end())), "droit");
    d.valeur("monpc_droit", {{"id", id}, {"droit", "recevoir"}});
    EXPECT_EQ(d.morceau(e["up"], 50, std::vector<std::uint8_t>(octets.begin() + 50, octets.end())), "100");
    EXPECT_EQ(d.finir(e["up"], sha(octets))["nom"], "dans-sous.txt");
    EXPECT_EQ(d.journal().back()["detail"], "depot \u203a sous \u203a dans-sous.txt");
    EXPECT_EQ(lire_texte(depot / "sous/dans-sous.txt"), en_texte(octets));

    // Destinations refused: a folder that does not receive, a file, the desktop while off.
    EXPECT_EQ(d.refus({{"t", "deposer"}, {"session", d.session}, {"nom", "a"}, {"dest", "r:" + voir}}), "droit");
    EXPECT_EQ(d.refus({{"t", "deposer"}, {"session", d.session}, {"nom", "a"}, {"dest", "bureau"}}), "droit");
    d.valeur("monpc_pem", {{"actif", true}});
    fs::create_directories(d.home() / "Desktop");
    auto b = d.deposer("bureau.txt", 100, "cle-bureau-01", "bureau");
    d.tout_envoyer(b["up"], octets);
    EXPECT_EQ(d.finir(b["up"], sha(octets))["nom"], "bureau.txt");
    EXPECT_TRUE(fs::is_regular_file(d.home() / "Desktop/bureau.txt"));
    EXPECT_EQ(d.journal().back()["detail"], "Bureau \u203a bureau.txt");

    // A backup-only session deposits nothing; the receive folder is made again when deleted.
    auto sauvegarde = d.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", d.ouvert["jetonSauvegarde"]}});
    EXPECT_EQ(d.refus({{"t", "deposer"}, {"session", sauvegarde["session"]}, {"nom", "a"}}), "droit");
    fs::remove_all(d.recus);
    EXPECT_TRUE(d.deposer("a.txt", 1, "cle-recree-01").contains("up"));
    EXPECT_TRUE(fs::is_directory(d.recus));
}

TEST(MonPcEnvois, LiensPlantesNeMenentNullePart)
{
    Depot d;
    const fs::path dehors = d.home() / "dehors";
    fs::create_directories(dehors);
    ecrire(dehors / "cible.txt", "INTACT");
    const auto octets = motif(64);

    // At the partial name before the start.
    fs::create_directories(d.recus);
    fs::create_symlink(dehors / "cible.txt", d.recus / d.partiel("clelien0001", "a.txt", 64));
    EXPECT_EQ(d.refus({{"t", "deposer"}, {"session", d.session}, {"nom", "a.txt"}, {"taille", 64}, {"cle", "cle-lien-0001"}}),
              "interdit");

    // In place of the partial file after the start.
    auto e = d.deposer("b.txt", 64, "cle-lien-0002");
    const fs::path partiel = d.recus / d.partiel("clelien0002", "b.txt", 64);
    fs::remove(partiel);
    fs::create_symlink(dehors / "cible.txt", partiel);
    EXPECT_EQ(d.morceau(e["up"], 0, octets), "interdit");
    EXPECT_EQ(d.refus_fin(e["up"], sha(octets)), "interdit");

    // At the final name: another name is taken, the link's target is never written.
    fs::create_symlink(dehors / "photo.jpg", d.recus / "photo.jpg");
    auto p = d.deposer("photo.jpg", 64, "cle-lien-0003");
    d.tout_envoyer(p["up"], octets);
    EXPECT_EQ(d.finir(p["up"], sha(octets))["nom"], "photo (2).jpg");

    // A destination folder swapped for a link after the start.
    const fs::path depot = d.home() / "Documents/depot";
    fs::create_directories(depot / "sous");
    const std::string id = d.partager(depot, "recevoir");
    auto l = d.demande({{"t", "lister"}, {"session", d.session}, {"j", "r:" + id}});
    auto s = d.deposer("c.txt", 64, "cle-lien-0004", l["entrees"][0]["j"]);
    fs::rename(depot / "sous", depot / "ailleurs");
    fs::create_symlink(dehors, depot / "sous");
    EXPECT_EQ(d.morceau(s["up"], 0, octets), "interdit");

    // The backup's folders: a link planted at "ZIZUZE".
    d.demande({{"t", "sauvegarde-regler"}, {"session", d.session}});
    fs::create_directories(d.home() / "Pictures");
    fs::create_symlink(dehors, d.home() / "Pictures/ZIZUZE");
    EXPECT_EQ(d.refus({{"t", "sauver"}, {"session", d.session}, {"cle", "IMG:1"}, {"nom", "i.jpg"}, {"taille", 64}}),
              "interdit");

    EXPECT_EQ(contenu(dehors), std::vector<std::string>{"cible.txt"});
    EXPECT_EQ(lire_texte(dehors / "cible.txt"), "INTACT");
}

TEST(MonPcSauvegarde, PhotoRangeeSousSaDateEtIndex)
{
    Depot d;
    EXPECT_EQ(d.refus({{"t", "sauver"}, {"session", d.session}, {"cle", "IMG:1"}, {"nom", "i.jpg"}, {"taille", 3}}),
              "desactive");
    auto etat = d.demande({{"t", "sauvegarde-regler"}, {"session", d.session}, {"parMois", "oui"}});
    EXPECT_EQ(etat["active"], true);
    EXPECT_EQ(etat["parMois"], true);
    EXPECT_EQ(etat["racine"], nullptr);
    EXPECT_EQ(etat["dossier"], "Images \u203a ZIZUZE \u203a Pixel");
    EXPECT_EQ(etat["destinations"][0], (json{{"id", nullptr}, {"nom", "Images"}, {"reseau", false}}));

    const auto photo = motif(5000, 3);
    auto sauver = [&](const std::string& cle, std::uint64_t annee, std::uint64_t mois) {
        return d.demande({{"t", "sauver"}, {"session", d.session}, {"cle", cle}, {"nom", "IMG_0001.jpg"},
                          {"taille", photo.size()}, {"annee", annee}, {"mois", mois}});
    };
    auto s = sauver("IMG:2024-03-01_0001", 2024, 3);
    EXPECT_EQ(s["existe"], false);
    EXPECT_EQ(s["deja"], 0);
    d.tout_envoyer(s["up"], photo);
    EXPECT_EQ(d.finir(s["up"], sha(photo), "sauver-fin")["nom"], "IMG_0001.jpg");
    const fs::path rangee = d.home() / "Pictures/ZIZUZE/Pixel/2024/03/IMG_0001.jpg";
    EXPECT_EQ(lire_texte(rangee), en_texte(photo));

    const fs::path index = d.donnees() / "mon-pc-sauvegarde-telephone-1.json";
    auto lu = mp::lire_index_sauvegarde(lire_texte(index));
    ASSERT_TRUE(lu);
    ASSERT_EQ(lu->photos.size(), 1u);
    EXPECT_EQ(lu->photos.at("IMG:2024-03-01_0001"), (mp::PhotoSauvee{rangee, photo.size(), sha(photo)}));
    auto compte = [&] { return d.valeur("monpc_reglages")["telephones"][0]["sauvegarde"]; };
    EXPECT_EQ(compte()["nombre"], 1);
    EXPECT_EQ(compte()["octets"], photo.size());

    // Sent again: it exists, nothing moves.
    EXPECT_EQ(sauver("IMG:2024-03-01_0001", 2024, 3), (json{{"existe", true}}));
    EXPECT_EQ(compte()["octets"], photo.size());
    // Gone from the PC: backed up again, and still counted once.
    fs::remove(rangee);
    auto r = sauver("IMG:2024-03-01_0001", 2024, 3);
    ASSERT_EQ(r["existe"], false);
    d.tout_envoyer(r["up"], photo);
    d.finir(r["up"], sha(photo), "sauver-fin");
    EXPECT_EQ(compte()["nombre"], 1);
    EXPECT_EQ(compte()["octets"], photo.size());

    // No usable date: the phone's folder itself.
    auto sans_date = sauver("IMG:sans-date", 2024, 13);
    d.tout_envoyer(sans_date["up"], photo);
    d.finir(sans_date["up"], sha(photo), "deposer-fin");
    EXPECT_TRUE(fs::is_regular_file(d.home() / "Pictures/ZIZUZE/Pixel/IMG_0001.jpg"));
    EXPECT_EQ(compte()["nombre"], 2);

    EXPECT_EQ(d.refus({{"t", "sauver"}, {"session", d.session}, {"cle", "\u20ac\u20ac!"}, {"taille", 3}}), "nom");
    EXPECT_EQ(d.refus({{"t", "sauver"}, {"session", d.session}, {"cle", "IMG:2"}, {"taille", 274877906945ULL}}),
              "taille");
    // A backup-only session sees the same counters, no destinations, and changes nothing.
    auto seule = d.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", d.ouvert["jetonSauvegarde"]}});
    auto vue = d.demande({{"t", "sauvegarde"}, {"session", seule["session"]}});
    EXPECT_EQ(vue["destinations"], json::array());
    EXPECT_EQ(vue["nombre"], 2);
    EXPECT_EQ(d.refus({{"t", "sauvegarde-regler"}, {"session", seule["session"]}}), "droit");
    EXPECT_EQ(d.refus({{"t", "sauvegarde-regler"}, {"session", d.session}, {"racine", "inconnu"}}), "introuvable");
}

TEST(MonPcSauvegarde, NomDIndex)
{
    const std::pair<std::string, std::string> cas[] = {
        {"Pixel 7/\u00e9", "mon-pc-sauvegarde-Pixel7.json"},
        {"tel_ephone-2", "mon-pc-sauvegarde-tel_ephone-2.json"},
        {"telephone-2", "mon-pc-sauvegarde-telephone-2.json"},
        {"\u00e9\u00e9", "mon-pc-sauvegarde-.json"},
    };
    for (const auto& [tel, nom] : cas)
        EXPECT_EQ(mp::nom_index_sauvegarde(tel), nom);

    const std::pair<std::string, bool> textes[] = {
        {R"({"photos": {"a": {"chemin": "/p", "taille": 3, "sha256": "x"}}})", true},
        {R"({})", true},
        {R"({"photos": {"a": {"chemin": "/p", "taille": 3}}})", false},
        {R"({"photos": {"a": {"chemin": "/p", "taille": -3, "sha256": "x"}}})", false},
        {R"({"photos": {"a": {"chemin": "/p", "taille": 3, "sha256": "x", "sha256": "y"}}})", false},
        {R"({"photos": []})", false},
        {R"({"photos": {}} x)", false},
    };
    for (const auto& [texte, valide] : textes) {
        auto lu = mp::lire_index_sauvegarde(texte);
        EXPECT_EQ(lu.has_value(), valide) << texte;
        if (lu) {
            auto ecrit = mp::ecrire_index_sauvegarde(*lu);
            ASSERT_TRUE(ecrit);
            EXPECT_EQ(mp::lire_index_sauvegarde(*ecrit)->photos, lu->photos);
        }
    }
}

TEST(MonPcRecherche, ReplierEtChercher)
{
    const std::pair<std::string, std::string> plis[] = {
        {"\u00c9T\u00c9 2021", "ete 2021"},
        {"Stra\u00dfe", "strase"},
        {"\u0152uvre", "\u0153uvre"},
        {"\u00c7a \u00d1o\u00ebl \u00ff", "ca noel y"},
    };
    for (const auto& [texte, attendu] : plis)
        EXPECT_EQ(mp::replier_pour_recherche(texte), attendu);

    Depot d;
    const fs::path partage = d.home() / "Documents/partage";
    for (auto n : {"\u00c9t\u00e9 2021.jpg", "Stra\u00dfe.txt", "\u0153uvre.txt", "autre.txt", ".\u00e9t\u00e9/cache.txt"})
        ecrire(partage / n, "x");
    fs::create_directories(partage / "\u00c9T\u00c9");
    fs::create_symlink(partage / "\u00c9t\u00e9 2021.jpg", partage / "lien \u00e9t\u00e9");
    const fs::path depot = d.home() / "Documents/depot";
    ecrire(depot / "\u00e9t\u00e9 cach\u00e9.jpg", "x");
    d.partager(partage);
    d.partager(depot, "recevoir");

    auto chercher = [&](const std::string& q) {
        return d.demande({{"t", "chercher"}, {"session", d.session}, {"q", q}});
    };
    auto trouves = [&](const std::string& q) {
        auto n = noms(chercher(q)["entrees"]);
        std::sort(n.begin(), n.end());
        return n;
    };
    auto ete = chercher("ete");
    EXPECT_EQ(ete["complet"], true);
    EXPECT_EQ(trouves("ete"), (std::vector<std::string>{"\u00c9T\u00c9", "\u00c9t\u00e9 2021.jpg"}));
    EXPECT_EQ(trouves("strase"), std::vector<std::string>{"Stra\u00dfe.txt"});
    EXPECT_TRUE(trouves("strasse").empty());
    EXPECT_EQ(trouves("\u0152uvre"), std::vector<std::string>{"\u0153uvre.txt"});
    EXPECT_EQ(chercher("  e "), (json{{"entrees", json::array()}}));
    // A result opens like a listed entry.
    auto jpg = std::find_if(ete["entrees"].begin(), ete["entrees"].end(), [](const json& e) { return e["dossier"] == false; });
    ASSERT_NE(jpg, ete["entrees"].end());
    EXPECT_EQ(en_texte(d.lire(d.session, (*jpg)["j"], 0, 10)), "x");
    auto seule = d.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", d.ouvert["jetonSauvegarde"]}});
    EXPECT_EQ(d.refus({{"t", "chercher"}, {"session", seule["session"]}, {"q", "ete"}}), "droit");
}
