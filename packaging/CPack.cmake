# The Debian package of the suite: the four programs and their manual pages,
# as installed by the install rules of the program folders and of man/.
#   cd build && cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME antenna-suite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Antenna suite developers")
set(CPACK_PACKAGE_CONTACT "Antenna suite maintainers <maintainers@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Thin-wire dipole and monopole antenna calculators")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's synopsis line is the summary above; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Five programs for antenna and EMC measurement engineers:
lobecalc (input impedance, antenna factor, VSWR and gain patterns of a
dipole or monopole in free space or over a perfect or lossy ground),
lobeplot (draws the gain patterns), sitecalc (coupling, insertion loss
and site attenuation between two antennas over a perfect ground),
fieldcalc (field strength of a dipole over ground against distance) and
sweepcalc (site validation by normalized site attenuation and
antenna-factor tables over frequency, as CSV and plots); and the Python
module antenna_suite, the same numerics over numpy arrays.")

# The library dependencies are read off the programs when the tool for it is
# there; otherwise they are named here.
find_program(SUITE_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(SUITE_DPKG_SHLIBDEPS)
if(SUITE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libpng16-16, libcairo2, libssl3, libstdc++6")
endif()
# The Python module (installed into its interpreter's dist-packages) needs
# that interpreter and numpy; pandas only for to_pandas().
if(TARGET antenna_suite_core)
  set(python_depends "python3 (>= ${SUITE_PYTHON_ABI}), python3 (<< ${SUITE_PYTHON_NEXT}), python3-numpy")
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${python_depends}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${python_depends}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-matplotlib")
endif()
# The moment-method model (--model nec, model="nec") runs Debian's engine;
# everything else works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "nec2c")

include(CPack)
