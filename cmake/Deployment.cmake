# Deployment values: the hosts this build talks to and the release signing key.
# They are fixed when the program is built; a malformed value stops the configure step.

# The project's release signing public key (minisign, key id 218439D1A693E0D9). Its
# secret half is kept by the release manager and never enters the repository.
set(LOMIS_DEFAULT_UPDATER_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjE4NDM5RDFBNjkzRTBEOQpSV1RaNEpPbTBUbUVJVnh2NFg1a2k5M0VjbTZkYjBCTlgwKzhJcUYyUXZ6TVFFTTBUeFpRNk5pcwo=")

set(LOMIS_WEB_APP_URL "https://app.lomis.example/" CACHE STRING
    "Address of the hosted web application loaded in every window")
set(LOMIS_UPDATER_ENDPOINT "https://releases.lomis.example/lomis-desktop-releases/desktop/latest.json" CACHE STRING
    "Address of the release manifest")
set(LOMIS_UPDATER_PUBKEY "${LOMIS_DEFAULT_UPDATER_PUBKEY}" CACHE STRING
    "Base64 of the minisign public-key file that signs releases")
option(LOMIS_UPDATER_INSECURE_TRANSPORT "Allow a plain-http release endpoint (tests and demos only)" OFF)
# The program's own version; tests and the demo build newer releases of the program with it.
set(LOMIS_VERSION "0.0.3" CACHE STRING "The program's version (Semantic Versioning)")

function(lomis_fail variable message)
  message(FATAL_ERROR "${variable}: ${message} (value: \"${${variable}}\")")
endfunction()

# scheme://host[:port]/ with nothing after the path "/".
set(_host_re "([a-z0-9]([a-z0-9-]*[a-z0-9])?)(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*|\\[[0-9a-fA-F:.]+\\]")
if(NOT LOMIS_WEB_APP_URL MATCHES "^https?://(${_host_re})(:[0-9]+)?/$")
  lomis_fail(LOMIS_WEB_APP_URL "must be an absolute http(s) address with a lower-case host, an optional port, the path \"/\", and no user, query or fragment")
endif()
if(LOMIS_WEB_APP_URL MATCHES ":([0-9]+)/$" AND CMAKE_MATCH_1 GREATER 65535)
  lomis_fail(LOMIS_WEB_APP_URL "port out of range")
endif()

if(LOMIS_UPDATER_INSECURE_TRANSPORT)
  set(_endpoint_schemes "https?")
else()
  set(_endpoint_schemes "https")
endif()
if(NOT LOMIS_UPDATER_ENDPOINT MATCHES "^${_endpoint_schemes}://(${_host_re})(:[0-9]+)?/[^ #]*$")
  if(LOMIS_UPDATER_ENDPOINT MATCHES "^http://")
    lomis_fail(LOMIS_UPDATER_ENDPOINT "a plain-http endpoint needs LOMIS_UPDATER_INSECURE_TRANSPORT=ON")
  endif()
  lomis_fail(LOMIS_UPDATER_ENDPOINT "must be an absolute https address with a host and a path")
endif()

string(LENGTH "${LOMIS_UPDATER_PUBKEY}" _pubkey_length)
if(NOT _pubkey_length EQUAL 152 OR NOT LOMIS_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  lomis_fail(LOMIS_UPDATER_PUBKEY "must be the 152-character base64 text of a minisign public-key file")
endif()

# A version core with optional pre-release and build parts; the program parses it again.
if(NOT LOMIS_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  lomis_fail(LOMIS_VERSION "must be a semantic version such as 1.5.0")
endif()

if(LOMIS_UPDATER_INSECURE_TRANSPORT)
  set(LOMIS_UPDATER_INSECURE_TRANSPORT_VALUE true)
else()
  set(LOMIS_UPDATER_INSECURE_TRANSPORT_VALUE false)
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/config/deployment.h.in ${CMAKE_BINARY_DIR}/generated/config/deployment.h @ONLY)
