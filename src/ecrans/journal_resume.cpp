#include "ecrans/journal_resume.hpp"

#include <array>
#include <cstdio>

#include <fmt/core.h>

namespace zizuze::ecrans {

namespace {

constexpr std::chrono::seconds MINUTE{60};

// The summary of each kind: the count, then the last line counted.
constexpr std::array<const char*, GENRES_LIGNE> RESUMES{
    "écrans : {} autre(s) connexion(s) fermée(s) en 1 min pour une requête trop lente (dernière : {})",
    "écrans : {} connexion(s) finie(s) sans fermeture TLS propre en 1 min (dernière : {})",
    "écrans : {} autre(s) connexion(s) en clair (426) en 1 min (dernière : {})",
    "écrans : {} autre(s) connexion(s) sans TLS possible en 1 min (dernière : {})",
    "écrans : {} autre(s) réponse(s) non envoyée(s) en 1 min (dernière : {})",
    "écrans : {} autre(s) connexion(s) refusée(s) en 1 min (dernière : {})",
    "écrans : {} autre(s) billet(s) de profil refusé(s) en 1 min (dernière : {})",
    "écrans : {} autre(s) adresse(s) bloquée(s) ou non suivie(s) en 1 min (dernière : {})",
};

} // namespace

JournalResume::JournalResume(Ecrire ecrire) : ecrire_(std::move(ecrire))
{
    if (!ecrire_)
        ecrire_ = [](const std::string& ligne) { fmt::print(stderr, "{}\n", ligne); };
}

void JournalResume::noter(GenreLigne genre, const std::string& ligne, Instant maintenant)
{
    std::lock_guard g(verrou_);
    auto& c = comptes_[static_cast<std::size_t>(genre)];
    if (c.depuis && maintenant - *c.depuis >= MINUTE)
        resumer(genre, c, maintenant);
    if (!c.depuis) {
        c.depuis = maintenant;
        if (genre != GenreLigne::fin_tls) {
            ecrire_(ligne);
            return;
        }
    }
    ++c.comptees;
    c.derniere = ligne;
}

void JournalResume::vider(Instant maintenant, bool tout)
{
    std::lock_guard g(verrou_);
    for (std::size_t i = 0; i < comptes_.size(); ++i) {
        auto& c = comptes_[i];
        if (c.depuis && (tout || maintenant - *c.depuis >= MINUTE))
            resumer(static_cast<GenreLigne>(i), c, maintenant);
    }
}

void JournalResume::resumer(GenreLigne genre, Compte& c, Instant maintenant)
{
    if (c.comptees > 0) {
        ecrire_(fmt::format(fmt::runtime(RESUMES[static_cast<std::size_t>(genre)]), c.comptees, c.derniere));
        // Still busy: the next minute is counted too, so a steady flood gives one line a minute.
        c = Compte{maintenant, 0, {}};
        return;
    }
    // A minute with nothing more to say ends the counting: the next line is written at once.
    c = Compte{};
}

void noter_refus_tls(JournalResume& journal, const std::string& pair, const std::string& message)
{
    journal.noter(GenreLigne::tls_impossible, fmt::format("écrans : connexion chiffrée de {} refusée : {}", pair, message));
}

} // namespace zizuze::ecrans
