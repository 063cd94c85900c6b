# Install time: writes the desktop entry with the installed program's path, then refreshes
# the desktop database (the MIME types' applications) and the icon cache when their tools
# and files are there. Nothing is refreshed for a staged install (DESTDIR).
set(_prefixe "${CMAKE_INSTALL_PREFIX}")
set(_programme "${_prefixe}/${ZIZUZE_BINDIR}/brenza-desktop")

# Exec by the Desktop Entry rules: the path quoted, with \ " ` $ escaped; then, as in any
# string value, \ doubled; and % doubled for the field codes.
string(REPLACE "\\" "\\\\" _arg "${_programme}")
string(REPLACE "\"" "\\\"" _arg "${_arg}")
string(REPLACE "`" "\\`" _arg "${_arg}")
string(REPLACE "$" "\\$" _arg "${_arg}")
set(_arg "\"${_arg}\"")
string(REPLACE "\\" "\\\\" _arg "${_arg}")
string(REPLACE "%" "%%" ZIZUZE_EXEC "${_arg}")

set(_applications "${_prefixe}/${ZIZUZE_DATADIR}/applications")
set(_entree "$ENV{DESTDIR}${_applications}/brenza-desktop.desktop")
message(STATUS "Installing: ${_entree}")
configure_file("${ZIZUZE_MODELE_ENTREE}" "${_entree}" @ONLY)

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_bases_bureau update-desktop-database)
  if(_bases_bureau)
    execute_process(COMMAND "${_bases_bureau}" -q "${_applications}")
  endif()
  set(_hicolor "${_prefixe}/${ZIZUZE_DATADIR}/icons/hicolor")
  find_program(_cache_icones gtk-update-icon-cache)
  if(_cache_icones AND (EXISTS "${_hicolor}/index.theme" OR EXISTS "${_hicolor}/icon-theme.cache"))
    execute_process(COMMAND "${_cache_icones}" -q -t -f "${_hicolor}")
  endif()
endif()
