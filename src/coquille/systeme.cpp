#include "coquille/systeme.hpp"

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ctime>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace zizuze::coquille {

namespace {

struct Composants {
    bool absolu = false;
    std::vector<std::string_view> noms;
    bool operator==(const Composants&) const = default;
};

// Components as the program compares them: repeated and trailing "/" and inner "."
// make no difference; a leading "." of a relative path stays.
Composants composants(const std::string& s)
{
    Composants c;
    c.absolu = !s.empty() && s[0] == '/';
    std::size_t i = 0;
    bool premier = true;
    while (i <= s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos)
            j = s.size();
        std::string_view nom(s.data() + i, j - i);
        if (!nom.empty() && (nom != "." || (premier && !c.absolu)))
            c.noms.push_back(nom);
        premier = false;
        i = j + 1;
    }
    return c;
}

// The last normal component, if any.
std::optional<std::string_view> dernier_nom(const Composants& c)
{
    if (c.noms.empty())
        return std::nullopt;
    std::string_view d = c.noms.back();
    if (d == "." || d == "..")
        return std::nullopt;
    return d;
}

bool a_octet_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

bool commence_par(const fs::path& chemin, const fs::path& racine)
{
    auto r = composants(racine.native());
    auto c = composants(chemin.native());
    if (r.absolu != c.absolu || c.noms.size() < r.noms.size())
        return false;
    for (std::size_t i = 0; i < r.noms.size(); ++i)
        if (r.noms[i] != c.noms[i])
            return false;
    return true;
}

std::optional<std::string> variable(const char* nom)
{
    const char* v = std::getenv(nom);
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

std::optional<fs::path> dossier_personnel()
{
    if (auto h = variable("HOME"))
        return fs::path(*h);
    std::array<char, 4096> tampon{};
    passwd pw{};
    passwd* res = nullptr;
    if (getpwuid_r(geteuid(), &pw, tampon.data(), tampon.size(), &res) == 0 && res && res->pw_dir && *res->pw_dir)
        return fs::path(res->pw_dir);
    return std::nullopt;
}

std::string_view sans_blancs_devant(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// The value of one line of user-dirs.dirs for the key, read as the desktop's own reader
// does: KEY = "$HOME/..." or KEY = "/..."; none for any other line.
std::optional<fs::path> valeur_dossier_xdg(std::string_view ligne, std::string_view cle, const fs::path& home)
{
    ligne = sans_blancs_devant(ligne);
    if (!ligne.starts_with(cle))
        return std::nullopt;
    ligne = sans_blancs_devant(ligne.substr(cle.size()));
    if (!ligne.starts_with('='))
        return std::nullopt;
    ligne = sans_blancs_devant(ligne.substr(1));
    if (!ligne.starts_with('"'))
        return std::nullopt;
    ligne.remove_prefix(1);
    bool relatif = ligne.starts_with("$HOME");
    if (relatif)
        ligne.remove_prefix(5);
    else if (!ligne.starts_with('/'))
        return std::nullopt;
    auto fin = ligne.rfind('"');
    if (fin == std::string_view::npos)
        return std::nullopt;
    std::string v(ligne.substr(0, fin));
    while (v.size() > 1 && v.back() == '/')
        v.pop_back();
    if (relatif) {
        if (!v.empty() && v.front() != '/')
            return std::nullopt;
        return home / fs::path(v).relative_path();
    }
    return fs::path(v);
}

std::uint64_t en_ms(std::int64_t s, std::int64_t ns)
{
    constexpr std::uint64_t max = UINT64_MAX;
    auto us = static_cast<std::uint64_t>(s);
    if (us > (max - 999) / 1000)
        return max;
    return us * 1000 + static_cast<std::uint64_t>(ns) / 1000000;
}

// Negative nanoseconds borrow one second; none when still invalid or before the epoch.
std::optional<DateFichier> normaliser(DateFichier d)
{
    if (d.nanosecondes < 0) {
        if (d.secondes == INT64_MIN)
            return std::nullopt;
        d.secondes -= 1;
        d.nanosecondes += 1000000000;
    }
    if (d.nanosecondes < 0 || d.nanosecondes >= 1000000000 || d.secondes < 0)
        return std::nullopt;
    return d;
}

timespec horloge_murale()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

} // namespace

std::optional<std::pair<const DossierVirtuel*, std::string_view>>
composants_chemin(std::span<const DossierVirtuel> dossiers, std::string_view virtuel)
{
    while (!virtuel.empty() && virtuel.front() == '/')
        virtuel.remove_prefix(1);
    std::size_t barre = virtuel.find('/');
    std::string_view nom = virtuel.substr(0, barre);
    std::string_view relatif = barre == std::string_view::npos ? std::string_view() : virtuel.substr(barre + 1);
    for (const auto& d : dossiers)
        if (d.nom == nom)
            return std::pair{&d, relatif};
    return std::nullopt;
}

fs::path chemin_depuis_composants(const fs::path& base, std::string_view relatif)
{
    fs::path p = base;
    std::size_t i = 0;
    while (i <= relatif.size()) {
        std::size_t j = relatif.find('/', i);
        if (j == std::string_view::npos)
            j = relatif.size();
        if (j > i)
            p /= fs::path(std::string(relatif.substr(i, j - i)));
        i = j + 1;
    }
    return p;
}

namespace {

constexpr std::string_view CARACTERE_REMPLACEMENT = "\xEF\xBF\xBD";

struct FermeurRepertoire {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The bytes of the name whose text this is; for a repaired text of older records (a lone
// U+FFFD), the entry of the folder shown that way. None when the text is the name itself.
std::optional<std::string> nom_en_octets(const fs::path& dossier, const std::string& nom)
{
    if (nom.find(CARACTERE_REMPLACEMENT) == std::string::npos || a_octet_nul(nom))
        return std::nullopt;
    if (auto octets = nom_de_texte(nom); octets != nom)
        return octets;
    struct stat st{};
    if (::lstat((dossier / nom).c_str(), &st) == 0)
        return std::nullopt;
    std::unique_ptr<DIR, FermeurRepertoire> d(::opendir(dossier.c_str()));
    if (!d)
        return std::nullopt;
    std::optional<std::string> trouve;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view octets = e->d_name;
        if (octets != nom && texte_depuis_octets(octets) == nom && (!trouve || octets < *trouve))
            trouve = std::string(octets);
    }
    return trouve;
}

} // namespace

fs::path composants_en_octets(const fs::path& base, std::string_view relatif)
{
    fs::path r;
    std::size_t i = 0;
    while (i <= relatif.size()) {
        std::size_t j = relatif.find('/', i);
        if (j == std::string_view::npos)
            j = relatif.size();
        if (j > i) {
            std::string nom(relatif.substr(i, j - i));
            if (auto octets = nom_en_octets(base / r, nom))
                nom = std::move(*octets);
            r /= fs::path(std::move(nom));
        }
        i = j + 1;
    }
    return r;
}

std::optional<fs::path> chemin_virtuel_resoudre(std::span<const DossierVirtuel> dossiers, std::string_view virtuel)
{
    auto c = composants_chemin(dossiers, virtuel);
    if (!c)
        return std::nullopt;
    auto relatif = composants_en_octets(c->first->chemin, c->second);
    return relatif.empty() ? c->first->chemin : c->first->chemin / relatif;
}

std::optional<fs::path> chemin_virtuel_verifie(std::span<const DossierVirtuel> dossiers, std::string_view virtuel)
{
    auto c = composants_chemin(dossiers, virtuel);
    if (!c)
        return std::nullopt;
    const fs::path& racine = c->first->chemin;
    if (racine.empty() || a_octet_nul(racine.native()))
        return std::nullopt;
    fs::path joint = racine;
    std::string_view relatif = c->second;
    std::size_t i = 0;
    while (i <= relatif.size()) {
        std::size_t j = relatif.find('/', i);
        if (j == std::string_view::npos)
            j = relatif.size();
        std::string nom(relatif.substr(i, j - i));
        i = j + 1;
        if (nom.empty())
            continue;
        // Plain names only; a zero byte would cut the path short at the system call.
        if (nom == "." || nom == ".." || a_octet_nul(nom))
            return std::nullopt;
        if (auto octets = nom_en_octets(joint, nom))
            nom = std::move(*octets);
        joint /= nom;
    }
    std::error_code ec;
    fs::path canon = fs::canonical(joint, ec);
    if (ec)
        return std::nullopt;
    fs::path racine_canon = fs::canonical(racine, ec);
    if (ec || !commence_par(canon, racine_canon))
        return std::nullopt;
    return canon;
}

bool meme_fichier(const fs::path& a, const fs::path& b)
{
    std::error_code ea, eb;
    fs::path ca = a_octet_nul(a.native()) ? fs::path() : fs::canonical(a, ea);
    fs::path cb = a_octet_nul(b.native()) ? fs::path() : fs::canonical(b, eb);
    if (!ea && !eb && !ca.empty() && !cb.empty())
        return composants(ca.native()) == composants(cb.native());
    return composants(a.native()) == composants(b.native());
}

std::string chemin_lisible(const fs::path& chemin)
{
    std::string t = texte_de_nom(chemin.native());
    if (t.starts_with("\\\\?\\UNC\\"))
        return "\\\\" + t.substr(8);
    if (t.starts_with("\\\\?\\"))
        return t.substr(4);
    return t;
}

std::string nom_du_chemin(const fs::path& chemin)
{
    if (auto nom = dernier_nom(composants(chemin.native())))
        return texte_de_nom(*nom);
    std::string s = texte_de_nom(chemin.native());
    while (!s.empty() && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return s;
}

std::string nom_de_fichier_ou(const fs::path& chemin, std::string_view defaut)
{
    if (auto nom = dernier_nom(composants(chemin.native())))
        return texte_de_nom(*nom);
    return std::string(defaut);
}

std::optional<std::string> extension_bureautique(const fs::path& chemin)
{
    auto nom = dernier_nom(composants(chemin.native()));
    if (!nom)
        return std::nullopt;
    std::size_t point = nom->rfind('.');
    if (point == std::string_view::npos || point == 0)
        return std::nullopt;
    std::string ext(nom->substr(point + 1));
    if (!utf8_valide(ext))
        return std::nullopt;
    ext = plateforme::minuscules_ascii(ext);
    for (const char* connue : {"docx", "xlsx", "pptx", "csv", "txt"})
        if (ext == connue)
            return ext;
    return std::nullopt;
}

std::expected<fs::path, std::string> chemin_ou_dossier_documents(const std::optional<fs::path>& chemin)
{
    if (chemin)
        return *chemin;
    auto home = dossier_personnel();
    if (!home)
        return std::unexpected(std::string("dossier personnel introuvable"));
    if (auto xdg = dossier_utilisateur_xdg("XDG_DOCUMENTS_DIR"))
        return *xdg;
    return *home / "Documents";
}

std::optional<fs::path> dossier_utilisateur_xdg(std::string_view cle)
{
    auto home = dossier_personnel();
    if (!home)
        return std::nullopt;
    fs::path config = variable("XDG_CONFIG_HOME").value_or("");
    if (config.empty() || !config.is_absolute())
        config = *home / ".config";
    std::ifstream f(config / "user-dirs.dirs");
    std::optional<fs::path> trouve;
    std::string ligne;
    // The last line for the key wins.
    while (std::getline(f, ligne))
        if (auto p = valeur_dossier_xdg(ligne, cle, *home))
            trouve = std::move(p);
    // A folder set to the home folder itself means "none".
    if (trouve && composants(trouve->native()) == composants(home->native()))
        return std::nullopt;
    return trouve;
}

bool memes_composants(const fs::path& a, const fs::path& b)
{
    return composants(a.native()) == composants(b.native());
}

std::uint64_t maintenant_ms()
{
    timespec t = horloge_murale();
    return t.tv_sec < 0 ? 0 : en_ms(t.tv_sec, t.tv_nsec);
}

std::uint64_t maintenant_s()
{
    timespec t = horloge_murale();
    return t.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(t.tv_sec);
}

std::uint64_t date_en_ms(DateFichier date)
{
    auto d = normaliser(date);
    return d ? en_ms(d->secondes, d->nanosecondes) : 0;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> date_modification_ms(const fs::path& chemin)
{
    struct stat st{};
    if (a_octet_nul(chemin.native()) || ::stat(chemin.c_str(), &st) != 0)
        return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(st.st_size),
                     date_en_ms({st.st_mtim.tv_sec, st.st_mtim.tv_nsec})};
}

std::optional<std::chrono::nanoseconds> mediatheque_duree_option(const std::optional<DateFichier>& date)
{
    if (!date)
        return std::nullopt;
    auto d = normaliser(*date);
    if (!d)
        return std::nullopt;
    return std::chrono::seconds(d->secondes) + std::chrono::nanoseconds(d->nanosecondes);
}

namespace detail {
std::string nettoyer_nom_pc(std::string_view brut)
{
    std::string texte(rogner(texte_depuis_octets(brut)));
    // texte_propre keeps line feeds; a computer name keeps no control character at all.
    std::erase(texte, '\n');
    std::string nom = texte_propre(texte, 60);
    return nom.empty() ? "PC" : nom;
}
} // namespace detail

std::string nom_du_pc()
{
    std::array<char, 256> tampon{};
    if (::gethostname(tampon.data(), tampon.size() - 1) != 0)
        return "PC";
    return detail::nettoyer_nom_pc(tampon.data());
}

std::string langue_interface(std::string_view code)
{
    if (code.size() < 2 || (code.size() > 2 && (static_cast<unsigned char>(code[2]) & 0xC0) == 0x80))
        return "en";
    std::string_view deux = code.substr(0, 2);
    for (const char* l : {"fr", "en", "es", "de", "it"})
        if (deux == l)
            return std::string(deux);
    return "en";
}

std::string langue_systeme()
{
    // gettext's order: LANGUAGE counts only when the messages locale is not "C".
    std::string locale = variable("LC_ALL").value_or(variable("LC_MESSAGES").value_or(variable("LANG").value_or("")));
    bool locale_c = locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
    std::string tag;
    if (!locale_c) {
        tag = locale;
        if (auto langues = variable("LANGUAGE")) {
            std::string_view l = *langues;
            while (!l.empty() && l.front() == ':')
                l.remove_prefix(1);
            std::string_view premier = l.substr(0, l.find(':'));
            if (!premier.empty())
                tag = std::string(premier);
        }
    }
    return langue_interface(plateforme::minuscules_ascii(tag));
}

int octets_hasard(std::span<std::uint8_t> octets)
{
    std::size_t lus = 0;
    while (lus < octets.size()) {
        const ssize_t n = ::getrandom(octets.data() + lus, std::min<std::size_t>(256, octets.size() - lus), 0);
        if (n > 0)
            lus += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

std::string jeton_hasard()
{
    std::array<std::uint8_t, 16> octets{};
    std::size_t lus = 0;
    while (lus < octets.size()) {
        ssize_t n = ::getrandom(octets.data() + lus, octets.size() - lus, 0);
        if (n > 0) {
            lus += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (lus < octets.size() && RAND_bytes(octets.data(), static_cast<int>(octets.size())) != 1) {
        std::fputs("hasard : aucune source sûre disponible\n", stderr);
        std::abort();
    }
    return en_hexa(octets);
}

} // namespace zizuze::coquille
