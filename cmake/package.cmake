# The Debian package of the install (cmake --build build --target package):
# build/vitae_<version>_<arch>.deb. Its version is the project's; the
# libraries the programs link come from dpkg-shlibdeps, the programs they
# run are declared here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vitae)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "typesets a résumé kept as JSON")
set(CPACK_PACKAGE_CONTACT "Vitae maintainers <vitae@localhost>")
# The summary above is the first line; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"vitae reads a résumé written as JSON (its own keys or the JSON Resume
schema) and writes it as Lout, Typst, Markdown or HTML through one of its
styles, or typesets it into a PDF with the Lout and Typst it carries.
Started with -b it is a web service whose form page turns an uploaded
résumé into a PDF; vitae.service runs it under systemd.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Staged with DESTDIR, so that the install sees the prefix /usr and puts the
# settings file in /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run by the programs: node for the typst compiler, ps2pdf (Ghostscript)
# after Lout; the fonts of the Typst styles.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nodejs (>= 18), ghostscript, fonts-noto-core")
# Bubblewrap confines the typesetters; without it they run unconfined and
# Lout mark-up in résumé fields is refused.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bubblewrap")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nginx")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
