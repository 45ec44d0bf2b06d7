# Every install rule of the project.
#
# On Linux, a Unix-style tree under the prefix: the programs, the font where the window
# looks for it (share/numora), the manual pages (the language's numora(7) among them),
# and with the window its menu entry and its icon in the hicolor theme, where the entry's Icon=numora finds it, and what
# software centres read of it (share/metainfo). The menu entry's file is named after the
# metainfo's component id, as software centres expect. debian/ packages this tree.
#
# On Windows, the release: one zip with both programs, the font beside them, a short
# guide and the licence. `cpack` in a MinGW build folder (after the build) writes it there;
# `cmake --build BUILD --target msi` writes the installer of the same files beside it
# (Debian's wixl, from packaging/numora.wxs).
if(NOT NUMORA_WINDOWS)
  install(TARGETS numora-calc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/numora-calc.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The language of both programs; Debian ships it with the window (debian/numora.install).
  install(FILES ${PROJECT_SOURCE_DIR}/man/numora.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/font.bmp DESTINATION ${CMAKE_INSTALL_DATADIR}/numora)
  if(TARGET numora_x11)
    install(TARGETS numora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Screen readers' module (src/platform/atk), which numora loads when one may listen.
    if(TARGET numora_atk_module)
      install(TARGETS numora_atk_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/numora)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/man/numora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.numora.numora.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.numora.numora.metainfo.xml
      DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size 16 24 32 48 64 128 256)
      install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/numora-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME numora.png)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/numora.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
  return()
endif()

# Flat layout: the window looks for font.bmp beside its program file.
set(numora_zip_component windows)
foreach(program numora numora-calc)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT ${numora_zip_component})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/font.bmp DESTINATION . COMPONENT ${numora_zip_component})
# The guide names the release it came with.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in
  ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt DESTINATION . RENAME README.txt
  COMPONENT ${numora_zip_component})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt
  COMPONENT ${numora_zip_component})

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(numora_zip_system win32)
else()
  set(numora_zip_system win64)
endif()

# The installer: the zip's files, staged by the rules above (stripped, as in the zip), with
# the icon of the Start-menu shortcut and of the entry in the list of installed programs.
find_program(NUMORA_WIXL wixl)
if(NUMORA_WIXL)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(numora_msi_arch x86)
  else()
    set(numora_msi_arch x64)
  endif()
  # wixl reads every file relative to the WiX source: the source, the icon and the staged
  # release lie together in one folder.
  set(numora_msi_dir ${CMAKE_CURRENT_BINARY_DIR}/msi)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/numora.wxs ${numora_msi_dir}/numora.wxs COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/assets/icons/numora.ico ${numora_msi_dir}/numora.ico COPYONLY)
  set(numora_msi ${CMAKE_CURRENT_BINARY_DIR}/numora-${PROJECT_VERSION}-${numora_zip_system}.msi)
  add_custom_target(msi
    COMMAND ${CMAKE_COMMAND} -E rm -rf files
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component ${numora_zip_component}
      --prefix ${numora_msi_dir}/files --strip
    COMMAND ${NUMORA_WIXL} -a ${numora_msi_arch} -D Version=${PROJECT_VERSION}
      -D Arch=${numora_msi_arch} -o ${numora_msi} numora.wxs
    WORKING_DIRECTORY ${numora_msi_dir}
    COMMENT "Writing ${numora_msi}"
    VERBATIM)
  foreach(program numora numora-calc)
    if(TARGET ${program})
      add_dependencies(msi ${program})
    endif()
  endforeach()
else()
  message(STATUS "wixl not found: no msi target (Debian's package wixl builds the installer)")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME numora)
set(CPACK_PACKAGE_VENDOR numora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clipboard-driven desktop calculator")
set(CPACK_PACKAGE_FILE_NAME numora-${PROJECT_VERSION}-${numora_zip_system})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only the files above: the other install rules lay out a Unix-style tree.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${numora_zip_component})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
include(CPack)
