#include "agenda/reglages.hpp"

#include <mutex>
#include <optional>

#include "coquille/texte.hpp"

namespace zizuze::agenda {

namespace {

std::mutex verrou;
std::optional<ReglagesAgenda> essai;

} // namespace

ReglagesAgenda reglages_agenda()
{
    {
        std::lock_guard l(verrou);
        if (essai)
            return *essai;
    }
    return {ZIZUZE_AGENDA_GOOGLE_CLIENT_ID, ZIZUZE_AGENDA_GOOGLE_CLIENT_SECRET, ZIZUZE_AGENDA_MICROSOFT_CLIENT_ID,
            ZIZUZE_AGENDA_GOOGLE_AUTORISATION, ZIZUZE_AGENDA_GOOGLE_JETON,       ZIZUZE_AGENDA_GOOGLE_API,
            ZIZUZE_AGENDA_GOOGLE_REVOCATION,   ZIZUZE_AGENDA_MICROSOFT_CONNEXION, ZIZUZE_AGENDA_MICROSOFT_GRAPH};
}

bool google_propose()
{
    const auto r = reglages_agenda();
    return !coquille::rogner(r.google_client_id).empty() && !coquille::rogner(r.google_client_secret).empty();
}

bool microsoft_propose()
{
    return !coquille::rogner(reglages_agenda().microsoft_client_id).empty();
}

void reglages_agenda_essai(const ReglagesAgenda& r)
{
    std::lock_guard l(verrou);
    essai = r;
}

} // namespace zizuze::agenda
