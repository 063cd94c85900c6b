// The document icon of saved files, on a private session bus where the GVfs metadata service
// is started on demand (what file managers read): the nine kinds get their icon, other files
// and a program without its icons get nothing, a broken icon is one line; through the real
// program (headless), a saved document carries its kind's icon (saved through a dialog or into
// Downloads), and without the service the save still succeeds with one line on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "fichiers/icone.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace {

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The metadata service is started by the bus with the bus's environment: it must store
// under this test's home, where the readers below look.
void environnement_des_services(const test::EnvironnementIsole& env)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "pas de bus de session";
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&b, "{ss}", "HOME", env.home().c_str());
    g_variant_builder_add(&b, "{ss}", "XDG_DATA_HOME", env.donnees().c_str());
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                              g_variant_new("(a{ss})", &b), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                              nullptr, &e);
    EXPECT_NE(r, nullptr) << (e ? e->message : "");
    g_clear_error(&e);
    if (r)
        g_variant_unref(r);
    g_object_unref(bus);
}

std::string uri(const fs::path& p)
{
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string r = u ? u : "";
    g_free(u);
    return r;
}

TEST(IconeFichier, SortesEtProgrammeAvecEtSansServiceDeMetadonnees)
{
    ASSERT_TRUE(test::outil_present("gio"));
    ASSERT_TRUE(fs::exists("/usr/libexec/gvfsd-metadata")) << "service de métadonnées GVfs absent";
    test::EnvironnementIsole env;
    environnement_des_services(env);
    const fs::path icones = test::dossier_sources() / "src/fichiers/icones";
    const fs::path d = env.home() / "docs";
    fs::create_directories(d);

    // Each case: the saved file, the icons' folder, the icon expected, the line expected.
    const fs::path casse = env.home() / "icones-cassees";
    test::ecrire_fichier(casse / "zizuze-txt.png", "pas une image");
    struct Cas {
        const char* nom;
        std::optional<fs::path> dossier;
        std::string icone;
        std::string ligne;
    };
    const Cas cas[] = {
        {"lettre.docx", icones, "zizuze-docx.png", ""},
        {"NOTES.MD", icones, "zizuze-md.png", ""},
        {"journal.markdown", icones, "zizuze-md.png", ""},
        {"tableau.CSV", icones, "zizuze-csv.png", ""},
        {".markdown", icones, "", ""},
        {"photo.png", icones, "", ""},
        {"sans-icones.pdf", env.home() / "absent", "", ""},
        {"sans-programme.pdf", std::nullopt, "", ""},
        {"casse.txt", casse, "", "icône illisible"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const fs::path f = d / c.nom;
        test::ecrire_fichier(f, "x");
        testing::internal::CaptureStderr();
        fichiers::poser_icone_fichier_depuis(f, c.dossier);
        const std::string erreurs = testing::internal::GetCapturedStderr();
        if (c.ligne.empty())
            EXPECT_EQ(erreurs, "");
        else
            EXPECT_EQ(erreurs, "[icône] icône ZIZUZE non posée (" + f.string() + ") : " + c.ligne + "\n");
        std::string lue;
        if (!c.icone.empty())
            test::attendre([&] { return !(lue = test::icone_personnalisee(f)).empty(); }, 10s);
        else
            lue = test::icone_personnalisee(f);
        EXPECT_EQ(lue, c.icone.empty() ? "" : uri(*c.dossier / c.icone));
    }

    // The real program saves a document as a page asks it to; the icons lie beside it in the
    // build tree as they do in an installed prefix.
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    const fs::path installees = test::programme_brenza().parent_path().parent_path() / fichiers::DOSSIER_ICONES_DOCUMENTS;
    auto enregistrer = [&](const std::string& nom, const fs::path& journal,
                           const std::string& commande = "enregistrer_fichier_sous") {
        const auto reponses = env.temporaire() / (nom + ".jsonl");
        env.definir("ZIZUZE_CADRE", "sans-tete");
        env.definir("BRENZA_URL", std::nullopt);
        env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
        env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + (d / "rapport").string() +
                                                     "\n"
                                                     "entetes {\"x-brenza-nom\":\"" + nom + "\"}\n"
                                                     "appeler main " + commande + " [80,75,3,4]\n"
                                                     "quitter 0\n");
        test::Lancement appli({test::programme_brenza().string()}, journal);
        EXPECT_TRUE(appli.lance());
        auto code = appli.fin(90s);
        EXPECT_EQ(code, 0) << appli.journal();
        auto l = test::lignes_fichier(reponses);
        return l.empty() ? nlohmann::json() : nlohmann::json::parse(l.front(), nullptr, false);
    };
    auto r = enregistrer("Rapport.docx", env.temporaire() / "avec.log");
    EXPECT_EQ(r.value("valeur", nlohmann::json()), "rapport.docx") << r.dump();
    std::string lue;
    test::attendre([&] { return !(lue = test::icone_personnalisee(d / "rapport.docx")).empty(); }, 10s);
    EXPECT_EQ(lue, uri(installees / "zizuze-docx.png")) << test::lire_fichier(env.temporaire() / "avec.log");

    // A document the page hands over for the Downloads folder gets its kind's icon as well.
    const fs::path telechargements = env.home() / "Téléchargements";
    env.definir("XDG_DOWNLOAD_DIR", telechargements.string());
    r = enregistrer("Bilan.docx", env.temporaire() / "local.log", "enregistrer_document_local");
    EXPECT_EQ(r.value("valeur", nlohmann::json()), (telechargements / "Bilan.docx").string()) << r.dump();
    EXPECT_EQ(test::lire_fichier(telechargements / "Bilan.docx"), std::string("PK\x03\x04", 4));
    lue.clear();
    test::attendre([&] { return !(lue = test::icone_personnalisee(telechargements / "Bilan.docx")).empty(); }, 10s);
    EXPECT_EQ(lue, uri(installees / "zizuze-docx.png")) << test::lire_fichier(env.temporaire() / "local.log");

    // Without GVfs (GIO's local files only): the save stands, one line says why.
    env.definir("GIO_USE_VFS", "local");
    r = enregistrer("Tableau.xlsx", env.temporaire() / "sans.log");
    env.definir("GIO_USE_VFS", std::nullopt);
    EXPECT_EQ(r.value("valeur", nlohmann::json()), "rapport.xlsx") << r.dump();
    EXPECT_EQ(test::lire_fichier(d / "rapport.xlsx"), std::string("PK\x03\x04", 4));
    const std::string journal = test::lire_fichier(env.temporaire() / "sans.log");
    EXPECT_NE(journal.find("[icône] icône ZIZUZE non posée (" + (d / "rapport.xlsx").string() +
                           ") : métadonnée refusée : non pris en charge ici\n"),
              std::string::npos)
        << journal;
    EXPECT_EQ(test::icone_personnalisee(d / "rapport.xlsx"), "");
}

} // namespace
