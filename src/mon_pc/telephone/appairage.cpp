// "ouvrir" and "fermer": pairing a phone once, then sessions opened with its tokens.
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mon_pc/telephone/demande.hpp"
#include "mon_pc/hasard.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "mon_pc/telephone/sessions.hpp"

namespace zizuze::mon_pc::detail {

namespace {

using json = nlohmann::json;
using S = ErreurMonPc::Sorte;

Telephone* telephone_de(Config& c, const std::string& id)
{
    for (auto& t : c.telephones)
        if (t.id == id)
            return &t;
    return nullptr;
}

} // namespace

std::string identifiant_telephone(std::string_view tel)
{
    std::string id;
    for (char c : tel) {
        const bool garde = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (garde && id.size() < 64)
            id.push_back(c);
    }
    return id;
}

std::string nom_telephone(std::string_view nom)
{
    // One line: its breaks keep the words apart.
    const auto une_ligne = coquille::fins_de_ligne_en_espaces(coquille::texte_depuis_octets(nom));
    std::string n(coquille::rogner(coquille::texte_propre(une_ligne, 60)));
    return n.empty() ? std::string("T\u00e9l\u00e9phone") : n;
}

ResultatDemande demande_ouvrir(MonPc& m, const json& d, const ServicesDemande& services)
{
    const std::string tel = identifiant_telephone(texte_demande(d, "tel"));
    if (tel.size() < 8)
        return echec(S::jeton);
    std::string nom = nom_telephone(texte_demande(d, "nom"));
    // A phone that gives no name keeps the one it had.
    const bool nom_donne = nom != nom_telephone("");
    const std::string jeton = texte_demande(d, "jeton");
    const bool code_verifie = booleen_demande(d, "codeVerifie", false);

    std::optional<AccesSession> acces;
    json reponse = json::object();
    {
        auto c = m.config.verrouiller();
        if (c.empoisonne())
            return echec(S::session);
        if (!c->actif)
            return echec(S::desactive);
        if (!jeton.empty()) {
            const std::string empreinte = coquille::sha256_hex(jeton);
            if (Telephone* t = telephone_de(*c, tel)) {
                if (empreintes_egales(empreinte, t->empreinte_fichiers))
                    acces = AccesSession::complet;
                else if (empreintes_egales(empreinte, t->empreinte_sauvegarde))
                    acces = AccesSession::sauvegarde;
            }
        }
        if (acces) {
            Telephone* t = telephone_de(*c, tel);
            t->vu = coquille::maintenant_ms();
            if (nom_donne)
                t->nom = nom;
            else
                nom = t->nom;
            if (auto r = enregistrer_config_mon_pc(m, *c); !r)
                return std::unexpected(r.error());
        }
    }

    if (!acces) {
        // The site checked the code; this computer pairs only once its user says yes here.
        if (!code_verifie || !services.confirmer_appairage)
            return echec(S::jeton);
        {
            auto tour = m.appairage.entrer();
            if (!tour)
                return std::unexpected(tour.error());
            if (!services.confirmer_appairage(DemandeAppairage{nom, nom_donne, tel}))
                return echec(S::jeton);
        }
        auto fichiers = hasard_hex(32);
        auto sauvegarde = hasard_hex(32);
        if (!fichiers || !sauvegarde)
            return echec(S::jeton);
        auto c = m.config.verrouiller();
        if (c.empoisonne())
            return echec(S::session);
        if (!c->actif)
            return echec(S::desactive);
        const Config avant = *c;
        SauvegardeTel gardee;
        if (const Telephone* t = telephone_de(*c, tel))
            gardee = t->sauvegarde;
        std::erase_if(c->telephones, [&](const Telephone& t) { return t.id == tel; });
        const auto maintenant = coquille::maintenant_ms();
        c->telephones.push_back(
            Telephone{tel, nom, coquille::sha256_hex(*fichiers), coquille::sha256_hex(*sauvegarde), maintenant,
                      maintenant, gardee});
        // Unsaved, the new tokens would die with the program while the old ones no longer
        // open anything: the pairing is undone instead.
        if (auto r = enregistrer_config_mon_pc(m, *c); !r) {
            *c = avant;
            return std::unexpected(r.error());
        }
        acces = AccesSession::complet;
        reponse["jeton"] = *fichiers;
        reponse["jetonSauvegarde"] = *sauvegarde;
    }

    auto session = hasard_hex(16);
    if (!session)
        return echec(S::session);
    SessionTelephone s;
    s.tel = tel;
    s.nom = nom;
    s.acces = *acces;
    inscrire_session(m, *session, std::move(s));
    if (*acces == AccesSession::complet)
        journal_mon_pc(m.dossier_appli, nom, reponse.contains("jeton") ? "ouvert_code" : "ouvert", "");
    reponse["session"] = *session;
    reponse["acces"] = *acces == AccesSession::complet ? "complet" : "sauvegarde";
    return reponse;
}

ResultatDemande demande_fermer(MonPc& m, const std::string& session)
{
    auto parties = oublier_sessions(m, [&](const std::string& id, const SessionTelephone&) { return id == session; });
    for (const auto& s : parties)
        if (s.photos > 0)
            journal_mon_pc(m.dossier_appli, s.nom, "sauvegarde", std::to_string(s.photos));
    return json::object();
}

} // namespace zizuze::mon_pc::detail
