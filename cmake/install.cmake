# What `cmake --install` puts under the prefix, and the Debian package that
# CPack makes of it (`cmake --build build --target package`):
#   bin/vitae, bin/vitae-server          the programs
#   lib/vitae/typst/                     the typst command: its client, the
#                                        resident compiler and npm packages
#   lib/vitae/lout/                      Lout: bin/lout, the program in
#                                        libexec/ and its library in lib/
#   lib/systemd/system/vitae.service     the web service, and vitae@.service
#                                        for one instance per port
#   <etc>/default/vitae                  the service's address and limits
#   share/man/man1/vitae.1.gz            the manual page
#   share/bash-completion/completions/vitae, share/zsh/vendor-completions/_vitae
#   share/doc/vitae/                     README, licences, the nginx example
# <etc> is /etc for the prefix /usr and <prefix>/etc otherwise. The
# programs find their typesetters in lib/vitae beside bin/. Lout keeps its
# library below its own folder, so that the sandbox that shows a typesetter
# its installation folder shows Lout its library.

set(VITAE_TYPST_DIR ${CMAKE_SOURCE_DIR}/tools/typst)
set(VITAE_LOUT_DIR ${CMAKE_SOURCE_DIR}/tools/lout)
set(VITAE_LOUT_LIBRARY ${VITAE_LOUT_DIR}/share/lout-3.43/lib)

install(TARGETS vitae vitae-server RUNTIME DESTINATION bin)

# The typesetters are built by scripts/setup.sh, not by this build.
install(CODE "
  foreach(tool \"${VITAE_TYPST_DIR}/bin/typst\" \"${VITAE_TYPST_DIR}/node_modules\"
               \"${VITAE_LOUT_DIR}/bin/lout\" \"${VITAE_LOUT_LIBRARY}\")
    if(NOT EXISTS \${tool})
      message(FATAL_ERROR \"\${tool} is missing: scripts/setup.sh builds it\")
    endif()
  endforeach()")
install(PROGRAMS ${VITAE_TYPST_DIR}/bin/typst DESTINATION lib/vitae/typst/bin)
install(FILES ${VITAE_TYPST_DIR}/package.json DESTINATION lib/vitae/typst)
install(DIRECTORY ${VITAE_TYPST_DIR}/lib ${VITAE_TYPST_DIR}/node_modules
        DESTINATION lib/vitae/typst USE_SOURCE_PERMISSIONS)
install(PROGRAMS packaging/lout/lout.sh DESTINATION lib/vitae/lout/bin
        RENAME lout)
install(PROGRAMS ${VITAE_LOUT_DIR}/bin/lout DESTINATION lib/vitae/lout/libexec)
install(DIRECTORY ${VITAE_LOUT_LIBRARY}/ DESTINATION lib/vitae/lout/lib)
# Stripped like the programs when the install strips (CPack's does).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program lib/vitae/typst/bin/typst lib/vitae/lout/libexec/lout)
      execute_process(COMMAND \"${CMAKE_STRIP}\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
    endforeach()
  endif()")

install(FILES ${CMAKE_BINARY_DIR}/vitae.1.gz ${CMAKE_BINARY_DIR}/vitae-server.1.gz
        DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/vitae.bash
        DESTINATION share/bash-completion/completions RENAME vitae)
install(FILES ${CMAKE_BINARY_DIR}/_vitae
        DESTINATION share/zsh/vendor-completions)
install(FILES README.md packaging/nginx/vitae.conf
        DESTINATION share/doc/vitae)
install(FILES third_party/lout/COPYING DESTINATION share/doc/vitae
        RENAME COPYING.lout)
install(FILES third_party/htmx/LICENSE DESTINATION share/doc/vitae
        RENAME LICENSE.htmx)

# The units and the settings file name the paths of the install, which are
# known only when it runs (cmake --install --prefix, CPack's staging).
install(CODE "
  set(VITAE_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(VITAE_BINARY_DIR \"${CMAKE_BINARY_DIR}\")")
install(SCRIPT cmake/install_units.cmake)

install(FILES packaging/debian/copyright DESTINATION share/doc/vitae)
