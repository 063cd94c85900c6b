#include "maj/essai_maj.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace zizuze::test {

std::string erreur(const std::expected<void, std::string>& r)
{
    return r ? std::string() : r.error();
}

void deposer(const fs::path& p, const std::string& octets, bool executable)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << octets;
    if (executable)
        ::chmod(p.c_str(), 0755);
}

std::string base64(const std::string& octets)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    std::size_t i = 0;
    for (; i + 2 < octets.size(); i += 3) {
        unsigned v = (unsigned char)octets[i] << 16 | (unsigned char)octets[i + 1] << 8 | (unsigned char)octets[i + 2];
        for (int k = 18; k >= 0; k -= 6)
            r += alphabet[(v >> k) & 63];
    }
    if (i + 1 == octets.size()) {
        unsigned v = (unsigned char)octets[i] << 16;
        r += alphabet[(v >> 18) & 63];
        r += alphabet[(v >> 12) & 63];
        r += "==";
    } else if (i + 2 == octets.size()) {
        unsigned v = (unsigned char)octets[i] << 16 | (unsigned char)octets[i + 1] << 8;
        r += alphabet[(v >> 18) & 63];
        r += alphabet[(v >> 12) & 63];
        r += alphabet[(v >> 6) & 63];
        r += "=";
    }
    return r;
}

CleMinisign::CleMinisign() : dossier_("zizuze-minisign")
{
    auto r = executer({"minisign", "-G", "-W", "-f", "-p", (dossier_ / "cle.pub").string(), "-s",
                       (dossier_ / "cle.sec").string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    publique_ = base64(lire_fichier(dossier_ / "cle.pub"));
}

std::string CleMinisign::signer(const std::string& octets, const std::string& commentaire, bool prehachee) const
{
    auto fichier = dossier_ / "a-signer";
    deposer(fichier, octets);
    std::vector<std::string> args{"minisign", "-S", "-s", (dossier_ / "cle.sec").string(), "-m", fichier.string(),
                                  "-x", (dossier_ / "a-signer.sig").string(), "-t", commentaire};
    if (!prehachee)
        args.push_back("-l");
    auto r = executer(args);
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return base64(lire_fichier(dossier_ / "a-signer.sig"));
}

std::string tar_gz(const std::map<std::string, std::string>& fichiers)
{
    DossierTemporaire d("zizuze-arbre");
    for (const auto& [nom, contenu] : fichiers)
        deposer(d / "arbre" / nom, contenu, nom.ends_with(".sh") || nom == "brenza-desktop");
    auto r = executer({"tar", "-czf", (d / "a.tar.gz").string(), "-C", (d / "arbre").string(), "."});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return lire_fichier(d / "a.tar.gz");
}

std::string commentaire_pour(const std::string& version)
{
    return "timestamp:1765000000\tfile:Zizuze_" + version + "_amd64.app.tar.gz\thashed";
}

maj::ContexteMaj contexte_essai(const fs::path& donnees, const std::string& cle)
{
    maj::ContexteMaj c;
    c.maj = std::make_shared<maj::Maj>();
    c.cle_publique = cle;
    c.dossier_donnees = donnees;
    for (auto& a : c.attentes)
        a = std::chrono::milliseconds(0);
    return c;
}

} // namespace zizuze::test
