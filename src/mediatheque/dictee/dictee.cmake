# Dictation: the phone's recording checked, then transcribed by the local speech-to-text
# service or through the page bridge.
set(_zz_di ${CMAKE_CURRENT_LIST_DIR})
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
zizuze_module(mediatheque_dictee
  SOURCES ${_zz_di}/wav.cpp ${_zz_di}/dictee.cpp ${_zz_di}/pont.cpp
  DEPS zizuze_internet zizuze_coquille zizuze_plateforme fmt::fmt nlohmann_json::nlohmann_json)
