#include "monde.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "mon_pc/etat.hpp"

namespace zizuze::test::mon_pc {

namespace {

ReglagesEssai reglages()
{
    ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<zizuze::mon_pc::EtatMonPc>(); };
    return r;
}

} // namespace

void ecrire(const fs::path& p, std::string_view contenu)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

std::string lire_texte(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

bool hexa(const json& v, std::size_t n)
{
    if (!v.is_string() || v.get<std::string>().size() != n)
        return false;
    for (char c : v.get<std::string>())
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::vector<std::string> noms(const json& entrees)
{
    std::vector<std::string> n;
    for (const auto& e : entrees)
        n.push_back(e["nom"]);
    return n;
}

MondeMonPc::MondeMonPc() : essai(reglages())
{
    essai.fenetre("main");
    fs::create_directories(home() / "Documents");
    fs::create_directories(home() / "Downloads");
    essai.moteur().repondre_dialogues([this](const cadre::DemandeDialogue& d) {
        if (d.sorte == cadre::DemandeDialogue::Sorte::confirmation) {
            ++confirmations;
            return cadre::ReponseDialogue{confirmer.load(), {}};
        }
        if (d.sorte == cadre::DemandeDialogue::Sorte::ouvrir && d.dossiers)
            return cadre::ReponseDialogue{!choix.empty(), {choix.string()}};
        return cadre::ReponseDialogue{};
    });
}

cadre::ReponseIpc MondeMonPc::appeler(const std::string& commande, json corps, const std::string& fenetre)
{
    return essai.appeler(fenetre, commande, std::move(corps));
}

json MondeMonPc::valeur(const std::string& commande, json corps)
{
    auto r = appeler(commande, corps);
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << commande << " " << corps.dump() << " : " << r.erreur;
    return r.valeur;
}

std::string MondeMonPc::erreur(const std::string& commande, json corps)
{
    auto r = appeler(commande, std::move(corps));
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? r.erreur : std::string();
}

std::string MondeMonPc::partager(const fs::path& dossier, const std::string& droit)
{
    choix = dossier;
    auto vue = valeur("monpc_ajouter_dossier", {{"droit", droit}});
    choix.clear();
    for (const auto& d : vue["dossiers"])
        if (d["chemin"] == fs::canonical(dossier).string())
            return d["id"];
    ADD_FAILURE() << "dossier non partagé : " << vue.dump();
    return {};
}

json MondeMonPc::appairer(const std::string& tel, const std::string& nom)
{
    return demande({{"t", "ouvrir"}, {"tel", tel}, {"nom", nom}, {"codeVerifie", true}});
}

std::vector<std::uint8_t> MondeMonPc::lire(const std::string& session, const std::string& j, std::uint64_t debut,
                                           std::uint64_t longueur, bool telecharger)
{
    auto r = appeler("monpc_lire", {{"session", session}, {"j", j}, {"debut", debut}, {"longueur", longueur},
                                    {"telecharger", telecharger}});
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << r.erreur;
    return r.octets;
}

std::vector<json> MondeMonPc::journal()
{
    std::vector<json> l;
    std::ifstream f(donnees() / "mon-pc-journal.jsonl");
    for (std::string ligne; std::getline(f, ligne);)
        l.push_back(json::parse(ligne));
    return l;
}

} // namespace zizuze::test::mon_pc
