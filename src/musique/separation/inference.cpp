#include "musique/separation/inference.hpp"

#include <mutex>

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>

#include "coquille/systeme.hpp"

namespace zizuze::musique::separation {

struct ModeleSeparation::Interne {
    cv::dnn::Net reseau;
    std::vector<cv::String> sorties;
    std::mutex run; // a network keeps its buffers between runs
};

ModeleSeparation::ModeleSeparation(std::unique_ptr<Interne> i) : interne_(std::move(i)) {}
ModeleSeparation::~ModeleSeparation() = default;

namespace {

const int FORME[4] = {static_cast<int>(CANAUX_BLOC), 1, static_cast<int>(TRAMES_BLOC), static_cast<int>(CASES_BLOC)};

std::string texte_opencv(const cv::Exception& e)
{
    std::string t = e.err.empty() ? std::string(e.what()) : e.err;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    return t;
}

// One run; the first output as it comes from the engine.
std::expected<cv::Mat, std::string> lancer(ModeleSeparation::Interne& m, cv::Mat& entree)
{
    try {
        m.reseau.setInput(entree);
        std::vector<cv::Mat> sorties;
        m.reseau.forward(sorties, m.sorties);
        if (sorties.empty())
            return std::unexpected(std::string("le modèle ne donne aucune sortie"));
        return sorties.front();
    } catch (const cv::Exception& e) {
        return std::unexpected(texte_opencv(e));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

} // namespace

std::expected<std::shared_ptr<ModeleSeparation>, std::string> charger_modele(const std::filesystem::path& chemin)
{
    auto echec = [&](const std::string& cause) {
        return std::unexpected(fmt::format("modèle {} illisible : {}", coquille::chemin_lisible(chemin), cause));
    };
    auto m = std::make_unique<ModeleSeparation::Interne>();
    try {
        m->reseau = cv::dnn::readNetFromONNX(chemin.string());
        if (m->reseau.empty())
            return echec("modèle vide");
        m->reseau.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        m->reseau.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        // Outputs in the graph's order: the first one is the estimate.
        m->sorties = m->reseau.getUnconnectedOutLayersNames();
        if (m->sorties.empty())
            return echec("aucune sortie");
    } catch (const cv::Exception& e) {
        return echec(texte_opencv(e));
    } catch (const std::exception& e) {
        return echec(e.what());
    }
    // The plan is built for the fixed shape by a first run on silence: a graph that cannot
    // take that shape fails here rather than in the middle of a job.
    cv::Mat zero(4, FORME, CV_32F, cv::Scalar(0));
    if (auto r = lancer(*m, zero); !r)
        return echec(r.error());
    return std::make_shared<ModeleSeparation>(std::move(m));
}

std::expected<std::vector<float>, std::string> executer_modele(const ModeleSeparation& modele,
                                                               std::span<const float> entree)
{
    if (entree.size() != VALEURS_BLOC)
        return std::unexpected(fmt::format("entrée de {} valeurs au lieu de {}", entree.size(), VALEURS_BLOC));
    auto& m = modele.interne();
    std::lock_guard l(m.run);
    // The engine only reads its input.
    cv::Mat bloc(4, FORME, CV_32F, const_cast<float*>(entree.data()));
    auto sortie = lancer(m, bloc);
    if (!sortie)
        return std::unexpected(sortie.error());
    if (sortie->depth() != CV_32F)
        return std::unexpected(fmt::format("sortie du modèle de type {} au lieu de float 32 bits", sortie->depth()));
    const std::size_t n = sortie->total() * static_cast<std::size_t>(sortie->channels());
    if (n != entree.size())
        return std::unexpected(fmt::format("sortie du modèle : {} valeurs au lieu de {}", n, entree.size()));
    cv::Mat continue_ = sortie->isContinuous() ? *sortie : sortie->clone();
    const float* p = continue_.ptr<float>();
    return std::vector<float>(p, p + n);
}

void fixer_fils_inference(int fils) { cv::setNumThreads(fils <= 0 ? -1 : fils); }

} // namespace zizuze::musique::separation
