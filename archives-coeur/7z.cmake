# What the 7z reader and writer add to the engine's link: OpenSSL (AES-256, SHA-256, random).
find_package(OpenSSL REQUIRED)
if(TARGET archives_coeur)
  target_link_libraries(archives_coeur PUBLIC OpenSSL::Crypto)
endif()
