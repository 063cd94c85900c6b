#pragma once
// Which cases of a test program one CTest entry runs: those defined in its own source files.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zizuze::test {

struct Selection {
    std::string filtre;          // a GoogleTest filter naming each chosen case
    bool aucun_test = false;     // no case of the program comes from the files named
};

// Does a case's full name ("Suite.Cas") pass a GoogleTest filter ("motifs[-motifs]", motifs
// separated by ':', with '*' and '?')?
bool filtre_accepte(std::string_view filtre, std::string_view nom);

// `fichiers`: source paths from the source root, separated by commas; a case is chosen when
// its file is one of them (or ends with "/" and one of them) and `filtre` accepts it.
Selection selection_par_fichiers(const ::testing::UnitTest& programme, std::string_view fichiers,
                                 std::string_view filtre);

} // namespace zizuze::test
