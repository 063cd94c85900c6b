#include "archives_coeur/lecture.hpp"
#include "archives_coeur/detection.hpp"
#include "archives_coeur/formats/tar.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/risques.hpp"
#include "archives_coeur/taille_declaree.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <sys/stat.h>

namespace zizuze::archives {
namespace fs = std::filesystem;
namespace {

bool chemin_existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool numero_de_volume(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lists a RAR archive from its path; the RAR reader opens the volumes itself.
Resultat lister_rar(ListeArchive& liste) {
    const LecteurFormat* rar = lecteur_rar();
    if (!rar) return std::unexpected(NonPrisEnCharge{"rar"});
    liste.format = FormatArchive::Rar;
    liste.volumes = {liste.chemin};
    struct stat st{};
    if (::stat(liste.chemin.c_str(), &st) == 0) liste.taille = static_cast<std::uint64_t>(st.st_size);
    FluxMemoire vide({});
    return rar->lister(liste, vide);
}

std::expected<ListeArchive, ErreurArchive> rar_par_chemin(const fs::path& chemin, const std::optional<std::string>& mdp) {
    ListeArchive liste;
    liste.chemin = chemin;
    liste.mdp = mdp;
    if (auto r = lister_rar(liste); !r) return std::unexpected(r.error());
    return analyser_risques(std::move(liste));
}

// The first volume of a RAR set named by its volume names, when the name is one.
std::optional<fs::path> premier_volume_rar(const fs::path& chemin, const std::string& nom) {
    const fs::path dossier = chemin.parent_path();
    std::string bas = minuscules_ascii(nom);
    if (bas.ends_with(".rar")) {
        std::string_view avant(bas.data(), bas.size() - 4);
        auto part = avant.rfind(".part");
        if (part != std::string_view::npos && numero_de_volume(avant.substr(part + 5))) {
            std::size_t n = avant.size() - part - 5;
            fs::path premier = dossier / fmt::format("{}.part{:0{}}.rar", nom.substr(0, part), 1, n);
            return chemin_existe(premier) ? premier : chemin;
        }
        return std::nullopt;
    }
    auto point = nom.rfind('.');
    if (point != std::string::npos && nom.size() - point - 1 == 3 && (nom[point + 1] == 'r' || nom[point + 1] == 'R') &&
        std::isdigit(static_cast<unsigned char>(nom[point + 2])) && std::isdigit(static_cast<unsigned char>(nom[point + 3]))) {
        for (const char* ext : {".rar", ".RAR"}) {
            fs::path c = dossier / (nom.substr(0, point) + ext);
            if (chemin_existe(c)) return c;
        }
    }
    return std::nullopt;
}

struct Pieces {
    std::vector<fs::path> volumes;
    std::optional<std::string> volume_suivant;
};

std::expected<Pieces, ErreurArchive> rassembler_pieces(const fs::path& chemin) {
    Pieces p;
    auto v = analyser_volume_numerote(chemin);
    if (!v) return Pieces{{chemin}, std::nullopt};
    const fs::path dossier = chemin.parent_path();
    std::optional<std::uint32_t> manquant;
    std::uint32_t premier = 0, dernier = 0;
    int rates = 0;
    // Every piece of a set but the last has the size of the first: a piece larger than the
    // first, or one after a shorter piece, belongs to another (older) set and is not joined.
    std::optional<std::uintmax_t> taille_premiere;
    for (std::uint32_t n = 1; n <= 9999; ++n) {
        fs::path c = dossier / nom_volume_numerote(v->racine, n, v->largeur);
        if (chemin_existe(c)) {
            std::error_code ec;
            std::uintmax_t taille = fs::file_size(c, ec);
            if (ec) taille = 0;
            if (taille_premiere && taille > *taille_premiere) break;
            if (rates > 0 && !manquant) manquant = n - static_cast<std::uint32_t>(rates);
            if (p.volumes.empty()) premier = n;
            if (!taille_premiere) taille_premiere = taille;
            dernier = n;
            p.volumes.push_back(c);
            rates = 0;
            if (taille < *taille_premiere) break;
        } else if (++rates == 3) {
            break;
        }
    }
    if (p.volumes.empty()) return Pieces{{chemin}, std::nullopt};
    std::uint64_t suivant = analyser_volume_numerote(p.volumes.back()) ? std::uint64_t(dernier) + 1 : 2;
    if (!manquant && premier != 1) manquant = 1;
    p.volume_suivant = nom_volume_numerote(v->racine, suivant, v->largeur);
    if (manquant) return std::unexpected(VolumeManquant{nom_volume_numerote(v->racine, *manquant, v->largeur)});
    return p;
}

} // namespace

namespace {

std::expected<ListeArchive, ErreurArchive> ouvrir(const fs::path& chemin, const std::optional<std::string>& mdp_,
                                                  bool differer) {
    std::optional<std::string> mdp = mdp_ && !mdp_->empty() ? mdp_ : std::nullopt;
    std::string nom = chemin.filename().string();
    bool nom_lisible = !nom.empty() && utf8_valide(nom);

    Pieces pieces{{chemin}, std::nullopt};
    if (nom_lisible) {
        if (auto premier = premier_volume_rar(chemin, nom)) return rar_par_chemin(*premier, mdp);
        auto p = rassembler_pieces(chemin);
        if (!p) return std::unexpected(p.error());
        pieces = std::move(*p);
    }

    auto flux = ouvrir_volumes(pieces.volumes);
    if (!flux) return std::unexpected(flux.error());
    Flux& f = **flux;
    auto fin = f.positionner(Origine::Fin, 0);
    if (!fin) return std::unexpected(erreur_archive_depuis_es(fin.error()));
    if (auto r = f.positionner(Origine::Debut, 0); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
    std::vector<std::uint8_t> tete(taille_tete);
    auto lu = f.lire_plein(tete);
    if (!lu) return std::unexpected(erreur_archive_depuis_es(lu.error()));
    tete.resize(*lu);
    if (auto r = f.positionner(Origine::Debut, 0); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));

    auto format = detecter_format(tete, nom_lisible ? std::string_view(nom) : std::string_view());
    if (!format) return std::unexpected(FormatInconnu{});

    ListeArchive liste;
    liste.chemin = chemin;
    liste.volumes = pieces.volumes;
    liste.mdp = mdp;
    liste.volume_suivant = pieces.volume_suivant;
    liste.taille = *fin;
    liste.format = *format;

    Resultat r;
    if (*format == FormatArchive::Rar) {
        if (liste.volumes.size() >= 2) return std::unexpected(NonPrisEnCharge{"rar découpé en .001"});
        flux->reset();
        return rar_par_chemin(chemin, mdp);
    }
    int code = static_cast<int>(*format);
    if (code >= 8 && code <= 11) {
        auto c = detecter_compression(tete).value_or(static_cast<CompressionFlux>(code - 8));
        if (contient_tar(f, c)) {
            liste.format = static_cast<FormatArchive>(4 + static_cast<int>(c));
            if (differer) {
                liste.liste_differee = true;
                liste.taille_declaree = taille_declaree_flux(f, liste.taille, liste.format);
            } else
                r = lister_tar(liste, f);
        } else {
            r = lister_flux_seul(liste, f, c, nom);
        }
    } else if (*format == FormatArchive::Tar && differer) {
        liste.liste_differee = true;
        liste.taille_declaree = taille_declaree_flux(f, liste.taille, liste.format);
    } else if (const LecteurFormat* lecteur = lecteur_format(*format)) {
        r = lecteur->lister(liste, f);
    } else {
        r = std::unexpected(NonPrisEnCharge{std::string(libelle_format(*format))});
    }
    if (!r) {
        const ErreurArchive& e = r.error();
        if (liste.volumes.size() >= 2 && (e.est<Tronquee>() || e.est<Corrompue>() || e.est<FormatInconnu>()))
            return std::unexpected(VolumeManquant{liste.volume_suivant.value_or("")});
        return std::unexpected(e);
    }
    return analyser_risques(std::move(liste));
}

} // namespace

std::expected<ListeArchive, ErreurArchive> ouvrir_archive(const fs::path& chemin, const std::optional<std::string>& mdp) {
    return ouvrir(chemin, mdp, false);
}

std::expected<ListeArchive, ErreurArchive> ouvrir_archive_pour_extraction(const fs::path& chemin,
                                                                          const std::optional<std::string>& mdp) {
    return ouvrir(chemin, mdp, true);
}

Resultat extraire_entrees(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                          ControleTache& controle) {
    const LecteurFormat* lecteur = lecteur_format(liste.format);
    if (!lecteur) return std::unexpected(NonPrisEnCharge{std::string(libelle_format(liste.format))});
    Resultat r = lecteur->extraire(liste, selection, recepteur, controle);
    if (!r && r.error().est<Tronquee>() && liste.volume_suivant &&
        (liste.format == FormatArchive::Rar || liste.volumes.size() >= 2))
        return std::unexpected(VolumeManquant{*liste.volume_suivant});
    return r;
}

namespace {

class RecepteurMemoire final : public RecepteurEntrees {
public:
    explicit RecepteurMemoire(std::uint64_t maximum) : maximum_(maximum) {}
    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive&) override { return !recu_ && !erreur_; }
    Resultat ecrire_donnees(std::span<const std::uint8_t> octets) override {
        if (tampon_.size() + octets.size() > maximum_) return std::unexpected(TailleMentie{});
        tampon_.insert(tampon_.end(), octets.begin(), octets.end());
        return {};
    }
    Resultat finir_entree(const EntreeArchive&, const Resultat& issue) override {
        if (issue) {
            recu_ = true;
            erreur_.reset();
        } else {
            recu_ = false;
            erreur_ = issue.error();
        }
        return {};
    }
    bool recu_ = false;
    std::optional<ErreurArchive> erreur_;
    std::vector<std::uint8_t> tampon_;

private:
    std::uint64_t maximum_;
};

} // namespace

std::expected<std::vector<std::uint8_t>, ErreurArchive>
lire_entree_en_memoire(const ListeArchive& liste, std::uint64_t index, std::uint64_t maximum, ControleTache& controle) {
    if (index >= liste.entrees.size()) return std::unexpected(Corrompue{"entrée inconnue"});
    const EntreeArchive& e = liste.entrees[index];
    if (e.dossier) return std::unexpected(Corrompue{"dossier"});
    if (e.taille > maximum) return std::unexpected(Plafond{fmt::format("{} > {}", e.taille, maximum)});
    RecepteurMemoire recepteur(maximum);
    Selection selection = std::set<std::uint64_t>{index};
    if (auto r = extraire_entrees(liste, selection, recepteur, controle); !r) return std::unexpected(r.error());
    if (recepteur.erreur_) return std::unexpected(*recepteur.erreur_);
    if (!recepteur.recu_) return std::unexpected(Corrompue{"entrée introuvable à la lecture"});
    return std::move(recepteur.tampon_);
}

} // namespace zizuze::archives
