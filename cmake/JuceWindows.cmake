# The framework for the Windows cross-build. Debian's package config refuses 32-bit projects
# and its modules need a few changes for MinGW, so the build compiles a copy of the modules
# made in the build tree with the patches of cmake/juce-patches applied (each says why), and
# includes the package's CMake helpers directly. The installed framework is never edited.
file(GLOB _juce_cmake_dirs "/usr/lib/*/cmake/JUCE-7.0.5" "/usr/lib/cmake/JUCE-7.0.5")
list(GET _juce_cmake_dirs 0 VENDRASOLITH_JUCE_CMAKE_DIR)
set(_juce_installed_modules "/usr/share/juce/modules")
if(NOT VENDRASOLITH_JUCE_CMAKE_DIR OR NOT EXISTS "${_juce_installed_modules}")
  message(FATAL_ERROR "The framework is not installed (juce-modules-source)")
endif()

set(_juce_copy "${PROJECT_BINARY_DIR}/juce-modules")
file(GLOB _juce_patches "${PROJECT_SOURCE_DIR}/cmake/juce-patches/*.patch")
list(SORT _juce_patches)
set(_juce_stamp_text "")
foreach(patch IN LISTS _juce_patches)
  file(SHA1 "${patch}" hash)
  string(APPEND _juce_stamp_text "${patch} ${hash}\n")
endforeach()
set(_juce_stamp "${_juce_copy}/.patched")
set(_juce_old_stamp "")
if(EXISTS "${_juce_stamp}")
  file(READ "${_juce_stamp}" _juce_old_stamp)
endif()
if(NOT _juce_old_stamp STREQUAL _juce_stamp_text)
  message(STATUS "Copying and patching the framework's modules into ${_juce_copy}")
  file(REMOVE_RECURSE "${_juce_copy}")
  file(COPY "${_juce_installed_modules}/" DESTINATION "${_juce_copy}")
  foreach(patch IN LISTS _juce_patches)
    execute_process(COMMAND patch -p1 --quiet --forward -d "${_juce_copy}" -i "${patch}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${patch} does not apply to the installed framework")
    endif()
  endforeach()
  file(WRITE "${_juce_stamp}" "${_juce_stamp_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_juce_patches})

set(JUCE_MODULES_DIR "${_juce_copy}" CACHE INTERNAL "The path to JUCE modules")
include("${VENDRASOLITH_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${VENDRASOLITH_JUCE_CMAKE_DIR}/JUCEUtils.cmake")
# The host's juceaide writes the binary data and plug-in metadata.
find_program(VENDRASOLITH_JUCEAIDE juceaide PATHS /usr/lib/x86_64-linux-gnu/juce /usr/lib/juce NO_DEFAULT_PATH REQUIRED)
add_executable(juce::juceaide IMPORTED)
set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${VENDRASOLITH_JUCEAIDE}")

foreach(module juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
               juce_audio_processors juce_audio_utils juce_core juce_data_structures juce_dsp juce_events
               juce_graphics juce_gui_basics juce_gui_extra)
  juce_add_module("${_juce_copy}/${module}" ALIAS_NAMESPACE juce)
endforeach()

# The codec and image libraries, cross-built as static libraries (scripts/build-windows-deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRASOLITH_CODECS REQUIRED flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
add_library(vendrasolith_windows_codecs INTERFACE)
target_include_directories(vendrasolith_windows_codecs INTERFACE ${VENDRASOLITH_CODECS_STATIC_INCLUDE_DIRS})
target_compile_options(vendrasolith_windows_codecs INTERFACE ${VENDRASOLITH_CODECS_STATIC_CFLAGS_OTHER})
target_link_directories(vendrasolith_windows_codecs INTERFACE ${VENDRASOLITH_CODECS_STATIC_LIBRARY_DIRS})
target_link_libraries(vendrasolith_windows_codecs INTERFACE ${VENDRASOLITH_CODECS_STATIC_LIBRARIES})
add_library(PkgConfig::VENDRASOLITH_CODECS ALIAS vendrasolith_windows_codecs)
