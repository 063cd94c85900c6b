// Work posted to the main thread from any thread, run in order by the GLib main context.
// Holders keep a weak handle: work posted after the backend is gone is dropped.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zizuze::cadre::gtk {

class FilePrincipale : public std::enable_shared_from_this<FilePrincipale> {
public:
    void poster(std::function<void()> travail);
    // Drops what is waiting (their captures answer their callers as abandoned).
    void vider();

private:
    static int executer(void* donnees);
    std::mutex m_;
    std::deque<std::function<void()>> file_;
    bool programmee_ = false;
};

} // namespace zizuze::cadre::gtk
