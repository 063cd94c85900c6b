// The remote-control commands of the command table.
#pragma once

namespace zizuze::cadre {
struct Appel;
}

namespace zizuze::controle {

void controle_demarrer(cadre::Appel& appel);
void controle_vivant(cadre::Appel& appel);
void controle_complet_disponible(cadre::Appel& appel);
void controle_sas_disponible(cadre::Appel& appel);
void controle_acces_local(cadre::Appel& appel);
void controle_cadre_arret(cadre::Appel& appel);
void controle_zone(cadre::Appel& appel);
void controle_viser(cadre::Appel& appel);
void controle_arreter(cadre::Appel& appel);
void controle_entree(cadre::Appel& appel);

} // namespace zizuze::controle
