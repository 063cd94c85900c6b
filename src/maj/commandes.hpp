// The update commands of the pages.
#pragma once

namespace zizuze::cadre {
struct Appel;
class Application;
}

namespace zizuze::maj {

void maj_etat(cadre::Appel& appel);
void maj_sonnerie(cadre::Appel& appel);
void maj_regler_auto(cadre::Appel& appel);
void maj_telecharger(cadre::Appel& appel);
void maj_verifier(cadre::Appel& appel);
void maj_installer(cadre::Appel& appel);

} // namespace zizuze::maj
