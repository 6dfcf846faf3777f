// The framework's VST 2.4 wrapper, compiled here instead of from its module so that its own
// exports make way for those of Vst2EntryPoint.cpp: its VSTPluginMain is renamed, and its
// `main` (a function carrying the assembler name "main") becomes weak.
#define VSTPluginMain juceVstPluginMain
#if defined (_WIN32)
 // There it is marked __declspec (dllexport), which GCC spells as an attribute: made a
 // harmless one, so that the DLL exports only the names of windows/Vst2Exports.def.
 #define dllexport unused
#else
 #pragma weak main_plugin
#endif
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
