// What the session allows, read from the display server, the sound server and the devices.
#include "permissions/permissions.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include "coquille/fenetres_reservees.hpp"

namespace zizuze::permissions {

namespace {

struct ExtensionsX11 {
    bool shm = false;
    bool xtest = false;
};

ExtensionsX11 extensions_x11()
{
    ExtensionsX11 r;
    const char* affichage = std::getenv("DISPLAY");
    if (!affichage || !*affichage)
        return r;
    // A server that just lost its last client resets and refuses connections for a moment.
    Display* d = nullptr;
    for (int essai = 0; essai < 5 && !d; ++essai) {
        if (essai > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        d = XOpenDisplay(affichage);
    }
    if (!d)
        return r;
    int op = 0, ev = 0, err = 0;
    r.shm = XQueryExtension(d, "MIT-SHM", &op, &ev, &err);
    r.xtest = XQueryExtension(d, "XTEST", &op, &ev, &err);
    XCloseDisplay(d);
    return r;
}

// The sound server must answer quickly; a missing one is a refusal, not a wait.
constexpr auto DELAI_SON = std::chrono::seconds(2);

struct RechercheSource {
    bool finie = false;
    bool micro = false;
};

void source_recue(pa_context*, const pa_source_info* info, int fin, void* donnees)
{
    auto* r = static_cast<RechercheSource*>(donnees);
    if (fin) {
        r->finie = true;
        return;
    }
    // The monitor of an output only repeats what is played: no microphone behind it.
    if (info && info->monitor_of_sink == PA_INVALID_INDEX)
        r->micro = true;
}

} // namespace

bool sorte_connue(std::string_view quoi)
{
    return quoi == "micro" || quoi == "camera" || quoi == "ecran" || quoi == "accessibilite";
}

bool x11_capture_et_injection()
{
    auto e = extensions_x11();
    return e.shm && e.xtest;
}

bool micro_disponible()
{
    pa_mainloop* boucle = pa_mainloop_new();
    if (!boucle)
        return false;
    pa_context* c = pa_context_new(pa_mainloop_get_api(boucle), "Zizuze");
    RechercheSource recherche;
    pa_operation* op = nullptr;
    // Never start a sound server of our own just to ask.
    if (c && pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto fin = std::chrono::steady_clock::now() + DELAI_SON;
        while (std::chrono::steady_clock::now() < fin) {
            pa_mainloop_iterate(boucle, 0, nullptr);
            auto etat = pa_context_get_state(c);
            if (!PA_CONTEXT_IS_GOOD(etat))
                break;
            if (etat == PA_CONTEXT_READY && !op)
                op = pa_context_get_source_info_by_name(c, "@DEFAULT_SOURCE@", source_recue, &recherche);
            if (recherche.finie)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (op) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    if (c) {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
    pa_mainloop_free(boucle);
    return recherche.micro;
}

bool camera_disponible()
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        auto nom = e.path().filename().string();
        if (nom.starts_with("video") && ::access(e.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

std::string etat_permission_mac(std::string_view quoi)
{
    bool accorde = false;
    if (quoi == "micro")
        accorde = micro_disponible();
    else if (quoi == "camera")
        accorde = camera_disponible();
    else if (quoi == "ecran")
        accorde = extensions_x11().shm;
    else if (quoi == "accessibilite")
        accorde = extensions_x11().xtest;
    return accorde ? AUTORISE : REFUSE;
}

std::expected<void, std::string> permissions_mac_verifier_demande(std::string_view label, std::string_view quoi)
{
    if (auto e = coquille::exiger_principale(label); !e)
        return e;
    if (!sorte_connue(quoi))
        return std::unexpected("autorisation inconnue");
    return {};
}

std::expected<void, std::string> permissions_windows_verifier_demande(std::string_view label, std::string_view quoi)
{
    if (auto e = coquille::exiger_principale(label); !e)
        return e;
    if (quoi != "micro" && quoi != "camera")
        return std::unexpected("autorisation inconnue");
    return {};
}

} // namespace zizuze::permissions
