# What `cmake --install` puts in place, and the packages `cpack` makes of it: the program, its
# two man pages, README.md and GUIDE.md, the example and the daily recipes. Elsewhere than on Windows the layout is the usual
# one (GNUInstallDirs), and cpack makes a Debian package; on Windows everything lies at the top
# of a ZIP archive, the man pages rendered to HTML.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(velkran4_man_pages velkran4.1 velkran4.cfg.5)

if(WIN32)
  set(velkran4_bin_dir .)
  set(velkran4_doc_dir .)
else()
  set(velkran4_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(velkran4_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS velkran4 RUNTIME DESTINATION ${velkran4_bin_dir})
install(FILES README.md GUIDE.md DESTINATION ${velkran4_doc_dir})
if(WIN32)
  # The program holds expat, whose licence travels with it; the Debian
  # package carries them in its copyright file.
  install(FILES packaging/debian/copyright DESTINATION . RENAME COPYRIGHT.txt)
endif()
# The example station, and the daily recipes that GUIDE.md and the man page quote.
install(FILES examples/velkran4.cfg examples/elements.txt examples/daily.sh examples/daily.bat
        DESTINATION ${velkran4_doc_dir}/examples)

# The man pages (and Debian's changelog) are made with the program, so that installing needs nothing more than its build.
set(velkran4_man_outputs)
if(WIN32)
  find_program(VELKRAN4_MANDOC mandoc)
  if(VELKRAN4_MANDOC)
    foreach(page ${velkran4_man_pages})
      set(out ${PROJECT_BINARY_DIR}/man/${page}.html)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DMANDOC=${VELKRAN4_MANDOC}
                -DPAGE=${PROJECT_SOURCE_DIR}/man/${page} -DOUT=${out}
                -P ${PROJECT_SOURCE_DIR}/cmake/RenderMan.cmake
        DEPENDS man/${page} cmake/RenderMan.cmake VERBATIM)
      list(APPEND velkran4_man_outputs ${out})
    endforeach()
    install(FILES ${velkran4_man_outputs} DESTINATION .)
  else()
    message(WARNING "mandoc not found: the package will hold no man pages")
  endif()
else()
  # Compressed as Debian wants them: gzip -9, without the file's name and time.
  find_program(VELKRAN4_GZIP gzip REQUIRED)
  function(velkran4_gzipped source copy destination)
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
      COMMAND ${VELKRAN4_GZIP} -9nf ${copy}
      DEPENDS ${source} VERBATIM)
    install(FILES ${copy}.gz DESTINATION ${destination})
    set(velkran4_man_outputs ${velkran4_man_outputs} ${copy}.gz PARENT_SCOPE)
  endfunction()
  foreach(page ${velkran4_man_pages})
    string(REGEX REPLACE ".*\\." "" section ${page})
    velkran4_gzipped(man/${page} ${PROJECT_BINARY_DIR}/man/${page}
                     ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  velkran4_gzipped(packaging/debian/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
                   ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Linked static-pie, the program lists no shared library, as lintian expects of one. Only the
  # package holds this (the component is left out of a plain `cmake --install`).
  if(VELKRAN4_LINKS_STATIC_PIE AND NOT VELKRAN4_SANITIZE)
    install(FILES packaging/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME velkran4
            COMPONENT deb EXCLUDE_FROM_ALL)
  endif()
endif()
if(velkran4_man_outputs)
  add_custom_target(velkran4_man ALL DEPENDS ${velkran4_man_outputs})
  add_dependencies(velkran4 velkran4_man)
endif()

set(VELKRAN4_MAINTAINER "velkran4 developers <velkran4@example.org>"
    CACHE STRING "The packages' maintainer, a name and a mail address")

set(CPACK_PACKAGE_NAME velkran4)
set(CPACK_PACKAGE_VENDOR "velkran4 developers")
set(CPACK_PACKAGE_CONTACT "${VELKRAN4_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "prepares a satellite tracking station's data files from NORAD elements")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "velkran4 reads a file of NORAD two-line element sets and the station's\n"
  "configuration file velkran4.cfg, which lists the satellites the station\n"
  "tracks with their attitude and their receiver and transmitter settings,\n"
  "and writes keps.dat, atts.dat and rxtx.dat for the satellite tracking\n"
  "program. The three files are replaced together, and only when the run\n"
  "succeeds.\n"
  "\n"
  "A dry run, velkran4 --check, says what a run would do and why, without\n"
  "writing anything.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/" "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKRAN4_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Computed by dpkg-shlibdeps; empty where the program is linked statically.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
