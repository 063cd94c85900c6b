// The two separation models: an ONNX file loaded once for the fixed input shape, then run
// on one block of spectrogram magnitudes at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zizuze::musique::separation {

// 2 channels × 1 × 512 frames × 1024 bins.
inline constexpr std::size_t CANAUX_BLOC = 2;
inline constexpr std::size_t TRAMES_BLOC = 512;
inline constexpr std::size_t CASES_BLOC = 1024;
inline constexpr std::size_t VALEURS_BLOC = CANAUX_BLOC * TRAMES_BLOC * CASES_BLOC; // 1,048,576

class ModeleSeparation {
public:
    ~ModeleSeparation();
    ModeleSeparation(const ModeleSeparation&) = delete;
    ModeleSeparation& operator=(const ModeleSeparation&) = delete;

    struct Interne;
    explicit ModeleSeparation(std::unique_ptr<Interne> i);
    Interne& interne() const { return *interne_; }

private:
    std::unique_ptr<Interne> interne_;
};

// The voice and accompaniment models, shared read-only by the state and the running job.
struct ModelesSeparation {
    std::shared_ptr<ModeleSeparation> voix;
    std::shared_ptr<ModeleSeparation> accompagnement;
};

// Reads and prepares the model for the fixed input shape; "modèle {} illisible : {}".
std::expected<std::shared_ptr<ModeleSeparation>, std::string> charger_modele(const std::filesystem::path& chemin);

// Runs the model on exactly VALEURS_BLOC values and answers as many.
std::expected<std::vector<float>, std::string> executer_modele(const ModeleSeparation& modele,
                                                               std::span<const float> entree);

// Threads the engine may use (0: as many as the machine has).
void fixer_fils_inference(int fils);

} // namespace zizuze::musique::separation
