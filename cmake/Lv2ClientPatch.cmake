# The framework's LV2 client tells a host a parameter's value only when it changes, so a host
# that holds the parameters (patch properties) of a fresh instance, or of one it has just
# restored, never learns them, and it ignores a host's patch:Get. This writes a copy of the
# client into the build tree that announces every value once instantiated, after every state
# restore and whenever the host sends patch:Get; the bundles compile the copy instead of the
# module's file. Each change replaces an exact passage of the client, and configuring stops if
# one is not found (another framework version), rather than build an unpatched client.
set(VENDRASOLITH_LV2_CLIENT_SOURCE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(VENDRASOLITH_LV2_CLIENT_COPY "${PROJECT_BINARY_DIR}/lv2-client/juce_LV2_Client_announcing.cpp")

file(READ "${VENDRASOLITH_LV2_CLIENT_SOURCE}" client)

include(ReplacePassage)

vendrasolith_replace_passage(client "${VENDRASOLITH_LV2_CLIENT_SOURCE}" "announce every parameter"
"    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };"
"    /*  Sends every parameter's current value to the host with the next run (patched in by
        cmake/Lv2ClientPatch.cmake). */
    void announceAll() noexcept
    {
        for (auto* param : legacyParameters)
            stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue);
    }

    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };")

vendrasolith_replace_passage(client "${VENDRASOLITH_LV2_CLIENT_SOURCE}" "announce once instantiated"
"        prepare (sampleRate, (int) maxBlockSize);
    }"
"        prepare (sampleRate, (int) maxBlockSize);
        parameters.announceAll();
    }")

vendrasolith_replace_passage(client "${VENDRASOLITH_LV2_CLIENT_SOURCE}" "answer patch:Get"
"            patchSetHelper.processPatchSet (event, Callback { *this });
"
"            patchSetHelper.processPatchSet (event, Callback { *this });

            if ((event->body.type == mLV2_ATOM__Object || event->body.type == mLV2_ATOM__Blank)
                && reinterpret_cast<const LV2_Atom_Object_Body*> (event + 1)->otype == mLV2_PATCH__Get)
                parameters.announceAll();
")

vendrasolith_replace_passage(client "${VENDRASOLITH_LV2_CLIENT_SOURCE}" "announce after a restored program"
"            processor->setCurrentProgram (programIndex);
            return LV2_STATE_SUCCESS;"
"            processor->setCurrentProgram (programIndex);
            parameters.announceAll();
            return LV2_STATE_SUCCESS;")

vendrasolith_replace_passage(client "${VENDRASOLITH_LV2_CLIENT_SOURCE}" "announce after a restored state"
"        processor->setStateInformation (block.getData(), (int) block.getSize());
"
"        processor->setStateInformation (block.getData(), (int) block.getSize());
        parameters.announceAll();
")

vendrasolith_replace_passage(client "${VENDRASOLITH_LV2_CLIENT_SOURCE}" "the URIDs it reads"
"    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)"
"    X (LV2_PATCH__Set)
    X (LV2_PATCH__Get)
    X (LV2_ATOM__Object)
    X (LV2_ATOM__Blank)
    X (LV2_STATE__StateChanged)")

# Rewritten only when it changes, so that an unchanged client is not compiled again.
file(CONFIGURE OUTPUT "${VENDRASOLITH_LV2_CLIENT_COPY}" CONTENT "${client}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VENDRASOLITH_LV2_CLIENT_SOURCE}")
