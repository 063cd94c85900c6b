// Uploads against a small disk: a tmpfs mounted in the test's own mount namespace holds the
// receive folder. Below the kept margin nothing starts; two uploads cannot count the same
// free bytes; a disk filled during an upload answers "disque" and loses nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "coquille/texte.hpp"
#include "monde.hpp"
#include "mon_pc/envois/entetes.hpp"

using namespace zizuze;
using namespace zizuze::test::mon_pc;

namespace {

std::string sans_espace_de_noms; // why the namespace could not be had, empty when it was

struct Tmpfs {
    fs::path ou;
    bool monte = false;
    Tmpfs(const fs::path& p, const std::string& taille) : ou(p)
    {
        fs::create_directories(p);
        const std::string options = "size=" + taille + ",mode=0755";
        monte = ::mount("tmpfs", p.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!monte)
            ADD_FAILURE() << "tmpfs non monté : " << std::strerror(errno);
    }
    ~Tmpfs()
    {
        if (monte)
            ::umount2(ou.c_str(), MNT_DETACH);
    }
};

struct Depot : MondeMonPc {
    fs::path recus;
    std::string session;
    Depot()
    {
        valeur("monpc_activer", {{"actif", true}});
        recus = home() / "Downloads" / "Re\u00e7us de mon t\u00e9l\u00e9phone";
        session = appairer().value("session", "");
    }
    json deposer(std::uint64_t taille, const std::string& cle)
    {
        auto r = appeler("monpc_demande", {{"demande", {{"t", "deposer"}, {"session", session}, {"nom", "video.mp4"},
                                                        {"taille", taille}, {"cle", cle}}}});
        return r.sorte == cadre::ReponseIpc::Sorte::valeur ? r.valeur : json(r.erreur);
    }
    std::string morceau(const std::string& up, std::uint64_t debut, std::vector<std::uint8_t> o)
    {
        cadre::RequeteIpc r;
        r.commande = "monpc_ecrire";
        r.fenetre = r.webview = "main";
        r.origine = test::AppliEssai::site();
        r.corps = std::move(o);
        r.entetes = {{"x-zizuze-session", session}, {"x-zizuze-up", up}, {"x-zizuze-debut", std::to_string(debut)}};
        auto rep = essai.moteur().invoquer(std::move(r)).get();
        return rep.sorte == cadre::ReponseIpc::Sorte::valeur ? rep.valeur.dump() : rep.erreur;
    }
};

std::vector<std::uint8_t> motif(std::size_t n)
{
    std::vector<std::uint8_t> o(n);
    for (std::size_t i = 0; i < n; ++i)
        o[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 12));
    return o;
}

std::vector<std::uint8_t> tranche(const std::vector<std::uint8_t>& o, std::size_t debut, std::size_t n)
{
    return {o.begin() + static_cast<std::ptrdiff_t>(debut), o.begin() + static_cast<std::ptrdiff_t>(debut + n)};
}

// Writes zeros until the volume is full.
void remplir(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> zeros(1 << 20, 0);
    while (::write(fd, zeros.data(), zeros.size()) > 0) {
    }
    ::close(fd);
}

#define EXIGER_ESPACE_DE_NOMS()                                                 \
    if (!sans_espace_de_noms.empty())                                           \
        GTEST_SKIP() << "espace de noms de montage indisponible : " << sans_espace_de_noms

} // namespace

TEST(MonPcEspaceDisque, SousLaMargeRienNeCommence)
{
    EXIGER_ESPACE_DE_NOMS();
    Depot d;
    Tmpfs petit(d.recus, "150m");
    auto r = d.deposer(1 << 20, "cle-petit-0001");
    EXPECT_EQ(r, "disque");
    EXPECT_TRUE(fs::is_empty(d.recus)); // not even a partial file
}

TEST(MonPcEspaceDisque, PleinPendantLEnvoiRienNEstPerdu)
{
    EXIGER_ESPACE_DE_NOMS();
    Depot d;
    Tmpfs juste(d.recus, "215m");
    const auto source = motif(9 << 20);
    auto e = d.deposer(source.size(), "cle-video-0001");
    ASSERT_TRUE(e.is_object()) << e.dump();
    // The second upload would need the bytes the first one still has to write.
    EXPECT_EQ(d.deposer(8 << 20, "cle-video-0002"), "disque");

    const std::string up = e["up"];
    ASSERT_EQ(d.morceau(up, 0, tranche(source, 0, mon_pc::MORCEAU_MAX)), std::to_string(mon_pc::MORCEAU_MAX));
    const fs::path remplissage = d.recus / "remplissage.bin";
    remplir(remplissage);
    EXPECT_EQ(d.morceau(up, mon_pc::MORCEAU_MAX, tranche(source, mon_pc::MORCEAU_MAX, mon_pc::MORCEAU_MAX)), "disque");

    // What came before the full disk is all there, nothing is published.
    std::vector<std::string> presents;
    fs::path partiel;
    for (const auto& x : fs::directory_iterator(d.recus)) {
        presents.push_back(x.path().filename().string());
        if (x.path().filename().string().ends_with(".zizuze-part"))
            partiel = x.path();
    }
    EXPECT_EQ(presents.size(), 2u) << testing::PrintToString(presents);
    ASSERT_FALSE(partiel.empty());
    EXPECT_EQ(lire_texte(partiel), std::string(source.begin(), source.begin() + mon_pc::MORCEAU_MAX));

    // Room again: the upload resumes where it stopped and ends whole.
    fs::remove(remplissage);
    auto reprise = d.deposer(source.size(), "cle-video-0001");
    ASSERT_EQ(reprise["deja"], mon_pc::MORCEAU_MAX);
    const std::string up2 = reprise["up"];
    for (std::size_t debut = mon_pc::MORCEAU_MAX; debut < source.size();) {
        const auto n = std::min<std::size_t>(mon_pc::MORCEAU_MAX, source.size() - debut);
        ASSERT_EQ(d.morceau(up2, debut, tranche(source, debut, n)), std::to_string(debut + n));
        debut += n;
    }
    auto fin = d.appeler("monpc_demande",
                         {{"demande", {{"t", "deposer-fin"}, {"session", d.session}, {"up", up2},
                                       {"sha256", coquille::sha256_hex(std::string(source.begin(), source.end()))}}}});
    ASSERT_EQ(fin.sorte, cadre::ReponseIpc::Sorte::valeur) << fin.erreur;
    EXPECT_EQ(fin.valeur["nom"], "video.mp4");
    EXPECT_EQ(lire_texte(d.recus / "video.mp4"), std::string(source.begin(), source.end()));
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Before any thread: the whole process, and every thread it starts, sees the test's mounts only.
    if (::unshare(CLONE_NEWNS) != 0)
        sans_espace_de_noms = std::string("unshare : ") + std::strerror(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        sans_espace_de_noms = std::string("montage privé : ") + std::strerror(errno);
    if (!sans_espace_de_noms.empty())
        std::fprintf(stderr, "[espace disque] essais sautés : %s\n", sans_espace_de_noms.c_str());
    return RUN_ALL_TESTS();
}
