# Link dependencies of the cab and LHA readers of the archive engine (libmspack, liblhasa).
# Included once the archives_coeur target exists.
include_guard(GLOBAL)
if(TARGET archives_coeur)
  zizuze_pkg(ArchivesMspack libmspack)
  zizuze_pkg(ArchivesLhasa liblhasa)
  target_link_libraries(archives_coeur PRIVATE PkgConfig::ArchivesMspack PkgConfig::ArchivesLhasa)
endif()
