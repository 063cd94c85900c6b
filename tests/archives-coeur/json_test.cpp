// Listing report: sorted keys, entries and the bomb analysis.
#include "archives_coeur/base/json.hpp"

#include <gtest/gtest.h>

using namespace zizuze::archives;

namespace {
EntreeArchive fichier(std::uint64_t taille, std::uint64_t compresse) {
    EntreeArchive e;
    e.chemin = "f";
    e.taille = taille;
    e.taille_compressee = compresse;
    return e;
}
} // namespace

TEST(RapportListe, ArchiveVideEtClesTriees) {
    ListeArchive l;
    l.chemin = "/x/vide.tar.xz";
    l.format = FormatArchive::TarXz;
    l.volumes = {l.chemin};
    auto j = rapport_liste_json(l);
    EXPECT_EQ(j.dump(),
              R"({"bombe":{"alerte":false,"fichiers":0,"fichiersAnormal":false,"tauxAnormal":false,"tauxMax":0,)"
              R"("total":0,"totalAnormal":false},"chiffree":false,"commentaire":null,"doublons":false,)"
              R"("entrees":[],"format":"tar.xz","nom":"vide.tar.xz","nomsChiffres":false,"recuperation":false,)"
              R"("reparable":false,"solide":false,"taille":0,"volumes":1})");
}

TEST(RapportListe, Entrees) {
    ListeArchive l;
    l.chemin = "/x/a.zip";
    l.format = FormatArchive::Zip;
    EntreeArchive e = fichier(3, 2);
    e.chemin = "../x.exe";
    e.date = -5;
    e.piege = Piege::Remontee;
    e.executable = Executable::Oui;
    e.chiffree = true;
    l.entrees.push_back(e);
    l.entrees.push_back(fichier(0, 0));
    auto j = rapport_liste_json(l);
    EXPECT_EQ(j["entrees"][0].dump(),
              R"({"chemin":"../x.exe","chiffre":true,"date":-5,"dossier":false,"executable":"oui","i":0,)"
              R"("lien":false,"piege":"remontee","taille":3,"tailleC":2})");
    EXPECT_EQ(j["entrees"][1]["date"], nullptr);
    EXPECT_EQ(j["chiffree"], true);
    EXPECT_EQ(j["reparable"], true);
}

TEST(RapportListe, AnalyseDeBombe) {
    ListeArchive l;
    l.entrees.push_back(fichier(60ULL << 20, 1000));
    EXPECT_EQ(analyser_bombe(l).taux_max, 62914u);
    EXPECT_TRUE(analyser_bombe(l).alerte);

    ListeArchive petit;
    petit.taille = 100;
    petit.entrees.push_back(fichier(49ULL << 20, 1));
    EXPECT_EQ(analyser_bombe(petit).taux_max, 0u);
    EXPECT_FALSE(analyser_bombe(petit).alerte);

    ListeArchive nombreux;
    nombreux.entrees.assign(200000, fichier(0, 0));
    EXPECT_TRUE(analyser_bombe(nombreux).fichiers_anormal);

    ListeArchive sature;
    sature.entrees = {fichier(UINT64_MAX, 0), fichier(5, 0)};
    EXPECT_EQ(analyser_bombe(sature).total, UINT64_MAX);
    EXPECT_TRUE(analyser_bombe(sature).total_anormal);
}

TEST(RapportExtraction, Forme) {
    RapportExtraction r;
    r.extraits = 1;
    auto j = rapport_extraction_json(r);
    EXPECT_EQ(j.dump(), R"({"bloques":[],"dossiers":0,"erreurs":[],"executables":[],"extraits":1,"octets":0,)"
                        R"("premier":null,"sautes":0})");
}
