// Starts the local server with music sharing on a made-up library of 20,000 tracks, writes
// the owner's catalogue as the phone receives it (plain and gzip) into the given folder for
// nginx, prints "port token" on one line, and runs until its standard input closes.
#include "ecrans/contexte.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/reglages.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/partage/routes.hpp"
#include "musique/partage/service_lan.hpp"

#include <fmt/core.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace zizuze;
using namespace zizuze::musique::partage;
namespace fs = std::filesystem;

namespace {

std::vector<musique::MorceauMusique> bibliotheque(std::size_t n)
{
    std::vector<musique::MorceauMusique> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        musique::MorceauMusique m;
        m.chemin = fmt::format("/Musique/Artiste {}/Album {}/{:02} Titre {}.mp3", i / 200, i / 12, i % 12 + 1, i);
        m.id = musique::musique_id_chemin(m.chemin);
        m.titre = fmt::format("Titre numéro {}", i);
        m.artiste = fmt::format("Artiste {}", i / 200);
        m.album = fmt::format("Album {}", i / 12);
        m.artisteAlbum = m.artiste;
        m.genre = i % 3 ? "Rock" : "Jazz";
        m.piste = static_cast<std::uint32_t>(i % 12 + 1);
        m.disque = 1;
        m.annee = static_cast<std::uint32_t>(1960 + i % 60);
        m.dureeMs = 120000 + i * 37 % 240000;
        m.format = "mp3";
        m.debitKbps = 320;
        m.taille = m.dureeMs * 40;
        if (i % 12 == 0)
            m.pochette = musique::empreinte_fnv_hex(m.album);
        m.gainPiste = -6.5f;
        v.push_back(std::move(m));
    }
    return v;
}

void ecrire(const fs::path& f, const std::string& octets)
{
    std::ofstream(f, std::ios::binary) << octets;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage : serveur_catalogue <dossier pour nginx>\n";
        return 2;
    }
    const auto morceaux = bibliotheque(20000);
    musique::partage::FournisseurMusique fournisseur;
    fournisseur.lire_bibliotheque = [&morceaux] {
        return std::expected<std::pair<std::vector<fs::path>, std::vector<musique::MorceauMusique>>, std::string>(
            std::make_pair(std::vector<fs::path>{"/Musique"}, morceaux));
    };
    brancher_service_lan(std::move(fournisseur));
    std::shared_ptr<musique::partage::EtatPartageMusique> etat;

    ecrans::Ecrans ecrans;
    std::string ligne;
    {
        auto g = ecrans::verrouiller_ecrans(ecrans).value();
        ecrans::charger_reglages_ecrans(*g);
        g->reglages.musique = true;
        if (!ecrans::completer_cles_ecrans(*g))
            return 1;
        ecrans::demarrer_serveur_ecrans(*g);
        etat = musique_gardee(*g);
        if (!g->serveur || !etat) {
            std::cerr << "serveur non démarré : " << g->erreur.value_or("") << "\n";
            return 1;
        }
        ligne = std::to_string(g->serveur->port) + " " + g->reglages.jetonDepot;
    }
    auto r = catalogue_partage_json(*etat, acces_musique_complet());
    if (!r)
        return 1;
    ecrire(fs::path(argv[1]) / "catalogue.json", (*r)->corps.corps());
    ecrire(fs::path(argv[1]) / "catalogue.json.gz", **(*r)->corps.gzip());
    std::cout << ligne << std::endl;
    std::string rien;
    while (std::getline(std::cin, rien)) {
    }
    return 0;
}
