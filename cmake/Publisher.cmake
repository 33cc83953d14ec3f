# The publisher's names, for the documents that tell users where the
# release lives and whom to tell of a fault: the release folder's address,
# ending in / (LANDSCAPE_RELEASE_URL), and the maintainer, "Name <address>"
# (LANDSCAPE_MAINTAINER). From the environment unless given with -D (the
# Debian package passes its own Homepage and Maintainer). A build without
# them names neither: a made-up address would reach nobody.
foreach(name LANDSCAPE_RELEASE_URL LANDSCAPE_MAINTAINER)
    if(NOT DEFINED ${name})
        set(${name} "$ENV{${name}}")
    endif()
endforeach()
