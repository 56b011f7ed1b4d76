# The framework's VST3 wrapper, compiled from a copy in the build tree with one bound check added.
#
# The component state a host hands back ends with the wrapper's trailer: [state][int64 0][private
# data][int64 size of the private data]["JUCEPrivateData"]. The wrapper of JUCE 7.0.5
# (JuceVST3Component::setStateInformation) subtracts the stored size from the buffer's without
# looking at it, so a forged size points the private data and the plug-in's own bytes anywhere,
# past the host's buffer included. The copy refuses a trailer whose size does not fit inside the
# buffer before anything is read through it: the private data is not applied, the plug-in is not
# called, and its state stays as it was. Every well-formed state takes the framework's own path.
#
# The copy is made at configure time from the installed framework. When the expected text is not
# there (another framework version), configuring stops: such a wrapper must be looked at, not
# compiled unchecked. No framework file is kept in the repository.
#
# ht_bound_check_vst3_wrapper(<wrapper interface target>) replaces the module's VST3 source in the
# target's sources with the copy, for every plug-in target that links it.
function(ht_bound_check_vst3_wrapper wrapper_target)
    get_target_property(sources ${wrapper_target} INTERFACE_SOURCES)
    set(module_source "")
    foreach(source IN LISTS sources)
        if(source MATCHES "/juce_audio_plugin_client/juce_audio_plugin_client_VST3\\.cpp$")
            set(module_source "${source}")
        endif()
    endforeach()
    if(module_source STREQUAL "")
        message(FATAL_ERROR "${wrapper_target} has no juce_audio_plugin_client_VST3.cpp among its sources; "
                            "the VST3 wrapper's bound check cannot be added")
    endif()
    get_filename_component(module_dir "${module_source}" DIRECTORY)
    set(wrapper "${module_dir}/VST3/juce_VST3_Wrapper.cpp")

    # The module's source must be nothing but the wrapper, or compiling the copy in its place
    # would leave something out.
    file(STRINGS "${module_source}" directives REGEX "^[ \t]*#")
    if(NOT directives STREQUAL "#include \"VST3/juce_VST3_Wrapper.cpp\"")
        message(FATAL_ERROR "${module_source} holds more than the VST3 wrapper (${directives}); "
                            "the wrapper's bound check cannot be added")
    endif()

    file(READ "${wrapper}" text)
    string(REPLACE "\r\n" "\n" text "${text}")

    # The trailer's size taken off the buffer's, then the private data read at what is left.
    set(expected [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])
    set(checked [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Added by Halvex Tovrin's build: the private data and the int64 before it must
                // lie inside the buffer, or the trailer is forged and the state is refused.
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                     || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])
    string(FIND "${text}" "${expected}" first)
    string(FIND "${text}" "${expected}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${wrapper} does not hold the trailer arithmetic of JUCE 7.0.5's "
                            "JuceVST3Component::setStateInformation exactly once; the wrapper's bound check cannot be added. "
                            "Check this framework version's wrapper for the unchecked size and adapt cmake/Vst3WrapperBoundCheck.cmake.")
    endif()
    string(REPLACE "${expected}" "${checked}" text "${text}")

    # Written only when it changes, so a new configure does not rebuild the wrapper.
    set(copy "${CMAKE_BINARY_DIR}/vst3_wrapper/juce_VST3_Wrapper.cpp")
    set(previous "")
    if(EXISTS "${copy}")
        file(READ "${copy}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${copy}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper}" "${module_source}")

    # The wrapper's own relative includes ("../utility/...") resolve from its folder.
    set_source_files_properties("${copy}" PROPERTIES INCLUDE_DIRECTORIES "${module_dir}/VST3")
    set(replaced "")
    foreach(source IN LISTS sources)
        if(source STREQUAL module_source)
            list(APPEND replaced "${copy}")
        else()
            list(APPEND replaced "${source}")
        endif()
    endforeach()
    set_property(TARGET ${wrapper_target} PROPERTY INTERFACE_SOURCES "${replaced}")
    message(STATUS "VST3 wrapper: compiled from ${copy}, with the trailer's bound check")
endfunction()
