// An LV2 host as most are built on lilv, reduced to what tells a parameter's value: it holds
// the plug-in's parameters (patch properties) itself and learns their values only from the
// patch:Set messages the plug-in sends on its event output.
#pragma once

#include "BuiltLv2Bundles.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hosttest
{
class BareLv2Host
{
public:
    /** Loads the bundle alone and instantiates its plug-in at 48 kHz, or fails the test. */
    explicit BareLv2Host (const BuiltLv2Bundle& bundle);
    ~BareLv2Host();

    bool isReady() const noexcept;

    /** Runs one block; the values the plug-in sent during it, by parameter name (the part of
        the property's URI after the plug-in's). */
    std::map<std::string, float> run();

    /** Asks for every property's value with the next run, as a host opening its controls does. */
    void requestValues();

    /** Restores a state holding this processor block, as a host reopening a project does. */
    bool restore (const std::vector<unsigned char>& processorBlock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace hosttest
