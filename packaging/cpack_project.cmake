# SPDX-License-Identifier: Apache-2.0
# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). The Debian
# packages' descriptions each begin with their own summary line; CPack would
# put the package summary, which defaults to the project's description,
# before every one of them.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
