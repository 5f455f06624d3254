# The Debian package (make deb): the binary in /usr/bin, the manual gzipped
# in /usr/share/man/man1, the copyright and changelog in /usr/share/doc,
# and the lintian overrides that say why.
set(BRACKWEN_DOC share/doc/brackwen-config)
# Whoever builds the package for their machines names themselves here.
set(BRACKWEN_MAINTAINER "Brackwen developers <brackwen-dev@brackwen.example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRACKWEN_MAINTAINER}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in changelog @ONLY)
foreach(page brackwen-config.1 changelog)
  # -n: no name or time in the gzip header, so the package is reproducible.
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND gzip -9n -c ${page} > ${page}.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page})
endforeach()
add_custom_target(deb_files ALL DEPENDS brackwen-config.1.gz changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brackwen-config.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright DESTINATION ${BRACKWEN_DOC})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${BRACKWEN_DOC} RENAME changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides
        RENAME brackwen-config)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brackwen-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# strip keeps the compiler's .comment note, which Debian's policy asks to
# drop from a packaged binary.
add_custom_command(TARGET brackwen-config POST_BUILD
                   COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:brackwen-config>
                   VERBATIM)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration program of Brackwen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "An operator answers a full-screen dialogue on an 80x25 terminal: box,
fill and text colours, a fill character and four lines of text. On
confirmation they are written as one 174-byte record, brackwen.cnf, for
Brackwen to read. The record can also be shown, checked and written as
text, for scripts and version control.")
# dpkg-shlibdeps works out what the binary needs: the C library and zlib,
# as the C++ runtime and terminfo are linked in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The PC font that --preview --svg draws with; everything else works
# without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-data)
include(CPack)
