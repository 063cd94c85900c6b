#include "ecrans/demarrage.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include <fmt/core.h>

#include "coquille/fenetres_reservees.hpp"
#include "coquille/systeme.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/http/adresses.hpp"
#include "ecrans/reglages.hpp"
#include "ecrans/serveur/depot.hpp"
#include "ecrans/serveur/serveur.hpp"
#include "ecrans/table_identifiants.hpp"

namespace zizuze::ecrans {

void arreter_serveur_ecrans(DonneesEcrans& d)
{
    auto serveur = std::move(d.serveur);
    if (!serveur)
        return;
    serveur->arret->exchange(true);
    if (serveur->serveur && serveur->serveur->joignable())
        serveur->serveur->joindre();
    for (auto& fil : serveur->fils_extensions)
        if (fil.joignable())
            fil.joindre();
    if (serveur->echec_serveur->load() || serveur->echec_extensions->load())
        fmt::print(stderr, "écrans : un fil du serveur s'est arrêté en erreur\n");
}

std::expected<std::pair<int, std::uint16_t>, std::string> lier_port(std::uint16_t prefere)
{
    std::vector<std::uint16_t> candidats{prefere};
    for (std::uint16_t p = PORT_PREMIER; p <= PORT_DERNIER; ++p)
        if (p != prefere)
            candidats.push_back(p);
    std::string derniere;
    for (const auto port : candidats) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            derniere = fmt::format("port {} : {}", port, texte_erreur_systeme(errno));
            continue;
        }
        const int oui = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
        // Set once here, inherited by every accepted socket: answers go out as soon as they
        // are written, and a write waits at most DELAI_ENVOI.
        const timeval envoi{DELAI_ENVOI.count(), 0};
        if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui) != 0 ||
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &envoi, sizeof envoi) != 0) {
            derniere = fmt::format("port {} : {}", port, texte_erreur_systeme(errno));
            ::close(fd);
            continue;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
            derniere = fmt::format("port {} : {}", port, texte_erreur_systeme(errno));
            ::close(fd);
            continue;
        }
        return std::pair{fd, port};
    }
    return std::unexpected(fmt::format("aucun port libre entre {} et {} ({})", PORT_PREMIER, PORT_DERNIER, derniere));
}

void effacer_envois_interrompus(const std::filesystem::path& dossier)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(dossier, ec);
    if (ec)
        return;
    const auto maintenant = std::time(nullptr);
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const auto nom = it->path().filename().native();
        if (nom.size() < 14 || !nom.starts_with(".zizuze-depot-") || !nom.ends_with(".part"))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        if (st.st_mtime > maintenant || maintenant - st.st_mtime <= 3600)
            continue;
        if (::unlink(it->path().c_str()) != 0)
            fmt::print(stderr, "écrans : envoi interrompu non effacé : {}\n", texte_erreur_systeme(errno));
    }
}

void demarrer_serveur_ecrans(DonneesEcrans& d)
{
    arreter_serveur_ecrans(d);
    d.erreur.reset();
    auto& r = d.reglages;
    const auto extensions = extensions_ecrans();

    if (r.actif && r.dossiers.empty()) {
        d.erreur = "aucun dossier choisi";
        if (!r.musique)
            return;
    }
    if (!r.actif && !r.musique) {
        for (auto* e : extensions)
            e->serveur_arrete(d);
        return;
    }

    std::vector<DossierServi> servis;
    std::optional<DossierServi> reception;
    std::filesystem::path chemin_configure_unique;
    if (r.actif) {
        for (const auto& dossier : r.dossiers) {
            std::error_code ec;
            auto canonique = std::filesystem::canonical(dossier.chemin, ec);
            if (ec) {
                fmt::print(stderr, "écrans : dossier partagé introuvable : {}\n", ec.message());
                continue;
            }
            if (!std::filesystem::is_directory(canonique, ec)) {
                fmt::print(stderr, "écrans : un dossier partagé n'est plus un dossier\n");
                continue;
            }
            servis.push_back(DossierServi{dossier.nom, canonique, dossier.herite});
            if (servis.size() == 1)
                chemin_configure_unique = dossier.chemin;
            if (dossier.recoit && !reception)
                reception = servis.back();
        }
    }
    if (!reception && !servis.empty())
        reception = servis.front();
    if (r.actif && !r.dossiers.empty() && servis.empty()) {
        d.erreur = "dossier introuvable";
        if (!r.musique)
            return;
    }

    auto tls = certificat_ecrans(d, false, static_cast<std::int64_t>(coquille::maintenant_s()));
    if (!tls) {
        fmt::print(stderr, "écrans : certificat HTTPS impossible : {}\n", tls.error());
        d.erreur = fmt::format("certificat HTTPS impossible : {}", tls.error());
        return;
    }

    std::optional<std::filesystem::path> telephone;
    std::string nom_pc;
    if (reception) {
        telephone = dossier_du_telephone(reception->chemin);
        effacer_envois_interrompus(*telephone);
        nom_pc = coquille::nom_du_pc();
    } else {
        servis.clear();
    }
    std::vector<std::shared_ptr<EtatExtension>> etats;
    for (auto* e : extensions) {
        if (etats.size() <= e->rang())
            etats.resize(e->rang() + 1);
        etats[e->rang()] = e->demarrer(d, servis, nom_pc);
    }
    if (nom_pc.empty())
        nom_pc = coquille::nom_du_pc();

    if (!d.instantane || *d.instantane != servis) {
        d.identifiants = std::make_shared<plateforme::Verrou<TableIdentifiants>>();
        d.instantane = servis;
    }

    auto c = std::make_shared<ContexteServeur>();
    c->dossiers = servis;
    c->reception = reception;
    c->telephone = telephone;
    c->depot = r.depot && reception.has_value();
    c->actif = r.actif;
    if (servis.size() == 1)
        c->nom_partage = coquille::nom_du_chemin(chemin_configure_unique);
    else if (reception)
        c->nom_partage = reception->nom;
    c->tls = *tls;
    c->jeton_lecture = r.jetonLecture;
    c->jeton_depot = r.jetonDepot;
    c->nom_pc = nom_pc;
    c->identifiants = d.identifiants;
    c->cle_billets = d.cle_billets;
    c->cle_billets_precedente = d.cle_billets_precedente;
    c->etats_extensions = std::move(etats);

    auto lie = lier_port(r.port);
    if (!lie) {
        fmt::print(stderr, "écrans : serveur non démarré : {}\n", lie.error());
        d.erreur = lie.error();
        return;
    }
    auto serveur = std::make_shared<ServeurEnMarche>();
    serveur->arret = c->arret;
    serveur->contexte = c;
    serveur->port = lie->second;
    const int ecoute = lie->first;
    auto fil = plateforme::Fil::lancer("ecrans-serveur", [c, ecoute, echec = serveur->echec_serveur] {
        try {
            ecrans_ecouter(c, ecoute);
        } catch (const std::exception& e) {
            fmt::print(stderr, "écrans : {}\n", e.what());
            echec->store(true);
        }
    });
    if (!fil) {
        ::close(ecoute);
        const auto m = fmt::format("fil du serveur : {}", fil.error());
        fmt::print(stderr, "écrans : serveur non démarré : {}\n", m);
        d.erreur = m;
        return;
    }
    serveur->serveur.emplace(std::move(*fil));

    for (auto* e : extensions) {
        auto extra = e->fil(d, c);
        if (!extra)
            continue;
        auto lance = plateforme::Fil::lancer(
            extra->nom, [corps = std::move(extra->corps), journal = extra->journal, echec = serveur->echec_extensions] {
                try {
                    corps();
                } catch (const std::exception& ex) {
                    fmt::print(stderr, "{} : {}\n", journal, ex.what());
                    echec->store(true);
                }
            });
        if (!lance)
            fmt::print(stderr, "{} : fil impossible : {}\n", extra->journal, lance.error());
        else
            serveur->fils_extensions.push_back(std::move(*lance));
    }

    if (serveur->port != r.port) {
        r.port = serveur->port;
        if (auto e = enregistrer_reglages_ecrans(d); !e)
            fmt::print(stderr, "écrans : port non retenu : {}\n", e.error());
    }
    d.serveur = std::move(serveur);
}

void ecrans_fil_demarrage(Ecrans& ecrans)
{
    auto garde = verrouiller_ecrans(ecrans);
    if (!garde) {
        fmt::print(stderr, "écrans : {}\n", garde.error());
        return;
    }
    auto& d = **garde;
    charger_reglages_ecrans(d);
    if ((d.reglages.actif && !d.reglages.dossiers.empty()) || d.reglages.musique)
        demarrer_serveur_ecrans(d);
}

} // namespace zizuze::ecrans
