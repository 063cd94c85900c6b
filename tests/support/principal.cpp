// main() of the test programs. The tests of one folder are built into one program (one link,
// and their sources share compiler runs); each CTest entry runs the cases of its own source
// files, named in ZIZUZE_TESTS_FICHIERS (paths from the source root, separated by commas).
// A GoogleTest filter given as usual (GTEST_FILTER, --gtest_filter) narrows that further.
#include "plateforme/openssl_processus.hpp"
#include "support/selection.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // As the program does: OpenSSL's state lives as long as the threads the cases leave running.
    zizuze::plateforme::openssl_sans_nettoyage_a_la_sortie();
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* fichiers = std::getenv("ZIZUZE_TESTS_FICHIERS"); fichiers && *fichiers) {
        const auto choix = zizuze::test::selection_par_fichiers(*::testing::UnitTest::GetInstance(), fichiers,
                                                                GTEST_FLAG_GET(filter));
        if (choix.aucun_test) {
            std::fprintf(stderr, "aucun test de ce programme ne vient de %s\n", fichiers);
            return 1;
        }
        GTEST_FLAG_SET(filter, choix.filtre);
    }
    return RUN_ALL_TESTS();
}
