// The phone-access commands through the real dispatcher and access check, on the headless
// backend, from the main window's site page; dialogs answered by stand-ins.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"

namespace zizuze::test::mon_pc {

namespace fs = std::filesystem;
using json = nlohmann::json;

void ecrire(const fs::path& p, std::string_view contenu);
std::string lire_texte(const fs::path& p);
// n lowercase hexadecimal digits.
bool hexa(const json& v, std::size_t n);
std::vector<std::string> noms(const json& entrees);

struct MondeMonPc {
    MondeMonPc();

    cadre::ReponseIpc appeler(const std::string& commande, json corps = json::object(),
                              const std::string& fenetre = "main");
    // The JSON answer; the test fails on an error.
    json valeur(const std::string& commande, json corps = json::object());
    // The error text; empty when the call succeeded.
    std::string erreur(const std::string& commande, json corps = json::object());
    json demande(const json& d) { return valeur("monpc_demande", {{"demande", d}}); }
    std::string refus(const json& d) { return erreur("monpc_demande", {{"demande", d}}); }

    // Shares a folder as the user picks it in the folder dialog; its id.
    std::string partager(const fs::path& dossier, const std::string& droit = "voir_telecharger");
    // Pairs a phone (the confirmation accepted) and answers "ouvrir".
    json appairer(const std::string& tel = "telephone-1", const std::string& nom = "Pixel");
    std::vector<std::uint8_t> lire(const std::string& session, const std::string& j, std::uint64_t debut,
                                   std::uint64_t longueur, bool telecharger = false);

    fs::path home() { return essai.env().home(); }
    fs::path donnees() { return essai.env().donnees() / "com.brenza.desktop"; }
    std::vector<json> journal();

    AppliEssai essai;
    std::atomic<bool> confirmer{true};
    std::atomic<int> confirmations{0};
    fs::path choix; // the folder the dialog stand-in picks
};

} // namespace zizuze::test::mon_pc
