#include "support/portail_factice.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace zizuze::test {

using namespace std::chrono_literals;

PortailFactice::PortailFactice(const std::filesystem::path& dossier, std::vector<std::string> options)
    : appels(dossier / "appels.jsonl")
{
    const auto script = dossier_sources() / "tests" / "support" / "wayland" / "portail_factice.py";
    std::vector<std::string> args{"/usr/bin/python3", script.string(), appels.string()};
    args.insert(args.end(), options.begin(), options.end());
    processus.emplace(args, dossier / "portail.log");
    pid = processus->pid();
    EXPECT_TRUE(attendre([&] {
        auto l = lignes_fichier(appels);
        return !l.empty() && l[0] == R"({"appel": "pret"})";
    }, 20s, "le portail factice sur le bus"))
        << processus->journal();
}

PipewireEssai::PipewireEssai(const EnvironnementIsole& env, bool avec_liens)
{
    const char* d = std::getenv("XDG_RUNTIME_DIR");
    execution = d ? d : env.temporaire().string();
    std::filesystem::create_directories(execution);
    pipewire.emplace(std::vector<std::string>{"/usr/bin/pipewire"}, env.temporaire() / "pipewire.log");
    EXPECT_TRUE(attendre([&] { return std::filesystem::exists(execution / "pipewire-0"); }, 20s, "la prise de PipeWire"))
        << pipewire->journal();
    if (avec_liens)
        liens.emplace(std::vector<std::string>{"/usr/bin/wireplumber"}, env.temporaire() / "wireplumber.log");
}

} // namespace zizuze::test
