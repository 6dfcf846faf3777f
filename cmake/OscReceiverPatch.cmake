# The framework's OSC receiver trusts what a datagram says of itself. Found by the OSC fuzz
# target, each a single hostile packet:
# - strings: it builds them from whatever bytes are there, and an address that is not valid
#   UTF-8 makes its address tokeniser copy a negative length, corrupting the memory of the
#   host the plug-in runs in. OSC strings are ASCII: a string with a byte past ASCII is
#   refused before it is read.
# - blob sizes: it adds 3 to the size a packet declares (a signed overflow at 2^31 - 1) and
#   checks only the padding against what is left. A negative size, or one larger than the
#   rest of the packet, is refused.
# - bundle element sizes: a negative size turns into a huge unsigned one that passes every
#   check, and the first byte past the packet is read. A size below 4 is refused as signed.
# This copy of the module, written into the build tree, is compiled instead of the installed
# one. Configuring stops if a passage is not found (another framework version).
set(_osc_source "${JUCE_MODULES_DIR}/juce_osc")
set(VENDRASOLITH_OSC_COPY "${PROJECT_BINARY_DIR}/juce-osc/juce_osc")
file(COPY "${_osc_source}/" DESTINATION "${VENDRASOLITH_OSC_COPY}")

include(ReplacePassage)
set(_from "${_osc_source}/osc/juce_OSCReceiver.cpp")
set(_receiver "${VENDRASOLITH_OSC_COPY}/osc/juce_OSCReceiver.cpp")
file(READ "${_from}" _text)

vendrasolith_replace_passage(_text "${_from}" "ASCII strings"
"            auto posBegin = (size_t) getPosition();
            auto s = input.readString();"
"            auto posBegin = (size_t) getPosition();

            // Patched in by cmake/OscReceiverPatch.cmake: nothing but ASCII reaches a String.
            for (auto i = posBegin; i < getDataSize() && static_cast<const char*> (getData())[i] != '\\0'; ++i)
                if (static_cast<unsigned char> (static_cast<const char*> (getData())[i]) >= 0x80)
                    throw OSCFormatError (\"OSC input stream format error: string is not ASCII\");

            auto s = input.readString();")

vendrasolith_replace_passage(_text "${_from}" "blob sizes"
"            auto blobDataSize = input.readIntBigEndian();
            checkBytesAvailable ((blobDataSize + 3) % 4, \"OSC input stream exhausted before reaching end of blob\");"
"            auto blobDataSize = input.readIntBigEndian();

            // Patched in by cmake/OscReceiverPatch.cmake: the whole padded blob must be there.
            if (blobDataSize < 0)
                throw OSCFormatError (\"OSC input stream format error: negative blob size\");
            checkBytesAvailable (((int64) blobDataSize + 3) & ~(int64) 3, \"OSC input stream exhausted before reaching end of blob\");")

vendrasolith_replace_passage(_text "${_from}" "bundle element sizes"
"            auto elementSize = (size_t) readInt32();

            if (elementSize < 4)"
"            // Patched in by cmake/OscReceiverPatch.cmake: compared before a negative size turns huge.
            const auto declaredSize = readInt32();
            auto elementSize = (size_t) declaredSize;

            if (declaredSize < 4)")

file(WRITE "${_receiver}.patched" "${_text}")
configure_file("${_receiver}.patched" "${_receiver}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_from}")
