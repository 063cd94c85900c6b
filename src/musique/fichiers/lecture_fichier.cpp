#include "musique/fichiers/lecture_fichier.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "coquille/reponses.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "musique/fichiers/chapitres.hpp"
#include "musique/fichiers/etiquettes.hpp"
#include "musique/fichiers/etiquettes_gain.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/fichiers/verification.hpp"
#include "musique/magasin/empreinte.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t DUREE_CHAPITRES_MS = 600000;

std::string rogne(const std::optional<std::string>& t)
{
    return t ? std::string(coquille::rogner(*t)) : std::string();
}

bool chiffre(char c)
{
    return c >= '0' && c <= '9';
}

// A cover picture of the file's folder, stored once per folder and operation.
std::optional<std::string> pochette_du_dossier(const fs::path& dossier, const fs::path& pochettes)
{
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return std::nullopt;
    std::optional<std::pair<int, fs::path>> meilleure;
    while (auto c = pochettes_du_dossier(it))
        if (!meilleure || c->first < meilleure->first)
            meilleure = std::move(c);
    if (!meilleure)
        return std::nullopt;
    auto taille = fs::file_size(meilleure->second, ec);
    if (ec || taille > POCHETTE_MAX)
        return std::nullopt;
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(taille));
    auto lus = coquille::lire_a_position(meilleure->second, 0, octets);
    if (!lus)
        return std::nullopt;
    octets.resize(*lus);
    return ranger_pochette(pochettes, octets);
}

} // namespace

std::string CachePochettes::cle(const fs::path& dossier)
{
    std::string k;
    for (const auto& c : dossier) {
        if (c.empty() || c == ".")
            continue;
        k += c.native();
        k.push_back('\0');
    }
    return k;
}

std::optional<std::optional<std::string>> CachePochettes::trouver(const fs::path& dossier) const
{
    auto it = entrees_.find(cle(dossier));
    if (it == entrees_.end())
        return std::nullopt;
    return it->second;
}

void CachePochettes::retenir(const fs::path& dossier, std::optional<std::string> id)
{
    entrees_[cle(dossier)] = std::move(id);
}

std::uint32_t nombre_etiquette(const std::optional<std::string>& texte)
{
    if (!texte)
        return 0;
    std::string_view t = *texte;
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return 0;
    std::uint64_t n = 0;
    for (char c : t) {
        if (!chiffre(c))
            return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > 0xffffffffULL)
            return 0;
    }
    return static_cast<std::uint32_t>(n);
}

std::uint32_t annee_etiquette(const std::optional<std::string>& annee, const std::optional<std::string>& date)
{
    std::optional<std::uint32_t> candidate;
    if (const auto& source = annee ? annee : date) {
        std::string_view t = *source;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
            t.remove_prefix(1);
        if (t.size() >= 4 && std::all_of(t.begin(), t.begin() + 4, chiffre))
            candidate = static_cast<std::uint32_t>((t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 +
                                                   (t[3] - '0'));
    }
    if (!candidate && date && date->size() >= 4) {
        // The fifth byte must begin a character, so that four bytes are a whole text.
        bool frontiere = date->size() == 4 || (static_cast<std::uint8_t>((*date)[4]) & 0xC0) != 0x80;
        if (frontiere) {
            std::string quatre = date->substr(0, 4);
            if (quatre.front() == '+' ? quatre.size() > 1 && std::all_of(quatre.begin() + 1, quatre.end(), chiffre)
                                      : std::all_of(quatre.begin(), quatre.end(), chiffre))
                candidate = nombre_etiquette(quatre);
        }
    }
    if (candidate && *candidate >= 1000 && *candidate <= 3000)
        return *candidate;
    return 0;
}

std::expected<MorceauMusique, std::string> musique_lire_fichier(const fs::path& chemin, const fs::path& dossier_pochettes,
                                                                CachePochettes& cache)
{
    auto accepte = accepter_fichier_musique(chemin);
    if (!accepte)
        return std::unexpected(accepte.error());
    MorceauMusique m;
    m.id = musique_id_chemin(chemin);
    m.chemin = chemin;
    m.modif = accepte->modif_ms;
    m.taille = accepte->taille;
    m.format = accepte->extension;

    auto lu = lire_etiquettes(chemin, true);
    if (!lu) {
        std::fprintf(stderr, "musique : étiquettes illisibles (%s) : %s\n", chemin.c_str(), lu.error().c_str());
    } else {
        m.dureeMs = lu->proprietes.duree_ms;
        m.debitKbps = lu->proprietes.debit_kbps;
        m.frequence = lu->proprietes.frequence;
        m.canaux = lu->proprietes.canaux;
        m.bits = lu->proprietes.bits;
        if (const auto& e = lu->etiquette) {
            m.titre = rogne(e->titre);
            m.artiste = rogne(e->artiste);
            m.album = rogne(e->album);
            m.genre = rogne(e->genre);
            m.artisteAlbum = rogne(e->artiste_album);
            m.piste = nombre_etiquette(e->piste);
            m.pistes = nombre_etiquette(e->pistes);
            m.disque = nombre_etiquette(e->disque);
            m.annee = annee_etiquette(e->annee, e->date);
            m.gainPiste = musique_etiquette_texte(e->gain_piste);
            if (!m.gainPiste)
                m.gainPiste = musique_etiquette_nombre(e->r128_piste);
            m.gainAlbum = musique_etiquette_texte(e->gain_album);
            if (!m.gainAlbum)
                m.gainAlbum = musique_etiquette_nombre(e->r128_album);
            m.cretePiste = musique_etiquette_crete(e->crete_piste);
            m.creteAlbum = musique_etiquette_crete(e->crete_album);
            m.parolesIntegrees = e->paroles && !coquille::rogner(*e->paroles).empty();
            if (!e->images.empty()) {
                auto face = std::find_if(e->images.begin(), e->images.end(), [](const auto& i) { return i.face; });
                const auto& image = face != e->images.end() ? *face : e->images.front();
                m.pochette = ranger_pochette(dossier_pochettes, image.octets);
            }
        }
    }
    if (m.titre.empty())
        m.titre = coquille::texte_depuis_octets(chemin.stem().native());

    if (m.format == "m4a") {
        if (auto moov = mp4_lire_moov(chemin)) {
            static constexpr std::uint8_t ALAC[4] = {'a', 'l', 'a', 'c'};
            if (std::search(moov->begin(), moov->end(), std::begin(ALAC), std::end(ALAC)) != moov->end())
                m.format = "alac";
        }
    }

    if (m.dureeMs >= DUREE_CHAPITRES_MS || m.format == "m4b") {
        if (m.format == "mp3") {
            m.chapitres = chapitres_id3v2_fichier(chemin);
        } else if (m.format == "m4a" || m.format == "m4b" || m.format == "alac") {
            if (auto moov = mp4_lire_moov(chemin))
                m.chapitres = mp4_chapitres_chpl(*moov);
        }
        std::stable_sort(m.chapitres.begin(), m.chapitres.end(),
                         [](const ChapitreMusique& a, const ChapitreMusique& b) { return a.debutMs < b.debutMs; });
    }

    if (!m.pochette) {
        fs::path dossier = chemin.parent_path();
        if (auto connu = cache.trouver(dossier)) {
            m.pochette = *connu;
        } else {
            m.pochette = pochette_du_dossier(dossier, dossier_pochettes);
            cache.retenir(dossier, m.pochette);
        }
    }
    return m;
}

} // namespace zizuze::musique
