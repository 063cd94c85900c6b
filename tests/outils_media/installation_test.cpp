// Tools installation against the fake HTTPS server (test authority), with packages made by
// the zip tool from the system's own ffmpeg and ffprobe.
#include "outils_media/installation.hpp"
#include "outils_media/paquet.hpp"

#include "coquille/texte.hpp"
#include "faux/faux.hpp"
#include "internet/internet_essai.hpp"
#include "outils_media/execution.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

using namespace zizuze::outils_media;
using nlohmann::json;
using testing::StartsWith;
namespace fs = std::filesystem;
namespace test = zizuze::test;

namespace {

constexpr const char* hote = "faux.zizuze.test";

std::string url(std::string_view chemin) { return std::string("https://") + hote + std::string(chemin); }

std::string sha256(const fs::path& p)
{
    auto r = test::executer({"/usr/bin/sha256sum", p.string()});
    return r.sortie.substr(0, 64);
}

// The packages, made once: the tools deflated, the libraries and texts stored, a comment
// at the end, and a member the installer does not keep.
// Made once for the whole run, outside the temporary tree of any one test.
struct DossierPaquets {
    fs::path chemin;
    DossierPaquets()
    {
        char modele[] = "/tmp/zizuze-paquets-XXXXXX";
        if (!::mkdtemp(modele))
            throw std::runtime_error("mkdtemp");
        chemin = modele;
    }
    ~DossierPaquets()
    {
        std::error_code ec;
        fs::remove_all(chemin, ec);
    }
    fs::path operator/(const fs::path& p) const { return chemin / p; }
};

struct Paquets {
    DossierPaquets dossier;
    fs::path bon, dans_dossier, abime, vide, bzip2;

    static void zip(const fs::path& dans, const std::vector<std::string>& args)
    {
        std::vector<std::string> cmd{"/bin/sh", "-c", "cd \"$0\" && exec /usr/bin/zip \"$@\"", dans.string()};
        cmd.insert(cmd.end(), args.begin(), args.end());
        auto z = test::executer(cmd);
        if (z.code != 0)
            throw std::runtime_error("zip : " + z.erreurs);
    }

    Paquets()
    {
        const fs::path racine = dossier / "racine";
        fs::create_directories(racine);
        fs::copy_file("/usr/bin/ffmpeg", racine / "ffmpeg");
        fs::copy_file("/usr/bin/ffprobe", racine / "ffprobe");
        std::vector<std::string> stockes;
        for (std::string_view m : MEMBRES_PAQUET) {
            if (m == "ffmpeg" || m == "ffprobe")
                continue;
            test::ecrire_fichier(racine / m, "contenu de " + std::string(m) + "\n");
            stockes.emplace_back(m);
        }
        test::ecrire_fichier(racine / "autre.txt", "ignoré\n");

        bon = dossier / "bon.zip";
        zip(racine, {"-q", "-X", "-9", bon.string(), "ffmpeg", "ffprobe", "autre.txt"});
        std::vector<std::string> a{"-q", "-X", "-0", bon.string()};
        a.insert(a.end(), stockes.begin(), stockes.end());
        zip(racine, a);
        auto c = test::executer({"/usr/bin/zip", "-q", "-z", bon.string()}, std::string("Paquet des outils\nversion d'essai\n"));
        if (c.code != 0)
            throw std::runtime_error("zip -z : " + c.erreurs);

        // The same members one folder down.
        const fs::path haut = dossier / "haut";
        fs::create_directories(haut);
        fs::copy(racine, haut / "ffmpeg-lgpl-8.1");
        dans_dossier = dossier / "dossier.zip";
        zip(haut, {"-q", "-r", "-X", dans_dossier.string(), "ffmpeg-lgpl-8.1"});

        // One byte changed in the middle of the package: same size, another digest.
        abime = dossier / "abime.zip";
        std::string octets = test::lire_fichier(bon);
        octets[octets.size() / 2] ^= 0x01;
        test::ecrire_fichier(abime, octets);

        // An end record alone: no entry at all.
        vide = dossier / "vide.zip";
        test::ecrire_fichier(vide, std::string("PK\x05\x06", 4) + std::string(18, '\0'));

        bzip2 = dossier / "bzip2.zip";
        zip(racine, {"-q", "-X", "-Z", "bzip2", bzip2.string(), "ffmpeg"});
    }
};

Paquets& paquets()
{
    static Paquets p;
    return p;
}

json reponse_fichier(const fs::path& p)
{
    const std::string corps = test::lire_fichier(p);
    const std::string tout = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                             std::to_string(corps.size()) + "\r\n\r\n" + corps;
    return {{"brut_b64", zizuze::coquille::base64_standard(tout)}};
}

json redirection(int statut, std::string lieu)
{
    return {{"statut", statut}, {"entetes", json::array({json::array({"Location", lieu})})}, {"corps", ""}};
}

struct Monde {
    test::AutoriteEssai autorite;
    std::unique_ptr<test::ServeurFaux> serveur;
    Monde()
    {
        ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        serveur = std::make_unique<test::ServeurFaux>(autorite.emettre(test::noms_services_faux()));
        zizuze::internet::internet_essai_connecter_vers(hote, serveur->port());
    }
};

Monde& monde()
{
    static Monde m;
    return m;
}

void routes(const std::vector<std::pair<std::string, json>>& table)
{
    json r = json::array();
    for (const auto& [chemin, action] : table)
        r.push_back({{"chemin", chemin}, {"action", action}});
    monde().serveur->scenario({{"routes", r}});
    monde().serveur->vider_journal();
}

PaquetOutils paquet(std::string_view chemin, const fs::path& epingle)
{
    return {url(chemin), static_cast<std::uint64_t>(fs::file_size(epingle)), sha256(epingle)};
}

unsigned mode_fichier(const fs::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// No tools; no partial file; the package itself stays only when it passed its checks (the
// next installation replaces it).
void rien_installe(const fs::path& donnees, bool paquet_garde)
{
    EXPECT_FALSE(fs::exists(dossier_outils(donnees)));
    EXPECT_EQ(fs::exists(donnees / "outils" / FICHIER_PAQUET), paquet_garde);
    EXPECT_FALSE(fs::exists(donnees / "outils" / "zizuze-ffmpeg-lgpl.part"));
}

class Installation : public testing::Test {
protected:
    void SetUp() override
    {
        monde();
        paquets();
        env.definir("ZIZUZE_FFMPEG_DOSSIER", std::nullopt);
        env.definir("PATH", (donnees.chemin() / "vide").string());
    }
    test::EnvironnementIsole env;
    test::DossierTemporaire donnees;
};

} // namespace

TEST_F(Installation, ChaineDeRedirectionsPuisOutilsQuiRepondent)
{
    const auto& p = paquets();
    routes({
        {"/r1", redirection(302, "/r2")},
        {"/r2", redirection(301, url("/r3"))},
        {"/r3", redirection(303, "/r4")},
        {"/r4", redirection(307, "/telechargements/paquet.zip")},
        {"/telechargements/paquet.zip", reponse_fichier(p.bon)},
    });
    std::uint64_t dernier = 0;
    std::optional<std::uint64_t> annonce;
    auto r = outils_installer(donnees.chemin(), [&](std::uint64_t n, std::optional<std::uint64_t> total) {
        EXPECT_GE(n, dernier);
        dernier = n;
        annonce = total;
    }, paquet("/r1", p.bon));
    ASSERT_TRUE(r) << r.error();
    const fs::path d = dossier_outils(donnees.chemin());
    EXPECT_EQ(*r, (CheminsOutils{d / "ffmpeg", d / "ffprobe"}));
    EXPECT_EQ(dernier, fs::file_size(p.bon));
    EXPECT_EQ(annonce, fs::file_size(p.bon));
    EXPECT_EQ(monde().serveur->journal().size(), 5u);

    EXPECT_EQ(mode_fichier(d / "ffmpeg"), 0755u);
    EXPECT_EQ(mode_fichier(d / "ffprobe"), 0755u);
    auto version = outil_sortie(Commande(d / "ffprobe", {"-version"}), 10);
    ASSERT_TRUE(version) << version.error();
    EXPECT_THAT(*version, StartsWith("ffprobe version"));
    for (std::string_view m : MEMBRES_PAQUET)
        EXPECT_TRUE(fs::is_regular_file(d / m)) << m;
    EXPECT_FALSE(fs::exists(d / "autre.txt"));
    EXPECT_EQ(test::lire_fichier(d / "LISEZMOI.txt"), "contenu de LISEZMOI.txt\n");
    EXPECT_FALSE(fs::exists(donnees / "outils" / FICHIER_PAQUET));
    EXPECT_FALSE(fs::exists(donnees / "outils" / "ffmpeg-lgpl-8.1.neuf"));

    // Installed already: nothing is downloaded again.
    monde().serveur->vider_journal();
    auto encore = outils_installer(donnees.chemin(), {}, paquet("/r1", p.bon));
    ASSERT_TRUE(encore) << encore.error();
    EXPECT_EQ(*encore, *r);
    EXPECT_TRUE(monde().serveur->journal().empty());
}

TEST_F(Installation, InstallationQuiNeDemarrePlusEstRemplacee)
{
    const auto& p = paquets();
    const fs::path d = dossier_outils(donnees.chemin());
    fs::create_directories(d);
    test::ecrire_fichier(d / "ffmpeg", "#!/bin/sh\nexit 1\n");
    test::ecrire_fichier(d / "ffprobe", "#!/bin/sh\nexit 1\n");
    routes({{"/paquet.zip", reponse_fichier(p.bon)}});
    auto r = outils_installer(donnees.chemin(), {}, paquet("/paquet.zip", p.bon));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->ffmpeg, d / "ffmpeg");
    EXPECT_EQ(monde().serveur->journal().size(), 1u);
}

TEST_F(Installation, Refus)
{
    const auto& p = paquets();
    routes({
        {"/dossier.zip", reponse_fichier(p.dans_dossier)},
        {"/abime.zip", reponse_fichier(p.abime)},
        {"/b1", redirection(302, "/b2")},
        {"/b2", redirection(302, "/b3")},
        {"/b3", redirection(302, "/b4")},
        {"/b4", redirection(302, "/b5")},
        {"/b5", redirection(302, "/abime.zip")},
        {"/sans-lieu", {{"statut", 302}, {"corps", ""}}},
        {"/decoupe", {{"statut", 200}, {"corps", "x"}, {"chunked", true}}},
        {"/absent", {{"statut", 404}, {"corps", "non"}}},
    });
    struct Cas {
        PaquetOutils paquet;
        std::string erreur;
        bool prefixe = false;
        bool paquet_garde = false;
    } cas[] = {
        {paquet("/dossier.zip", p.dans_dossier), "paquet incomplet (0 fichiers)", false, true},
        // Pinned on the good package: the changed byte is caught by the digest.
        {paquet("/abime.zip", p.bon), "empreinte inattendue (", true},
        {paquet("/b1", p.bon), "trop de redirections"},
        {paquet("/sans-lieu", p.bon), "redirection sans adresse"},
        {paquet("/decoupe", p.bon), "téléchargement découpé non pris en charge"},
        {paquet("/absent", p.bon), "faux.zizuze.test : HTTP 404"},
        {PaquetOutils{url("/abime.zip"), 0, ""}, "installation de ffmpeg indisponible : paquet non défini dans cette version"},
    };
    for (const auto& c : cas) {
        test::DossierTemporaire ici;
        auto r = outils_installer(ici.chemin(), {}, c.paquet);
        ASSERT_FALSE(r) << c.paquet.adresse;
        if (c.prefixe)
            EXPECT_THAT(r.error(), StartsWith(c.erreur));
        else
            EXPECT_EQ(r.error(), c.erreur);
        rien_installe(ici.chemin(), c.paquet_garde);
    }
    // The redirection chain stops at its fifth request.
    EXPECT_EQ(monde().serveur->journal().size(), 1u + 1u + 5u + 1u + 1u + 1u);
}

TEST(Paquet, ArchivesRefusees)
{
    const auto& p = paquets();
    test::DossierTemporaire d;
    struct Cas {
        std::string octets;
        std::string erreur;
    } cas[] = {
        {"", "archive ZIP illisible"},
        {std::string(100, 'x'), "archive ZIP illisible"},
        {test::lire_fichier(p.vide), "paquet incomplet (0 fichiers)"},
        {test::lire_fichier(p.bzip2), "ffmpeg : méthode de compression 12 non prise en charge"},
        {test::lire_fichier(p.dans_dossier), "paquet incomplet (0 fichiers)"},
    };
    for (const auto& c : cas) {
        const auto* o = reinterpret_cast<const std::uint8_t*>(c.octets.data());
        auto r = paquet_deballer({o, c.octets.size()}, d.chemin());
        ASSERT_FALSE(r) << c.erreur;
        EXPECT_EQ(r.error(), c.erreur);
    }
    const std::string bon = test::lire_fichier(p.bon);
    auto r = paquet_deballer({reinterpret_cast<const std::uint8_t*>(bon.data()), bon.size()}, d.chemin());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 11u);
}
