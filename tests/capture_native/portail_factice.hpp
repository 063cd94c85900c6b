// The stand-in desktop portal (tests/support/wayland/portail_factice.py) on the test's own bus,
// and a PipeWire of the test's own, for the capture tests on a Wayland session.
#pragma once

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace essai_capture {

// The stand-in portal, for the life of a case; its calls in a JSON-lines file.
struct PortailFactice {
    std::filesystem::path appels;
    pid_t pid = -1;

    PortailFactice(const std::filesystem::path& dossier, std::vector<std::string> options) : appels(dossier / "appels.jsonl")
    {
        const auto script = zizuze::test::dossier_sources() / "tests" / "support" / "wayland" / "portail_factice.py";
        std::vector<std::string> args{"/usr/bin/python3", script.string(), appels.string()};
        args.insert(args.end(), options.begin(), options.end());
        pid = fork();
        if (pid == 0) {
            std::vector<char*> v;
            for (auto& a : args)
                v.push_back(a.data());
            v.push_back(nullptr);
            execv(v[0], v.data());
            _exit(127);
        }
        EXPECT_TRUE(zizuze::test::attendre([&] {
            auto l = zizuze::test::lignes_fichier(appels);
            return !l.empty() && l[0] == R"({"appel": "pret"})";
        }, std::chrono::seconds(20)));
    }
    ~PortailFactice()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::vector<std::string> lignes() const { return zizuze::test::lignes_fichier(appels); }
};

// PipeWire of the test's own in its runtime folder (with WirePlumber to link streams).
struct PipewireEssai {
    std::filesystem::path execution = std::getenv("XDG_RUNTIME_DIR");
    std::optional<zizuze::test::Lancement> pipewire, liens;

    explicit PipewireEssai(const zizuze::test::EnvironnementIsole& env, bool avec_liens)
    {
        std::filesystem::create_directories(execution);
        pipewire.emplace(std::vector<std::string>{"/usr/bin/pipewire"}, env.temporaire() / "pipewire.log");
        EXPECT_TRUE(zizuze::test::attendre([&] { return std::filesystem::exists(execution / "pipewire-0"); },
                                           std::chrono::seconds(20),
                                   "la prise de PipeWire"))
            << pipewire->journal();
        if (avec_liens)
            liens.emplace(std::vector<std::string>{"/usr/bin/wireplumber"}, env.temporaire() / "wireplumber.log");
    }
};

} // namespace essai_capture
