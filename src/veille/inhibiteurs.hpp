// The two Linux inhibitors that stand for the power assertions: logind's "sleep:idle"
// descriptor keeps the system awake; the desktop's screensaver cookie keeps the display on.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace zizuze::veille {

enum class Inhibiteur { systeme, ecran };

class Inhibiteurs {
public:
    virtual ~Inhibiteurs() = default;
    // Counted: the service is asked on the first take only, and given back with the last.
    // An error means the service could not be asked (nothing is counted then).
    virtual std::expected<void, std::string> prendre(Inhibiteur sorte, std::string_view pourquoi) = 0;
    virtual void rendre(Inhibiteur sorte) = 0;
};

// logind on the system bus, org.freedesktop.ScreenSaver on the session bus.
std::shared_ptr<Inhibiteurs> inhibiteurs_dbus();

} // namespace zizuze::veille
