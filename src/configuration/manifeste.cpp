#include "configuration/manifeste.hpp"

#include <algorithm>
#include <ranges>

#include "configuration/commandes.hpp"

namespace zizuze::configuration {

std::string suffixe_permission(std::string_view commande)
{
    std::string s(commande);
    std::ranges::replace(s, '_', '-');
    return s;
}

namespace {

void trier(cadre::EntreeManifeste& e)
{
    std::ranges::sort(e.permissions, {}, &cadre::Permission::identifiant);
}

// A plug-in's allow/deny pair for each of its commands; its default set lists the given
// allow permissions (all of them when `defaut` is empty and tout_par_defaut is set).
cadre::EntreeManifeste entree_plugin(std::initializer_list<std::string_view> commandes,
                                     std::initializer_list<std::string_view> defaut, bool tout_par_defaut = false)
{
    cadre::EntreeManifeste e;
    std::vector<std::string> ids;
    for (auto c : commandes) {
        std::string s = suffixe_permission(c);
        e.permissions.push_back({"allow-" + s, {std::string(c)}, {}, std::nullopt});
        e.permissions.push_back({"deny-" + s, {}, {std::string(c)}, std::nullopt});
        if (tout_par_defaut)
            ids.push_back("allow-" + s);
    }
    for (auto d : defaut)
        ids.emplace_back(d);
    e.defaut = std::move(ids);
    trier(e);
    return e;
}

} // namespace

cadre::EntreeManifeste entree_application()
{
    cadre::EntreeManifeste e;
    for (const auto& c : commandes_ipc()) {
        std::string s = suffixe_permission(c.nom);
        e.permissions.push_back({"allow-" + s, {std::string(c.nom)}, {}, std::nullopt});
        e.permissions.push_back({"deny-" + s, {}, {std::string(c.nom)}, std::nullopt});
    }
    trier(e);
    return e;
}

cadre::Manifeste manifeste()
{
    cadre::Manifeste m;
    m.emplace(std::string(cadre::CLE_APPLI), entree_application());
    m.emplace("notification",
              entree_plugin({"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                             "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                             "register_action_types", "register_listener", "remove_active", "request_permission",
                             "show"},
                            {}, true));
    {
        auto e = entree_plugin({"open_path", "open_url", "reveal_item_in_dir"},
                               {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
        cadre::Portee urls;
        for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"})
            urls.autorise.push_back({{"url", u}});
        e.permissions.push_back({"allow-default-urls", {}, {}, urls});
        trier(e);
        m.emplace("opener", std::move(e));
    }
    m.emplace("dialog", entree_plugin({"ask", "confirm", "message", "open", "save"},
                                      {"allow-message", "allow-save", "allow-open"}));
    m.emplace("updater", entree_plugin({"check", "download", "download_and_install", "install"},
                                       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    m.emplace("autostart", entree_plugin({"disable", "enable", "is_enabled"},
                                         {"allow-enable", "allow-disable", "allow-is-enabled"}));
    m.emplace("window-state", entree_plugin({"filename", "restore_state", "save_window_state"},
                                            {"allow-filename", "allow-restore-state", "allow-save-window-state"}));
    // Of the framework's window group, the two commands that pages may be granted.
    m.emplace("core:window", entree_plugin({"set_fullscreen", "start_dragging"}, {}));
    return m;
}

} // namespace zizuze::configuration
