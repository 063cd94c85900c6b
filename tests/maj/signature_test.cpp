// Minisign checks of update archives against signatures made by the minisign tool.
#include <gtest/gtest.h>

#include "maj/essai_maj.hpp"
#include "maj/signature.hpp"
#include "maj/version.hpp"

using namespace zizuze;

TEST(MajVersion, LectureEtNomDArchive)
{
    EXPECT_EQ(maj::maj_lire_version(" v1.2.3-beta "), (maj::Version{1, 2, 3}));
    // White space is Unicode's, as everywhere in the program.
    EXPECT_EQ(maj::maj_lire_version("\u00a0v1.2.3\u3000\n"), (maj::Version{1, 2, 3}));
    EXPECT_EQ(maj::maj_nom_archive("2.0.0+abc"), "Zizuze-2.0.0.app.tar.gz");
    EXPECT_EQ(maj::maj_nom_archive("1.01.2"), maj::maj_nom_archive("1.1.2"));
    for (const char* t : {"2.0", "1.2.3.4", "1..3", "a.b.c", "", "1.2.99999999999999999999"})
        EXPECT_FALSE(maj::maj_lire_version(t)) << t;
    EXPECT_TRUE(maj::maj_plus_recente("1.1.82"));
    EXPECT_FALSE(maj::maj_plus_recente("1.1.81"));
    EXPECT_FALSE(maj::maj_plus_recente("1.0.99"));
}

TEST(MajSignature, DeuxFormesAccepteesEtRefus)
{
    test::CleMinisign cle;
    const std::string archive = "contenu de l'archive\x01\x02";
    for (bool prehachee : {true, false}) {
        auto sig = cle.signer(archive, test::commentaire_pour("1.2.0"), prehachee);
        EXPECT_TRUE(maj::maj_verifier_signature(archive, sig, cle.publique(), "1.2.0")) << prehachee;
        // Surrounding blanks and a final line end change nothing.
        EXPECT_TRUE(maj::maj_verifier_signature(archive, "  " + sig + "\n", cle.publique(), "1.2.0"));
        auto r = maj::maj_verifier_signature(archive + "x", sig, cle.publique(), "1.2.0");
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("signature refusée : ")) << r.error();
    }

    auto sig = cle.signer(archive, test::commentaire_pour("1.2.0"));
    struct Cas {
        std::string signature, cle, version, erreur;
    };
    test::CleMinisign autre;
    const std::vector<Cas> cas = {
        {sig, cle.publique(), "1.2.1", "fichier signé pour une autre version que 1.2.1"},
        {sig, cle.publique(), "v1.2.0", "fichier signé pour une autre version que v1.2.0"},
        {cle.signer(archive, "timestamp:1\tfile:Zizuze.app.tar.gz"), cle.publique(), "1.2.0",
         "fichier signé pour une autre version que 1.2.0"},
        {sig, "pas du base64 !", "1.2.0", "base64 invalide"},
        {sig, test::base64("\xff\xfe"), "1.2.0", "texte invalide"},
        // Well signed, but the trusted comment is not strict UTF-8: a surrogate, an overlong
        // three-byte form, a code point past U+10FFFF.
        {cle.signer(archive, test::commentaire_pour("1.2.0") + "\t\xED\xA0\x80"), cle.publique(), "1.2.0",
         "texte invalide"},
        {cle.signer(archive, test::commentaire_pour("1.2.0") + "\t\xE0\x80\xAF"), cle.publique(), "1.2.0",
         "texte invalide"},
        {cle.signer(archive, test::commentaire_pour("1.2.0") + "\t\xF4\x90\x80\x80"), cle.publique(), "1.2.0",
         "texte invalide"},
        {sig, test::base64("n'importe quoi"), "1.2.0", "clé publique : format de clé inconnu"},
        {test::base64("untrusted comment: x\n"), cle.publique(), "1.2.0", "signature : format de signature inconnu"},
        {sig, autre.publique(), "1.2.0", "signature refusée : signature faite avec une autre clé"},
        // Well signed, but not newer than the running program: no going back.
        {cle.signer(archive, test::commentaire_pour("1.1.81")), cle.publique(), "1.1.81",
         "version 1.1.81 pas plus récente que 1.1.81"},
        {cle.signer(archive, test::commentaire_pour("1.0.0")), cle.publique(), "1.0.0",
         "version 1.0.0 pas plus récente que 1.1.81"},
    };
    for (const auto& c : cas) {
        auto r = maj::maj_verifier_signature(archive, c.signature, c.cle, c.version);
        ASSERT_FALSE(r) << c.erreur;
        EXPECT_EQ(r.error(), c.erreur);
    }
    // A trusted comment edited after signing breaks the global signature.
    auto fichier = *maj::maj_signature_texte(sig);
    auto p = fichier.find("file:Zizuze_1.2.0");
    auto falsifie = fichier;
    falsifie.replace(p, 17, "file:Zizuze_1.3.0");
    auto r = maj::maj_verifier_signature(archive, test::base64(falsifie), cle.publique(), "1.3.0");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "signature refusée : commentaire de confiance falsifié");
}
