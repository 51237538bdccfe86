# `cmake --install`: a self-contained program folder at the install prefix, laid out like the
# build's bin/ folder, so that the program finds its library, settings, font and pages beside
# itself wherever the folder is put.
set_target_properties(QuillonStudent PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS QuillonStudent RUNTIME DESTINATION .)
install(TARGETS vtHttps LIBRARY DESTINATION .)
# The lesson window and the media engine, loaded from the program's folder.
install(TARGETS quillon_lesson quillon_media LIBRARY DESTINATION .)

# Files the build writes beside the program; only those this build has.
install(FILES ${QUILLON_BIN_DIR}/test.wav DESTINATION . OPTIONAL)
install(DIRECTORY ${QUILLON_BIN_DIR}/font ${QUILLON_BIN_DIR}/web ${QUILLON_BIN_DIR}/icons
  DESTINATION . OPTIONAL)
# Every setting, commented out, under a name the program does not read: an existing
# config/interface.ini stops host discovery.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/install/interface.ini.sample DESTINATION config)

# The desktop entry names the program by the folder it was installed to (the package brings
# its own, cmake/Package.cmake).
install(CODE [[
  set(quillon_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(WRITE "${quillon_folder}/quillonstudent.desktop"
"[Desktop Entry]
Type=Application
Name=QuillonStudent
Name[zh_CN]=Vantor学生端
Comment=Lessons of the online English school
Exec=\"${CMAKE_INSTALL_PREFIX}/QuillonStudent\"
Path=${CMAKE_INSTALL_PREFIX}
Icon=${CMAKE_INSTALL_PREFIX}/icons/quillonstudent.png
Terminal=false
Categories=Education;
")
  message(STATUS "Installing: ${quillon_folder}/quillonstudent.desktop")
]] COMPONENT portable)

include(${CMAKE_SOURCE_DIR}/cmake/Package.cmake)
