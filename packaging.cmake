# The Debian package: `scripts/package` builds it from a Release build with
# `cpack -G DEB`. Its library dependencies come from dpkg-shlibdeps; only
# what no library link shows is named here (Qt's platform plugins, loaded
# at run time).

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavrin)
install(FILES packaging/copyright DESTINATION ${doc_dir})
# Debian wants the changelog and the manual page compressed, with the same
# bytes on every build.
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(manual_gz ${CMAKE_BINARY_DIR}/packaging/tavrin.1.gz)
foreach(source changelog tavrin.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${source}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/${source} > ${CMAKE_BINARY_DIR}/packaging/${source}.gz
    DEPENDS packaging/${source})
endforeach()
add_custom_target(package_docs ALL DEPENDS ${changelog_gz} ${manual_gz})
install(FILES ${changelog_gz} DESTINATION ${doc_dir})
install(FILES ${manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tavrin Dovra to Go developers")
set(CPACK_PACKAGE_CONTACT "The Tavrin Dovra to Go developers <developers@tavrin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five everyday tools in one window")
set(CPACK_PACKAGE_DESCRIPTION
  "A rich-text editor, a picture editor, a clipboard viewer, a notes journal
and a stopwatch in one desktop window. A toolbar across the top shows one
tool and keeps the others where they were left.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAVRIN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The X11 platform plugin is how the suite shows at all; Wayland's native
# one is taken where it is installed, and Qt's translations of its own
# dialogs where the desktop speaks German or French.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
