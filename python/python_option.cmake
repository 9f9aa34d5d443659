# Decides whether the Python module is built. It is built for one
# interpreter, TORVELLA_PYTHON: by default Debian's /usr/bin/python3, whose
# numpy and pandas come from Debian's packages, and never whichever python3
# happens to stand first on the PATH.
set(TORVELLA_PYTHON "/usr/bin/python3" CACHE FILEPATH
    "Python interpreter the module is built for and its tests run with")
# Relative to the install prefix: with the prefix /usr this is Debian's
# directory for the default python3's compiled modules.
set(TORVELLA_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Where cmake --install puts the Python module, relative to the prefix")
set(TORVELLA_BUILD_PYTHON "AUTO" CACHE STRING
    "Build the Python module: ON, OFF, or AUTO (where pybind11 and the interpreter's headers are found)")
set_property(CACHE TORVELLA_BUILD_PYTHON PROPERTY STRINGS AUTO ON OFF)

string(TOUPPER "${TORVELLA_BUILD_PYTHON}" _torvella_python_wanted)
if(NOT _torvella_python_wanted STREQUAL "AUTO")
  if(TORVELLA_BUILD_PYTHON)
    set(_torvella_python_wanted ON)
  else()
    set(_torvella_python_wanted OFF)
  endif()
endif()

set(_torvella_python_found OFF)
if(NOT _torvella_python_wanted STREQUAL "OFF")
  set(Python3_EXECUTABLE "${TORVELLA_PYTHON}")
  find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
  if(Python3_FOUND)
    find_package(pybind11 2.6 CONFIG QUIET)
  endif()
  if(Python3_FOUND AND pybind11_FOUND)
    set(_torvella_python_found ON)
  endif()
endif()
if(_torvella_python_wanted STREQUAL "ON" AND NOT _torvella_python_found)
  message(FATAL_ERROR "TORVELLA_BUILD_PYTHON is ON, but pybind11 or the headers of ${TORVELLA_PYTHON} were not "
                      "found (Debian: apt-get install pybind11-dev python3-dev)")
endif()

# From here on TORVELLA_BUILD_PYTHON reads ON or OFF: this normal variable
# hides the cache entry, so that AUTO is decided afresh at every configure
# (installing pybind11 later turns the module on).
set(TORVELLA_BUILD_PYTHON ${_torvella_python_found})
message(STATUS "Python module: ${TORVELLA_BUILD_PYTHON} (${TORVELLA_PYTHON})")
