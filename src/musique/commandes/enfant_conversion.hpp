// The ffmpeg child of one music conversion, owned by a guard that stops and reaps it
// however the sending ends. Process handling stays in this one file.
#pragma once

#include <expected>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zizuze::musique {

struct EnfantConversion {
    pid_t pid = -1;
    int sortie = -1;  // read end of its standard output
    int erreurs = -1; // read end of its standard error
};

// Starts the program with these arguments (no shell), standard input on /dev/null.
std::expected<EnfantConversion, std::string> lancer_enfant_conversion(const std::string& programme,
                                                                       const std::vector<std::string>& arguments);

class GardeConversionMusique {
public:
    explicit GardeConversionMusique(EnfantConversion enfant) : enfant_(enfant) {}
    GardeConversionMusique(const GardeConversionMusique&) = delete;
    GardeConversionMusique& operator=(const GardeConversionMusique&) = delete;
    ~GardeConversionMusique();

    const EnfantConversion& enfant() const { return enfant_; }

private:
    EnfantConversion enfant_;
};

} // namespace zizuze::musique
