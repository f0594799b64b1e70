# Install and package.
#
# cmake --install puts the program in bin and its manual page in
# share/man/man1.  On systems other than Windows, cpack -G DEB in the
# build directory makes namecase_<version>_<arch>.deb from the stripped
# program, the page compressed as Debian keeps its pages, and the
# copyright file, changelog and README in /usr/share/doc/namecase.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
	OWNER_READ OWNER_WRITE OWNER_EXECUTE
	GROUP_READ GROUP_EXECUTE
	WORLD_READ WORLD_EXECUTE)

install(TARGETS namecase RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
	# Bind every symbol at start, so that all of the relocated data can be
	# made read-only; and when stripping, drop the compiler's notes too.
	target_link_options(namecase PRIVATE -Wl,-z,relro,-z,now)
	install(CODE "if(CMAKE_INSTALL_DO_STRIP)
		execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
			\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/namecase\"
			RESULT_VARIABLE rc)
		if(NOT rc EQUAL 0)
			message(FATAL_ERROR \"strip failed: \${rc}\")
		endif()
	endif()" COMPONENT program)
endif()
install(FILES namecase.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)

# The package's Maintainer field and its changelog's trailer need a name
# and an address by their format.  This release has no address that
# reaches its developers: the default is a reserved name that reaches
# nobody, to be set (-DNAMECASE_MAINTAINER="Name <address>") before a
# release is packaged.
set(NAMECASE_MAINTAINER "The namecase developers <namecase@example.org>" CACHE STRING
	"the Debian package's maintainer, as Name <address>")
set(CPACK_PACKAGE_NAME namecase)
set(CPACK_PACKAGE_VENDOR "The namecase developers")
set(CPACK_PACKAGE_CONTACT "${NAMECASE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Title-case the user handles of a BOSKAN bulletin board")
set(CPACK_PACKAGE_DESCRIPTION
"namecase rewrites the handle of every active user of a BOSKAN
bulletin-board system into title case, in place, in the user list
USER.LST and the name index USER.IDX: THE USER NAME becomes The User
Name.  No other byte of either file changes.  It can show what would
change first, copy both files aside before it writes, and convert only
the handles that are all in upper case.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
# Not on macOS: stripping would void the arm64 program's signature.
if(NOT APPLE)
	set(CPACK_STRIP_FILES ON)
endif()

if(NOT WIN32 AND NOT APPLE)
	# Debian keeps manual pages and changelogs compressed with gzip -9n,
	# which leaves out the name and the time so the bytes stay the same
	# from build to build.
	find_program(GZIP gzip REQUIRED)
	set(debdir ${CMAKE_CURRENT_BINARY_DIR}/deb)

	# The package's changelog must speak of the version being packaged.
	file(STRINGS packaging/changelog.in top LIMIT_COUNT 1)
	if(NOT top MATCHES "^namecase \\(${PROJECT_VERSION}\\) ")
		message(FATAL_ERROR "packaging/changelog.in does not begin with namecase ${PROJECT_VERSION}")
	endif()
	configure_file(packaging/changelog.in ${debdir}/changelog @ONLY)

	add_custom_command(OUTPUT ${debdir}/namecase.1.gz ${debdir}/changelog.gz ${debdir}/README.md.gz
		COMMAND ${CMAKE_COMMAND} -E make_directory ${debdir}
		COMMAND sh -c "${GZIP} -9n <\"$0\" >\"$1\""
			${CMAKE_CURRENT_SOURCE_DIR}/namecase.1 ${debdir}/namecase.1.gz
		COMMAND sh -c "${GZIP} -9n <\"$0\" >\"$1\""
			${debdir}/changelog ${debdir}/changelog.gz
		COMMAND sh -c "${GZIP} -9n <\"$0\" >\"$1\""
			${CMAKE_CURRENT_SOURCE_DIR}/README.md ${debdir}/README.md.gz
		DEPENDS namecase.1 ${debdir}/changelog README.md
		VERBATIM)
	add_custom_target(debfiles ALL DEPENDS ${debdir}/namecase.1.gz ${debdir}/changelog.gz ${debdir}/README.md.gz)

	# Only the package takes these: cmake --install leaves them out.
	install(FILES ${debdir}/namecase.1.gz
		DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
	install(FILES packaging/copyright ${debdir}/changelog.gz ${debdir}/README.md.gz
		DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

	set(CPACK_GENERATOR DEB)
	set(CPACK_COMPONENTS_ALL program debian)
	set(CPACK_DEB_COMPONENT_INSTALL ON)
	set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
	set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
	set(CPACK_DEBIAN_PACKAGE_SECTION utils)
	set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
	set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
