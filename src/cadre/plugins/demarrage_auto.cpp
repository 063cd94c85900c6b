#include "cadre/plugins/demarrage_auto.hpp"

#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::cadre {

PluginDemarrageAuto::PluginDemarrageAuto(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

std::expected<void, std::string> PluginDemarrageAuto::initialiser(Application& a)
{
    nom_ = a.contexte().paquet.executable.empty() ? a.contexte().nom_produit : a.contexte().paquet.executable;
    produit_ = a.contexte().nom_produit.empty() ? nom_ : a.contexte().nom_produit;
    std::error_code ec;
    programme_ = programme_en_place(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    return {};
}

std::string programme_en_place(std::string lien)
{
    // The running program's file was replaced (by an update): its successor stands at the
    // same path.
    constexpr std::string_view supprime = " (deleted)";
    if (lien.ends_with(supprime)) {
        std::string avant = lien.substr(0, lien.size() - supprime.size());
        std::error_code ec;
        if (std::filesystem::exists(avant, ec))
            lien = std::move(avant);
    }
    // "<name>-programme" is started through its launcher "<name>" beside it (which keeps the
    // quit signals from ending it while it loads).
    constexpr std::string_view propre = "-programme";
    const std::filesystem::path p(lien);
    if (const std::string nom = p.filename().string(); nom.size() > propre.size() && nom.ends_with(propre)) {
        auto lanceur = p.parent_path() / nom.substr(0, nom.size() - propre.size());
        std::error_code ec;
        if (std::filesystem::is_regular_file(lanceur, ec))
            return lanceur.string();
    }
    return lien;
}

std::expected<std::filesystem::path, std::string> PluginDemarrageAuto::fichier() const
{
    auto config = plateforme::dossier_configuration();
    if (!config)
        return std::unexpected("dossier de configuration introuvable");
    return *config / "autostart" / (nom_ + ".desktop");
}

std::string ligne_exec(const std::vector<std::string>& commande)
{
    std::string ligne;
    for (const auto& arg : commande) {
        if (!ligne.empty())
            ligne += ' ';
        bool citer = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") != std::string::npos;
        std::string a;
        if (citer) {
            a += '"';
            for (char c : arg) {
                if (c == '"' || c == '`' || c == '$' || c == '\\')
                    a += '\\';
                a += c;
            }
            a += '"';
        } else {
            a = arg;
        }
        // "%" introduces field codes; a literal one is doubled.
        for (char c : a) {
            if (c == '%')
                ligne += "%%";
            else
                ligne += c;
        }
    }
    // Then the string-value escapes of the desktop file itself.
    std::string r;
    for (char c : ligne) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\n')
            r += "\\n";
        else if (c == '\t')
            r += "\\t";
        else
            r += c;
    }
    return r;
}

std::expected<bool, std::string> PluginDemarrageAuto::est_actif() const
{
    auto f = fichier();
    if (!f)
        return std::unexpected(f.error());
    std::error_code ec;
    bool existe = std::filesystem::is_regular_file(*f, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return std::unexpected(ec.message());
    return existe;
}

std::string PluginDemarrageAuto::contenu_entree(const std::string& programme) const
{
    std::vector<std::string> commande{programme};
    commande.insert(commande.end(), arguments_.begin(), arguments_.end());
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + produit_ + "\nExec=" + ligne_exec(commande) +
           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::expected<void, std::string> PluginDemarrageAuto::activer() const
{
    auto f = fichier();
    if (!f)
        return std::unexpected(f.error());
    if (auto e = plateforme::creer_dossiers_prives(f->parent_path()); !e)
        return std::unexpected(std::system_category().message(e.error()));
    if (auto e = plateforme::remplacer_fichier(*f, contenu_entree(programme_)); !e)
        return std::unexpected(std::system_category().message(e.error()));
    return {};
}

std::expected<void, std::string> PluginDemarrageAuto::desactiver() const
{
    auto f = fichier();
    if (!f)
        return std::unexpected(f.error());
    std::error_code ec;
    std::filesystem::remove(*f, ec);
    if (ec)
        return std::unexpected(ec.message());
    return {};
}

std::expected<void, std::string> PluginMiseAJour::initialiser(Application& a)
{
    auto it = a.contexte().plugins.find("updater");
    if (it == a.contexte().plugins.end())
        return {};
    auto j = nlohmann::json::parse(it->second, nullptr, false);
    if (!j.is_object())
        return std::unexpected("réglages de mise à jour illisibles");
    try {
        adresses_ = j.value("endpoints", std::vector<std::string>{});
        cle_publique_ = j.value("pubkey", std::string());
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("réglages de mise à jour illisibles : ") + e.what());
    }
    return {};
}

std::vector<std::string> PluginMiseAJour::adresses_pour(const std::string& cible, const std::string& arch,
                                                        const std::string& version) const
{
    auto remplacer = [](std::string s, std::string_view motif, const std::string& par) {
        for (auto p = s.find(motif); p != std::string::npos; p = s.find(motif, p + par.size()))
            s.replace(p, motif.size(), par);
        return s;
    };
    std::vector<std::string> r;
    for (auto a : adresses_) {
        a = remplacer(a, "{{target}}", cible);
        a = remplacer(a, "{{arch}}", arch);
        r.push_back(remplacer(a, "{{current_version}}", version));
    }
    return r;
}

} // namespace zizuze::cadre
