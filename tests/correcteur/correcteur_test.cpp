// Dictionaries and synonym lists kept for the pages: the accepted names, what a downloaded
// file must look like, and the commands through the dispatcher against a fake site on
// 127.0.0.1 with a test authority, serving Debian's French Hunspell files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "../cadre/essai.hpp"
#include "correcteur/contenus.hpp"
#include "correcteur/contenus_essai.hpp"
#include "correcteur/fichiers.hpp"
#include "faux/faux.hpp"
#include "internet/internet_essai.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;

namespace {

constexpr const char* HOTE = "faux.zizuze.test";
const std::string OFFICE = "office-0123456789abcdef01234567";
const fs::path FR_DIC = "/usr/share/hunspell/fr.dic";
const fs::path FR_AFF = "/usr/share/hunspell/fr.aff";

std::span<const std::uint8_t> vue(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One authority and one fake site for the executable: the TLS set-up is made once per process.
struct Site {
    test::AutoriteEssai autorite;
    std::unique_ptr<test::ServeurFaux> serveur;
    Site()
    {
        ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        serveur = std::make_unique<test::ServeurFaux>(autorite.emettre(test::noms_services_faux()));
        internet::internet_essai_connecter_vers(HOTE, serveur->port());
    }
    void routes(const std::vector<std::pair<std::string, json>>& table)
    {
        json r = json::array();
        for (const auto& [chemin, action] : table)
            r.push_back({{"chemin", chemin}, {"action", action}});
        serveur->scenario({{"routes", r}});
    }
};

Site& site()
{
    static Site s;
    return s;
}

struct Essai {
    test::AppliEssai essai;
    fs::path correcteur = essai.env().donnees() / "com.brenza.desktop" / "correcteur";
    fs::path synonymes = essai.env().donnees() / "com.brenza.desktop" / "synonymes";
    Essai()
    {
        site();
        // A trailing slash on the site's address still gives one slash before the folder.
        essai.env().definir("BRENZA_URL", std::string("https://") + HOTE + "/");
        essai.fenetre(OFFICE);
    }
    cadre::ReponseIpc appeler(const std::string& commande, json corps)
    {
        return essai.appeler(OFFICE, commande, std::move(corps), test::AppliEssai::site("/office"));
    }
};

std::string erreur(const cadre::ReponseIpc& r)
{
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? r.erreur : "(pas une erreur)";
}

std::string sha256(const std::string& s)
{
    unsigned char d[32];
    unsigned n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_sha256(), nullptr);
    std::string r;
    for (unsigned i = 0; i < n; ++i)
        r += fmt::format("{:02x}", d[i]);
    return r;
}

} // namespace

TEST(CorrecteurNoms, AcceptesEtRefuses)
{
    for (const char* n : {"fr.dic", "en-gb.aff", "hunspell.wasm", "pt-pt.dic", "ru.aff"})
        EXPECT_TRUE(correcteur::correcteur_nom_valide(n)) << n;
    for (const char* n : {"FR.dic", "fr.DIC", "fr.txt", "fr", "fr.dic.bak", "de-at.aff", "Hunspell.wasm", "",
                          "../fr.dic", ".dic"})
        EXPECT_EQ(correcteur::correcteur_nom_valide(n).error(), "fichier inconnu") << n;
    for (const char* l : {"fr", "it", "en", "es", "de"})
        EXPECT_TRUE(correcteur::synonymes_langue_valide(l)) << l;
    for (const char* l : {"FR", "pt", "en-gb", ""})
        EXPECT_EQ(correcteur::synonymes_langue_valide(l).error(), "langue inconnue") << l;
    EXPECT_EQ(correcteur::correcteur_adresse("https://s.test//", "fr.aff"), "https://s.test/correcteur/fr.aff");
    EXPECT_EQ(correcteur::synonymes_adresse("https://s.test/", "de"), "https://s.test/synonymes/de.json");
}

TEST(CorrecteurContenus, EntetesEtListes)
{
    struct {
        std::string_view octets;
        bool dic;
    } dics[] = {
        {"12345\r\nmot\n", true},       {"\xEF\xBB\xBF" "84172\nmot", true}, {"  7  ", true},
        {"12a\nmot\n", false},          {"\n12\n", false},                 {"", false},
        {"-3\n", false},
    };
    for (const auto& d : dics)
        EXPECT_EQ(correcteur::entete_dic_valide(vue(d.octets)), d.dic) << d.octets;
    // The count must be in the first 64 KiB.
    EXPECT_FALSE(correcteur::entete_dic_valide(vue(std::string(70000, ' ') + "12\n")));

    EXPECT_TRUE(correcteur::entete_aff_valide(vue("# note\nSET UTF-8\n")));
    EXPECT_TRUE(correcteur::entete_aff_valide(vue("SFX A Y 1")));
    EXPECT_FALSE(correcteur::entete_aff_valide(vue("# note\n  SET UTF-8\n")));
    EXPECT_FALSE(correcteur::entete_aff_valide(vue("SET\n")));

    EXPECT_FALSE(correcteur::signature_wasm(vue(std::string("\0asm\1\0\0\0", 8))));
    EXPECT_TRUE(correcteur::signature_wasm(vue(std::string("\0asm\1\0\0\0\0", 9))));

    EXPECT_TRUE(correcteur::liste_synonymes_valide(vue(R"({"groupes":[],"index":{},"x":1})")));
    for (std::string_view l : {R"([])", R"({"groupes":[]})", R"({"groupes":{},"index":{}})",
                               R"({"groupes":[],"index":[]})", "pas du json"})
        EXPECT_FALSE(correcteur::liste_synonymes_valide(vue(l))) << l;
}

TEST(CorrecteurCommandes, TelechargerLireOublier)
{
    Essai e;
    site().routes({{"/correcteur/fr.dic", {{"fichier", FR_DIC.string()}}},
                   {"/correcteur/fr.aff", {{"fichier", FR_AFF.string()}}},
                   {"/correcteur/en.dic", {{"corps", "12a\nmot\n"}}},
                   {"/correcteur/es.dic", {{"statut", 404}, {"corps", "absent"}}}});
    const std::string dic = test::lire_fichier(FR_DIC);

    // Never downloaded: no bytes, and forgetting it is no error.
    auto r = e.appeler("correcteur_lire", {{"fichier", "fr.dic"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_TRUE(r.octets.empty());
    EXPECT_EQ(e.appeler("correcteur_oublier", {{"fichier", "fr.dic"}}).sorte, cadre::ReponseIpc::Sorte::valeur);

    r = e.appeler("correcteur_telecharger", {{"fichier", "fr.dic"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_EQ(r.octets.size(), dic.size());
    EXPECT_EQ(test::lire_fichier(e.correcteur / "fr.dic"), dic);
    EXPECT_EQ(static_cast<unsigned>(fs::status(e.correcteur).permissions()), 0700u);
    auto journal = site().serveur->journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back()["chemin"], "/correcteur/fr.dic");
    ASSERT_EQ(e.appeler("correcteur_telecharger", {{"fichier", "fr.aff"}}).sorte, cadre::ReponseIpc::Sorte::octets);

    r = e.appeler("correcteur_lire", {{"fichier", "fr.dic"}});
    EXPECT_EQ(std::string(r.octets.begin(), r.octets.end()), dic);

    // Refusals leave what is stored as it is, and nothing beside it.
    EXPECT_EQ(erreur(e.appeler("correcteur_telecharger", {{"fichier", "es.dic"}})), "HTTP 404");
    EXPECT_EQ(erreur(e.appeler("correcteur_telecharger", {{"fichier", "en.dic"}})), "fichier du correcteur illisible");
    EXPECT_EQ(erreur(e.appeler("correcteur_telecharger", {{"fichier", "FR.dic"}})), "fichier inconnu");
    site().routes({{"/correcteur/fr.dic", {{"corps", "12a\n"}}}});
    EXPECT_EQ(erreur(e.appeler("correcteur_telecharger", {{"fichier", "fr.dic"}})), "fichier du correcteur illisible");
    EXPECT_EQ(test::lire_fichier(e.correcteur / "fr.dic"), dic);
    std::vector<std::string> noms;
    for (const auto& f : fs::directory_iterator(e.correcteur))
        noms.push_back(f.path().filename().string());
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"fr.aff", "fr.dic"}));

    EXPECT_EQ(e.appeler("correcteur_oublier", {{"fichier", "fr.dic"}}).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(fs::exists(e.correcteur / "fr.dic"));
}

// As shipped (no pin): an engine the site serves with the WebAssembly signature is kept and
// handed back to the page; a body without it is refused and leaves the kept one.
TEST(CorrecteurCommandes, MoteurSigneAccepteSansEpingle)
{
    Essai e;
    correcteur::correcteur_essai_empreinte_wasm(std::string()); // the build's default, whatever this build set
    const std::string moteur = std::string("\0asm\1\0\0\0", 8) + "moteur du site";
    site().routes({{"/correcteur/hunspell.wasm", {{"corps", moteur}}}});
    auto r = e.appeler("correcteur_telecharger", {{"fichier", "hunspell.wasm"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_EQ(std::string(r.octets.begin(), r.octets.end()), moteur);
    r = e.appeler("correcteur_lire", {{"fichier", "hunspell.wasm"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_EQ(std::string(r.octets.begin(), r.octets.end()), moteur);

    for (const std::string& corps : {std::string("<html>pas un moteur</html>"), std::string("\0asm\1\0\0\0", 8)}) {
        site().routes({{"/correcteur/hunspell.wasm", {{"corps", corps}}}});
        EXPECT_EQ(erreur(e.appeler("correcteur_telecharger", {{"fichier", "hunspell.wasm"}})),
                  "fichier du correcteur illisible");
    }
    EXPECT_EQ(test::lire_fichier(e.correcteur / "hunspell.wasm"), moteur);
    correcteur::correcteur_essai_empreinte_wasm(std::nullopt);
}

// A build that pins an engine keeps that one only.
TEST(CorrecteurCommandes, MoteurEpingle)
{
    Essai e;
    const std::string moteur = std::string("\0asm\1\0\0\0", 8) + "module";
    site().routes({{"/correcteur/hunspell.wasm", {{"corps", moteur}}}});

    correcteur::correcteur_essai_empreinte_wasm(std::string(64, '0'));
    auto r = e.appeler("correcteur_telecharger", {{"fichier", "hunspell.wasm"}});
    EXPECT_NE(erreur(r).find("hunspell.wasm n'est pas le moteur attendu"), std::string::npos) << erreur(r);
    EXPECT_FALSE(fs::exists(e.correcteur / "hunspell.wasm"));

    correcteur::correcteur_essai_empreinte_wasm(sha256(moteur));
    r = e.appeler("correcteur_telecharger", {{"fichier", "hunspell.wasm"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_EQ(test::lire_fichier(e.correcteur / "hunspell.wasm"), moteur);
    correcteur::correcteur_essai_empreinte_wasm(std::nullopt);
}

TEST(SynonymesCommandes, TelechargerEtLire)
{
    Essai e;
    const std::string liste = R"({"groupes":[["beau","joli"]],"index":{"beau":[0]}})";
    site().routes({{"/synonymes/de.json", {{"corps", liste}}},
                   {"/synonymes/fr.json", {{"corps", R"({"groupes":[],"index":[]})"}}}});
    auto r = e.appeler("synonymes_lire", {{"langue", "de"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_TRUE(r.octets.empty());
    r = e.appeler("synonymes_telecharger", {{"langue", "de"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << erreur(r);
    EXPECT_EQ(test::lire_fichier(e.synonymes / "de.json"), liste);
    EXPECT_EQ(site().serveur->journal().back()["chemin"], "/synonymes/de.json");
    r = e.appeler("synonymes_lire", {{"langue", "de"}});
    EXPECT_EQ(std::string(r.octets.begin(), r.octets.end()), liste);
    EXPECT_EQ(erreur(e.appeler("synonymes_telecharger", {{"langue", "fr"}})), "liste illisible");
    EXPECT_FALSE(fs::exists(e.synonymes / "fr.json"));
    EXPECT_EQ(erreur(e.appeler("synonymes_telecharger", {{"langue", "pt"}})), "langue inconnue");
}
