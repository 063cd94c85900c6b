#include "fichiers/icone.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <gio/gio.h>

#include "fichiers/extension.hpp"
#include "plateforme/erreur_gio.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> SORTES{"docx", "xlsx", "pptx", "pdf", "csv", "txt", "md", "json", "log"};

std::optional<std::string> sorte_de(const fs::path& chemin)
{
    auto e = extension_minuscule(chemin);
    if (!e)
        return std::nullopt;
    if (*e == "markdown")
        return "md";
    for (auto s : SORTES)
        if (*e == s)
            return *e;
    return std::nullopt;
}

std::optional<fs::path> dossier_icones()
{
    std::error_code ec;
    fs::path programme = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !programme.has_parent_path() || !programme.parent_path().has_parent_path())
        return std::nullopt;
    fs::path prefixe = programme.parent_path().parent_path();
    if (prefixe == programme.parent_path())
        return std::nullopt;
    return prefixe / DOSSIER_ICONES_DOCUMENTS;
}

// A PNG picture: what file managers load the icon as.
bool image_png(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    char entete[8] = {};
    return f.read(entete, sizeof entete) && std::string_view(entete, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

void signaler(const fs::path& chemin, const std::string& cause)
{
    std::fprintf(stderr, "[icône] icône ZIZUZE non posée (%s) : %s\n", chemin.c_str(), cause.c_str());
    std::fflush(stderr);
}

} // namespace

void poser_icone_fichier_depuis(const fs::path& chemin, const std::optional<fs::path>& icones)
{
    auto sorte = sorte_de(chemin);
    if (!sorte || !icones)
        return;
    const fs::path icone = *icones / ("zizuze-" + *sorte + ".png");
    std::error_code ec;
    if (!fs::is_regular_file(icone, ec))
        return;
    if (chemin.native().find('\0') != std::string::npos || icone.native().find('\0') != std::string::npos) {
        signaler(chemin, "octet nul dans le chemin");
        return;
    }
    if (!image_png(icone)) {
        signaler(chemin, "icône illisible");
        return;
    }
    gchar* uri = g_filename_to_uri(fs::absolute(icone, ec).c_str(), nullptr, nullptr);
    if (!uri) {
        signaler(chemin, "chemin illisible");
        return;
    }
    GFile* f = g_file_new_for_path(chemin.c_str());
    GError* e = nullptr;
    // Without the GVfs metadata service, GIO refuses the attribute: the save stands.
    if (!g_file_set_attribute_string(f, "metadata::custom-icon", uri, G_FILE_QUERY_INFO_NONE, nullptr, &e)) {
        signaler(chemin, "métadonnée refusée : " + plateforme::texte_erreur_gio(e));
        g_clear_error(&e);
    }
    g_object_unref(f);
    g_free(uri);
}

void poser_icone_fichier(const fs::path& chemin)
{
    poser_icone_fichier_depuis(chemin, dossier_icones());
}

} // namespace zizuze::fichiers
