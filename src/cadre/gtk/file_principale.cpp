#include "cadre/gtk/file_principale.hpp"

#include <glib.h>

namespace zizuze::cadre::gtk {

void FilePrincipale::poster(std::function<void()> travail)
{
    std::lock_guard l(m_);
    file_.push_back(std::move(travail));
    if (programmee_)
        return;
    programmee_ = true;
    // One idle source at a time keeps the order of posting.
    auto* garde = new std::shared_ptr<FilePrincipale>(shared_from_this());
    g_idle_add_full(G_PRIORITY_DEFAULT, &FilePrincipale::executer, garde,
                    [](gpointer p) { delete static_cast<std::shared_ptr<FilePrincipale>*>(p); });
}

int FilePrincipale::executer(void* donnees)
{
    auto& self = **static_cast<std::shared_ptr<FilePrincipale>*>(donnees);
    std::deque<std::function<void()>> lot;
    {
        std::lock_guard l(self.m_);
        lot.swap(self.file_);
        self.programmee_ = false;
    }
    for (auto& t : lot)
        t();
    return G_SOURCE_REMOVE;
}

void FilePrincipale::vider()
{
    std::deque<std::function<void()>> restes;
    {
        std::lock_guard l(m_);
        restes.swap(file_);
    }
}

} // namespace zizuze::cadre::gtk
