// Check and download against the fake HTTPS update service (test authority): a signed
// archive becomes "prete", a cut transfer resumes with Range, refused files leave nothing.
#include <gtest/gtest.h>

#include <thread>

#include <sys/utsname.h>

#include "faux/faux.hpp"
#include "maj/dossier.hpp"
#include "maj/essai_maj.hpp"
#include "maj/verification.hpp"
#include "maj/telechargement.hpp"

using namespace zizuze;
namespace fs = std::filesystem;

namespace {

const std::string HOTE = "maj.essai";
const std::string ADRESSE_ARCHIVE = "https://maj.essai/Zizuze-1.2.0.app.tar.gz";

std::string chemin_service()
{
    utsname u{};
    uname(&u);
    return std::string("/api/versions/bureau/linux/") + u.machine + "/1.1.81";
}

nlohmann::json reponse_service(const std::string& version, const std::string& signature, const std::string& adresse)
{
    nlohmann::json j = {{"version", version}, {"notes", "Corrections"}, {"url", adresse}, {"signature", signature},
                        {"taille", 1234}};
    return {{"statut", 200}, {"corps", j.dump()}};
}

nlohmann::json brut(const std::string& octets, bool coupe = false)
{
    nlohmann::json a = {{"brut_b64", test::base64(octets)}};
    if (coupe)
        a["fin"] = "coupee";
    return a;
}

struct Banc {
    test::EnvironnementIsole env;
    test::AutoriteEssai autorite;
    test::ServeurFaux serveur{autorite.emettre({HOTE})};
    maj::ContexteMaj c;
    test::CleMinisign cle;

    Banc()
    {
        env.definir("SSL_CERT_FILE", autorite.certificat().string());
        c = test::contexte_essai(env.donnees() / "com.brenza.desktop", cle.publique());
        c.adresse = "https://" + HOTE + chemin_service();
        c.connecter_vers = {HOTE + ":443:127.0.0.1:" + std::to_string(serveur.port())};
    }

    // A page's check, then the download it starts, to the end.
    maj::DonneesMaj chercher()
    {
        maj::maj_chercher(c, true);
        for (int i = 0; i < 300; ++i) {
            {
                auto g = c.maj->donnees.verrouiller();
                if (!g->telechargement && !g->verification)
                    return *g;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "téléchargement sans fin";
        return *c.maj->donnees.verrouiller();
    }

    std::vector<std::string> fichiers_maj() const
    {
        std::vector<std::string> r;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(*maj::dossier_maj(c), ec))
            r.push_back(e.path().filename().string());
        return r;
    }
};

} // namespace

TEST(MajTelechargement, PretApresCoupureEtRepriseDansLesDeuxFormes)
{
    for (bool prehachee : {true, false}) {
        Banc b;
        std::string archive = test::tar_gz({{"brenza-desktop", "#!/bin/sh\necho nouveau\n"}});
        archive += std::string(4000, 'z'); // room for a cut in the middle
        auto signature = b.cle.signer(archive, test::commentaire_pour("1.2.0"), prehachee);
        auto moitie = archive.size() / 2;
        b.serveur.scenario(
            {{"routes",
              {{{"chemin", chemin_service()}, {"action", reponse_service("1.2.0", signature, ADRESSE_ARCHIVE)}},
               {{"chemin", "/Zizuze-1.2.0.app.tar.gz"},
                {"suite",
                 {brut("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) + "\r\n\r\n" +
                           archive.substr(0, moitie),
                       true),
                  brut("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(moitie) + "-" +
                       std::to_string(archive.size() - 1) + "/" + std::to_string(archive.size()) +
                       "\r\nContent-Length: " + std::to_string(archive.size() - moitie) + "\r\n\r\n" +
                       archive.substr(moitie))}}}}}});

        auto d = b.chercher();
        EXPECT_EQ(d.phase, maj::PhaseMaj::prete) << prehachee;
        EXPECT_EQ(d.version, "1.2.0");
        EXPECT_EQ(d.taille, 1234u);
        EXPECT_EQ(d.recu, archive.size());
        auto chemins = *maj::chemin_maj_partiel(b.c, "1.2.0");
        EXPECT_EQ(test::lire_fichier(chemins.archive), archive);
        EXPECT_EQ(test::lire_fichier(chemins.sig), signature);
        EXPECT_FALSE(fs::exists(chemins.partiel));
        EXPECT_FALSE(fs::exists(chemins.attendue));

        std::vector<nlohmann::json> telechargements;
        for (const auto& j : b.serveur.journal())
            if (j["chemin"] == "/Zizuze-1.2.0.app.tar.gz")
                telechargements.push_back(j);
        ASSERT_EQ(telechargements.size(), 2u);
        EXPECT_FALSE(telechargements[0]["entetes"].contains("range"));
        EXPECT_EQ(telechargements[1]["entetes"]["range"], "bytes=" + std::to_string(moitie) + "-");
        EXPECT_EQ(telechargements[1]["entetes"]["user-agent"], "ZIZUZE-pelto/1.1.81");

        // The next check recognises the archive on disk without downloading it again.
        b.serveur.vider_journal();
        EXPECT_EQ(b.chercher().phase, maj::PhaseMaj::prete);
        EXPECT_EQ(b.serveur.journal().size(), 1u);
    }
}

TEST(MajTelechargement, FichiersRefusesNeLaissentRien)
{
    test::CleMinisign autre;
    std::string archive = test::tar_gz({{"brenza-desktop", "#!/bin/sh\n"}});
    struct Cas {
        std::string nom, version;
        std::function<std::string(const test::CleMinisign&)> signer;
        maj::PhaseMaj phase;
    };
    const std::vector<Cas> cas = {
        {"version du commentaire", "1.2.0",
         [&](const test::CleMinisign& k) { return k.signer(archive, test::commentaire_pour("1.3.0")); },
         maj::PhaseMaj::erreur},
        {"autre clé", "1.2.0", [&](const test::CleMinisign&) { return autre.signer(archive, test::commentaire_pour("1.2.0")); },
         maj::PhaseMaj::erreur},
        // An older version, even well signed, is nothing to install.
        {"version plus ancienne", "1.0.0",
         [&](const test::CleMinisign& k) { return k.signer(archive, test::commentaire_pour("1.0.0")); },
         maj::PhaseMaj::a_jour},
    };
    for (const auto& x : cas) {
        Banc b;
        auto adresse = "https://maj.essai/Zizuze-" + x.version + ".app.tar.gz";
        b.serveur.scenario({{"routes",
                             {{{"chemin", chemin_service()}, {"action", reponse_service(x.version, x.signer(b.cle), adresse)}},
                              {{"prefixe", "/Zizuze-"}, {"action", brut("HTTP/1.1 200 OK\r\nContent-Length: " +
                                                                        std::to_string(archive.size()) + "\r\n\r\n" + archive)}}}}});
        // A leftover of an older run goes too.
        test::deposer(*maj::dossier_maj(b.c) / "Zizuze-1.1.0.app.tar.gz", "vieux");
        auto d = b.chercher();
        EXPECT_EQ(d.phase, x.phase) << x.nom;
        if (x.phase == maj::PhaseMaj::erreur) {
            EXPECT_EQ(d.erreur, maj::ErreurMaj::signature) << x.nom;
            ASSERT_TRUE(d.refusee) << x.nom;
            // The same refused file is not fetched again by an automatic check.
            b.serveur.vider_journal();
            maj::maj_chercher(b.c, false);
            EXPECT_EQ(b.serveur.journal().size(), 1u) << x.nom;
            EXPECT_EQ(b.c.maj->donnees.verrouiller()->phase, maj::PhaseMaj::erreur) << x.nom;
        } else {
            EXPECT_FALSE(d.version) << x.nom;
        }
        EXPECT_TRUE(b.fichiers_maj().empty()) << x.nom << " : " << testing::PrintToString(b.fichiers_maj());
    }
}

TEST(MajTelechargement, ServiceInjoignableEtCheckManuel)
{
    Banc b;
    b.serveur.scenario({{"routes", {{{"prefixe", "/"}, {"action", {{"statut", 500}}}}}}});
    maj::maj_chercher(b.c, false);
    EXPECT_EQ(b.c.maj->donnees.verrouiller()->phase, maj::PhaseMaj::inactif);
    maj::maj_chercher(b.c, true);
    auto g = b.c.maj->donnees.verrouiller();
    EXPECT_EQ(g->phase, maj::PhaseMaj::erreur);
    EXPECT_EQ(g->erreur, maj::ErreurMaj::reseau);
    EXPECT_FALSE(g->verification);
}

TEST(MajTelechargement, UneTentativeSelonLaReponse)
{
    Banc b;
    auto partiel = b.env.temporaire() / "a.partiel";
    struct Cas {
        std::string nom, reponse, erreur, fichier;
        bool partiel_reste;
    };
    const std::vector<Cas> cas = {
        {"déjà complet", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n", "", "12345", true},
        {"serveur sans Range", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "", "abc", true},
        {"reprise ailleurs", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/3\r\nContent-Length: 3\r\n\r\nabc",
         "reprise refusée (Content-Range « bytes 0-2/3 »), on repart de zéro", "", false},
        {"reprise juste", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-7/8\r\nContent-Length: 3\r\n\r\nabc", "",
         "12345abc", true},
        {"absent", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP 404", "12345", true},
    };
    for (const auto& x : cas) {
        test::deposer(partiel, "12345");
        b.serveur.scenario({{"routes", {{{"prefixe", "/"}, {"action", brut(x.reponse)}}}}});
        auto publie = std::chrono::steady_clock::now();
        auto r = maj::maj_tentative_telechargement(b.c, ADRESSE_ARCHIVE, partiel, publie);
        EXPECT_EQ(test::erreur(r), x.erreur) << x.nom;
        EXPECT_EQ(fs::exists(partiel), x.partiel_reste) << x.nom;
        if (x.partiel_reste) {
            EXPECT_EQ(test::lire_fichier(partiel), x.fichier) << x.nom;
        }
        EXPECT_EQ(b.serveur.journal().back()["entetes"]["range"], "bytes=5-") << x.nom;
    }
}
