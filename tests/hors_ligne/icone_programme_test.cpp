// The real brenza-desktop under Xvfb, its site away, on a private session bus where the GVfs
// metadata service starts on demand: documents opened from the PC in the offline editor's
// windows (a text, a Markdown note, a Word document) are saved with Ctrl+S as a user does,
// and a file manager then reads the program's icon of each one's kind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "ecoute.hpp"
#include "support/environnement.hpp"
#include "support/gestionnaires_x.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

namespace {

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string fmt_octet(unsigned char c)
{
    const char* hexa = "0123456789ABCDEF";
    return {'%', hexa[c >> 4], hexa[c & 15]};
}

// The file: address of a path, as GIO writes it.
std::string uri(const fs::path& p)
{
    std::string r = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos)
            r += static_cast<char>(c);
        else
            r += fmt_octet(c);
    }
    return r;
}

// Ctrl+S in the window, its keyboard focus given first.
bool ctrl_s(const std::string& id_fenetre)
{
    return test::ctrl_s(std::stoul(id_fenetre, nullptr, 16));
}

} // namespace

TEST(HorsLigneProgramme, CtrlSDansLesFenetresDeDocumentPoseLIconeDuType)
{
    ASSERT_TRUE(test::outil_present("soffice") && test::outil_present("gio") &&
                test::outil_present("dbus-update-activation-environment"));
    ASSERT_TRUE(fs::exists("/usr/libexec/gvfsd-metadata")) << "service de métadonnées GVfs absent";
    test::EnvironnementIsole env;
    test::PortLocal port; // the site cannot be reached
    test::preparer_sans_site(env, port);
    // The metadata service is started by the bus with the bus's environment: it must store
    // under this test's home, where gio reads.
    auto maj = test::executer({"dbus-update-activation-environment", "HOME=" + env.home().string(),
                               "XDG_DATA_HOME=" + env.donnees().string()});
    ASSERT_EQ(maj.code, 0) << maj.erreurs;

    const fs::path d = env.home() / "Documents";
    fs::create_directories(d);
    test::ecrire_fichier(d / "note.txt", "Une ligne de texte.\n");
    test::ecrire_fichier(d / "idees.md", "# Idées\n\nUne liste.\n");
    test::ecrire_fichier(d / "Bilan.fodt", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>Le bilan, enregistré sans le site.</text:p></office:text></office:body></office:document>)");
    const std::string profil = test::profil_libreoffice(env.temporaire() / "profil").string();
    auto lo = test::executer({"soffice", "-env:UserInstallation=file://" + profil, "--headless", "--convert-to",
                              "docx:MS Word 2007 XML", "--outdir", d.string(), (d / "Bilan.fodt").string()});
    ASSERT_TRUE(fs::exists(d / "Bilan.docx")) << lo.sortie << lo.erreurs;
    fs::remove(d / "Bilan.fodt");
    const fs::path icones = test::programme_brenza().parent_path().parent_path() / "share/brenza-desktop/icones";
    const std::map<std::string, std::string> sortes{{"note.txt", "txt"}, {"idees.md", "md"}, {"Bilan.docx", "docx"}};
    for (const auto& [nom, sorte] : sortes)
        ASSERT_EQ(test::icone_personnalisee(d / nom), "") << nom;

    test::Lancement appli({test::programme_brenza().string(), (d / "note.txt").string(), (d / "idees.md").string(),
                           (d / "Bilan.docx").string()},
                          env.temporaire() / "journal.txt");
    ASSERT_TRUE(appli.lance());
    for (const auto& [nom, sorte] : sortes) {
        SCOPED_TRACE(nom);
        const std::string tige = fs::path(nom).stem().string();
        std::optional<test::FenetreX> f;
        ASSERT_TRUE(test::attendre(
            [&] {
                for (auto& x : test::fenetres_visibles())
                    if (x.nom.find(tige) != std::string::npos)
                        f = x;
                return f.has_value();
            },
            120s))
            << test::noms_fenetres(test::fenetres_visibles()) << appli.journal();
        // Ctrl+S again until the page has loaded and saved: then the icon is there.
        std::string lue;
        EXPECT_TRUE(test::attendre(
            [&] {
                ctrl_s(f->id);
                return !(lue = test::icone_personnalisee(d / nom)).empty();
            },
            90s))
            << appli.journal();
        EXPECT_EQ(lue, uri(icones / ("zizuze-" + sorte + ".png"))) << appli.journal();
    }
    EXPECT_EQ(appli.journal().find("[icône]"), std::string::npos) << appli.journal();
}
