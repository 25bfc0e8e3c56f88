# Prints whether the package version file FILE accepts the version asked for
# in PACKAGE_FIND_VERSION (TRUE or FALSE), as find_package would judge it.
include(${FILE})
if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
  message("TRUE")
else()
  message("FALSE")
endif()
