#include "mon_pc/telephone/sessions.hpp"

#include <algorithm>

namespace zizuze::mon_pc {

namespace {

using S = ErreurMonPc::Sorte;
using horloge = std::chrono::steady_clock;

bool inactive(const SessionTelephone& s, horloge::time_point maintenant)
{
    return maintenant - s.dernier_usage > SESSION_INACTIVE_MAX;
}

} // namespace

ResultatMonPc<SessionTelephone> verifier_session(MonPc& m, const std::string& session)
{
    if (!instantane_config(m).actif)
        return echec(S::desactive);
    const auto maintenant = horloge::now();
    bool expiree = false;
    {
        auto g = m.sessions.verrouiller();
        if (g.empoisonne() || g->empty())
            return echec(S::session);
        auto it = g->find(session);
        if (it == g->end())
            return echec(S::session);
        if (!inactive(it->second, maintenant)) {
            it->second.dernier_usage = maintenant;
            return it->second;
        }
        expiree = true;
    }
    if (expiree)
        oublier_sessions(m, [&](const std::string& id, const SessionTelephone& s) {
            return id == session && inactive(s, maintenant);
        });
    return echec(S::session);
}

ResultatMonPc<SessionTelephone> verifier_session_lecture(MonPc& m, const std::string& session)
{
    auto s = verifier_session(m, session);
    if (s && s->acces == AccesSession::sauvegarde)
        return echec(S::droit);
    return s;
}

ResultatMonPc<Telephone> trouver_telephone(MonPc& m, const std::string& tel)
{
    for (auto& t : instantane_config(m).telephones)
        if (t.id == tel)
            return t;
    return echec(S::jeton);
}

void inscrire_session(MonPc& m, const std::string& id, SessionTelephone s)
{
    const auto maintenant = horloge::now();
    s.ouverte = s.dernier_usage = maintenant;
    // The phone's sessions beyond the cap, oldest first, make room for the new one.
    std::vector<std::string> en_trop;
    {
        auto g = m.sessions.verrouiller();
        if (g.empoisonne())
            return;
        std::vector<std::pair<horloge::time_point, std::string>> siennes;
        for (const auto& [k, v] : *g)
            if (v.tel == s.tel && !inactive(v, maintenant))
                siennes.emplace_back(v.ouverte, k);
        std::sort(siennes.begin(), siennes.end());
        while (siennes.size() >= SESSIONS_PAR_TELEPHONE) {
            en_trop.push_back(siennes.front().second);
            siennes.erase(siennes.begin());
        }
        g->insert_or_assign(id, std::move(s));
    }
    oublier_sessions(m, [&](const std::string& k, const SessionTelephone& v) {
        return std::find(en_trop.begin(), en_trop.end(), k) != en_trop.end() || inactive(v, maintenant);
    });
}

ResultatMonPc<std::unique_ptr<ReservationLourde>> ReservationLourde::prendre(MonPc& m, const std::string& session)
{
    auto g = m.sessions.verrouiller();
    if (g.empoisonne())
        return echec(S::session);
    auto it = g->find(session);
    if (it == g->end())
        return echec(S::session);
    // Busy is not too big: the page sends the same request again later.
    if (it->second.lourdes >= LOURDES_PAR_SESSION)
        return echec(S::occupe);
    ++it->second.lourdes;
    return std::unique_ptr<ReservationLourde>(new ReservationLourde(m, session));
}

ReservationLourde::~ReservationLourde()
{
    auto g = m_.sessions.verrouiller();
    if (auto it = g->find(session_); it != g->end() && it->second.lourdes > 0)
        --it->second.lourdes;
}

ResultatDemande demande_lourde(MonPc& m, const std::string& session, const ServicesDemande& services,
                               std::function<ResultatDemande(const SessionTelephone&)> travail)
{
    auto s = verifier_session(m, session);
    if (!s)
        return std::unexpected(s.error());
    auto reservation = ReservationLourde::prendre(m, session);
    if (!reservation)
        return std::unexpected(reservation.error());
    auto corps = [travail = std::move(travail), s = std::move(*s)] { return travail(s); };
    return services.lourd ? services.lourd(corps) : corps();
}

} // namespace zizuze::mon_pc
