// A solid LZMA2 7z that 7zz's threads cut into blocks is decoded on several threads: the same
// entries and the same failures as on one thread, whole or damaged, and a stop halfway
// leaves no thread behind.
#include "commun7z.hpp"
#include "support/sans_fil.hpp"

#include <sched.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace zizuze::archives::test {
namespace {

// The LZMA2 chunks of the archive's packed stream, which 7zz writes right after the
// 32-byte signature header.
struct Chunk {
    std::size_t debut = 0, donnees = 0, fin = 0;
    bool remise = false;  // dictionary reset: a block starts here
};

std::vector<Chunk> chunks(const std::string& a) {
    std::vector<Chunk> v;
    std::size_t p = 32;
    while (p < a.size()) {
        const auto c = static_cast<std::uint8_t>(a[p]);
        if (c == 0) break;
        Chunk k;
        k.debut = p;
        k.remise = c == 1 || c >= 0xE0;
        const auto o = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<std::uint8_t>(a[p + i])); };
        if (c < 0x80) {
            k.donnees = p + 3;
            k.fin = k.donnees + (o(1) << 8 | o(2)) + 1;
        } else {
            k.donnees = p + (c >= 0xC0 ? 6 : 5);
            k.fin = k.donnees + (o(3) << 8 | o(4)) + 1;
        }
        v.push_back(k);
        p = k.fin;
    }
    return v;
}

// The n-th chunk of block `bloc` (0 = the chunk that resets the dictionary).
const Chunk& chunk_du_bloc(const std::vector<Chunk>& v, std::size_t bloc, std::size_t n) {
    std::size_t b = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].remise && i > 0) ++b;
        if (b == bloc) return v.at(i + n);
    }
    throw std::out_of_range("bloc");
}

struct Issue {
    std::map<std::string, std::string> empreintes;
    std::map<std::string, std::string> erreurs;
    bool operator==(const Issue&) const = default;
};

// Extracts with the processors this thread may use, or with one of them only (the
// decoder takes as many threads as the thread it runs on may use).
Issue extraire(const fs::path& archive, bool un_seul) {
    cpu_set_t avant;
    CPU_ZERO(&avant);
    EXPECT_EQ(sched_getaffinity(0, sizeof avant, &avant), 0);
    if (un_seul) {
        cpu_set_t un;
        CPU_ZERO(&un);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &avant)) {
                CPU_SET(c, &un);
                break;
            }
        EXPECT_EQ(sched_setaffinity(0, sizeof un, &un), 0);
    }
    Issue issue;
    auto liste = ouvrir_archive(archive);
    EXPECT_TRUE(liste) << liste.error().texte();
    if (liste) {
        ControleTache controle;
        RecepteurEmpreintes r;
        auto fait = extraire_entrees(*liste, std::nullopt, r, controle);
        EXPECT_TRUE(fait) << fait.error().texte();
        issue.empreintes = r.empreintes;
        for (const auto& [chemin, e] : r.erreurs) issue.erreurs[chemin] = e.texte();
    }
    sched_setaffinity(0, sizeof avant, &avant);
    return issue;
}

// 4.4 MB of text and random files in one solid LZMA2 folder, in blocks of 1 MiB, made once
// for every case of the program (7zz's level is not what these cases check: its fastest).
struct FixtureBlocs {
    FixtureBlocs() {
        python(R"(
import os, random, sys
r = random.Random(1)
os.makedirs(sys.argv[1])
for i in range(14):
    with open(os.path.join(sys.argv[1], 'f%02d.bin' % i), 'wb') as f:
        f.write(r.randbytes(1 << 18) if i % 3 == 0 else
                ''.join('ligne %d du texte %d\n' % (r.randint(0, 99999), i) for _ in range(15000)).encode())
)",
               {(d / "src").string()});
        lancer(d.chemin(), {"7zz", "a", "-t7z", "-bd", "-mx=1", "-m0=LZMA2:d=1m:c=1m", "-mmt=4", "-ms=on", "a.7z", "src"});
        sources["src"] = "dossier";
        for (auto& [k, v] : empreintes_arbre(d / "src")) sources["src/" + k] = v;
    }
    DossierTemporaire d;
    std::map<std::string, std::string> sources;
};

class BlocsLzma2 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static FixtureBlocs f;
        d_ = &f.d;
        sources_ = &f.sources;
    }
    static inline DossierTemporaire* d_ = nullptr;
    static inline std::map<std::string, std::string>* sources_ = nullptr;
};

TEST_F(BlocsLzma2, LaFixtureADesBlocs) {
    const std::string octets = lire_fichier(*d_ / "a.7z");
    const auto v = chunks(octets);
    EXPECT_GE(std::count_if(v.begin(), v.end(), [](const Chunk& k) { return k.remise; }), 4);
    // The damaged cases below aim at compressed chunks, not stored ones.
    EXPECT_GE(static_cast<std::uint8_t>(octets[chunk_du_bloc(v, 2, 2).debut]), 0x80);
    EXPECT_GE(static_cast<std::uint8_t>(octets[chunk_du_bloc(v, 3, 1).debut]), 0x80);
}

struct Dommage {
    const char* nom;
    std::function<void(std::string&, const std::vector<Chunk>&)> abimer;
    bool sain;
};

void PrintTo(const Dommage& d, std::ostream* o) { *o << d.nom; }

class BlocsLzma2Abimes : public BlocsLzma2, public ::testing::WithParamInterface<Dommage> {};

TEST_P(BlocsLzma2Abimes, MemeIssueQueSurUnFil) {
    std::string octets = lire_fichier(*d_ / "a.7z");
    const auto v = chunks(octets);
    GetParam().abimer(octets, v);
    const fs::path chemin = *d_ / (std::string(GetParam().nom) + ".7z");
    ecrire_fichier(chemin, octets);

    const Issue plusieurs = extraire(chemin, false);
    const Issue un = extraire(chemin, true);
    EXPECT_EQ(plusieurs, un);
    if (GetParam().sain) {
        EXPECT_EQ(plusieurs.empreintes, *sources_);
        EXPECT_TRUE(plusieurs.erreurs.empty());
    } else {
        // The files of the blocks before the damage come out; the damaged one does not.
        EXPECT_FALSE(plusieurs.erreurs.empty());
        EXPECT_TRUE(plusieurs.empreintes.contains("src/f00.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cas, BlocsLzma2Abimes,
    ::testing::Values(
        Dommage{"saine", [](std::string&, const std::vector<Chunk>&) {}, true},
        Dommage{"donnees_abimees_bloc_2",
                [](std::string& o, const std::vector<Chunk>& v) {
                    const Chunk& k = chunk_du_bloc(v, 2, 2);
                    for (std::size_t i = k.donnees + 10; i < k.donnees + 40; ++i) o[i] = static_cast<char>(o[i] ^ 0x5A);
                },
                false},
        Dommage{"controle_invalide_bloc_1",
                [](std::string& o, const std::vector<Chunk>& v) { o[chunk_du_bloc(v, 1, 3).debut] = 0x03; }, false},
        Dommage{"taille_compressee_fausse_bloc_3",
                [](std::string& o, const std::vector<Chunk>& v) {
                    const Chunk& k = chunk_du_bloc(v, 3, 1);
                    o[k.debut + 4] = static_cast<char>(static_cast<std::uint8_t>(o[k.debut + 4]) ^ 0x21);
                },
                false},
        // Past the last chunk the packed stream ends without its end mark: every byte of
        // the folder came before, so every entry comes out.
        Dommage{"marque_de_fin_absente",
                [](std::string& o, const std::vector<Chunk>& v) { o[v.back().fin] = 0x02; }, true}),
    [](const auto& i) { return std::string(i.param.nom); });

// A receiver that stops the task after the first file: the reader is dropped while later
// blocks still decode.
TEST_F(BlocsLzma2, ArretPendantLeDecodage) {
    class Arret final : public RecepteurEntrees {
    public:
        explicit Arret(ControleTache& c) : controle_(c) {}
        std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive&) override { return true; }
        Resultat ecrire_donnees(std::span<const std::uint8_t>) override { return {}; }
        Resultat finir_entree(const EntreeArchive& e, const Resultat&) override {
            if (!e.dossier) controle_.annule = true;
            return {};
        }

    private:
        ControleTache& controle_;
    };
    auto liste = ouvrir_archive(*d_ / "a.7z");
    ASSERT_TRUE(liste) << liste.error().texte();
    ControleTache controle;
    Arret r(controle);
    auto fait = extraire_entrees(*liste, std::nullopt, r, controle);
    ASSERT_FALSE(fait);
    EXPECT_TRUE(fait.error().est<Annule>()) << fait.error().texte();
}

// With no thread to spare (the user's process limit reached), the folder decodes on the
// calling thread instead of failing or stopping the program.
TEST_F(BlocsLzma2, SansFilDisponibleDecodeSurLeFilAppelant) {
    fs::permissions(d_->chemin(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(*d_ / "a.7z", fs::perms::others_read, fs::perm_options::add);
    const int statut = zizuze::test::statut_sans_fil([&] {
        auto liste = ouvrir_archive(*d_ / "a.7z");
        if (!liste) return 5;
        ControleTache controle;
        RecepteurEmpreintes r;
        if (!extraire_entrees(*liste, std::nullopt, r, controle) || !r.erreurs.empty()) return 6;
        return r.empreintes == *sources_ ? 0 : 7;
    });
    EXPECT_EQ(statut, 0);
}

} // namespace
} // namespace zizuze::archives::test
