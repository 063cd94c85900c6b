// The labels of the document windows, by kind: how a kind's labels are told, and which of the
// lower modules' lists its windows belong to. Each kind's row (documents/sortes/descriptions.hpp)
// hands its part over at registration; the modules below the document base ask here.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zizuze::coquille {

struct LabelsDeSorte {
    std::string_view sorte{};   // the kind's identifier ("pdf")
    std::string_view prefixe{}; // "pdf-": the labels that start so; with `exact`, that label alone
    bool exact = false;
    // What follows the prefix must pass (a side note's identifier); none: anything.
    bool (*suite_valide)(std::string_view suite) = nullptr;
    // Its pages save what they make through the save panel as the window's document.
    bool enregistrement_document = false;
    // Someone works with the program while one is open: an update waits for it to close.
    bool travail = false;
    // Closed when the session ends.
    bool fin_de_session = false;
};

// Kept for the whole process (the row outlives it); refused without an identifier or a
// prefix, for an identifier or a prefix already there, and once the table is full.
std::expected<void, std::string> enregistrer_labels_de_sorte(const LabelsDeSorte& labels);
// The kind whose labels the label is one of; none for the other windows.
const LabelsDeSorte* labels_de_sorte(std::string_view label);

} // namespace zizuze::coquille
