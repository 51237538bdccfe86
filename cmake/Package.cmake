# The Debian package: `cpack -G DEB --config build/CPackConfig.cmake` (or `cmake --build build
# --target deb`) makes quillonstudent_<version>_<arch>.deb. The program folder of Install.cmake
# goes to /usr/lib/quillonstudent; the component "desktop" adds what a package installs in the
# system's places (launcher, desktop entry, icons, metainfo, manual, documents). Plain
# `cmake --install` leaves that component out and writes the folder's own desktop entry instead.
set(quillon_package_dir ${CMAKE_BINARY_DIR}/package)
set(quillon_package_source ${CMAKE_SOURCE_DIR}/cmake/package)

# Icons in the hicolor sizes, rendered from the application icon's vector form.
set(quillon_icon_svg ${CMAKE_SOURCE_DIR}/art/icons/quillonstudent.svg)
set(quillon_icon_files "")
find_program(QUILLON_GZIP gzip REQUIRED)
foreach(size IN ITEMS 32 48 64 128 256 512)
  set(icon ${quillon_package_dir}/icons/${size}x${size}/quillonstudent.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${quillon_package_dir}/icons/${size}x${size}
    COMMAND ${ART_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${quillon_icon_svg}
    DEPENDS ${quillon_icon_svg}
    VERBATIM)
  list(APPEND quillon_icon_files ${icon})
  install(FILES ${icon} DESTINATION /usr/share/icons/hicolor/${size}x${size}/apps
    COMPONENT desktop EXCLUDE_FROM_ALL)
endforeach()

configure_file(${quillon_package_source}/example.quillon.QuillonStudent.metainfo.xml
  ${quillon_package_dir}/example.quillon.QuillonStudent.metainfo.xml @ONLY)
configure_file(${quillon_package_source}/changelog ${quillon_package_dir}/changelog @ONLY)
configure_file(${quillon_package_source}/quillonstudent.1 ${quillon_package_dir}/quillonstudent.1 @ONLY)
# Compressed without a time stamp, so the package does not change from build to build.
foreach(doc IN ITEMS changelog quillonstudent.1)
  add_custom_command(OUTPUT ${quillon_package_dir}/${doc}.gz
    COMMAND ${QUILLON_GZIP} -9nkf ${quillon_package_dir}/${doc}
    DEPENDS ${quillon_package_dir}/${doc}
    VERBATIM)
endforeach()
add_custom_target(quillon_package_files ALL DEPENDS ${quillon_icon_files}
  ${quillon_package_dir}/changelog.gz ${quillon_package_dir}/quillonstudent.1.gz)

set(quillon_program_folder /usr/lib/quillonstudent)
install(FILES ${quillon_icon_svg} DESTINATION /usr/share/icons/hicolor/scalable/apps
  COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${quillon_package_source}/quillonstudent.desktop DESTINATION /usr/share/applications
  COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${quillon_package_dir}/example.quillon.QuillonStudent.metainfo.xml
  DESTINATION /usr/share/metainfo COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${quillon_package_dir}/quillonstudent.1.gz DESTINATION /usr/share/man/man1
  COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES ${quillon_package_source}/copyright ${quillon_package_dir}/changelog.gz
  DESTINATION /usr/share/doc/quillonstudent COMPONENT desktop EXCLUDE_FROM_ALL)
# The launcher on the PATH: the program reads its folder from its own file, not from the link.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/usr/bin\")
  file(CREATE_LINK ../lib/quillonstudent/QuillonStudent \"\$ENV{DESTDIR}/usr/bin/quillonstudent\" SYMBOLIC)"
  COMPONENT desktop EXCLUDE_FROM_ALL)

# Loaded by name at run time, so dpkg-shlibdeps cannot see them: the QML modules the scenes
# import, the media engine's GStreamer elements, Qt Multimedia's sound output (the trophy
# sound), the ping the network check starts, and the fonts the interface falls back on.
set(quillon_runtime_depends
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls
  qml-module-qtquick-controls2 qml-module-qtgraphicaleffects libqt5multimedia5-plugins
  libqt5svg5 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-pulseaudio gstreamer1.0-gl gstreamer1.0-x gstreamer1.0-nice
  iputils-ping fonts-noto-cjk)
list(JOIN quillon_runtime_depends ", " quillon_runtime_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillonstudent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QuillonStudent maintainers")
set(CPACK_PACKAGE_CONTACT "QuillonStudent maintainers <maintainers@quillon.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live English lessons for children")
set(CPACK_PACKAGE_DESCRIPTION "The desktop client of an online English school for children: sign-in,
the lesson map, courseware downloads, the equipment check (camera, speakers,
microphone, network) and live lessons with the teacher and the classmates.")
set(CPACK_INSTALL_PREFIX ${quillon_program_folder})
set(CPACK_PACKAGING_INSTALL_PREFIX ${quillon_program_folder})
# Files with absolute destinations (the desktop component) land in the package, not the system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# One package of the folder and the desktop component; the folder's own desktop entry
# (component "portable") stays out.
set(CPACK_COMPONENTS_ALL Unspecified desktop)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillon.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${quillon_program_folder})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${quillon_runtime_depends}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Debian package"
  VERBATIM)
add_dependencies(deb QuillonStudent vtHttps quillon_package_files)
