#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using zizuze::test::executer;

TEST(ZizuzeSas, SortAvecZeroSansRienEcrire)
{
    for (auto args : {std::vector<std::string>{ZIZUZE_SAS},
                      std::vector<std::string>{ZIZUZE_SAS, "--quoi", "x y"}}) {
        auto r = executer(args, "entrée ignorée");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.sortie, "");
        EXPECT_EQ(r.erreurs, "");
    }
}

TEST(ZizuzeSas, SortAvecZeroFluxFermes)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        execl(ZIZUZE_SAS, ZIZUZE_SAS, nullptr);
        _exit(127);
    }
    int statut = 0;
    ASSERT_EQ(waitpid(pid, &statut, 0), pid);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0);
}
