#include "demarrage/non_ouverts.hpp"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/systeme.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::demarrage {

namespace fs = std::filesystem;

namespace {

struct Messages {
    const char* langue;
    const char* vide;
    const char* non_pris;
    const char* abime;
    const char* reste;
    const char* sans_fenetre;
    const char* illisible;
    const char* trop_gros;
    const char* introuvable;
};

constexpr Messages MESSAGES[] = {
    {"en", "ZIZUZE can't open “{}”: this file is empty (0 bytes).", "ZIZUZE can't open “{}”: this format isn't supported.",
     "ZIZUZE can't open “{}”: the file is damaged or its content doesn't match its extension.", "… and {} more.",
     "ZIZUZE can't open “{}” yet: this kind of file has no window in this version.",
     "ZIZUZE can't open “{}”: the file can't be read.", "ZIZUZE can't open “{}”: this file is too large.",
     "ZIZUZE can't open “{}”: this file can't be found."},
    {"fr", "ZIZUZE ne peut pas ouvrir « {} » : ce fichier est vide (0 octet).",
     "ZIZUZE ne peut pas ouvrir « {} » : ce format n'est pas pris en charge.",
     "ZIZUZE ne peut pas ouvrir « {} » : le fichier est abîmé ou son contenu ne correspond pas à son extension.",
     "… et {} autre(s).",
     "ZIZUZE ne peut pas encore ouvrir « {} » : ce genre de fichier n'a pas encore de fenêtre dans cette version.",
     "ZIZUZE ne peut pas ouvrir « {} » : le fichier ne peut pas être lu.",
     "ZIZUZE ne peut pas ouvrir « {} » : ce fichier est trop volumineux.",
     "ZIZUZE ne peut pas ouvrir « {} » : ce fichier est introuvable."},
    {"es", "ZIZUZE no puede abrir «{}»: este archivo está vacío (0 bytes).",
     "ZIZUZE no puede abrir «{}»: este formato no es compatible.",
     "ZIZUZE no puede abrir «{}»: el archivo está dañado o su contenido no corresponde a su extensión.",
     "… y {} más.",
     "ZIZUZE aún no puede abrir «{}»: este tipo de archivo todavía no tiene ventana en esta versión.",
     "ZIZUZE no puede abrir «{}»: el archivo no se puede leer.",
     "ZIZUZE no puede abrir «{}»: este archivo es demasiado grande.",
     "ZIZUZE no puede abrir «{}»: no se encuentra el archivo."},
    {"de", "ZIZUZE kann „{}“ nicht öffnen: Die Datei ist leer (0 Byte).",
     "ZIZUZE kann „{}“ nicht öffnen: Dieses Format wird nicht unterstützt.",
     "ZIZUZE kann „{}“ nicht öffnen: Die Datei ist beschädigt oder ihr Inhalt passt nicht zur Endung.",
     "… und {} weitere.",
     "ZIZUZE kann „{}“ noch nicht öffnen: Für diese Dateiart gibt es in dieser Version noch kein Fenster.",
     "ZIZUZE kann „{}“ nicht öffnen: Die Datei kann nicht gelesen werden.",
     "ZIZUZE kann „{}“ nicht öffnen: Die Datei ist zu groß.",
     "ZIZUZE kann „{}“ nicht öffnen: Die Datei wurde nicht gefunden."},
    {"it", "ZIZUZE non può aprire «{}»: il file è vuoto (0 byte).",
     "ZIZUZE non può aprire «{}»: questo formato non è supportato.",
     "ZIZUZE non può aprire «{}»: il file è danneggiato o il suo contenuto non corrisponde all'estensione.",
     "… e altri {}.",
     "ZIZUZE non può ancora aprire «{}»: questo tipo di file non ha ancora una finestra in questa versione.",
     "ZIZUZE non può aprire «{}»: il file non può essere letto.",
     "ZIZUZE non può aprire «{}»: il file è troppo grande.",
     "ZIZUZE non può aprire «{}»: il file non è stato trovato."},
};

// Equal texts, or equal component by component; ".." is kept, since through a link
// "/d/lien/../x" need not be "/d/x".
bool meme_chemin(const fs::path& a, const fs::path& b)
{
    return a.native() == b.native() || coquille::memes_composants(a, b);
}

// The file can be opened for reading.
bool lisible(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool parmi(const std::vector<std::string>& liste, const fs::path& p)
{
    for (const auto& c : liste)
        if (meme_chemin(c, p))
            return true;
    return false;
}

const std::string* cause_notee(const std::vector<ouvreurs::RefusOuverture>& refus, const fs::path& p)
{
    for (const auto& r : refus)
        if (meme_chemin(r.chemin, p))
            return &r.cause;
    return nullptr;
}

// The opener's cause as the user is told it.
RaisonNonOuvert raison_du_refus(std::string_view cause, const fs::path& p)
{
    if (cause.starts_with("taille refusée"))
        return RaisonNonOuvert::TropGros;
    if (cause == "format non pris en charge")
        return RaisonNonOuvert::NonPrisEnCharge;
    if (cause.starts_with("le contenu") || cause.starts_with("le fichier n'est pas") || cause == "ni un PDF ni une image")
        return RaisonNonOuvert::Abime;
    return lisible(p) ? RaisonNonOuvert::Abime : RaisonNonOuvert::Illisible;
}

} // namespace

const char* nom_raison(RaisonNonOuvert r)
{
    switch (r) {
    case RaisonNonOuvert::Vide: return "Vide";
    case RaisonNonOuvert::NonPrisEnCharge: return "NonPrisEnCharge";
    case RaisonNonOuvert::SansFenetre: return "SansFenetre";
    case RaisonNonOuvert::Illisible: return "Illisible";
    case RaisonNonOuvert::TropGros: return "TropGros";
    case RaisonNonOuvert::Introuvable: return "Introuvable";
    case RaisonNonOuvert::Abime: break;
    }
    return "Abime";
}

const char* cause_en_mots(RaisonNonOuvert r)
{
    switch (r) {
    case RaisonNonOuvert::Vide: return "fichier vide";
    case RaisonNonOuvert::NonPrisEnCharge: return "type de fichier non pris en charge";
    case RaisonNonOuvert::SansFenetre: return "aucune fenêtre pour ce type de fichier";
    case RaisonNonOuvert::Illisible: return "fichier illisible";
    case RaisonNonOuvert::TropGros: return "fichier trop volumineux";
    case RaisonNonOuvert::Introuvable: return "fichier introuvable";
    case RaisonNonOuvert::Abime: break;
    }
    return "contenu abîmé ou refusé";
}

std::vector<FichierNonOuvert> fichiers_non_ouverts(const std::vector<std::string>& arguments,
                                                   std::string_view dossier, std::uint32_t ouverts,
                                                   const std::vector<ouvreurs::RefusOuverture>& refus)
{
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (!arguments[i].empty() && arguments[i].front() == '-')
            return {};
    std::vector<std::string> reconnus;
    std::vector<std::string> avec_fenetre; // recognised by a kind whose windows are there
    for (std::size_t s = 0; s < ouvreurs::NOMBRE_SORTES; ++s) {
        const bool fenetre = ouvreurs::ouvreur_installe(static_cast<ouvreurs::Sorte>(s));
        for (auto& c : ouvreurs::trouver(static_cast<ouvreurs::Sorte>(s), arguments, dossier)) {
            if (fenetre)
                avec_fenetre.push_back(c);
            reconnus.push_back(std::move(c));
        }
    }
    const std::vector<std::string> archives = ouvreurs::trouver(ouvreurs::archive, arguments, dossier);
    std::vector<std::string> vides_permis = ouvreurs::trouver(ouvreurs::texte, arguments, dossier);
    for (auto& c : ouvreurs::trouver(ouvreurs::image, arguments, dossier)) {
        std::error_code ec;
        if (ouvreurs::extension_de(c) == "bmp" && fs::is_regular_file(c, ec) && fs::file_size(c, ec) == 0 && !ec)
            vides_permis.push_back(c);
    }

    std::vector<FichierNonOuvert> r;
    std::vector<fs::path> vus;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        fs::path p = ouvreurs::chemin_argument(arguments[i], dossier);
        std::error_code ec;
        auto st = fs::status(p, ec);
        // An archive named at launch that is not there: its window cannot even show it.
        if (st.type() == fs::file_type::not_found && parmi(archives, p)) {
            vus.push_back(p);
            r.push_back({coquille::nom_de_fichier_ou(p, "fichier"), RaisonNonOuvert::Introuvable});
            continue;
        }
        if (ec || !fs::is_regular_file(st))
            continue;
        bool deja = false;
        for (const auto& v : vus)
            deja = deja || meme_chemin(v, p);
        if (deja)
            continue;
        vus.push_back(p);
        std::string nom = coquille::nom_de_fichier_ou(p, "fichier");
        if (!parmi(reconnus, p))
            r.push_back({nom, RaisonNonOuvert::NonPrisEnCharge});
        else if (fs::file_size(p, ec) == 0 && !ec && !parmi(vides_permis, p))
            r.push_back({nom, RaisonNonOuvert::Vide});
        else if (!parmi(avec_fenetre, p))
            r.push_back({nom, RaisonNonOuvert::SansFenetre});
        else if (const std::string* cause = cause_notee(refus, p))
            r.push_back({nom, raison_du_refus(*cause, p)});
        else if (ouverts == 0)
            r.push_back({nom, lisible(p) ? RaisonNonOuvert::Abime : RaisonNonOuvert::Illisible});
    }
    return r;
}

std::string langue_rapport()
{
    std::string l = plateforme::minuscules_ascii(coquille::langue_systeme());
    if (l.size() == 2 || (l.size() > 2 && (static_cast<unsigned char>(l[2]) & 0xC0) != 0x80))
        return l.substr(0, 2);
    return "en";
}

std::string texte_non_ouverts(const std::vector<FichierNonOuvert>& liste, std::string_view langue)
{
    const Messages* m = &MESSAGES[0];
    for (const auto& x : MESSAGES)
        if (langue == x.langue)
            m = &x;
    std::string texte;
    for (std::size_t i = 0; i < liste.size() && i < 5; ++i) {
        const char* modele = m->abime;
        switch (liste[i].raison) {
        case RaisonNonOuvert::Vide: modele = m->vide; break;
        case RaisonNonOuvert::NonPrisEnCharge: modele = m->non_pris; break;
        case RaisonNonOuvert::SansFenetre: modele = m->sans_fenetre; break;
        case RaisonNonOuvert::Illisible: modele = m->illisible; break;
        case RaisonNonOuvert::TropGros: modele = m->trop_gros; break;
        case RaisonNonOuvert::Introuvable: modele = m->introuvable; break;
        case RaisonNonOuvert::Abime: break;
        }
        if (!texte.empty())
            texte += "\n\n";
        texte += fmt::format(fmt::runtime(modele), liste[i].nom);
    }
    if (liste.size() > 5)
        texte += "\n\n" + fmt::format(fmt::runtime(m->reste), liste.size() - 5);
    return texte;
}

bool signaler_fichiers_non_ouverts(const cadre::Application& appli, const std::vector<FichierNonOuvert>& liste)
{
    if (liste.empty())
        return false;
    for (const auto& f : liste)
        fmt::print(stderr, "fichier non ouvert ({}) : {}\n", f.nom, cause_en_mots(f.raison));
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::message;
    d.niveau = cadre::DemandeDialogue::Niveau::avertissement;
    d.titre = "ZIZUZE";
    d.texte = texte_non_ouverts(liste, langue_rapport());
    // Shown without waiting; the dialog service hands it to the main thread.
    appli.dialogue(std::move(d), [](cadre::ReponseDialogue) {});
    return true;
}

} // namespace zizuze::demarrage
