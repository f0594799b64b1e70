# The Windows program (mingw-w64, cross or native): linked statically so
# that it needs no DLL beyond those of Windows, the probe that the tests
# under Wine use, and the zip that `cpack -G ZIP` makes.
#
# The headers of Windows 8 for FILE_ID_INFO; the program asks nothing of
# Windows 7 that it lacks (there that query fails and an older one serves).
target_compile_definitions(namecasehost PRIVATE _WIN32_WINNT=0x0602 __USE_MINGW_ANSI_STDIO=1)
target_compile_definitions(namecase PRIVATE _WIN32_WINNT=0x0602 __USE_MINGW_ANSI_STDIO=1)
target_link_options(namecase PRIVATE -static)

if(BUILD_TESTING)
  add_executable(wineprobe tests/wineprobe.cpp)
  target_compile_definitions(wineprobe PRIVATE _WIN32_WINNT=0x0601)
  target_link_options(wineprobe PRIVATE -static)
endif()

# The zip that `cpack -G ZIP` makes here (cmake/package.cmake sets the
# rest): namecase.exe, the README, the licence and the manual page as
# text, side by side in one folder.  A plain install leaves them out.
install(TARGETS namecase RUNTIME DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
install(FILES README.md LICENSE DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
find_program(NAMECASE_MANDOC mandoc)
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/namecase.1)
  message(STATUS "namecase.1 not found: the zip holds no manual page")
elseif(NOT NAMECASE_MANDOC)
  message(STATUS "mandoc not found: the zip holds no manual page")
else()
  add_custom_command(OUTPUT namecase.txt
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${NAMECASE_MANDOC} -DPAGE=${CMAKE_SOURCE_DIR}/namecase.1
      -DTEXT=${CMAKE_BINARY_DIR}/namecase.txt -P ${CMAKE_SOURCE_DIR}/cmake/mantext.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/namecase.1 ${CMAKE_SOURCE_DIR}/cmake/mantext.cmake
    VERBATIM)
  add_custom_target(mantext ALL DEPENDS namecase.txt)
  install(FILES ${CMAKE_BINARY_DIR}/namecase.txt DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_COMPONENTS_ALL zip)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_FILE_NAME namecase-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
