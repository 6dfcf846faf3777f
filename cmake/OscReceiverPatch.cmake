# The framework's OSC receiver builds its strings from whatever bytes a datagram holds, and an
# address that is not valid UTF-8 makes its address tokeniser copy a negative length: one
# hostile packet corrupts the memory of the host the plug-in runs in (found by the OSC fuzz
# target). OSC strings are ASCII, so this copy of the module, written into the build tree and
# compiled instead of the installed one, refuses any string with a byte past ASCII before it
# is read. Configuring stops if the passage is not found (another framework version).
set(_osc_source "${JUCE_MODULES_DIR}/juce_osc")
set(VENDRASOLITH_OSC_COPY "${PROJECT_BINARY_DIR}/juce-osc/juce_osc")
file(COPY "${_osc_source}/" DESTINATION "${VENDRASOLITH_OSC_COPY}")

set(_receiver "${VENDRASOLITH_OSC_COPY}/osc/juce_OSCReceiver.cpp")
file(READ "${_osc_source}/osc/juce_OSCReceiver.cpp" _text)
set(_old "            auto posBegin = (size_t) getPosition();
            auto s = input.readString();")
set(_new "            auto posBegin = (size_t) getPosition();

            // Patched in by cmake/OscReceiverPatch.cmake: nothing but ASCII reaches a String.
            for (auto i = posBegin; i < getDataSize() && static_cast<const char*> (getData())[i] != '\\0'; ++i)
                if (static_cast<unsigned char> (static_cast<const char*> (getData())[i]) >= 0x80)
                    throw OSCFormatError (\"OSC input stream format error: string is not ASCII\");

            auto s = input.readString();")
string(FIND "${_text}" "${_old}" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "OSC receiver patch: passage not found in ${_osc_source}/osc/juce_OSCReceiver.cpp")
endif()
string(REPLACE "${_old}" "${_new}" _text "${_text}")
file(WRITE "${_receiver}.patched" "${_text}")
configure_file("${_receiver}.patched" "${_receiver}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_osc_source}/osc/juce_OSCReceiver.cpp")
