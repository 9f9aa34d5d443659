# The Debian package, built by `cpack -G DEB` (scripts/package.sh does it
# and checks the result). Everything `cmake --install` installs goes in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvella)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Torvella developers")
set(TORVELLA_MAINTAINER "Torvella maintainers <maintainers@users.noreply.c-seed-7fe1d6dc.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORVELLA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "walkers that lay and follow chemical trails on a torus")
# dpkg-deb indents the lines after the first itself.
set(CPACK_PACKAGE_DESCRIPTION
    "Torvella simulates how paths form when many walkers lay and follow a\n\
chemical trail on a toroidal grid: every cell a walker leaves gains\n\
chemical, every marked cell slowly loses it, and each walker sniffs the\n\
cells ahead of it and either turns at random or walks towards the\n\
chemical. Over many steps the walkers gather on shared trails.\n\
.\n\
The package holds the window program, torvella, in which the run can be\n\
watched, steered and painted on with the mouse, and the headless runner,\n\
torvella-sim, for single runs, pictures, videos and parameter sweeps over\n\
many cores or a Slurm cluster, with its manual in HTML.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # torvella_VERSION_ARCH.deb
# The libraries the programs link are found by dpkg-shlibdeps; what they
# only use at run time is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The HTML manual links the JavaScript Debian packages for Sphinx manuals,
# and the normalize.css its theme imports, rather than carrying copies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjs-sphinxdoc, node-normalize.css")
if(TORVELLA_BUILD_PYTHON)
  # The Python module is built for one minor version of the interpreter,
  # hands out numpy arrays, and returns a sweep's results as a pandas table.
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), \
python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor}), python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-pandas")
endif()
# The window's "record" turns its frames into a video with ffmpeg where it
# is installed, and keeps the frames where it is not.
if(TORVELLA_BUILD_UI)
  if(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ffmpeg")
  else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
