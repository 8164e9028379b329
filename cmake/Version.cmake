# The version strings the About box and the plug-in list show.
set(VELMAR_COMPANY_NAME "VELMAR")
set(VELMAR_PRODUCT_NAME "VELMAR-AudioPlayer")
set(VELMAR_FILE_DESCRIPTION "VELMAR-AudioPlayer")
set(VELMAR_INTERNAL_NAME "VELMAR-AudioPlayer")
set(VELMAR_ORIGINAL_FILENAME "VELMAR-AudioPlayer")
set(VELMAR_LEGAL_COPYRIGHT "Copyright (C) 2026 VELMAR")
set(VELMAR_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.h.in
  ${CMAKE_BINARY_DIR}/generated/VersionInfo.h @ONLY)
