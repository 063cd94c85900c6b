// Phone sessions: the checks every request makes, idle expiry, the per-phone cap, and the
// bound on walks running at once for one session.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mon_pc/etat.hpp"
#include "mon_pc/telephone/demande.hpp"

namespace zizuze::mon_pc {

// "desactive" when access is off, "session" when unknown or idle too long; the use is noted.
ResultatMonPc<SessionTelephone> verifier_session(MonPc& m, const std::string& session);

// The same, refusing backup-only sessions with "droit".
ResultatMonPc<SessionTelephone> verifier_session_lecture(MonPc& m, const std::string& session);

// The stored phone with exactly this id, or "jeton".
ResultatMonPc<Telephone> trouver_telephone(MonPc& m, const std::string& tel);

// Records a new session, dropping idle ones and the phone's oldest beyond the cap.
void inscrire_session(MonPc& m, const std::string& id, SessionTelephone s);

// One heavy request (a walk) of a session while it lives; "taille" when two already run.
class ReservationLourde {
public:
    static ResultatMonPc<std::unique_ptr<ReservationLourde>> prendre(MonPc& m, const std::string& session);
    ~ReservationLourde();
    ReservationLourde(const ReservationLourde&) = delete;
    ReservationLourde& operator=(const ReservationLourde&) = delete;

private:
    ReservationLourde(MonPc& m, std::string s) : m_(m), session_(std::move(s)) {}
    MonPc& m_;
    std::string session_;
};

// A heavy request of a live session: the session checked, then one of its heavy slots held
// while `travail` runs (through `services.lourd` when there is one).
ResultatDemande demande_lourde(MonPc& m, const std::string& session, const ServicesDemande& services,
                               std::function<ResultatDemande(const SessionTelephone&)> travail);

} // namespace zizuze::mon_pc
