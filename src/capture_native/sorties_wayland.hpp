// The outputs a Wayland compositor announces to its clients: the session's own monitors,
// read without opening any portal session (so without any dialog).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zizuze::capture_native {

struct SortieWayland {
    std::string nom;            // "HEADLESS-1", "DP-2"; empty before version 4 of wl_output
    std::int32_t x = 0, y = 0;  // place in the compositor's space (logical pixels)
    std::uint32_t largeur = 0, hauteur = 0; // logical size
    std::int32_t echelle = 1;
};

// The outputs of the display named by WAYLAND_DISPLAY, in the compositor's order, or why not.
std::expected<std::vector<SortieWayland>, std::string> sorties_wayland();

// The keymap the compositor types with (its seat's keyboard, in the XKB text form), or why
// it cannot be read: what it can type, whatever XWayland's own keymap says.
std::expected<std::string, std::string> clavier_wayland();

} // namespace zizuze::capture_native
