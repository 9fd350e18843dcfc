# Run by `cmake --install`: writes the service units for the prefix of this
# install and installs them with the settings file. VITAE_SOURCE_DIR and
# VITAE_BINARY_DIR are set by the install script that runs this one.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc /etc)
else()
  set(etc ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(BINDIR ${CMAKE_INSTALL_PREFIX}/bin)
set(SYSCONFDIR ${etc})

set(units)
foreach(unit vitae vitae@)
  if(unit STREQUAL "vitae")
    set(ADDRESS "\${VITAE_ADDRESS}")
    set(RUNTIME vitae)
    set(DESCRIBED "")
  else()
    set(ADDRESS "127.0.0.1:%i")
    set(RUNTIME "vitae-%i")
    set(DESCRIBED " on 127.0.0.1:%i")
  endif()
  set(out ${VITAE_BINARY_DIR}/units/${unit}.service)
  configure_file(${VITAE_SOURCE_DIR}/packaging/systemd/vitae.service.in
                 ${out} @ONLY)
  list(APPEND units ${out})
endforeach()
file(INSTALL DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system
     TYPE FILE FILES ${units})
file(INSTALL DESTINATION ${etc}/default TYPE FILE
     RENAME vitae FILES ${VITAE_SOURCE_DIR}/packaging/systemd/vitae.default)
