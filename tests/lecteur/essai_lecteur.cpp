#include "essai_lecteur.hpp"

#include <gtest/gtest.h>

namespace zizuze::test {

void outil(const std::vector<std::string>& arguments)
{
    auto r = executer(arguments);
    ASSERT_EQ(r.code, 0) << arguments.front() << " : " << r.erreurs;
}

void ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> a{"ffmpeg", "-v", "error", "-y"};
    a.insert(a.end(), arguments.begin(), arguments.end());
    outil(a);
}

void shell(const std::string& commande) { outil({"/bin/sh", "-c", commande}); }

std::shared_ptr<lecteur::Lecteur> lecteur_essai(const EnvironnementIsole& env)
{
    auto l = std::make_shared<lecteur::Lecteur>();
    l->donnees_essai = env.donnees() / "com.brenza.desktop";
    return l;
}

std::filesystem::path outils_remplacants(EnvironnementIsole& env, const std::string& nom, const std::string& corps_ffmpeg)
{
    auto dossier = env.home() / nom;
    std::filesystem::create_directories(dossier);
    ecrire_fichier(dossier / "ffmpeg", "#!/bin/bash\n" + corps_ffmpeg + "\n");
    ecrire_fichier(dossier / "ffprobe", "#!/bin/sh\nexec /usr/bin/ffprobe \"$@\"\n");
    for (const char* f : {"ffmpeg", "ffprobe"})
        std::filesystem::permissions(dossier / f, std::filesystem::perms::owner_all);
    env.definir("ZIZUZE_FFMPEG_DOSSIER", dossier.string());
    return dossier;
}

std::string sonde_json(const std::filesystem::path& f)
{
    auto r = executer({"ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", f.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return r.sortie;
}

lecteur::CadrePreparation cadre_fenetre_ouverte()
{
    lecteur::CadrePreparation c;
    c.fenetre_ouverte = [] { return true; };
    return c;
}

} // namespace zizuze::test
