#include "capture_native/erreurs_x11.hpp"

#include <map>
#include <mutex>

#include <X11/Xlib.h>

namespace zizuze::capture_native {

namespace {

std::mutex verrou;
std::map<Display*, std::uint64_t> connexions; // ours, with their error counts
XErrorHandler precedent = nullptr;

int traiter(Display* d, XErrorEvent* e)
{
    XErrorHandler suite = nullptr;
    {
        std::lock_guard l(verrou);
        if (auto it = connexions.find(d); it != connexions.end()) {
            ++it->second;
            return 0;
        }
        suite = precedent;
    }
    return suite ? suite(d, e) : 0;
}

} // namespace

ConnexionProtegee::ConnexionProtegee(Display* d) : d_(d)
{
    static std::once_flag une_fois;
    std::call_once(une_fois, [] { precedent = XSetErrorHandler(traiter); });
    std::lock_guard l(verrou);
    connexions[d_] = 0;
}

ConnexionProtegee::~ConnexionProtegee()
{
    std::lock_guard l(verrou);
    connexions.erase(d_);
}

std::uint64_t ConnexionProtegee::erreurs() const
{
    std::lock_guard l(verrou);
    auto it = connexions.find(d_);
    return it == connexions.end() ? 0 : it->second;
}

} // namespace zizuze::capture_native
