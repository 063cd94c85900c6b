// The first readable subtitle of a list of candidates, and subtitle keys checked against an id.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mediatheque/sous_titres/lisible.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mediatheque::sous_titres;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MAXIMUM = 1 << 20;

TEST(SousTitresLisibles, LePremierLisibleDansLOrdreDonne)
{
    test::DossierTemporaire d;
    const fs::path binaire = d.chemin() / "a.srt", latin = d.chemin() / "b.srt", bom = d.chemin() / "c.srt";
    const fs::path absent = d.chemin() / "absent.srt", gros = d.chemin() / "gros.srt";
    test::ecrire_fichier(binaire, std::string("1\n\0\n", 4));
    test::ecrire_fichier(latin, "1\n00:00:01,000 --> 00:00:02,000\n\xE9t\xE9\n");
    test::ecrire_fichier(bom, "\xEF\xBB\xBF" "1\nd\xC3\xA9j\xC3\xA0\n");
    test::ecrire_fichier(gros, std::string(MAXIMUM + 1, 'x'));

    EXPECT_FALSE(sous_titres_lire_srt({}, MAXIMUM));
    EXPECT_FALSE(sous_titres_lire_srt({absent, binaire, gros, d.chemin()}, MAXIMUM));

    auto r = sous_titres_lire_srt({absent, binaire, latin, bom}, MAXIMUM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nom, "b.srt");
    EXPECT_EQ(r->texte, "1\n00:00:01,000 --> 00:00:02,000\nété\n");

    r = sous_titres_lire_srt({bom, latin}, MAXIMUM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->texte, "1\ndéjà\n");
}

// The name of the first readable file of the folder's list, as an ordinary user finds it. Root
// reads every file: then the search runs in a child process turned into "nobody", from inside
// the folder (relative names), so that no parent folder needs to let that user through.
std::string premier_lisible_ordinaire(const fs::path& dossier, const std::vector<fs::path>& noms)
{
    if (::geteuid() != 0) {
        std::vector<fs::path> chemins;
        for (const auto& n : noms)
            chemins.push_back(dossier / n);
        auto r = sous_titres_lire_srt(chemins, MAXIMUM);
        return r ? r->nom : "aucun";
    }
    int tube[2];
    if (::pipe(tube) != 0)
        return "pipe impossible";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(tube[0]);
        const gid_t groupe = 65534;
        if (::chdir(dossier.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(groupe, groupe, groupe) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        auto r = sous_titres_lire_srt(noms, MAXIMUM);
        const std::string nom = r ? r->nom : "aucun";
        (void)!::write(tube[1], nom.data(), nom.size());
        ::_exit(0);
    }
    ::close(tube[1]);
    std::string lu;
    char tampon[256];
    for (ssize_t n; (n = ::read(tube[0], tampon, sizeof tampon)) > 0;)
        lu.append(tampon, static_cast<std::size_t>(n));
    ::close(tube[0]);
    int statut = 0;
    ::waitpid(pid, &statut, 0);
    if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0)
        return "processus de nobody en échec";
    return lu;
}

TEST(SousTitresLisibles, UnFichierIllisibleEstPasse)
{
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "ferme.srt", "1\nferme\n");
    test::ecrire_fichier(d / "ouvert.srt", "1\nouvert\n");
    ::chmod((d / "ferme.srt").c_str(), 0);
    ::chmod(d.chemin().c_str(), 0755);
    EXPECT_EQ(premier_lisible_ordinaire(d.chemin(), {"ferme.srt", "ouvert.srt"}), "ouvert.srt");
    EXPECT_EQ(premier_lisible_ordinaire(d.chemin(), {"ferme.srt"}), "aucun");
}

TEST(SousTitresLisibles, CleDUnIdentifiant)
{
    struct Cas {
        std::optional<int> valeur;
        const char* cle;
        const char* prefixe;
        bool gardee;
    };
    const Cas cas[] = {
        {7, "12.s3", "12", true},  {7, "12.", "12", true},    {7, "12", "12", false},
        {7, "123.s1", "12", false}, {7, "1.s1", "12", false}, {std::nullopt, "12.s3", "12", false},
        {7, "a.b.s1", "a.b", true},
    };
    for (const auto& c : cas) {
        auto r = prefixe_formate(c.valeur, c.cle, c.prefixe);
        EXPECT_EQ(r.has_value(), c.gardee) << c.cle << " / " << c.prefixe;
        if (r) {
            EXPECT_EQ(*r, 7);
        }
    }
}

} // namespace
