#include "musique/commandes/gardes.hpp"

namespace zizuze::musique {

std::expected<void, std::string> exiger_fenetre_musique(std::string_view fenetre)
{
    if (fenetre == "musique")
        return {};
    return std::unexpected(std::string("réservé à la fenêtre du lecteur de musique"));
}

std::expected<void, std::string> exiger_fenetres_musique(std::string_view fenetre)
{
    if (fenetre == "musique" || fenetre == "musique-mini")
        return {};
    return std::unexpected(std::string("réservé aux fenêtres du lecteur de musique"));
}

} // namespace zizuze::musique
