// The test program is also the worker: started again with the worker's argument (as the
// application starts itself), it serves one request like brenza-desktop does.
#include <gtest/gtest.h>

#include <csignal>
#include <string_view>

#include "archives/travail/processus.hpp"
#include "archives/travail/travailleur.hpp"

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string_view(argv[1]) == zizuze::archives::ARGUMENT_TRAVAILLEUR) {
        zizuze::archives::travailleur_archives();
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
