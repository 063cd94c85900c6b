// The error type: codes and texts, the trip through I/O errors, truncation classification.
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using namespace zizuze::archives;

TEST(ErreurArchive, CodesEtTextes) {
    const std::pair<ErreurArchive, std::string> cas[] = {
        {MotDePasseRequis{}, "mot-de-passe-requis"},
        {MotDePasseFaux{}, "mot-de-passe-faux"},
        {VolumeManquant{"a.002"}, "volume-manquant : a.002"},
        {Tronquee{}, "tronquee"},
        {Corrompue{"données abîmées (somme de contrôle)"}, "corrompue : données abîmées (somme de contrôle)"},
        {FormatInconnu{}, "format-inconnu"},
        {NonPrisEnCharge{"UDF"}, "non-pris-en-charge : UDF"},
        {Annule{}, "annule"},
        {TailleMentie{}, "taille-mentie"},
        {Plafond{""}, "plafond"},
        {EspaceInsuffisant{0, UINT64_MAX}, "espace-insuffisant : 0/18446744073709551615"},
        {Es{ErreurEs::simple(GenreEs::Autre, "disque plein")}, "es : disque plein"},
    };
    for (const auto& [e, texte] : cas) EXPECT_EQ(e.texte(), texte);
    EXPECT_EQ(ErreurArchive(EspaceInsuffisant{0, UINT64_MAX}).detail(), "0/18446744073709551615");
    EXPECT_EQ(ErreurPortee(Corrompue{"x"}).debug(), "ErreurPortee(Corrompue(\"x\"))");
}

TEST(ErreurArchive, AllerRetourParUneErreurEs) {
    const ErreurArchive cas[] = {
        MotDePasseRequis{}, MotDePasseFaux{}, VolumeManquant{"v"}, Tronquee{}, Corrompue{"c"},
        FormatInconnu{}, NonPrisEnCharge{"n"}, Annule{}, TailleMentie{}, Plafond{"p"},
        EspaceInsuffisant{3, 4}, Es{ErreurEs::simple(GenreEs::EntreeInvalide, "position négative")},
        Es{ErreurEs::systeme(ENOENT)}};
    for (const auto& e : cas) {
        ErreurArchive retour = erreur_archive_depuis_es(erreur_archive_vers_es(e));
        EXPECT_EQ(retour.rang(), e.rang()) << e.texte();
        EXPECT_EQ(retour.texte(), e.texte());
    }
    // Back through a payload, an Es keeps its kind.
    ErreurEs portee = erreur_archive_vers_es(Plafond{"x"});
    EXPECT_TRUE(dynamic_cast<const ErreurPortee*>(portee.charge.get()));
    EXPECT_EQ(erreur_archive_depuis_es(ErreurEs::systeme(ENOENT)).si<Es>()->erreur.numero_systeme, ENOENT);
}

TEST(ErreurArchive, SeulLeMarqueurExactEstUneAnnulation) {
    EXPECT_TRUE(erreur_archive_depuis_es(ErreurEs::simple(GenreEs::Interrompu, "zizuze:annule")).est<Annule>());
    EXPECT_TRUE(erreur_archive_depuis_es(ErreurEs::simple(GenreEs::Autre, "zizuze:annule")).est<Es>());
    EXPECT_TRUE(erreur_archive_depuis_es(ErreurEs::simple(GenreEs::Interrompu, "Zizuze:annule")).est<Es>());
    EXPECT_TRUE(erreur_archive_depuis_es(ErreurEs::simple(GenreEs::Interrompu, "zizuze:annule ")).est<Es>());
    EXPECT_TRUE(erreur_archive_depuis_es(ErreurEs::systeme(EINTR)).est<Es>());
    EXPECT_TRUE(erreur_archive_depuis_es(ErreurEs::simple(GenreEs::FinInattendue, "x")).est<Tronquee>());
}

TEST(ErreurArchive, ClassementDesLecturesRatees) {
    EXPECT_TRUE(classer_erreur_lecture(ErreurEs::simple(GenreEs::Autre, "unexpected end of LZMA input")).est<Tronquee>());
    EXPECT_TRUE(classer_erreur_lecture(ErreurEs::simple(GenreEs::Autre, "GEOFFROY")).est<Tronquee>());
    EXPECT_TRUE(classer_erreur_lecture(ErreurEs::simple(GenreEs::Autre, "permission refusée")).est<Es>());
    EXPECT_TRUE(classer_erreur_lecture(erreur_archive_vers_es(TailleMentie{})).est<TailleMentie>());
    EXPECT_TRUE(classer_erreur_lecture(erreur_archive_vers_es(Corrompue{"eof"})).est<Tronquee>());
}

TEST(ErreurArchive, LectureAvecTroncature) {
    struct Echoue final : Lecteur {
        ErreurEs e;
        ResultatEs<std::size_t> lire(std::span<std::uint8_t>) override { return std::unexpected(e); }
    };
    std::uint8_t t[4];
    Echoue fin;
    fin.e = ErreurEs::simple(GenreEs::FinInattendue, "coupé");
    auto r = LecteurTroncature(fin).lire(t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().genre, GenreEs::FinInattendue);
    EXPECT_EQ(r.error().texte(), "tronquée");
    EXPECT_TRUE(erreur_archive_depuis_es(r.error()).est<Tronquee>());

    Echoue corrompu;
    corrompu.e = erreur_archive_vers_es(Corrompue{"crc"});
    auto c = LecteurTroncature(corrompu).lire(t);
    EXPECT_EQ(erreur_archive_depuis_es(c.error()).texte(), "corrompue : crc");
}
