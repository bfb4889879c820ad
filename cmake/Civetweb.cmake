# CivetWeb for the logger's page: its one file, built here from the pinned
# source archive, against the OpenSSL the logger links (OpenSSL 3), on Linux
# and on Windows alike. Debian's own library is not enough: it loads OpenSSL
# 1.1's names at run time and, against OpenSSL 3, calls a null one after every
# TLS handshake. Without the source, Linux takes Debian's library and the page
# serves no TLS (ORVANE_CIVETWEB_TLS unset).
set(ORVANE_CIVETWEB_SOURCE "${CMAKE_SOURCE_DIR}/../shared/vendor/http/civetweb-1.15.tar.gz"
  CACHE FILEPATH "CivetWeb 1.15's source archive")
set(ORVANE_CIVETWEB_SHA256 b05d629b198f42546afb81c5ef0e66e4b59698b9a192676f386db8d021dbe5c9)

if(OpenSSL_FOUND AND EXISTS "${ORVANE_CIVETWEB_SOURCE}")
  file(SHA256 "${ORVANE_CIVETWEB_SOURCE}" sum)
  if(NOT sum STREQUAL ORVANE_CIVETWEB_SHA256)
    message(FATAL_ERROR "${ORVANE_CIVETWEB_SOURCE} has the SHA-256 ${sum}, not the pinned ${ORVANE_CIVETWEB_SHA256}: "
                        "the file is damaged or not the release")
  endif()
  # Our patch, beside the pin and checked by the sums it must give: the page
  # waits for each request's header in CivetWeb's listening thread, so clients
  # that send slowly or nothing hold no worker and go 10 s after they came;
  # an answer's status line is always of the server's own making; and, as a
  # client, a server's certificate must name the host asked for.
  set(ORVANE_CIVETWEB_PATCH "${CMAKE_SOURCE_DIR}/cmake/civetweb-1.15.patch")
  set(ORVANE_CIVETWEB_PATCHED_SHA256 63e380d211722f6eab17f465d382a38470968f3cb8ae16a881f66d028ca68d13
                                     5d9f77f0629241587c130e15bf9d2c0caeeac577af48f17d3d3e624f35289c36)
  set(civetweb ${CMAKE_BINARY_DIR}/civetweb-1.15)
  set(patched "")
  foreach(file src/civetweb.c src/response.inl)
    if(EXISTS ${civetweb}/${file})
      file(SHA256 ${civetweb}/${file} sum)
      list(APPEND patched ${sum})
    endif()
  endforeach()
  if(NOT patched STREQUAL ORVANE_CIVETWEB_PATCHED_SHA256)
    file(REMOVE_RECURSE ${civetweb} ${civetweb}.unpacked)
    file(ARCHIVE_EXTRACT INPUT "${ORVANE_CIVETWEB_SOURCE}" DESTINATION ${civetweb}.unpacked
      PATTERNS civetweb-1.15/src/*.c civetweb-1.15/src/*.inl civetweb-1.15/include/civetweb.h)
    find_program(ORVANE_PATCH patch REQUIRED)
    execute_process(COMMAND ${ORVANE_PATCH} --quiet -p1 -i ${ORVANE_CIVETWEB_PATCH}
                    WORKING_DIRECTORY ${civetweb}.unpacked/civetweb-1.15 RESULT_VARIABLE failed)
    set(patched "")
    foreach(file src/civetweb.c src/response.inl)
      file(SHA256 ${civetweb}.unpacked/civetweb-1.15/${file} sum)
      list(APPEND patched ${sum})
    endforeach()
    if(failed OR NOT patched STREQUAL ORVANE_CIVETWEB_PATCHED_SHA256)
      message(FATAL_ERROR "${ORVANE_CIVETWEB_PATCH} does not apply to CivetWeb 1.15 as pinned "
                          "(SHA-256 ${patched}, not ${ORVANE_CIVETWEB_PATCHED_SHA256})")
    endif()
    file(RENAME ${civetweb}.unpacked/civetweb-1.15 ${civetweb})
    file(REMOVE_RECURSE ${civetweb}.unpacked)
  endif()
  enable_language(C)
  find_package(Threads REQUIRED)
  add_library(orvane_civetweb STATIC ${civetweb}/src/civetweb.c)
  set_target_properties(orvane_civetweb PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  # The server alone: no files, CGI or caching; OpenSSL linked, not loaded by name.
  target_compile_definitions(orvane_civetweb PRIVATE NO_SSL_DL OPENSSL_API_3_0 NO_FILES NO_CGI NO_CACHING USE_IPV6
                                             INTERFACE ORVANE_CIVETWEB_TLS)
  target_compile_options(orvane_civetweb PRIVATE -w)
  if(WIN32)
    # Windows's poll is select() here: room for every connection that waits.
    target_compile_definitions(orvane_civetweb PRIVATE FD_SETSIZE=1024)
  endif()
  target_include_directories(orvane_civetweb SYSTEM PUBLIC ${civetweb}/include)
  target_link_libraries(orvane_civetweb PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS})
  if(WIN32)
    target_link_libraries(orvane_civetweb PUBLIC ws2_32)
  endif()
  add_library(civetweb::civetweb ALIAS orvane_civetweb)
elseif(NOT WIN32)
  # Debian's library, whose package files name a server program that package does not hold.
  find_library(ORVANE_CIVETWEB_LIBRARY NAMES civetweb)
  find_path(ORVANE_CIVETWEB_INCLUDE civetweb.h)
  if(ORVANE_CIVETWEB_LIBRARY AND ORVANE_CIVETWEB_INCLUDE)
    add_library(civetweb::civetweb UNKNOWN IMPORTED)
    set_target_properties(civetweb::civetweb PROPERTIES IMPORTED_LOCATION ${ORVANE_CIVETWEB_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${ORVANE_CIVETWEB_INCLUDE})
  endif()
endif()
