#include "documents/modifications_perdues.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/moteur.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte_dialogue.hpp"
#include "documents/sortes.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::documents {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MARQUE = "zizuze-modifications-perdues 1\n";

// Written over the whole reserve at once: the same size, so the same blocks.
bool ecrire_en_place(const fs::path& chemin, const std::string& contenu)
{
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) == TAILLE_RESERVE_PERDUES;
    std::size_t fait = 0;
    while (ok && fait < contenu.size()) {
        const ssize_t n = ::pwrite(fd, contenu.data() + fait, contenu.size() - fait, static_cast<off_t>(fait));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            fait += static_cast<std::size_t>(n);
    }
    ok = ok && ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string nom_affiche(const std::string& chemin)
{
    const std::string nom = fs::path(chemin).filename().string();
    return coquille::texte_pour_dialogue(nom.empty() ? chemin : nom, 120);
}

} // namespace

void preparer_reserve_perdues()
{
    auto chemin = chemin_donnees_documents(NOM_MODIFICATIONS_PERDUES);
    if (!chemin)
        return;
    struct stat st{};
    if (::lstat(chemin->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) == TAILLE_RESERVE_PERDUES)
        return;
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    (void)plateforme::remplacer_fichier(*chemin, std::string(TAILLE_RESERVE_PERDUES, '\0'));
}

bool noter_modifications_perdues(const std::vector<std::string>& chemins)
{
    auto chemin = chemin_donnees_documents(NOM_MODIFICATIONS_PERDUES);
    if (!chemin || chemins.empty())
        return false;
    nlohmann::json liste = nlohmann::json::array();
    std::string contenu;
    for (const auto& c : chemins) {
        liste.push_back(c);
        std::string essai =
            std::string(MARQUE) + liste.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (essai.size() > TAILLE_RESERVE_PERDUES) {
            liste.erase(liste.size() - 1);
            break;
        }
        contenu = std::move(essai);
    }
    if (contenu.empty())
        return false;
    contenu.resize(TAILLE_RESERVE_PERDUES, '\0');
    if (ecrire_en_place(*chemin, contenu))
        return true;
    // No reserve: a plain write, when the disk still takes one.
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    return plateforme::remplacer_fichier(*chemin, contenu).has_value();
}

std::vector<std::string> prendre_modifications_perdues()
{
    std::vector<std::string> r;
    auto chemin = chemin_donnees_documents(NOM_MODIFICATIONS_PERDUES);
    if (!chemin)
        return r;
    auto texte = plateforme::lire_fichier(*chemin);
    if (!texte || !texte->starts_with(MARQUE))
        return r;
    std::string_view reste = std::string_view(*texte).substr(MARQUE.size());
    reste = reste.substr(0, reste.find('\0'));
    auto liste = nlohmann::json::parse(reste, nullptr, false);
    if (liste.is_array())
        for (const auto& c : liste)
            if (c.is_string())
                r.push_back(c.get<std::string>());
    // Told once.
    if (!ecrire_en_place(*chemin, std::string(TAILLE_RESERVE_PERDUES, '\0'))) {
        std::error_code ec;
        fs::remove(*chemin, ec);
    }
    return r;
}

std::pair<std::string, std::string> texte_modifications_perdues(const std::vector<std::string>& chemins,
                                                                std::string_view langue)
{
    const bool fr = langue == "fr", de = langue == "de", es = langue == "es", it = langue == "it";
    const std::string ouvre = fr ? "« " : de ? "„" : es || it ? "«" : "“";
    const std::string ferme = fr ? " »" : de ? "“" : es || it ? "»" : "”";
    const std::string et = fr ? " et " : de ? " und " : es ? " y " : it ? " e " : " and ";
    std::string noms;
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        if (i > 0)
            noms += i + 1 == chemins.size() ? et : ", ";
        noms += ouvre + nom_affiche(chemins[i]) + ferme;
    }
    if (fr)
        return {"Modifications non gardées",
                fmt::format("Les modifications non enregistrées de {} n'ont pas pu être gardées à la dernière "
                            "fermeture de ZIZUZE.",
                            noms)};
    if (de)
        return {"Änderungen nicht aufbewahrt",
                fmt::format("Die ungespeicherten Änderungen an {} konnten beim letzten Schließen von ZIZUZE nicht "
                            "aufbewahrt werden.",
                            noms)};
    if (es)
        return {"Cambios no conservados",
                fmt::format("No se pudieron conservar los cambios sin guardar de {} la última vez que se cerró ZIZUZE.",
                            noms)};
    if (it)
        return {"Modifiche non conservate",
                fmt::format("Non è stato possibile conservare le modifiche non salvate di {} all'ultima chiusura di "
                            "ZIZUZE.",
                            noms)};
    return {"Changes not kept",
            fmt::format("The unsaved changes to {} could not be kept when ZIZUZE last closed.", noms)};
}

void dire_modifications_perdues(const cadre::Application& appli)
{
    const auto chemins = prendre_modifications_perdues();
    if (!chemins.empty()) {
        std::string liste;
        for (const auto& c : chemins)
            liste += (liste.empty() ? "" : ", ") + c;
        std::fprintf(stderr, "documents à part : modifications non gardées à la dernière sortie : %s\n",
                     liste.c_str());
        auto [titre, corps] = texte_modifications_perdues(chemins, coquille::langue_systeme());
        cadre::Notification n;
        n.titre = std::move(titre);
        n.corps = std::move(corps);
        if (auto r = appli.notifier(n); !r)
            std::fprintf(stderr, "documents à part : notification impossible : %s\n", r.error().c_str());
    }
    preparer_reserve_perdues();
}

} // namespace zizuze::documents
