// What a print request must hold: PDF bytes within their bounds and the job's title.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "impression/titre.hpp"

using namespace zizuze;
using Octets = std::vector<std::uint8_t>;

TEST(Impression, TailleEtSignature)
{
    auto pdf = [](std::size_t n) {
        Octets o(n, ' ');
        std::memcpy(o.data(), "%PDF-", std::min<std::size_t>(n, 5));
        return o;
    };
    EXPECT_TRUE(impression::verifier_pdf_impression(pdf(8)));
    EXPECT_EQ(impression::verifier_pdf_impression(pdf(7)).error(), "contenu attendu : un PDF");
    Octets faux(20, 'x');
    EXPECT_EQ(impression::verifier_pdf_impression(faux).error(), "contenu attendu : un PDF");
    EXPECT_TRUE(impression::verifier_pdf_impression(pdf(impression::TAILLE_MAX_IMPRESSION)));
    EXPECT_EQ(impression::verifier_pdf_impression(pdf(impression::TAILLE_MAX_IMPRESSION + 1)).error(),
              "PDF trop gros pour l'impression");
}

TEST(Impression, Titres)
{
    struct {
        std::optional<std::string> entete;
        std::string titre;
    } cas[] = {
        {"a%2Fb%3Ac%5Cd.pdf", "a_b_c_d.pdf"},
        {std::string(130, 'n'), std::string(120, 'n')},
        {std::string(119, 'n') + "     ", std::string(119, 'n')},
        {std::nullopt, "ZIZUZE"},
        {"   ", "ZIZUZE"},
        {"%01%02%7F%C2%85", "ZIZUZE"},
        {"  Devis%20%C3%A9t%C3%A9  ", "Devis été"},
        {"%C3%A9" + std::string(125, 'x'), "é" + std::string(119, 'x')},
    };
    for (const auto& c : cas)
        EXPECT_EQ(impression::titre_impression(c.entete), c.titre) << c.entete.value_or("(absent)");
}
