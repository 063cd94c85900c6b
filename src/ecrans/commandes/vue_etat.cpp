// The status view of the local server.
#include "ecrans/commandes/commandes.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/http/texte_unicode.hpp"

namespace zizuze::ecrans {

using nlohmann::json;

std::vector<std::string> adresses_privees()
{
    static const char* const cibles[] = {"8.8.8.8", "192.168.255.254", "10.255.255.254", "172.31.255.254"};
    std::vector<std::string> adresses;
    for (const char* cible : cibles) {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            continue;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        sockaddr_in vers{};
        vers.sin_family = AF_INET;
        vers.sin_port = htons(80);
        ::inet_pton(AF_INET, cible, &vers.sin_addr);
        bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        if (ok) {
            int rc;
            do
                rc = ::connect(s, reinterpret_cast<sockaddr*>(&vers), sizeof vers);
            while (rc != 0 && errno == EINTR);
            ok = rc == 0;
        }
        sockaddr_in vu{};
        socklen_t longueur = sizeof vu;
        ok = ok && ::getsockname(s, reinterpret_cast<sockaddr*>(&vu), &longueur) == 0 && vu.sin_family == AF_INET;
        ::close(s);
        if (!ok)
            continue;
        const auto* o = reinterpret_cast<const unsigned char*>(&vu.sin_addr);
        const bool privee = o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168);
        if (!privee)
            continue;
        char texte[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &vu.sin_addr, texte, sizeof texte);
        if (std::find(adresses.begin(), adresses.end(), texte) == adresses.end())
            adresses.emplace_back(texte);
    }
    if (adresses.size() > 4)
        adresses.resize(4);
    return adresses;
}

json vue_etat_ecrans(DonneesEcrans& d)
{
    const auto& r = d.reglages;
    json chemin = nullptr, nom_dossier = nullptr;
    if (!r.dossiers.empty()) {
        auto it = std::find_if(r.dossiers.begin(), r.dossiers.end(), [](const auto& x) { return x.recoit; });
        const auto& reception = it != r.dossiers.end() ? *it : r.dossiers.front();
        chemin = utf8_repare(reception.chemin.native());
        nom_dossier = coquille::nom_du_chemin(reception.chemin);
    }
    json racines = json::array();
    for (const auto& dossier : r.dossiers) {
        std::error_code ec;
        racines.push_back(json{{"nom", dossier.nom},
                               {"cheminAffiche", utf8_repare(dossier.chemin.native())},
                               {"recoitEnvois", dossier.recoit},
                               {"present", std::filesystem::is_directory(dossier.chemin, ec)}});
    }
    const bool en_service = d.serveur != nullptr;
    json empreinte = nullptr;
    if (en_service && d.certificat)
        empreinte = empreinte_certificat(d.certificat->certificat);
    auto vue = json{{"actif", r.actif},
                {"cheminAffiche", chemin},
                {"nomDossier", nom_dossier},
                {"racines", std::move(racines)},
                {"depot", r.depot},
                {"musique", r.musique},
                {"musiqueEveil", r.musiqueEveil},
                {"ecoutes", 0u},
                {"cleBillets", d.cle_billets && d.cle_billets->lire().has_value()},
                {"enService", en_service},
                {"port", en_service ? d.serveur->port : r.port},
                {"adresses", en_service ? adresses_privees() : std::vector<std::string>()},
                {"installation", r.installation},
                {"nomPc", coquille::nom_du_pc()},
                {"jetonLecture", r.jetonLecture},
                {"jetonDepot", r.jetonDepot},
                {"empreinte", empreinte},
                {"erreur", d.erreur ? json(*d.erreur) : json(nullptr)}};
    for (const auto* e : extensions_ecrans())
        e->vue_etat(vue);
    return vue;
}

} // namespace zizuze::ecrans
