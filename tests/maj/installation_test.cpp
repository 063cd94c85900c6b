// Installation by swap of a fake installed tree, the restart, and the failures that must
// leave the installed tree as it was.
#include <gtest/gtest.h>

#include <thread>

#include "maj/dossier.hpp"
#include "maj/essai_maj.hpp"
#include "maj/installation.hpp"
#include "maj/statut.hpp"

using namespace zizuze;
namespace fs = std::filesystem;

namespace {

struct Relance {
    std::mutex m;
    std::optional<std::pair<fs::path, std::vector<std::string>>> faite;
};

struct BancInstallation {
    test::EnvironnementIsole env;
    test::CleMinisign cle;
    maj::ContexteMaj c;
    fs::path installe;
    std::shared_ptr<Relance> relance = std::make_shared<Relance>();
    std::optional<std::string> raison;

    BancInstallation()
    {
        c = test::contexte_essai(env.donnees() / "com.brenza.desktop", cle.publique());
        installe = env.home() / "opt" / "zizuze";
        test::deposer(installe / "brenza-desktop", "#!/bin/sh\necho ancien\n", true);
        test::deposer(installe / "shell" / "index.html", "ancien");
        test::deposer(*c.dossier_donnees / "maj-auto.txt", "oui");
        c.dossier_installe = installe;
        c.raison_attente = [this] { return raison; };
        c.relancer = [r = relance](const fs::path& p, const std::vector<std::string>& a) {
            std::lock_guard l(r->m);
            r->faite = std::make_pair(p, a);
        };
    }

    // An archive on disk with its ".sig", "prete" as after a download.
    void preparer(const std::string& archive, const std::string& version = "1.2.0")
    {
        auto sig = cle.signer(archive, test::commentaire_pour(version));
        auto chemins = *maj::chemin_maj_partiel(c, version);
        test::deposer(chemins.archive, archive);
        test::deposer(chemins.sig, sig);
        auto g = c.maj->donnees.verrouiller();
        g->phase = maj::PhaseMaj::prete;
        g->version = version;
        g->mise_a_jour = maj::MiseAJour{version, "", "https://maj.essai/a", sig, "{}"};
    }

    // The restart comes 300 ms after the installation; 2 s is plenty.
    std::optional<std::pair<fs::path, std::vector<std::string>>> attendre_relance(int fois = 40)
    {
        for (int i = 0; i < fois; ++i) {
            {
                std::lock_guard l(relance->m);
                if (relance->faite)
                    return relance->faite;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    std::vector<std::string> voisins() const
    {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(installe.parent_path()))
            r.push_back(e.path().filename().string());
        return r;
    }
};

const std::map<std::string, std::string> NOUVEL_ARBRE = {
    {"brenza-desktop", "#!/bin/sh\necho \"nouveau $*\"\n"}, {"shell/index.html", "nouveau"}};

} // namespace

TEST(MajInstallation, EchangeLArbreEtDemarreLeNouveauProgramme)
{
    for (auto moment : {maj::MomentMaj::Maintenant, maj::MomentMaj::Rouvrir}) {
        BancInstallation b;
        test::deposer(*b.c.dossier_donnees / "notes-a-part.json", "[]");
        b.preparer(test::tar_gz(NOUVEL_ARBRE));
        ASSERT_TRUE(maj::maj_appliquer(b.c, moment));
        EXPECT_EQ(test::lire_fichier(b.installe / "shell" / "index.html"), "nouveau");
        EXPECT_EQ(b.voisins(), std::vector<std::string>{"zizuze"});
        EXPECT_EQ(test::lire_fichier(*b.c.dossier_donnees / "notes-a-part.json"), "[]");
        {
            auto g = b.c.maj->donnees.verrouiller();
            EXPECT_TRUE(g->installee);
            EXPECT_TRUE(g->installation_faite);
            EXPECT_FALSE(g->installation);
        }
        auto relance = b.attendre_relance();
        ASSERT_TRUE(relance);
        EXPECT_EQ(relance->first, b.installe / "brenza-desktop");
        if (moment == maj::MomentMaj::Rouvrir)
            EXPECT_EQ(relance->second, std::vector<std::string>{"--rouvrir-documents"});
        else
            EXPECT_EQ(relance->second, maj::arguments_du_lancement());
        // What starts is the new program.
        std::vector<std::string> args{relance->first.string()};
        args.insert(args.end(), relance->second.begin(), relance->second.end());
        auto r = test::executer(args);
        EXPECT_TRUE(r.sortie.starts_with("nouveau")) << r.sortie;
        // Already in place: a further call only restarts.
        EXPECT_EQ(test::erreur(maj::maj_appliquer(b.c, maj::MomentMaj::Maintenant)), "");
    }
}

TEST(MajInstallation, EchecsLaissentLArbreInstalle)
{
    auto bonne = test::tar_gz(NOUVEL_ARBRE);
    struct Cas {
        std::string nom, archive, erreur;
        bool archive_gardee;
    };
    // A tar.gz holding "../x" (the tar tool refuses to make one).
    test::DossierTemporaire d;
    auto script = "import tarfile,io,sys\nt=tarfile.open(sys.argv[1],'w:gz')\n"
                  "for n,c in (('brenza-desktop',b'x'),('../x',b'dehors')):\n"
                  " i=tarfile.TarInfo(n);i.size=len(c);t.addfile(i,io.BytesIO(c))\nt.close()\n";
    ASSERT_EQ(test::executer({"python3", "-c", script, (d / "evasion.tar.gz").string()}).code, 0);
    auto lien = "import tarfile,io,sys\nt=tarfile.open(sys.argv[1],'w:gz')\n"
                "i=tarfile.TarInfo('brenza-desktop');i.size=1;t.addfile(i,io.BytesIO(b'x'))\n"
                "i=tarfile.TarInfo('lien');i.type=tarfile.SYMTYPE;i.linkname='../../etc';t.addfile(i)\nt.close()\n";
    ASSERT_EQ(test::executer({"python3", "-c", lien, (d / "lien.tar.gz").string()}).code, 0);
    const std::vector<Cas> cas = {
        {"../x", test::lire_fichier(d / "evasion.tar.gz"), "installation", true},
        {"lien sortant", test::lire_fichier(d / "lien.tar.gz"), "installation", true},
        {"coupée au milieu", bonne.substr(0, bonne.size() / 2), "installation", true},
        {"sans programme", test::tar_gz({{"autre", "x"}}), "installation", true},
        // Never swap out a folder that holds more than this program (a "bin" folder).
        {"dossier partagé", bonne, "installation", true},
    };
    for (const auto& x : cas) {
        BancInstallation b;
        b.preparer(x.archive);
        if (x.nom == "dossier partagé")
            test::deposer(b.installe / "autre-programme", "x");
        auto r = maj::maj_appliquer(b.c, maj::MomentMaj::Maintenant);
        EXPECT_EQ(test::erreur(r), x.erreur) << x.nom;
        EXPECT_EQ(test::lire_fichier(b.installe / "shell" / "index.html"), "ancien") << x.nom;
        EXPECT_EQ(b.voisins(), std::vector<std::string>{"zizuze"}) << x.nom;
        EXPECT_FALSE(fs::exists(b.installe.parent_path() / "x")) << x.nom;
        EXPECT_FALSE(fs::exists(b.installe.parent_path().parent_path() / "x")) << x.nom;
        EXPECT_EQ(fs::exists(maj::chemin_maj_partiel(b.c, "1.2.0")->archive), x.archive_gardee) << x.nom;
        auto g = b.c.maj->donnees.verrouiller();
        EXPECT_EQ(g->phase, maj::PhaseMaj::erreur) << x.nom;
        EXPECT_EQ(g->erreur, maj::ErreurMaj::installation) << x.nom;
        EXPECT_FALSE(g->installation_faite) << x.nom;
    }
}

TEST(MajInstallation, RaisonsEtEtatsQuiRefusent)
{
    {
        BancInstallation b;
        b.preparer(test::tar_gz(NOUVEL_ARBRE));
        b.raison = "document";
        EXPECT_EQ(test::erreur(maj::maj_appliquer(b.c, maj::MomentMaj::Maintenant)), "document");
        EXPECT_EQ(test::lire_fichier(b.installe / "shell" / "index.html"), "ancien");
        // Quitting installs anyway, without a restart.
        ASSERT_TRUE(maj::maj_appliquer(b.c, maj::MomentMaj::Fermeture));
        EXPECT_EQ(test::lire_fichier(b.installe / "shell" / "index.html"), "nouveau");
        EXPECT_FALSE(b.attendre_relance());
    }
    {
        BancInstallation b;
        b.preparer(test::tar_gz(NOUVEL_ARBRE));
        b.c.maj->donnees.verrouiller()->phase = maj::PhaseMaj::disponible;
        EXPECT_EQ(test::erreur(maj::maj_appliquer(b.c, maj::MomentMaj::Maintenant)), "pas-prete");
    }
    {
        // A ".sig" that verifies but is not the server's: refused, the folder emptied.
        BancInstallation b;
        b.preparer(test::tar_gz(NOUVEL_ARBRE));
        b.c.maj->donnees.verrouiller()->mise_a_jour->signature = "autre";
        EXPECT_EQ(test::erreur(maj::maj_appliquer(b.c, maj::MomentMaj::Maintenant)), "signature");
        EXPECT_TRUE(fs::is_empty(*maj::dossier_maj(b.c)));
        EXPECT_EQ(b.c.maj->donnees.verrouiller()->erreur, maj::ErreurMaj::signature);
        EXPECT_EQ(test::lire_fichier(b.installe / "shell" / "index.html"), "ancien");
    }
    {
        BancInstallation b;
        b.preparer(test::tar_gz(NOUVEL_ARBRE));
        b.c.cle_publique.reset();
        EXPECT_EQ(test::erreur(maj::maj_appliquer(b.c, maj::MomentMaj::Maintenant)), "cle");
    }
}

TEST(MajStatut, EtatMajDansSonOrdreEtInterrupteur)
{
    BancInstallation b;
    b.raison = "controle";
    b.c.maj->donnees.verrouiller()->recu = 5;
    EXPECT_EQ(maj::maj_etat_actuel(b.c),
              R"({"priseEnCharge":true,"versionActuelle":"1.1.81","phase":"inactif","erreur":null,"version":null,)"
              R"("notes":null,"taille":null,"recu":5,"total":null,"verification":false,"derniereVerif":null,)"
              R"("prochainEssai":null,"auto":true,"attente":"controle","systeme":"mac"})");
    // Off only for exactly "non" once trimmed.
    for (auto [texte, actif] : std::vector<std::pair<std::string, bool>>{
             {" non\n", false}, {"NON", true}, {"no", true}, {"", true}, {"oui", true}}) {
        test::deposer(*maj::chemin_maj_auto(b.c), texte);
        EXPECT_EQ(maj::maj_auto_active(b.c), actif) << texte;
    }
}

TEST(MajStatut, NettoyageDuDossier)
{
    BancInstallation b;
    auto dossier = *maj::dossier_maj(b.c);
    for (const char* n : {"Zizuze-1.1.82.app.tar.gz", "Zizuze-1.1.82.app.tar.gz.sig", "Zizuze-1.1.82.app.tar.gz.partiel",
                          "Zizuze-1.1.82.app.tar.gz.attendue", "Zizuze-1.1.81.app.tar.gz", "autre"})
        test::deposer(dossier / n, "x");
    maj::maj_nettoyer_dossier(b.c, "1.1.82");
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 4);
    EXPECT_FALSE(fs::exists(dossier / "Zizuze-1.1.81.app.tar.gz"));
    maj::maj_nettoyer_dossier(b.c, std::nullopt);
    EXPECT_TRUE(fs::is_empty(dossier));
}

TEST(MajInstallation, QuitterAttendLeRemplacementEnCours)
{
    BancInstallation b;
    auto quitte = std::make_shared<std::atomic<bool>>(false);
    b.c.quitter = [quitte] { *quitte = true; };
    std::unique_lock swap(b.c.maj->remplacement);
    std::thread t([&] { maj::maj_quitter_ou_installer(b.c); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(*quitte);
    swap.unlock();
    t.join();
    EXPECT_TRUE(*quitte);
}

TEST(MajInstallation, InstallationALOuvertureDeSession)
{
    using namespace std::chrono;
    struct Cas {
        std::string nom;
        bool lance, verifie, inoccupee;
        seconds depuis;
        bool traitee, installee;
    };
    const std::vector<Cas> cas = {
        {"lancement normal", false, true, true, seconds(0), false, false},
        {"aucune réponse encore", true, false, true, seconds(0), false, false},
        {"fenêtre montrée", true, true, false, seconds(0), true, false},
        {"trop tard", true, true, true, seconds(601), true, false},
        {"session inoccupée", true, true, true, seconds(0), true, true},
    };
    for (const auto& x : cas) {
        BancInstallation b;
        b.preparer(test::tar_gz(NOUVEL_ARBRE));
        if (x.verifie)
            b.c.maj->donnees.verrouiller()->derniere_verif = 1;
        else
            b.c.maj->donnees.verrouiller()->phase = maj::PhaseMaj::disponible;
        b.c.session_inoccupee = [x] { return x.inoccupee; };
        maj::EtatOuverture e{x.lance, steady_clock::now() - x.depuis, false};
        maj::maj_installer_ouverture(b.c, e);
        EXPECT_EQ(e.traitee, x.traitee) << x.nom;
        EXPECT_EQ(test::lire_fichier(b.installe / "shell" / "index.html"), x.installee ? "nouveau" : "ancien") << x.nom;
        EXPECT_EQ(b.attendre_relance(x.installee ? 40 : 10).has_value(), x.installee) << x.nom;
    }
}
