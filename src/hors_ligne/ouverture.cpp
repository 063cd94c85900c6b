#include "hors_ligne/ouverture.hpp"
#include "cadre/interfaces.hpp"

#include <algorithm>
#include <mutex>

#include "coquille/systeme.hpp"

namespace zizuze::hors_ligne {

namespace {

struct Lecteurs {
    std::mutex m;
    LecteurDocument texte;
    LecteurDocument office;
};

// Never destroyed, as every hook table.
Lecteurs& lecteurs()
{
    static auto* const l = new Lecteurs;
    return *l;
}

const cadre::InterfaceAttendue attendue{"hors_ligne::Lecteurs"};

// Under the lock.
void noter_remise(const Lecteurs& l)
{
    cadre::interface_remise("hors_ligne::Lecteurs",
                            {{"texte", static_cast<bool>(l.texte)}, {"office", static_cast<bool>(l.office)}});
}

bool commence_par(std::span<const std::uint8_t> o, std::initializer_list<std::uint8_t> debut)
{
    return o.size() >= debut.size() && std::equal(debut.begin(), debut.end(), o.begin());
}

} // namespace

void installer_lecteur_texte(LecteurDocument lecteur)
{
    std::lock_guard g(lecteurs().m);
    lecteurs().texte = std::move(lecteur);
    noter_remise(lecteurs());
}

void installer_lecteur_office(LecteurDocument lecteur)
{
    std::lock_guard g(lecteurs().m);
    lecteurs().office = std::move(lecteur);
    noter_remise(lecteurs());
}

std::expected<void, std::string> hors_ligne_ouvrir_document(const cadre::Application& appli,
                                                            const std::filesystem::path& chemin)
{
    LecteurDocument lecteur;
    {
        std::lock_guard g(lecteurs().m);
        lecteur = coquille::extension_bureautique(chemin) == "txt" ? lecteurs().texte : lecteurs().office;
    }
    if (!lecteur)
        return std::unexpected(REFUS_SANS_FENETRE);
    return lecteur(appli, chemin);
}

bool est_office_ooxml(std::span<const std::uint8_t> octets)
{
    if (octets.size() < 19 || !commence_par(octets, {0x50, 0x4B, 0x03, 0x04}))
        return false;
    constexpr std::string_view nom = "[Content_Types].xml";
    return std::search(octets.begin(), octets.end(), nom.begin(), nom.end(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) != octets.end();
}

bool ressemble_a_du_texte(std::span<const std::uint8_t> octets)
{
    if (octets.empty())
        return true;
    if (commence_par(octets, {0xFF, 0xFE}) || commence_par(octets, {0xFE, 0xFF}))
        return octets.size() % 2 == 0;
    if (commence_par(octets, {0x50, 0x4B, 0x03, 0x04}) || commence_par(octets, {'M', 'Z'}))
        return false;
    return std::find(octets.begin(), octets.end(), 0) == octets.end();
}

bool contenu_conforme(std::string_view sorte, std::span<const std::uint8_t> octets)
{
    if (sorte == "docx" || sorte == "xlsx" || sorte == "pptx")
        return est_office_ooxml(octets);
    if (sorte == "txt")
        return ressemble_a_du_texte(octets);
    return false;
}

} // namespace zizuze::hors_ligne
