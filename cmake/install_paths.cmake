# Writes the man pages and the binfmt files with the paths of this
# installation. Run by `cmake --install` (CMAKE_INSTALL_PREFIX is then the
# prefix given to it), with the variables set by the install rule.
foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${ZEDEVU_INSTALL_${kind}}")
    set(ZEDEVU_FULL_${kind} "${ZEDEVU_INSTALL_${kind}}")
  else()
    set(ZEDEVU_FULL_${kind} "${CMAKE_INSTALL_PREFIX}/${ZEDEVU_INSTALL_${kind}}")
  endif()
endforeach()
set(ZEDEVU_INSTALLED_EXTRACTOR "${ZEDEVU_FULL_BINDIR}/zedevu")
set(ZEDEVU_INSTALLED_DATA "${ZEDEVU_FULL_DATADIR}")
set(ZEDEVU_INSTALLED_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file(${ZEDEVU_SOURCE_DIR}/man/zedevu.1.in ${ZEDEVU_OUTPUT_DIR}/zedevu.1 @ONLY)
configure_file(${ZEDEVU_SOURCE_DIR}/man/zuv.1.in ${ZEDEVU_OUTPUT_DIR}/zuv.1 @ONLY)
configure_file(${ZEDEVU_SOURCE_DIR}/packaging/binfmt.d/zedevu.conf.in ${ZEDEVU_OUTPUT_DIR}/zedevu.conf @ONLY)
configure_file(${ZEDEVU_SOURCE_DIR}/packaging/binfmts/zedevu.in ${ZEDEVU_OUTPUT_DIR}/zedevu @ONLY)
