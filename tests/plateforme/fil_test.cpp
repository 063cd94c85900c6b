#include "plateforme/fil.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

using namespace zizuze::plateforme;

TEST(Fil, NomCourtGardeQuinzeOctetsSansCouperUnCaractere)
{
    EXPECT_EQ(nom_fil_court("lecteur-entretien"), "lecteur-entreti");
    EXPECT_EQ(nom_fil_court("court"), "court");
    // "é" is two bytes: byte 15 would fall inside it.
    EXPECT_EQ(nom_fil_court("mediatheque-tâches"), "mediatheque-t\xc3\xa2");
    EXPECT_EQ(nom_fil_court("mediathequeeeeé"), "mediathequeeee");
}

TEST(Fil, LanceUnFilNommeAvecSaPile)
{
    std::string vu;
    size_t pile = 0;
    auto f = Fil::lancer("hors-ligne-demarrage", [&] {
        char nom[16] = {};
        pthread_getname_np(pthread_self(), nom, sizeof nom);
        vu = nom;
        pthread_attr_t a;
        pthread_getattr_np(pthread_self(), &a);
        pthread_attr_getstacksize(&a, &pile);
        pthread_attr_destroy(&a);
    }, 8u << 20);
    ASSERT_TRUE(f);
    f->joindre();
    EXPECT_EQ(vu, "hors-ligne-dema");
    EXPECT_GE(pile, size_t(8u << 20));
}
