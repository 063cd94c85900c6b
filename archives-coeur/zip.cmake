# Link dependencies of the zip reader and writer (WinZip AES: OpenSSL's libcrypto).
include_guard(GLOBAL)
find_package(OpenSSL REQUIRED)
if(TARGET archives_coeur)
  target_link_libraries(archives_coeur PUBLIC OpenSSL::Crypto)
endif()
