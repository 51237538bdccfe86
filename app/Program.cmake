# The program QuillonStudent: entry point and application object, linked with every
# subsystem library of the tree. Included by the root once all folders have been added.

add_executable(QuillonStudent
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuillonApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuillonApp.h
  ${CMAKE_CURRENT_LIST_DIR}/ProgramModules.cpp
  ${CMAKE_SOURCE_DIR}/videoaudio/VideoAudio.cpp
)
# The lesson window and the media engine are modules loaded at their first need
# (ProgramModules.cpp), with the libraries only they use: the program exports its own code to
# them, and holds the whole of each library they use it from.
set_target_properties(QuillonStudent PROPERTIES
  AUTOMOC ON
  ENABLE_EXPORTS ON
  RUNTIME_OUTPUT_DIRECTORY ${QUILLON_BIN_DIR})
set(quillon_module_uses app window videoaudio_common account course)
list(TRANSFORM quillon_module_uses REPLACE "(.+)" "$<TARGET_FILE:\\1>" OUTPUT_VARIABLE quillon_module_files)
list(JOIN quillon_module_files "," quillon_module_files)
target_link_options(QuillonStudent PRIVATE "LINKER:--whole-archive,${quillon_module_files},--no-whole-archive")
# A library the program itself does not call is not loaded at its start.
target_link_options(QuillonStudent PRIVATE "LINKER:--as-needed")
add_dependencies(QuillonStudent quillon_lesson quillon_media)
# The scenes and the pictures they show are compiled in. QtDBus: the session bus is asked for
# at start (the platform plugin loads it anyway).
find_package(Qt5 5.15 REQUIRED COMPONENTS DBus)
target_link_libraries(QuillonStudent PRIVATE Qt5::DBus
  app platform equip vtHttps window videoaudio_common account course mainwindow
  qml_resources art_resources Qt5::Core Qt5::Gui Qt5::Widgets)

# The program file carries the product version unless the build is made without one.
if(TARGET quillon_version_block)
  target_link_libraries(QuillonStudent PRIVATE quillon_version_block)
endif()

# Interface font: the Medium face of Noto Sans CJK SC (the same design as the font the scenes
# name), written beside the program as font/SourceHanSans-Medium.otf.
set(QUILLON_FONT_FILE "" CACHE FILEPATH "Font collection holding the interface font (found with fc-list when empty)")
set(QUILLON_FONT_INDEX "" CACHE STRING "Face index of the interface font in QUILLON_FONT_FILE")
if(NOT QUILLON_FONT_FILE)
  find_program(QUILLON_FC_LIST fc-list)
  if(QUILLON_FC_LIST)
    execute_process(COMMAND ${QUILLON_FC_LIST} -f "%{file}|%{index}|%{family}\n" ":style=Medium"
      OUTPUT_VARIABLE quillon_fonts ERROR_QUIET)
    string(REPLACE "\n" ";" quillon_fonts "${quillon_fonts}")
    foreach(entry IN LISTS quillon_fonts)
      if(entry MATCHES "^([^|]+)\\|([0-9]+)\\|.*Noto Sans CJK SC Medium")
        set(QUILLON_FONT_FILE "${CMAKE_MATCH_1}" CACHE FILEPATH "" FORCE)
        set(QUILLON_FONT_INDEX "${CMAKE_MATCH_2}" CACHE STRING "" FORCE)
        break()
      endif()
    endforeach()
  endif()
  if(NOT QUILLON_FONT_FILE AND EXISTS /usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc)
    # Debian's collection order: JP, KR, SC, TC, HK.
    set(QUILLON_FONT_FILE /usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc CACHE FILEPATH "" FORCE)
    set(QUILLON_FONT_INDEX 2 CACHE STRING "" FORCE)
  endif()
endif()
if(QUILLON_FONT_FILE)
  if(QUILLON_FONT_INDEX STREQUAL "")
    set(QUILLON_FONT_INDEX 0)
  endif()
  add_executable(ExtractFontFace ${CMAKE_CURRENT_LIST_DIR}/tools/ExtractFontFace.cpp)
  set(quillon_font_out ${QUILLON_BIN_DIR}/font/SourceHanSans-Medium.otf)
  add_custom_command(OUTPUT ${quillon_font_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_BIN_DIR}/font
    COMMAND ExtractFontFace ${QUILLON_FONT_FILE} ${QUILLON_FONT_INDEX} ${quillon_font_out}
    DEPENDS ExtractFontFace ${QUILLON_FONT_FILE}
    COMMENT "Interface font: face ${QUILLON_FONT_INDEX} of ${QUILLON_FONT_FILE}"
    VERBATIM)
  add_custom_target(quillon_interface_font ALL DEPENDS ${quillon_font_out})
  add_dependencies(QuillonStudent quillon_interface_font)
else()
  message(WARNING "No Noto Sans CJK SC Medium face found (fonts-noto-cjk-extra): the program starts with the default fonts")
endif()

# The installed program folder.
include(${CMAKE_CURRENT_LIST_DIR}/Install.cmake)
