// The embedded table against shell/ itself: every file there (but the node tooling) is in
// the table under "/" + its path and comes back byte for byte, with its content type.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cadre/pages_locales/pages_locales.hpp"
#include "support/environnement.hpp"

namespace {

using namespace zizuze;
namespace fs = std::filesystem;

TEST(PagesLocales, ToutShellOctetPourOctet)
{
    fs::path racine = test::dossier_sources() / "shell";
    std::set<std::string> attendus;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        auto rel = fs::relative(it->path(), racine).generic_string();
        if (it->is_directory() &&
            (rel == "node_modules" || rel == "outils" || rel == "hors-ligne/editeur" || rel == "hors-ligne/office")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && rel != "package.json" && rel != "package-lock.json")
            attendus.insert("/" + rel);
    }
    // The npm libraries the pages load, from shell/node_modules.
    for (const char* npm : {"hls.js/dist/hls.light.min.js"})
        attendus.insert(std::string("/npm/") + npm);
    // The offline editor's script, style sheet and manifest, as the build made them.
    const fs::path construit = ZIZUZE_EDITEUR_CONSTRUIT;
    for (const char* f : {"zizuze_ohl_editeur.js", "zizuze_ohl_editeur.css", "zizuze_ohl.version.json"})
        attendus.insert(std::string("/hors-ligne/") + f);
    std::set<std::string> presents;
    for (const auto& a : pages_locales::actifs())
        presents.insert(std::string(a.chemin));
    EXPECT_EQ(presents, attendus);

    for (const auto& chemin : attendus) {
        auto p = pages_locales::page(chemin);
        ASSERT_TRUE(p) << chemin;
        fs::path source = racine / chemin.substr(1);
        if (chemin.starts_with("/npm/"))
            source = racine / "node_modules" / chemin.substr(5);
        else if (!fs::exists(source) && chemin.starts_with("/hors-ligne/"))
            source = construit / chemin.substr(12);
        auto fichier = test::lire_fichier(source);
        EXPECT_EQ(std::string(p->contenu.begin(), p->contenu.end()), fichier) << chemin;
    }
}

TEST(PagesLocales, TypesEtChemins)
{
    struct Cas {
        const char* chemin;
        const char* type;
    } cas[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/vitre.js", "text/javascript; charset=utf-8"},
        {"/hors-ligne/zizuze_ohl_editeur.css", "text/css; charset=utf-8"},
        {"/question/zizuze.png", "image/png"},
        {"/hors-ligne/zizuze_ohl.version.json", "application/json"},
        {"/hors-ligne/modeles/fr/vierge.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"/hors-ligne/modeles/de/vierge.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"/hors-ligne/modeles/it/vierge.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    for (auto& c : cas) {
        auto p = pages_locales::page(c.chemin);
        ASSERT_TRUE(p) << c.chemin;
        EXPECT_EQ(p->type_mime, c.type) << c.chemin;
    }
    // Exact lookup: no icon outside the list, no path without its leading slash or with "..".
    for (const char* absent : {"/question/inconnu.png", "index.html", "/question/../index.html", "/", ""})
        EXPECT_FALSE(pages_locales::page(absent)) << absent;
    // A damaged stream is refused rather than served cut short.
    auto brut = pages_locales::actifs().front().brotli;
    std::vector<std::uint8_t> coupe(brut.begin(), brut.begin() + brut.size() / 2);
    EXPECT_FALSE(pages_locales::decompresser(coupe));
}

} // namespace
