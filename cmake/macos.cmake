# The macOS program's tarball, which `cpack -G TGZ` makes here
# (cmake/package.cmake sets the rest): namecase, the manual page and the
# licence, side by side in one folder, as
# namecase-VERSION-macos-ARCH.tar.gz.  A plain install leaves them out.
# The program goes in as it was linked, never stripped: on arm64 its
# ad-hoc signature covers every byte, and a Mac kills a program whose
# signature does not match.
install(TARGETS namecase RUNTIME DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES namecase.1 LICENSE DESTINATION . COMPONENT tarball EXCLUDE_FROM_ALL)
set(CPACK_GENERATOR TGZ)
set(CPACK_COMPONENTS_ALL tarball)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_FILE_NAME namecase-${PROJECT_VERSION}-macos-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
