#include "mon_pc/telephone/guichet_appairage.hpp"

namespace zizuze::mon_pc {

GuichetAppairage::Tour::~Tour()
{
    if (g_) {
        std::lock_guard l(g_->m_);
        g_->occupe_ = false;
    }
}

ResultatMonPc<GuichetAppairage::Tour> GuichetAppairage::entrer(Horloge::time_point maintenant)
{
    std::lock_guard l(m_);
    if (occupe_)
        return echec(ErreurMonPc::Sorte::appairage_en_cours);
    while (!recents_.empty() && maintenant - recents_.front() >= std::chrono::minutes(1))
        recents_.pop_front();
    if (recents_.size() >= CONFIRMATIONS_PAR_MINUTE)
        return echec(ErreurMonPc::Sorte::appairages_frequents);
    recents_.push_back(maintenant);
    occupe_ = true;
    return Tour(*this);
}

} // namespace zizuze::mon_pc
