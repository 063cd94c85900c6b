#include "mon_pc/telephone/demande.hpp"

#include "mon_pc/envois/demandes_envois.hpp"
#include "mon_pc/recherche/recherche.hpp"

namespace zizuze::mon_pc {

using json = nlohmann::json;

std::string texte_demande(const json& d, std::string_view cle)
{
    if (auto it = d.find(std::string(cle)); it != d.end() && it->is_string())
        return it->get<std::string>();
    return {};
}

bool booleen_demande(const json& d, std::string_view cle, bool defaut)
{
    if (auto it = d.find(std::string(cle)); it != d.end() && it->is_boolean())
        return it->get<bool>();
    return defaut;
}

ResultatDemande traiter_demande_telephone(MonPc& m, const json& demande, const ServicesDemande& services)
{
    if (!demande.is_object())
        return echec(ErreurMonPc::Sorte::nom);
    const std::string session = texte_demande(demande, "session");
    auto t = demande.find("t");
    if (t == demande.end() || !t->is_string())
        return echec(ErreurMonPc::Sorte::nom);
    const auto& sorte = t->get_ref<const std::string&>();
    if (sorte == "ouvrir")
        return detail::demande_ouvrir(m, demande, services);
    if (sorte == "fermer")
        return detail::demande_fermer(m, session);
    if (sorte == "racine")
        return detail::demande_racine(m, session, services);
    if (sorte == "lister")
        return detail::demande_lister(m, session, demande, services);
    if (sorte == "infos")
        return detail::demande_infos(m, session, demande);
    if (sorte == "chercher")
        return detail::demande_chercher(m, session, demande, services);
    if (sorte == "deposer")
        return detail::demande_deposer(m, session, demande);
    if (sorte == "deposer-fin" || sorte == "sauver-fin")
        return detail::demande_terminer(m, session, demande, services);
    if (sorte == "sauvegarde")
        return detail::demande_sauvegarde(m, session);
    if (sorte == "sauvegarde-regler")
        return detail::demande_sauvegarde_regler(m, session, demande);
    if (sorte == "sauver")
        return detail::demande_sauver(m, session, demande);
    return echec(ErreurMonPc::Sorte::nom);
}

} // namespace zizuze::mon_pc
