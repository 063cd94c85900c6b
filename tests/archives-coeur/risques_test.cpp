// Traps in entry names, executable marks and duplicates.
#include "archives_coeur/risques.hpp"

#include <gtest/gtest.h>

using namespace zizuze::archives;

namespace {
std::string sur(std::string_view nom, bool lien = false) {
    auto r = chemin_sur(nom, lien);
    return r ? *r : "!" + std::string(texte_piege(r.error()));
}
} // namespace

TEST(Risques, CheminSur) {
    std::string deux_cents, deux_cent_un;
    for (int i = 0; i < 200; ++i) deux_cents += "d/";
    deux_cent_un = deux_cents + "x";
    const std::pair<std::string, std::string> cas[] = {
        {"../x", "!remontee"},           {"a/../../b", "!remontee"},      {"a/./b", "a/b"},
        {"a//b", "a/b"},                 {"/etc/passwd", "!absolu"},       {"\\\\serveur\\partage", "!absolu"},
        {"C:\\Windows", "!absolu"},      {"c:x", "!absolu"},               {"dir/.../x", "!remontee"},
        {"dir/. ./x", "!remontee"},      {"CON", "!nom-reserve"},          {"dir/prn.txt", "!nom-reserve"},
        {"nul .doc", "!nom-reserve"},    {"conin$", "!nom-reserve"},       {"CONOUT", "CONOUT"},
        {"com\u00B9.txt", "!nom-reserve"}, {"LPT\u00B2", "!nom-reserve"}, {"console", "console"},
        {"ab:c?.txt", "ab_c_.txt"},      {"a:b.txt", "!absolu"},           {"x. . .", "x"},
        {"dir\\sub\\file.txt", "dir/sub/file.txt"}, {"rapport?.pdf", "rapport_.pdf"},
        {"a\u0085b\x01", "a_b_"},        {"", "!nom-invalide"},            {".", "!nom-invalide"},
        {"x/\"*<>|", "x/_____"},         {deux_cents, deux_cents.substr(0, deux_cents.size() - 1)},
        {deux_cent_un, "!nom-invalide"}, {"\u00a0con\u00a0", "!nom-reserve"},
    };
    for (const auto& [nom, attendu] : cas) EXPECT_EQ(sur(nom), attendu) << nom;
    EXPECT_EQ(sur("..", true), "!lien");
    EXPECT_EQ(sur("ok.txt", true), "!lien");
}

TEST(Risques, MarquesExecutables) {
    auto marque = [](std::string_view nom, bool dossier = false) -> std::string {
        auto m = marque_executable(nom, dossier);
        return m ? std::string(texte_executable(*m)) : "-";
    };
    EXPECT_EQ(marque("Facture.pdf.exe"), "trompeur");
    EXPECT_EQ(marque("setup.exe"), "oui");
    EXPECT_EQ(marque("photo.JPG.Scr"), "trompeur");
    EXPECT_EQ(marque("outil.tar.exe"), "oui");
    EXPECT_EQ(marque(".exe"), "-");
    EXPECT_EQ(marque("virus.exe."), "-");
    EXPECT_EQ(marque("Facture.pdf.exe  "), "trompeur");
    EXPECT_EQ(marque("dossier/fac\u202Etxt.exe"), "trompeur");
    EXPECT_EQ(marque("fac\u202Etxt", true), "trompeur");
    EXPECT_EQ(marque("a\u202Eb/clair.txt"), "-");
    EXPECT_EQ(marque("Outil.app", true), "oui");
    EXPECT_EQ(marque("Outil.app"), "oui");
    EXPECT_EQ(marque("docs.exe", true), "-");
    EXPECT_EQ(marque("lisez\u202Cmoi.txt"), "-");
    EXPECT_EQ(extension_minuscule("a. "), "");
}

TEST(Risques, PassageSurLaListe) {
    ListeArchive l;
    for (const char* c : {"Lisez-moi.TXT", "x\\..\\..\\y", "a", "A/", "lisez-moi.txt"}) {
        EntreeArchive e;
        e.chemin = c;
        e.index = 99;
        e.dossier = std::string_view(c).ends_with("/");
        l.entrees.push_back(e);
    }
    l = analyser_risques(std::move(l));
    EXPECT_TRUE(l.doublons);
    EXPECT_EQ(l.entrees[1].chemin, "x/../../y");
    EXPECT_EQ(l.entrees[1].piege, Piege::Remontee);
    EXPECT_EQ(l.entrees[4].index, 4u);

    ListeArchive sans;
    for (auto [c, d] : {std::pair{"a", false}, std::pair{"a", true}}) {
        EntreeArchive e;
        e.chemin = c;
        e.dossier = d;
        sans.entrees.push_back(e);
    }
    EXPECT_FALSE(analyser_risques(std::move(sans)).doublons);
}
