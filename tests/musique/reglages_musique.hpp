// The test application with the music state alone.
#pragma once

#include "../cadre/essai.hpp"
#include "musique/etat.hpp"

namespace zizuze::test {

inline ReglagesEssai reglages_musique()
{
    ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<::zizuze::musique::Musique>(); };
    return r;
}

} // namespace zizuze::test
