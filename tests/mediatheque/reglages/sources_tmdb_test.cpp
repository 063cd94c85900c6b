// Metadata sources: the AI summaries option saved, and the TMDB key checked against a fake
// TMDB and kept in a real gnome-keyring on the test's session bus.
#include "mediatheque/reglages/sources_tmdb.hpp"

#include "faux/faux.hpp"
#include "faux/trousseau_essai.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "internet/internet_essai.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "trousseau/secrets.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace zizuze::mediatheque {
namespace {

using Json = nlohmann::json;
const std::string CLE = "0123456789abcdef0123456789abcdef";
const std::string AUTRE = "fedcba9876543210fedcba9876543210";

std::string lire(const std::filesystem::path& p)
{
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(SourcesTmdb, CleVerifieeStockeeRelueEffacee)
{
    test::EnvironnementIsole env;
    test::TrousseauEssai trousseau;
    test::AutoriteEssai autorite;
    env.definir("SSL_CERT_FILE", autorite.certificat().string());
    test::ServeurFaux serveur(autorite.emettre(test::noms_services_faux()), {{"tmdb", {{"cle", CLE}}}});
    internet::internet_essai_connecter_vers("api.themoviedb.org", serveur.port());
    // One keyring per process (libsecret keeps its bus connection): the case of a library
    // without a data folder is checked here too, against a stored key it must not touch.
    ASSERT_TRUE(trousseau::secret_ecrire(tmdb_trousseau_service, tmdb_trousseau_compte, AUTRE, "TMDB"));
    auto sans_dossier = std::make_shared<ContexteMediatheque>(std::nullopt);
    auto refus = tmdb_enregistrer(sans_dossier, CLE, "PC");
    ASSERT_FALSE(refus);
    EXPECT_EQ(refus.error(), "dossier de données introuvable");
    refus = tmdb_effacer(*sans_dossier);
    ASSERT_FALSE(refus);
    EXPECT_EQ(refus.error(), "dossier de données introuvable");
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), AUTRE);
    ASSERT_TRUE(trousseau::secret_effacer(tmdb_trousseau_service, tmdb_trousseau_compte));

    auto contexte = std::make_shared<ContexteMediatheque>(env.donnees() / "zizuze");
    {
        auto etat = mediatheque_verrouiller(*contexte);
        mediatheque_charger(contexte->dossier, *etat);
        etat->cache.enrichi.tmdb_erreur = "refusee";
    }

    EXPECT_EQ(tmdb_verifier_cle(contexte->dossier, std::nullopt), Json({{"ok", false}, {"raison", "absente"}}));

    // Pasted with its prefix and quotes: the key alone is stored, and the old error forgotten.
    auto r = tmdb_enregistrer(contexte, " 'Bearer " + CLE + "' ", "PC");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json({{"ok", true}}));
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), CLE);
    EXPECT_EQ(mediatheque_verrouiller(*contexte)->cache.enrichi.tmdb_erreur, std::nullopt);
    EXPECT_EQ(tmdb_verifier_cle(contexte->dossier, std::nullopt), Json({{"ok", true}}));

    // A key TMDB refuses, or of the wrong form, is answered as such and stores nothing.
    EXPECT_EQ(*tmdb_enregistrer(contexte, AUTRE, "PC"), Json({{"ok", false}, {"raison", "refusee"}}));
    EXPECT_EQ(*tmdb_enregistrer(contexte, "court", "PC"), Json({{"ok", false}, {"raison", "forme"}}));
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), CLE);

    // Storing over an existing item replaces its data.
    serveur.scenario({{"tmdb", {{"cle", AUTRE}}}});
    ASSERT_EQ(*tmdb_enregistrer(contexte, AUTRE, "PC"), Json({{"ok", true}}));
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), AUTRE);

    // TMDB out of reach: "reseau", and the key appears in no text written meanwhile.
    internet::internet_essai_connecter_vers("api.themoviedb.org", 1);
    testing::internal::CaptureStderr();
    auto reseau = tmdb_enregistrer(contexte, CLE, "PC");
    const std::string journal = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reseau);
    EXPECT_EQ(*reseau, Json({{"ok", false}, {"raison", "reseau"}}));
    EXPECT_NE(journal.find("vérification de la clé TMDB"), std::string::npos) << journal;
    EXPECT_EQ(journal.find(CLE), std::string::npos) << journal;
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), AUTRE);

    // Removed, then removed again: no error either time; the view comes back.
    mediatheque_verrouiller(*contexte)->cache.enrichi.tmdb_erreur = "reseau";
    auto vue = tmdb_effacer(*contexte);
    ASSERT_TRUE(vue) << vue.error();
    EXPECT_EQ(tmdb_cle_lire_trousseau().value(), std::nullopt);
    EXPECT_EQ((*vue)["sourcesLocales"]["tmdb"]["cle"], false);
    EXPECT_EQ((*vue)["sourcesLocales"]["tmdb"]["erreur"], nullptr);
    EXPECT_TRUE(tmdb_effacer(*contexte));
    internet::internet_essai_oublier();
}

TEST(SourcesTmdb, OptionResumesIaEnregistree)
{
    test::DossierTemporaire dossier{"zizuze-sources"};
    ContexteMediatheque contexte{dossier.chemin()};

    // Without a value the settings are still saved and the view answered.
    auto vue = regler_sources(contexte, std::nullopt, "PC");
    ASSERT_TRUE(vue) << vue.error();
    EXPECT_EQ((*vue)["sourcesLocales"]["resumeIa"], false);
    EXPECT_NE(lire(dossier / FICHIER_REGLAGE).find("\"resume_ia\":false"), std::string::npos);

    vue = regler_sources(contexte, true, "PC");
    ASSERT_TRUE(vue) << vue.error();
    EXPECT_EQ((*vue)["sourcesLocales"]["resumeIa"], true);
    EXPECT_NE(lire(dossier / FICHIER_REGLAGE).find("\"resume_ia\":true"), std::string::npos);

    // A failed save answers its text; the new value stays in memory.
    std::filesystem::remove(dossier / FICHIER_REGLAGE);
    std::filesystem::create_directory(dossier / FICHIER_REGLAGE);
    auto echec = regler_sources(contexte, false, "PC");
    ASSERT_FALSE(echec);
    EXPECT_FALSE(mediatheque_verrouiller(contexte)->reglage.resume_ia);
}

} // namespace
} // namespace zizuze::mediatheque
